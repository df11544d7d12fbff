#include <windows.h>

#include <algorithm>
#include <utility>

#include "core/base/text.h"
#include "core/formats/manifest.h"
#include "manager/install/file_calls.h"
#include "manager/install/game_paths.h"
#include "manager/install/plugin_zip.h"
#include "manager/install/relative_path.h"
#include "ui/i18n/texts.h"

namespace trevn::manager {
namespace {

// A folder renamed aside: where it was, where it is.
using Move = std::pair<std::filesystem::path, std::filesystem::path>;

std::filesystem::path work_folder(const std::filesystem::path& game_folder) {
    return game_folder / L"trevn" / L"data" / L"trevn" / L"manager";
}

std::filesystem::path plugin_folder(const std::filesystem::path& game_folder,
                                    const std::string& name) {
    return game_folder / L"trevn" / L"plugins" / wide_from_utf8(name);
}

std::string path_utf8(const std::filesystem::path& path) {
    return utf8_from_wide(path.native());
}

std::string with_error(std::string text, std::uint32_t code) {
    return text + " (error " + std::to_string(code) + ")";
}

// One name of a folder directly under trevn/plugins.
bool is_single_folder_name(const std::string& name) {
    return !name.empty() && check_relative_path(name).empty() &&
           name.find_first_of("/\\") == std::string::npos;
}

// Renames `folder` to a new name in the work folder made from `suffix`; the aside path, or
// an empty path with the Windows error.
std::filesystem::path rename_aside(const std::filesystem::path& game_folder,
                                   const std::filesystem::path& folder, const std::string& name,
                                   const char* suffix, std::uint32_t& code) {
    const FileCalls& calls = file_calls();
    code = 0;
    // A new empty folder reserves a name no run used before; it is freed for the rename.
    const std::filesystem::path aside =
        make_temp_folder(work_folder(game_folder), name + suffix, code);
    if (aside.empty()) return {};
    if (!calls.remove_directory(windows_path(aside).c_str()) ||
        !calls.move_file(windows_path(folder).c_str(), windows_path(aside).c_str(), 0)) {
        code = GetLastError();
        return {};
    }
    return aside;
}

// Puts the moved folders back, the last first. A folder that cannot go back is named in the
// error with the place it is left in, so that the player can find it.
void undo_moves(const std::vector<Move>& moves, std::string& error) {
    for (auto move = moves.rbegin(); move != moves.rend(); ++move) {
        if (file_calls().move_file(windows_path(move->second).c_str(),
                                   windows_path(move->first).c_str(), 0)) {
            continue;
        }
        const DWORD code = GetLastError();
        error +=
            i18n::tr("; ") +
            i18n::format("{0} could not be moved back (error {1}) and is in {2}",
                         {path_utf8(move->first), std::to_string(code), path_utf8(move->second)});
    }
}

// A link among the folders that installing or removing a plugin folder writes through: the
// way to trevn/plugins/<name> and to the work folder where old copies are put aside. The
// plugin folders themselves may be links: they are moved aside as they are, never entered.
std::string link_in_the_way(const std::filesystem::path& game_folder, const std::string& name,
                            const std::string& other) {
    for (const std::string& path : {"trevn/plugins/" + name, "trevn/plugins/" + other,
                                    std::string("trevn/data/trevn/manager/work")}) {
        if (std::string link = link_on_the_way(game_folder, path); !link.empty()) return link;
    }
    return {};
}

bool refused(std::uint32_t code) {
    return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION;
}

}  // namespace

ZipInstall install_plugin_zip(const ZipArchive& zip, const PluginZipCheck& check,
                              const std::filesystem::path& game_folder) {
    ZipInstall result;
    if (!check.refusal.empty()) {
        result.error = check.refusal;
        return result;
    }
    // The id and the installed folder become paths in the game folder: only a plugin id and
    // a single folder name may.
    if (check.id.empty() || !is_plugin_id(check.id) ||
        (!check.installed_folder.empty() && !is_single_folder_name(check.installed_folder))) {
        result.error = i18n::tr("the zip was not checked");
        return result;
    }
    if (const std::string link = link_in_the_way(game_folder, check.id, check.installed_folder);
        !link.empty()) {
        result.error = link_refusal(link);
        return result;
    }
    const FileCalls& calls = file_calls();
    const std::filesystem::path work = work_folder(game_folder);

    std::uint32_t code = 0;
    const std::filesystem::path staging = make_temp_folder(work, check.id + ".incoming", code);
    if (staging.empty()) {
        result.error = i18n::format("cannot create a folder in {0}", {path_utf8(work)});
        result.access_refused = code == ERROR_ACCESS_DENIED;
        return result;
    }
    if (!unpack_plugin(zip, check.entries, check.folder, staging, result.error,
                       &result.access_refused)) {
        calls.remove_tree(windows_path(staging));
        return result;
    }

    const std::filesystem::path target = plugin_folder(game_folder, check.id);
    std::vector<Move> moves;
    for (const std::string* name : {&check.installed_folder, &check.id}) {
        if (name->empty()) continue;
        const std::filesystem::path old = plugin_folder(game_folder, *name);
        if (calls.get_file_attributes(windows_path(old).c_str()) == INVALID_FILE_ATTRIBUTES) {
            continue;
        }
        if (std::any_of(moves.begin(), moves.end(),
                        [&](const Move& move) { return move.first == old; })) {
            continue;
        }
        const std::filesystem::path aside =
            rename_aside(game_folder, old, *name, ".previous", code);
        if (aside.empty()) {
            result.error = with_error(
                i18n::format("cannot move {0} aside; is a file in it open?", {path_utf8(old)}),
                code);
            result.access_refused = refused(code);
            undo_moves(moves, result.error);
            calls.remove_tree(windows_path(staging));
            return result;
        }
        moves.emplace_back(old, aside);
    }

    // A game folder may lack trevn/plugins (nothing is installed there yet); a failure to
    // make it shows in the rename.
    create_folders(target.parent_path());
    if (!calls.move_file(windows_path(staging).c_str(), windows_path(target).c_str(), 0)) {
        code = GetLastError();
        result.error =
            with_error(i18n::format("cannot move the plugin to {0}", {path_utf8(target)}), code);
        result.access_refused = refused(code);
        undo_moves(moves, result.error);
        calls.remove_tree(windows_path(staging));
        return result;
    }
    // The old copies are out of the way for good; one that cannot be deleted stays aside.
    for (const Move& move : moves) calls.remove_tree(windows_path(move.second));
    result.done = true;
    result.folder = target;
    return result;
}

bool remove_plugin(const std::filesystem::path& game_folder, const std::string& name,
                   const std::vector<std::string>& standard_ids, std::string& error) {
    if (!is_single_folder_name(name)) {
        error = "'" + name + "' is not a plugin folder";
        return false;
    }
    if (std::find(standard_ids.begin(), standard_ids.end(), name) != standard_ids.end()) {
        error = name + " comes with Trevn; uninstall Trevn to remove it";
        return false;
    }
    if (const std::string link = link_in_the_way(game_folder, name, {}); !link.empty()) {
        error = link_refusal(link);
        return false;
    }
    const std::filesystem::path folder = plugin_folder(game_folder, name);
    if (file_calls().get_file_attributes(windows_path(folder).c_str()) == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        // No such folder, or no plugins folder at all: nothing to remove.
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
    }
    std::uint32_t code = 0;
    const std::filesystem::path aside = rename_aside(game_folder, folder, name, ".removed", code);
    if (aside.empty()) {
        error = i18n::format("cannot remove {0} (error {1})",
                             {path_utf8(folder), std::to_string(code)});
        return false;
    }
    // The plugin is out of trevn/plugins already; files that cannot be deleted stay aside.
    file_calls().remove_tree(windows_path(aside));
    return true;
}

}  // namespace trevn::manager
