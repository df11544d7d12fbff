/*
 * Examines a plugin zip before it is installed and provides the temporary folder and unpacking
 * that this needs. check_plugin_zip finds the plugin's folder in the zip, unpacks its entries,
 * runs the plugin check on them and rewrites the paths in the report to those of the zip. It
 * deletes the temporary folder before it judges the result. The first reason to refuse lands in
 * check.refusal and ends the work; the search for an installed copy comes last, since it needs the
 * id.
 */
#include <windows.h>

#include <algorithm>
#include <atomic>

#include "core/base/text.h"
#include "core/formats/entry_file.h"
#include "core/formats/files.h"
#include "core/formats/manifest.h"
#include "core/formats/translations.h"
#include "manager/cli/plugin_check.h"
#include "manager/install/file_calls.h"
#include "manager/install/game_paths.h"
#include "manager/install/plugin_zip.h"
#include "ui/i18n/texts.h"

namespace trevn::manager {
namespace {

constexpr std::string_view kManifest = "plugin.toml";
constexpr int kTempNameTries = 100;

// Shared by every caller in the process, so that no two try the same name.
std::atomic<std::uint64_t> temp_name_counter{0};

bool is_manifest_name(std::string_view name) {
    // Accepts "plugin.toml" and "a/plugin.toml" but not "myplugin.toml": the character before the
    // name must be a slash.
    return name == kManifest || (name.size() > kManifest.size() && name.ends_with(kManifest) &&
                                 name[name.size() - kManifest.size() - 1] == '/');
}

void replace_all(std::string& text, std::string_view what, std::string_view with) {
    // An empty search text is found at every position, and the loop might never end.
    if (what.empty()) return;
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

void replace_in_message(i18n::Message& message, std::string_view what, std::string_view with) {
    replace_all(message.text, what, with);
    // Arguments are messages themselves and may carry paths at any depth.
    for (i18n::Message& argument : message.args) replace_in_message(argument, what, with);
}

// The report names the files of the temporary folder as they lie in the zip.
void speak_of_zip(cli::CheckReport& report, const std::filesystem::path& temporary,
                  std::string_view folder) {
    // The slash belongs to the search text because the zip folder is "" or ends in one:
    // "<temporary>/plugin.toml" becomes "plugin.toml" or "name/plugin.toml".
    const std::string unpacked = cli::path_text(temporary) + "/";
    replace_all(report.message, unpacked, folder);
    replace_all(report.reason_text, unpacked, folder);
    replace_in_message(report.reason, unpacked, folder);
    for (cli::CheckProblem& problem : report.problems) {
        replace_all(problem.file, unpacked, folder);
        replace_all(problem.message, unpacked, folder);
        for (std::string& arg : problem.for_players.args) replace_all(arg, unpacked, folder);
    }
}

// Which installed folder holds the plugin `check.id`; sets the refusal when a folder named
// like the id holds another plugin.
void find_installed_copy(PluginZipCheck& check, const std::filesystem::path& game_folder) {
    // A folder counts by the id in its manifest, or by its own name when the manifest cannot be
    // read. If several hold the plugin, the one named like the id wins wherever it comes in the
    // listing; otherwise the first found is kept.
    for (const std::filesystem::path& folder :
         list_subfolders(game_folder / L"trevn" / L"plugins")) {
        const std::string name = utf8_from_wide(folder.filename().native());
        const ManifestResult manifest = load_manifest(folder);
        // The new copy belongs in the folder named like the id, so another plugin living there
        // blocks the install.
        if (manifest.manifest && manifest.manifest->id != check.id && name == check.id) {
            check.refusal = i18n::format("{0} holds the plugin {1}; move or remove it first",
                                         {"trevn/plugins/" + name, manifest.manifest->id});
            return;
        }
        const bool holds = manifest.manifest ? manifest.manifest->id == check.id : name == check.id;
        if (!holds) continue;
        if (!check.installed_folder.empty() && name != check.id) continue;
        check.installed_folder = name;
        check.installed_version =
            manifest.manifest ? manifest.manifest->version.to_string() : std::string();
    }
}

}  // namespace

std::filesystem::path make_temp_folder(const std::filesystem::path& base, std::string_view prefix,
                                       std::uint32_t& error_code) {
    if (const std::uint32_t code = create_folders(base)) {
        error_code = code;
        return {};
    }
    const std::wstring process = std::to_wstring(GetCurrentProcessId());
    for (int tries = 0; tries < kTempNameTries; ++tries) {
        // The atomic step gives each caller its own number, even when two threads ask at once.
        // Numbers used up by failed tries are not given out again.
        const std::uint64_t n = temp_name_counter.fetch_add(1);
        const std::filesystem::path path =
            base / (wide_from_utf8(prefix) + L"-" + process + L"-" + std::to_wstring(n));
        if (file_calls().create_directory(windows_path(path).c_str(), nullptr)) return path;
        error_code = GetLastError();
        // Only a name that is already taken is worth another try, such as a leftover of an earlier
        // process with the same id. After 100 taken names the result is empty and the code stays
        // ERROR_ALREADY_EXISTS.
        if (error_code != ERROR_ALREADY_EXISTS) return {};
    }
    return {};
}

bool unpack_plugin(const ZipArchive& zip, const std::vector<const ZipEntry*>& entries,
                   const std::string& folder, const std::filesystem::path& target,
                   std::string& error, bool* access_denied) {
    for (const ZipEntry* entry : entries) {
        const std::optional<std::string> bytes = zip.read(*entry, error);
        if (!bytes) return false;
        // With the folder "name/" the first 5 bytes go, and "name/data/x.txt" lands at
        // "data/x.txt" below the target. Each entry's name must therefore begin with the folder,
        // as the entries picked by check_plugin_zip do.
        const std::filesystem::path path =
            join_relative(target, std::string_view(entry->name).substr(folder.size()));
        // Into a new folder of its own: the folder is complete only once every file is.
        if (!file_calls().write_new_file(windows_path(path), *bytes, error, access_denied)) {
            error = plain_path_text(std::move(error));
            return false;
        }
    }
    return true;
}

namespace {

// The zip's own translations of its name and description, read from the unpacked folder for
// the player's language.
void translate_texts(PluginZipCheck& check, const std::filesystem::path& folder,
                     const Manifest& manifest) {
    // The manifest's own texts go in first, so every early return below leaves usable ones.
    check.name = manifest.name;
    check.description = manifest.description;
    const i18n::Language language = i18n::current_language();
    if (language == i18n::Language::english) return;
    const TranslationsResult read = load_plugin_translations(folder, i18n::language_code(language));
    if (!read.translations) return;
    for (std::string* text : {&check.name, &check.description}) {
        // The English text itself is the key; one without a translation stays as it is, and name
        // and description are looked up independently.
        const auto found = read.translations->texts.find(*text);
        if (!text->empty() && found != read.translations->texts.end()) *text = found->second;
    }
}

}  // namespace

PluginZipCheck check_plugin_zip(const ZipArchive& zip, const std::filesystem::path& game_folder,
                                const std::filesystem::path& temp_folder,
                                const std::vector<std::string>& standard_ids) {
    PluginZipCheck check;

    // The plugin is the folder of the shallowest plugin.toml; a deeper one is just a file.
    const ZipEntry* manifest = nullptr;
    // Depth is the number of slashes: 0 for "plugin.toml", 1 for "a/plugin.toml".
    std::ptrdiff_t fewest = 0;
    bool twice = false;
    for (const ZipEntry& entry : zip.entries()) {
        if (!is_manifest_name(entry.name)) continue;
        const std::ptrdiff_t depth = std::count(entry.name.begin(), entry.name.end(), '/');
        if (manifest == nullptr || depth < fewest) {
            manifest = &entry;
            fewest = depth;
            // Rivals seen at a greater depth no longer matter once a shallower manifest turns up.
            // "a/plugin.toml" and "b/plugin.toml" alone make two plugins, but a "plugin.toml" at
            // the top settles it.
            twice = false;
        } else if (depth == fewest) {
            twice = true;
        }
    }
    if (manifest == nullptr) {
        check.refusal = i18n::tr("the zip holds no plugin.toml: it is not a Trevn plugin");
        return check;
    }
    if (twice) {
        check.refusal = i18n::tr("the zip holds more than one plugin; install them one by one");
        return check;
    }
    // Cuts the 11 characters of the file name, so "a/plugin.toml" leaves "a/" and a manifest at
    // the top leaves an empty folder.
    check.folder = manifest->name.substr(0, manifest->name.size() - kManifest.size());
    for (const ZipEntry& entry : zip.entries()) {
        // Every name starts with an empty folder, so with the manifest at the top all entries
        // belong to the plugin and none is listed as outside.
        if (entry.name.starts_with(check.folder)) {
            check.entries.push_back(&entry);
        } else if (!entry.name.starts_with("__MACOSX/")) {
            check.outside.push_back(entry.name);
        }
    }

    std::uint32_t code = 0;
    const std::filesystem::path temporary =
        make_temp_folder(temp_folder, "trevn-manager-check", code);
    if (temporary.empty()) {
        check.refusal = i18n::format("cannot create a temporary folder in {0}",
                                     {utf8_from_wide(temp_folder.native())});
        return check;
    }
    i18n::Message entry_missing;
    // A failed unpacking writes its reason straight into check.refusal. The return for it waits
    // until the temporary folder has been removed.
    if (unpack_plugin(zip, check.entries, check.folder, temporary, check.refusal, nullptr)) {
        cli::CheckOptions options;
        options.folder = temporary;
        options.exe = game_folder / L"eu4.exe";
        options.write_lock = false;
        options.check_translations = true;
        options.missing_translations_are_errors = false;
        check.report = cli::check_plugin(options);
        speak_of_zip(check.report, temporary, check.folder);
        if (check.report.manifest) {
            // Worked out now but reported further down, so that the refusal of a standard plugin's
            // id comes first.
            entry_missing = check_entry_file(*check.report.manifest);
            translate_texts(check, temporary, *check.report.manifest);
        }
    }
    file_calls().remove_tree(windows_path(temporary));  // a leftover harms nothing
    if (!check.refusal.empty()) return check;

    if (!check.report.manifest) {
        // The first single problem says more than the general message; the fixed text covers a
        // report that has neither.
        check.refusal = !check.report.problems.empty() ? check.report.problems.front().message
                                                       : check.report.message;
        if (check.refusal.empty()) check.refusal = i18n::tr("plugin.toml cannot be read");
        return check;
    }
    check.id = check.report.manifest->id;
    check.version = check.report.manifest->version.to_string();
    if (std::find(standard_ids.begin(), standard_ids.end(), check.id) != standard_ids.end()) {
        check.refusal = i18n::format(
            "{0} comes with Trevn; repair Trevn instead of installing it from a zip", {check.id});
        return check;
    }
    if (!entry_missing.empty()) {
        check.refusal = i18n::render(entry_missing);
        return check;
    }
    if (check.report.status == cli::CheckStatus::not_checked) {
        check.refusal = check.report.message;
        return check;
    }
    // Neither flag is a refusal: the zip stays installable, and the caller learns what to expect
    // of the plugin.
    check.would_not_load = !check.report.reason_text.empty();
    check.cannot_load = std::any_of(
        check.report.problems.begin(), check.report.problems.end(),
        [](const cli::CheckProblem& problem) { return problem.for_players.text != nullptr; });
    // This can still set a refusal, so callers have to look at check.refusal even when the id and
    // version are filled in.
    find_installed_copy(check, game_folder);
    return check;
}

}  // namespace trevn::manager
