/*
 * Sorts the running eu4.exe processes into those of one game folder and those of others. The
 * process list gives ids and names; each match is opened for its image path, creation time and
 * exit code, and the identity of the file at that path decides where it belongs. A live process
 * whose path cannot be had counts as running, so doubt leans towards yes.
 */
#include "manager/environment/running_game.h"

#include <windows.h>

#include <algorithm>

#include "core/base/unique_handle.h"
#include "manager/environment/file_identity.h"
#include "manager/environment/process_list.h"

namespace trevn::manager {

RunningGame find_running_game(const std::filesystem::path& game_folder) {
    RunningGame result;
    const std::optional<FileIdentity> target = file_identity(game_folder / L"eu4.exe");
    for_each_process([&](std::uint32_t id, std::wstring_view exe) {
        if (!same_name_ignoring_case(exe, L"eu4.exe")) return;
        const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
        if (!process) {
            // A game that cannot be looked at (an elevated one, say) may well be this one;
            // a process that has gone since the snapshot is not.
            if (GetLastError() != ERROR_INVALID_PARAMETER) result.running = true;
            return;
        }
        wchar_t image[1040] = {};
        DWORD length = static_cast<DWORD>(std::size(image));
        const bool has_image =
            QueryFullProcessImageNameW(process.get(), 0, image, &length) && length > 0;
        const std::uint64_t created = process_creation_time(process.get());
        DWORD exit_code = 0;
        // A process object outlives its process while a handle to it stays open, so a game that
        // has exited may still open here; it counts for neither group.
        if (GetExitCodeProcess(process.get(), &exit_code) && exit_code != STILL_ACTIVE) return;
        if (!has_image) {
            result.running = true;
            return;
        }
        const std::filesystem::path path(std::wstring(image, length));
        const std::optional<FileIdentity> identity = file_identity(path);
        if (target && identity && *identity == *target) {
            result.running = true;
            // With two copies created at 100 and 250, 250 is kept, whichever is visited first.
            result.started_at = std::max(result.started_at, created);
            return;
        }
        const std::filesystem::path folder = path.parent_path().lexically_normal();
        // Two games run from one folder give one entry, even if their paths differ in case.
        const bool listed =
            std::any_of(result.elsewhere.begin(), result.elsewhere.end(),
                        [&](const std::filesystem::path& other) {
                            return same_name_ignoring_case(other.native(), folder.native());
                        });
        if (!listed) result.elsewhere.push_back(folder);
    });
    return result;
}

bool game_running(const std::filesystem::path& game_folder) {
    return find_running_game(game_folder).running;
}

}  // namespace trevn::manager
