/*
 * Gathers what a benchmark needs to know about the setup from the start plan, the playset and the
 * files on disk. The comparable plugins are filtered out of the plan, and the hashed source list
 * puts the base plugins in front of that same list. The mod facts walk the folders of the enabled
 * mods and keep only rounded totals. A series environment is a snapshot: the caller takes one
 * before and one later, and the comparison names a single difference. No state is kept between
 * calls.
 */
#include "manager/benchmark/benchmark_environment.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <system_error>

#include "core/base/text.h"
#include "core/formats/manifest.h"
#include "core/plan/playset.h"
#include "manager/environment/diagnosis.h"
#include "manager/environment/file_hash.h"
#include "manager/environment/file_listing.h"
#include "manager/environment/process_list.h"
#include "ui/i18n/texts.h"

namespace trevn::manager {
namespace {

// The usual path rules: an absolute or rooted entry replaces the folder.
std::filesystem::path entry_dll_of(const PlannedPlugin& planned) {
    // Needs a planned plugin with a manifest; both list builders skip the others before they come
    // here.
    return planned.folder / std::filesystem::path(planned.manifest->entry);
}

BenchmarkPlugin benchmark_plugin_of(const Diagnosis& diagnosis, const PlannedPlugin& planned) {
    BenchmarkPlugin plugin;
    plugin.id = planned.id;
    plugin.version = planned.manifest->version.to_string();
    plugin.source = "local";
    plugin.entry_dll = entry_dll_of(planned);
    // The sign is tested first because the cast would turn -1 into a huge index. Without a
    // matching row the plugin stays "local" with no update waiting.
    if (planned.mod_index >= 0 &&
        static_cast<std::size_t>(planned.mod_index) < diagnosis.mod_plugins.size()) {
        const ModPluginRow& row =
            diagnosis.mod_plugins[static_cast<std::size_t>(planned.mod_index)];
        // A mod plugin without a Workshop id stays "local", yet its update can still wait for
        // approval.
        if (!row.workshop_id.empty()) plugin.source = "workshop";
        plugin.workshop_item = row.workshop_id;
        plugin.update_waits = row.state == ApprovalState::update_pending;
    }
    return plugin;
}

std::string lower_case(std::string text) {
    // tolower is undefined for negative values, which a plain char above 127 may have.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string clean_fact_text(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 128 up pass, so UTF-8 characters stay whole. A tab is dropped, not replaced:
        // "a", tab, "b" becomes "ab".
        if (byte < 32 || byte == 127) continue;
        clean += c;
    }
    // Trimming comes after the filter, so a space that stood before a final line break goes too.
    const std::size_t first = clean.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const std::string_view trimmed =
        std::string_view(clean).substr(first, clean.find_last_not_of(' ') - first + 1);
    return std::string(utf8_prefix(trimmed, 128));
}

std::uint64_t rounded_file_count(std::uint64_t count) {
    // 149 files give 199 / 100 * 100 = 100, 150 give 200, and fewer than 50 give 0.
    return (count + 50) / 100 * 100;
}

std::uint64_t rounded_size_mb(std::uint64_t bytes) {
    // 157286399 bytes are 149 whole MiB and give 100; one byte more makes 150 MiB and gives 200.
    return (bytes / 1048576 + 50) / 100 * 100;
}

ModsFacts mods_facts(const std::filesystem::path& user_folder) {
    ModsFacts facts;
    const Playset playset = read_enabled_mods(user_folder);
    // Counts entries as listed. A Workshop id listed twice counts twice here but stands once in
    // workshop_ids.
    facts.enabled = static_cast<std::int32_t>(playset.mods.size());
    std::uint64_t count = 0;
    std::uint64_t bytes = 0;
    for (const EnabledMod& mod : playset.mods) {
        if (mod.workshop_id.empty()) {
            ++facts.local;
        } else if (std::find(facts.workshop_ids.begin(), facts.workshop_ids.end(),
                             mod.workshop_id) == facts.workshop_ids.end()) {
            facts.workshop_ids.push_back(mod.workshop_id);
        }
        // A mod without a folder still counts as enabled but adds no files.
        if (mod.folder.empty()) continue;
        std::vector<std::filesystem::path> files;
        list_files_recursive(mod.folder, files);
        for (const std::filesystem::path& file : files) {
            std::error_code error;
            // The error overload keeps an unreadable file from throwing; it is skipped instead.
            if (!std::filesystem::is_regular_file(std::filesystem::status(file, error))) continue;
            WIN32_FILE_ATTRIBUTE_DATA data{};
            if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) continue;
            ++count;
            // Widened before the shift, since shifting a 32-bit value by 32 is undefined. A 5 GiB
            // file has high 1 and low 1073741824.
            bytes += (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        }
    }
    // Rounded once over the sum: three mods of 40 files give 100, while rounding each would give
    // 0.
    facts.files = rounded_file_count(count);
    facts.size_mb = rounded_size_mb(bytes);
    return facts;
}

bool is_base_plugin(const PlannedPlugin& planned) {
    return planned.id == "trevn-game" || planned.id == "trevn-overlay";
}

std::vector<BenchmarkPlugin> benchmark_plugins(const Diagnosis& diagnosis) {
    std::vector<BenchmarkPlugin> plugins;
    for (const PlannedPlugin& planned : diagnosis.plan.load) {
        if (!planned.manifest || is_base_plugin(planned)) continue;
        plugins.push_back(benchmark_plugin_of(diagnosis, planned));
    }
    return plugins;
}

std::vector<PluginSource> plugin_sources(const Diagnosis& diagnosis) {
    std::vector<BenchmarkPlugin> plugins;
    for (const PlannedPlugin& planned : diagnosis.plan.load) {
        if (!planned.manifest || !is_base_plugin(planned)) continue;
        BenchmarkPlugin base;
        base.id = planned.id;
        base.source = "local";
        base.entry_dll = entry_dll_of(planned);
        plugins.push_back(std::move(base));
    }
    for (BenchmarkPlugin& plugin : benchmark_plugins(diagnosis))
        plugins.push_back(std::move(plugin));

    std::vector<PluginSource> sources;
    for (const BenchmarkPlugin& plugin : plugins) {
        const std::string hash = file_sha256(plugin.entry_dll);
        if (hash.empty()) continue;
        sources.push_back(
            PluginSource{plugin.id, plugin.source, plugin.workshop_item, lower_case(hash)});
    }
    return sources;
}

bool steam_running() {
    return process_running(L"steam.exe");
}

SeriesEnvironment read_series_environment(const std::filesystem::path& user_folder,
                                          const BenchmarkPlugin& plugin, bool ask_steam) {
    SeriesEnvironment environment;
    // Both snapshots need the same ask_steam, or what_changed would take the unasked false for
    // Steam stopping or starting.
    environment.steam_running = ask_steam && steam_running();
    const std::filesystem::path playset = user_folder / L"dlc_load.json";
    std::error_code error;
    // With an empty folder the path would be relative and could find a file in the current
    // directory.
    if (!user_folder.empty() && std::filesystem::is_regular_file(playset, error)) {
        environment.mods = file_sha256(playset);
    }
    if (!plugin.entry_dll.empty()) {
        // Read again from the DLL's folder instead of using plugin.version, so an update made
        // during the series shows.
        const ManifestResult manifest = load_manifest(plugin.entry_dll.parent_path());
        if (manifest.manifest) environment.plugin_version = manifest.manifest->version.to_string();
        environment.plugin_files = file_sha256(plugin.entry_dll);
    }
    return environment;
}

std::string what_changed(const SeriesEnvironment& before, const SeriesEnvironment& after) {
    // The order decides which change is named when several happened: a new version wins over the
    // changed DLL that comes with it, and Steam starting comes last.
    if (before.steam_running && !after.steam_running) return i18n::tr("Steam is no longer running");
    if (before.mods != after.mods) return i18n::tr("the enabled mods changed");
    if (before.plugin_version != after.plugin_version) {
        return i18n::tr("the compared plugin's version changed");
    }
    if (before.plugin_files != after.plugin_files) {
        return i18n::tr("the compared plugin's files changed");
    }
    if (!before.steam_running && after.steam_running) return i18n::tr("Steam started");
    return {};
}

}  // namespace trevn::manager
