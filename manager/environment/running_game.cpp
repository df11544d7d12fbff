#include "manager/environment/running_game.h"

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>

#include "core/base/unique_handle.h"
#include "manager/environment/file_identity.h"

namespace trevn::manager {
namespace {

bool equal_ignoring_case(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::uint64_t creation_time(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

}  // namespace

RunningGame find_running_game(const std::filesystem::path& game_folder) {
    RunningGame result;
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return result;
    const std::optional<FileIdentity> target = file_identity(game_folder / L"eu4.exe");

    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        if (!equal_ignoring_case(entry.szExeFile, L"eu4.exe")) continue;
        const UniqueHandle process(
            OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        if (!process) {
            // A game that cannot be looked at (an elevated one, say) may well be this one;
            // a process that has gone since the snapshot is not.
            if (GetLastError() != ERROR_INVALID_PARAMETER) result.running = true;
            continue;
        }
        wchar_t image[1040] = {};
        DWORD length = static_cast<DWORD>(std::size(image));
        const bool has_image =
            QueryFullProcessImageNameW(process.get(), 0, image, &length) && length > 0;
        const std::uint64_t created = creation_time(process.get());
        DWORD exit_code = 0;
        if (GetExitCodeProcess(process.get(), &exit_code) && exit_code != STILL_ACTIVE) continue;
        if (!has_image) {
            result.running = true;
            continue;
        }
        const std::filesystem::path path(std::wstring(image, length));
        const std::optional<FileIdentity> identity = file_identity(path);
        if (target && identity && *identity == *target) {
            result.running = true;
            result.started_at = std::max(result.started_at, created);
            continue;
        }
        const std::filesystem::path folder = path.parent_path().lexically_normal();
        const bool listed = std::any_of(
            result.elsewhere.begin(), result.elsewhere.end(),
            [&](const std::filesystem::path& other) { return equal_ignoring_case(other, folder); });
        if (!listed) result.elsewhere.push_back(folder);
    }
    return result;
}

bool game_running(const std::filesystem::path& game_folder) {
    return find_running_game(game_folder).running;
}

}  // namespace trevn::manager
