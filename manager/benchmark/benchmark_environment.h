#pragma once
// The machine and setup a series ran on, as its report keeps them: coarse facts only
// (counts, drive kinds, rounded sizes), never paths or user names. Also the plugins a series
// can compare, where the plan's plugins come from, and what must not change while a series
// runs.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace trevn {
struct PlannedPlugin;
}

namespace trevn::manager {

struct Diagnosis;

// A drive kind is one of "nvme", "sata_ssd", "hdd", "other", "unknown". The defaults are what
// a report holds until the facts are gathered.
struct SystemFacts {
    std::string cpu;  // the processor's name
    std::int32_t logical_cores = 1;
    std::int32_t ram_gb = 1;
    std::string game_drive = "unknown";
    std::string user_drive = "unknown";
    std::string workshop_drive = "unknown";
    std::int32_t windows_build = 0;  // 0 when unknown
    std::vector<std::string> antivirus;
};

// The enabled mods of the game's playset.
struct ModsFacts {
    std::int32_t enabled = 0;
    std::vector<std::string> workshop_ids;  // distinct, in playset order
    std::int32_t local = 0;                 // enabled mods without a Workshop id
    std::uint64_t files = 0;                // rounded to the nearest hundred
    std::uint64_t size_mb = 0;              // MiB rounded down, then to the nearest hundred
};

// Where a plugin of the start plan comes from, and the hash of its entry DLL.
struct PluginSource {
    std::string id;
    std::string source;         // "local" or "workshop"
    std::string workshop_item;  // the mod's Workshop id for "workshop"; else empty
    std::string sha256;         // lower-case hexadecimal
};

// A plugin of the start plan that a series can compare.
struct BenchmarkPlugin {
    std::string id;
    std::string version;
    std::string source;         // "workshop" for a plugin of a Workshop mod, else "local"
    std::string workshop_item;  // that mod's Workshop id; else empty
    std::filesystem::path entry_dll;
    bool update_waits = false;  // a mod plugin whose update waits for the player's approval
};

// What must stay the same while a series runs.
struct SeriesEnvironment {
    bool steam_running = false;  // false when not asked
    std::string mods;            // SHA-256 of the playset's dlc_load.json, or empty
    std::string plugin_version;  // of the compared plugin's plugin.toml, or empty
    std::string plugin_files;    // SHA-256 of the compared plugin's entry DLL, or empty
};

// The system facts; every part that cannot be read keeps its default. Runs off the window
// thread (it asks WMI, which may take seconds).
SystemFacts system_facts(const std::filesystem::path& game_folder,
                         const std::filesystem::path& user_folder);
ModsFacts mods_facts(const std::filesystem::path& user_folder);

// The processor's name from the registry, cleaned; "unknown" when there is none.
std::string cpu_name();
// The kind of drive the path lies on.
std::string drive_kind(const std::filesystem::path& path);
// The kind a storage query's answers make: the device's bus type (0 when unknown) and, when
// the seek-penalty query answered, whether the device incurs one.
std::string drive_kind_of(std::uint32_t bus_type, bool seek_penalty_known, bool seek_penalty);
// Installed memory in KiB as whole gigabytes, rounded to the nearest, within 1..4096.
std::int32_t ram_gb_of(std::uint64_t kib);
// The folder of the game's Workshop items: the parent of the first enabled Workshop mod's
// folder, else <game folder>\..\..\workshop\content\236850 as a Steam library lays it out.
std::filesystem::path workshop_content_folder(const std::filesystem::path& game_folder,
                                              const std::filesystem::path& user_folder);
// The antivirus products Windows' security center lists, at most 8; none when it cannot say.
std::vector<std::string> antivirus_names();
// A text from the system made fit for a report: control bytes dropped, outer spaces trimmed,
// at most 128 bytes without splitting a character.
std::string clean_fact_text(std::string_view text);
// The number of files and the bytes of the mods, as the report rounds them.
std::uint64_t rounded_file_count(std::uint64_t count);
std::uint64_t rounded_size_mb(std::uint64_t bytes);

// The plugins of the diagnosis' plan that load and can be compared, in plan order.
std::vector<BenchmarkPlugin> benchmark_plugins(const Diagnosis& diagnosis);
// trevn-game and trevn-overlay: the base every series needs, never compared.
bool is_base_plugin(const PlannedPlugin& planned);
// The base plugins, then the comparable ones, with their entry DLLs' hashes; a plugin whose
// DLL cannot be hashed is left out.
std::vector<PluginSource> plugin_sources(const Diagnosis& diagnosis);

// Whether a steam.exe runs.
bool steam_running();
SeriesEnvironment read_series_environment(const std::filesystem::path& user_folder,
                                          const BenchmarkPlugin& plugin, bool ask_steam);
// A short translated phrase naming the first change that matters, or empty.
std::string what_changed(const SeriesEnvironment& before, const SeriesEnvironment& after);

}  // namespace trevn::manager
