/*
 * Walks a snapshot of the system's processes, handing each entry to a callback, and supplies the
 * name comparison and creation time used to tell processes apart. Each walk takes a new snapshot,
 * so two calls may see different processes.
 */
#include "manager/environment/process_list.h"

#include <windows.h>

#include <tlhelp32.h>

#include "core/base/unique_handle.h"

namespace trevn::manager {

bool for_each_process(const std::function<void(std::uint32_t id, std::wstring_view exe)>& visit) {
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return false;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure's size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        visit(entry.th32ProcessID, entry.szExeFile);
    }
    return true;
}

bool process_running(std::wstring_view exe_name) {
    bool found = false;
    for_each_process([&](std::uint32_t, std::wstring_view exe) {
        found = found || same_name_ignoring_case(exe, exe_name);
    });
    return found;
}

std::uint64_t process_creation_time(void* process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    // The cast must come before the shift, as a DWORD has only 32 bits: high 1 and low 5 give
    // 4294967301.
    return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

bool same_name_ignoring_case(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace trevn::manager
