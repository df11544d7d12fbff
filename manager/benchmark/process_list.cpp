/*
 * Takes one snapshot of the system's processes and walks it until an executable name matches, so
 * the answer holds only for the moment of the call.
 */
#include "manager/benchmark/process_list.h"

#include <windows.h>

#include <tlhelp32.h>

#include "core/base/unique_handle.h"

namespace trevn::manager {

bool process_running(std::wstring_view exe_name) {
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return false;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless dwSize holds the structure's size.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        if (CompareStringOrdinal(entry.szExeFile, -1, exe_name.data(),
                                 static_cast<int>(exe_name.size()), TRUE) == CSTR_EQUAL) {
            return true;
        }
    }
    return false;
}

}  // namespace trevn::manager
