/*
 * Carries out an install plan step by step in the game folder. run_install_plan first walks the
 * whole plan looking for links on the way, touching nothing, and then lets Runner execute the
 * steps in order. Runner::run checks the paths again, picks the method for the step's kind, and
 * that method reports failure through fail_step into the shared outcome. The first failure ends
 * the run; steps already done stay done, and steps_done tells how many there were.
 */
#include <windows.h>

#include <vector>

#include "core/base/text.h"
#include "manager/environment/file_identity.h"
#include "manager/install/file_calls.h"
#include "manager/install/game_paths.h"
#include "manager/install/install_plan.h"
#include "manager/install/relative_path.h"
#include "ui/i18n/texts.h"

namespace trevn::manager {
namespace {

// A folder that is no link and lists no entry.
bool empty_plain_folder(const std::filesystem::path& folder) {
    const DWORD attributes = file_calls().get_file_attributes(windows_path(folder).c_str());
    // A link is never called empty, because what a listing shows is the content of its target.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return false;
    }
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileW(windows_path(folder / L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    bool empty = true;
    do {
        const std::wstring_view name = found.cFileName;
        // Nearly every folder lists "." and "..", so these two do not count as content.
        if (name != L"." && name != L"..") empty = false;
    } while (empty && FindNextFileW(find, &found));
    // When no entry was found, only ERROR_NO_MORE_FILES proves that the listing reached its end;
    // after any other error the folder is treated as not empty. The code must be read before
    // FindClose, which may change it.
    const bool listed = !empty || GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(find);
    return empty && listed;
}

// Creates the missing folders of a game-relative folder path from the game folder down;
// returns those it made, outermost first. Failures show in what comes next.
std::vector<std::filesystem::path> make_parent_folders(const std::filesystem::path& game_folder,
                                                       std::string_view relative) {
    std::vector<std::filesystem::path> made;
    const FileCalls& calls = file_calls();
    // For "a/b/c.txt" this tries "a" and then "a/b"; the part after the last slash is never
    // created.
    for (std::size_t slash = relative.find('/'); slash != std::string_view::npos;
         slash = relative.find('/', slash + 1)) {
        const std::filesystem::path folder = join_relative(game_folder, relative.substr(0, slash));
        // Folders that were already there stay out of the result, so a caller that undoes its work
        // does not remove them.
        if (calls.get_file_attributes(windows_path(folder).c_str()) != INVALID_FILE_ATTRIBUTES) {
            continue;
        }
        if (calls.create_directory(windows_path(folder).c_str(), nullptr)) made.push_back(folder);
    }
    return made;
}

// Whether the path is one of the removed paths or lies below one.
bool removed_before(const std::vector<std::string_view>& removed, std::string_view path) {
    for (const std::string_view gone : removed) {
        // With "plugins/abc" removed, "plugins/abc" and "plugins/abc/x" match but "plugins/abcd"
        // does not, because a slash must follow the removed path. The sizes are compared first, so
        // the index never runs past the path.
        if (iequals(path.substr(0, gone.size()), gone) &&
            (path.size() == gone.size() || path[gone.size()] == '/')) {
            return true;
        }
    }
    return false;
}

// Holds references only, so the archive, the paths and the outcome must outlive it;
// run_install_plan keeps them for the whole run.
struct Runner {
    const ZipArchive& archive;
    const std::filesystem::path& game_folder;
    const std::filesystem::path& manager_path;
    InstallOutcome& outcome;

    // Each answers true when the step is done, or records its failure.
    bool write(const InstallStep& step, const std::filesystem::path& full, std::string_view bytes) {
        std::string error;
        bool denied = false;
        if (file_calls().write_file_atomic(windows_path(full), bytes, error, &denied)) return true;
        // Code 0 goes to fail_step because the writer gives a text and no Windows code, so a
        // refusal of access has to be recorded here. An earlier true is kept.
        outcome.access_refused = outcome.access_refused || denied;
        fail_step(outcome, step, plain_path_text(error), 0);
        return false;
    }

    bool write_from_package(const InstallStep& step, const std::filesystem::path& full) {
        const ZipEntry* entry = archive.find(step.path);
        if (entry == nullptr) {
            fail_step(outcome, step, i18n::tr("not in the package"), 0);
            return false;
        }
        std::string error;
        const std::optional<std::string> bytes = archive.read(*entry, error);
        if (!bytes) {
            fail_step(outcome, step, error, 0);
            return false;
        }
        return write(step, full, *bytes);
    }

    bool copy_manager(const InstallStep& step, const std::filesystem::path& full) {
        // FALSE lets the copy overwrite a Manager that is already there.
        if (file_calls().copy_file(windows_path(manager_path).c_str(), windows_path(full).c_str(),
                                   FALSE)) {
            return true;
        }
        fail_step(outcome, step, i18n::tr("cannot copy the Manager"), GetLastError());
        return false;
    }

    bool remove(const InstallStep& step, const std::filesystem::path& full) {
        const std::uint32_t code = file_calls().remove_tree(windows_path(full));
        if (code == 0) return true;
        fail_step(outcome, step, i18n::tr("cannot remove"), code);
        return false;
    }

    bool remove_if_empty(const InstallStep& step, const std::filesystem::path& full) {
        // A folder that is missing, is a link or still holds something counts as done: the step
        // clears up leftovers and must not fail the plan over them.
        if (!empty_plain_folder(full)) return true;
        if (file_calls().remove_directory(windows_path(full).c_str())) return true;
        fail_step(outcome, step, i18n::tr("cannot remove"), GetLastError());
        return false;
    }

    bool remove_file(const InstallStep& step, const std::filesystem::path& full) {
        // Without a manager path there is nothing to compare, and the file is deleted like any
        // other.
        if (!manager_path.empty() && same_file(windows_path(manager_path), windows_path(full))) {
            // A running program's file cannot go; the manager removes it after it exits.
            outcome.remove_after_exit = true;
            return true;
        }
        if (file_calls().delete_file(windows_path(full).c_str())) return true;
        const DWORD code = GetLastError();
        // A file that is already gone is what the step wanted, so running it again succeeds.
        if (code == ERROR_FILE_NOT_FOUND) return true;
        fail_step(outcome, step, i18n::tr("cannot remove"), code);
        return false;
    }

    bool move(const InstallStep& step, const std::filesystem::path& full) {
        const FileCalls& calls = file_calls();
        const std::filesystem::path target = join_relative(game_folder, step.target);
        // An existing target is refused before any folder is made, so nothing needs undoing on
        // this path.
        if (calls.get_file_attributes(windows_path(target).c_str()) != INVALID_FILE_ATTRIBUTES) {
            fail_step(outcome, step, i18n::format("{0} is already there", {step.target}), 0);
            return false;
        }
        const std::vector<std::filesystem::path> made =
            make_parent_folders(game_folder, step.target);
        // MOVEFILE_COPY_ALLOWED lets a file go to another volume by copy and delete; a folder
        // cannot be moved that way.
        if (calls.move_file(windows_path(full).c_str(), windows_path(target).c_str(),
                            MOVEFILE_COPY_ALLOWED)) {
            return true;
        }
        // Read before the folders are removed, since those calls may overwrite the last error.
        const DWORD code = GetLastError();
        // The folders made for it go again: a backup folder left empty here would make the
        // next install name its backup anew.
        for (auto folder = made.rbegin(); folder != made.rend(); ++folder) {
            // Goes from the innermost folder outwards, because RemoveDirectory takes only an empty
            // folder: "a/b" has to go before "a".
            calls.remove_directory(windows_path(*folder).c_str());
        }
        fail_step(outcome, step, i18n::format("cannot move it to {0}", {step.target}), code);
        return false;
    }

    bool write_marker(const InstallStep& step, const std::filesystem::path& full) {
        // The marker is an empty file. The folders made here are not taken back on failure, and a
        // folder that could not be made shows as a failed write.
        make_parent_folders(game_folder, step.path);
        return write(step, full, {});
    }

    bool run(const InstallStep& step) {
        // The target is tested for a move only, the one kind that uses it. This comes before the
        // paths are joined to the game folder, so a path that leaves it never reaches a file call.
        if (!check_relative_path(step.path).empty() ||
            (step.kind == StepKind::move && !check_relative_path(step.target).empty())) {
            fail_step(outcome, step, i18n::tr("not a path below the game folder"), 0);
            return false;
        }
        // Checked again at every step: a folder may have become a link since the plan.
        for (const std::string* path : {&step.path, &step.target}) {
            if (path->empty()) continue;
            const std::string link = link_on_the_way(game_folder, *path);
            if (link.empty()) continue;
            fail_step(outcome, step, link_refusal(link), 0);
            return false;
        }
        const std::filesystem::path full = join_relative(game_folder, step.path);
        switch (step.kind) {
            case StepKind::write_from_package:
                return write_from_package(step, full);
            case StepKind::copy_manager:
                return copy_manager(step, full);
            // Both kinds delete the whole tree below the path.
            case StepKind::remove:
            case StepKind::remove_tree:
                return remove(step, full);
            case StepKind::remove_if_empty:
                return remove_if_empty(step, full);
            case StepKind::remove_file:
                return remove_file(step, full);
            case StepKind::move:
                return move(step, full);
            case StepKind::write_marker:
                return write_marker(step, full);
        }
        fail_step(outcome, step, "unknown step", 0);  // no plan makes one
        return false;
    }
};

}  // namespace

// For the path "version.dll", the text "cannot remove" and code 32 the English error reads
// "version.dll: cannot remove (error 32)", and access_refused is set, as 32 is a sharing
// violation. Code 0 means there is no Windows code and leaves the bracket out. Callers must pass
// GetLastError() before another call changes it.
void fail_step(InstallOutcome& outcome, const InstallStep& step, const std::string& text,
               std::uint32_t code) {
    outcome.ok = false;
    const std::string message =
        code != 0 ? i18n::format("{0} (error {1})", {text, std::to_string(code)}) : text;
    outcome.error = step.path + i18n::tr(": ") + message;
    outcome.access_refused =
        outcome.access_refused || code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION;
}

InstallOutcome run_install_plan(const ZipArchive& package_archive, const InstallPlan& plan,
                                const std::filesystem::path& game_folder,
                                const std::filesystem::path& manager_path) {
    InstallOutcome outcome;
    // A refused plan ends here with its reason and no step done.
    if (!plan.refusal.empty()) {
        outcome.error = plan.refusal;
        return outcome;
    }
    // Before anything is touched: a step whose way passes a link is refused, unless an
    // earlier step takes that very link (or a folder holding it) away, as a repair does with
    // a standard plugin folder that is a link.
    std::vector<std::string_view> removed;
    for (const InstallStep& step : plan.steps) {
        for (const std::string* path : {&step.path, &step.target}) {
            // A malformed path is passed over in this walk; Runner::run refuses it when its step
            // comes up.
            if (path->empty() || !check_relative_path(*path).empty()) continue;
            const std::string link = link_on_the_way(game_folder, *path);
            if (link.empty() || removed_before(removed, link)) continue;
            fail_step(outcome, step, link_refusal(link), 0);
            return outcome;
        }
        // Recorded after the step's own paths were checked, so a removal excuses later steps only.
        // The views point into plan.steps, which outlives the list.
        if (step.kind == StepKind::remove || step.kind == StepKind::remove_tree) {
            removed.push_back(step.path);
        }
    }
    Runner runner{package_archive, game_folder, manager_path, outcome};
    for (const InstallStep& step : plan.steps) {
        // Steps run strictly in plan order, and later ones may rely on earlier ones. If the third
        // fails, steps_done stays at 2.
        if (!runner.run(step)) return outcome;
        ++outcome.steps_done;
    }
    // Set only after the last step, so a plan without steps also succeeds.
    outcome.ok = true;
    return outcome;
}

}  // namespace trevn::manager
