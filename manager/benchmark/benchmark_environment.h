#pragma once
// The machine and setup a series ran on, as its report keeps them: coarse facts only
// (counts, drive kinds, rounded sizes), never paths or user names.
#include <cstdint>
#include <string>
#include <vector>

namespace trevn::manager {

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

}  // namespace trevn::manager
