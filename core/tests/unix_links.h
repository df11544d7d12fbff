#pragma once
#include <windows.h>

#include <filesystem>
#include <string>

#include "core/base/text.h"

// Symbolic links made on the Unix side of Wine, which shows a link to a folder as a reparse
// point: the tests' stand-in for junctions and symbolic links, which Wine cannot make.

namespace trevn::test {

namespace unix_detail {

// The Unix path of a Windows path under Wine; empty elsewhere.
inline std::string unix_path(const std::filesystem::path& path) {
    using UnixName = char*(CDECL*)(const wchar_t*);
    const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unix_name == nullptr) return {};
    char* name = unix_name(path.c_str());
    if (name == nullptr) return {};
    std::string text = name;
    HeapFree(GetProcessHeap(), 0, name);  // allocated on the process heap
    return text;
}

// Starts a Unix program (Wine starts one named by its Unix path). Its handle cannot be waited
// for, so callers poll for its work.
inline bool run_unix(std::wstring command) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

inline std::wstring quoted(const std::string& unix_text) {
    return L"\"" + wide_from_utf8(unix_text) + L"\"";
}

}  // namespace unix_detail

// Makes a symbolic link on the Unix side of Wine with /bin/ln; false when that cannot be done
// (not under Wine, or no Unix path).
inline bool make_unix_symlink(const std::filesystem::path& link,
                              const std::filesystem::path& target) {
    using namespace unix_detail;
    const std::string unix_link = unix_path(link);
    const std::string unix_target = unix_path(target);
    if (unix_link.empty() || unix_target.empty()) return false;
    if (!run_unix(L"/bin/ln -s " + quoted(unix_target) + L" " + quoted(unix_link))) return false;
    for (int i = 0; i < 250 && GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) {
        Sleep(20);
    }
    return GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Removes a Unix symbolic link itself: Wine's own removal calls act on the link's target.
inline void remove_unix_symlink(const std::filesystem::path& link) {
    using namespace unix_detail;
    const std::string unix_link = unix_path(link);
    if (unix_link.empty() || !run_unix(L"/bin/rm -f " + quoted(unix_link))) return;
    // A link whose target is gone is invisible here; give rm a moment.
    Sleep(100);
}

}  // namespace trevn::test
