/*
 * Turns dlc_load.json into a list of mods or a single PlaysetProblem, and that problem into a
 * sentence for the log. read_playset_file returns at the first step that fails, so which field
 * matters depends on the problem: error after a failed read, json_problem after a failed parse,
 * entries after success. playset_note picks its text by the problem and reads only the field that
 * belongs to it.
 */
#include "playset_file.h"

#include <windows.h>

#include <optional>

#include "core/formats/files.h"
#include "core/plan/json_scanner.h"
#include "core/plan/user_folder.h"

namespace model_reload {
namespace {

bool is_folder(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so without the first test
    // a path that cannot be queried would count as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A file that is there but cannot be opened or read. Opening a folder as a file is refused
// with "access denied": the folder is told apart first.
PlaysetProblem problem_of(const std::filesystem::path& path, std::uint32_t error) {
    if (is_folder(path)) return PlaysetProblem::folder;
    switch (error) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return PlaysetProblem::held_open;
        case ERROR_ACCESS_DENIED:
            return PlaysetProblem::denied;
        default:
            return PlaysetProblem::failed;
    }
}

}  // namespace

PlaysetFile read_playset_file(const std::filesystem::path& user_folder) {
    PlaysetFile result;
    // Without a user folder the file name alone would be looked for in the game's folder.
    if (user_folder.empty()) {
        result.problem = PlaysetProblem::absent;
        return result;
    }
    const std::filesystem::path path = user_folder / L"dlc_load.json";
    std::string text;
    const trevn::FileRead read = trevn::read_text_file_state(path, text);
    switch (read.state) {
        case trevn::FileReadState::missing:
            result.problem = PlaysetProblem::absent;
            return result;
        case trevn::FileReadState::too_large:
            result.problem = PlaysetProblem::too_large;
            return result;
        case trevn::FileReadState::unreadable:
            result.problem = problem_of(path, read.error);
            result.error = read.error;
            return result;
        case trevn::FileReadState::read:
            break;
    }
    // The text is measured against kSmallFileLimit here as well, so a larger file that the read
    // let through is still refused; one of exactly that size passes.
    if (text.size() > trevn::kSmallFileLimit) {
        result.problem = PlaysetProblem::too_large;
        return result;
    }
    std::optional<std::vector<std::string>> entries =
        trevn::parse_enabled_mods_json(text, result.json_problem);
    // Only an optional without a value is a failure. A parsed but empty list counts as read:
    // problem stays none and entries is empty.
    if (!entries) {
        result.problem = PlaysetProblem::not_json;
        return result;
    }
    result.entries = std::move(*entries);
    return result;
}

std::string playset_note(const PlaysetFile& file) {
    switch (file.problem) {
        case PlaysetProblem::none:
            return {};
        case PlaysetProblem::absent:
            return "no dlc_load.json in the user folder: no mods to watch";
        case PlaysetProblem::folder:
            return "dlc_load.json in the user folder is a folder: no mods to watch";
        case PlaysetProblem::held_open:
            return "dlc_load.json cannot be read: another program holds it open: no mods to "
                   "watch";
        case PlaysetProblem::denied:
            return "dlc_load.json cannot be read: access is denied: no mods to watch";
        case PlaysetProblem::too_large:
            return "dlc_load.json is larger than 1 MiB: no mods to watch";
        case PlaysetProblem::not_json:
            return "dlc_load.json cannot be read: " + file.json_problem + ": no mods to watch";
        // Leaves the switch for the return below, the only text with the Windows error number. The
        // switch has no default, so a compiler can warn when a new enumerator has no case.
        case PlaysetProblem::failed:
            break;
    }
    return "dlc_load.json cannot be read (error " + std::to_string(file.error) +
           "): no mods to watch";
}

}  // namespace model_reload
