#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "manager/cli/check_report.h"
#include "manager/install/zip_archive.h"

namespace trevn::manager {

// What the check of a plugin zip found. Its entries point into the archive it was made
// from, which must outlive it. The zip may be installed while `refusal` is empty.
struct PluginZipCheck {
    std::string refusal;                   // in the player's language where we word it
    std::string folder;                    // the plugin's folder in the zip: "" or "name/"
    std::vector<const ZipEntry*> entries;  // the zip's files in that folder, in zip order
    std::vector<std::string> outside;      // the others, but for __MACOSX/; not installed
    cli::CheckReport report;               // of the unpacked folder; default when not run
    std::string id;                        // from the checked plugin.toml; empty: no plugin
    std::string version;
    bool would_not_load = false;    // the loader would not load it with this eu4.exe
    // A DLL of the plugin cannot load on any player's machine: the report's problems that carry
    // a text for players say why.
    bool cannot_load = false;
    std::string installed_folder;   // the folder under trevn/plugins holding it; empty: none
    std::string installed_version;  // empty when that copy's plugin.toml does not read
    // The manifest's name and description in the player's language, from the zip's own
    // translations (the English texts where they have none).
    std::string name;
    std::string description;
};

// Finds the one plugin in the zip, unpacks it into a temporary folder below `temp_folder`,
// checks it against the game folder's eu4.exe and looks for an installed copy. Writes
// nothing into the game folder and leaves nothing behind.
PluginZipCheck check_plugin_zip(const ZipArchive& zip, const std::filesystem::path& game_folder,
                                const std::filesystem::path& temp_folder,
                                const std::vector<std::string>& standard_ids);

// Creates a new empty folder in `base` (made first when missing) named
// "<prefix>-<process id>-<n>", n counting up over the whole process; the path, or an empty
// path with the Windows error in `error_code`.
std::filesystem::path make_temp_folder(const std::filesystem::path& base, std::string_view prefix,
                                       std::uint32_t& error_code);

// Writes the entries below `target`, each without its first `folder.size()` bytes of name.
// False with the reason in `error` (and *access_denied set for Windows error 5) when one
// cannot be unpacked or written.
bool unpack_plugin(const ZipArchive& zip, const std::vector<const ZipEntry*>& entries,
                   const std::string& folder, const std::filesystem::path& target,
                   std::string& error, bool* access_denied);

struct ZipInstall {
    bool done = false;
    std::string error;
    bool access_refused = false;   // Windows refused access (error 5 or 32)
    std::filesystem::path folder;  // the installed plugin folder
};

// Puts a checked plugin into trevn/plugins/<id>/ of the game folder, replacing its installed
// copy: the files are staged first, old copies are renamed aside into the manager's work
// folder and deleted only once the new copy is in place; a failure renames them back.
ZipInstall install_plugin_zip(const ZipArchive& zip, const PluginZipCheck& check,
                              const std::filesystem::path& game_folder);

// Takes the folder `name` out of trevn/plugins (renamed aside at once, then deleted). True
// when it is gone, also when there was none; false with the reason in `error`.
bool remove_plugin(const std::filesystem::path& game_folder, const std::string& name,
                   const std::vector<std::string>& standard_ids, std::string& error);

}  // namespace trevn::manager
