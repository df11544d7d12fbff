#pragma once
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/base/unique_handle.h"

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

// The first bytes of a file; false while it cannot be opened.
inline bool read_small_file(const std::filesystem::path& path, std::string& text) {
    const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    char buffer[64];
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return false;
    text.assign(buffer, got);
    return true;
}

}  // namespace unix_detail

// Runs a Unix program to its end and answers its exit code, or -1 when it did not start or
// did not end within a minute. Wine gives no handle of a Unix program to wait for, so a shell
// runs it and then writes the code to a file of ours, renamed into place once whole.
inline int run_unix_to_end(const std::vector<std::string>& arguments) {
    using namespace unix_detail;
    static std::atomic<unsigned> counter{0};
    wchar_t base[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, base);
    const std::filesystem::path marker =
        std::filesystem::path(std::wstring(base, length)) /
        (L"trevn-unix-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(counter++) + L".code");
    const std::string unix_marker = unix_path(marker);
    if (unix_marker.empty()) return -1;
    // The shell's $0 is the marker, its "$@" the program and its arguments.
    std::wstring command =
        LR"(/bin/sh -c "\"$@\"; echo $? >\"$0.part\" && mv \"$0.part\" \"$0\"" )" +
        quoted(unix_marker);
    for (const std::string& argument : arguments) command += L" " + quoted(argument);
    if (!run_unix(std::move(command))) return -1;
    const ULONGLONG deadline = GetTickCount64() + 60000;
    for (;;) {
        if (std::string code; read_small_file(marker, code)) {
            DeleteFileW(marker.c_str());
            return std::atoi(code.c_str());
        }
        if (GetTickCount64() >= deadline) return -1;
        Sleep(10);
    }
}

// Makes a symbolic link on the Unix side of Wine with /bin/ln; false when that cannot be done
// (not under Wine, or no Unix path).
inline bool make_unix_symlink(const std::filesystem::path& link,
                              const std::filesystem::path& target) {
    using namespace unix_detail;
    const std::string unix_link = unix_path(link);
    const std::string unix_target = unix_path(target);
    if (unix_link.empty() || unix_target.empty()) return false;
    return run_unix_to_end({"/bin/ln", "-s", unix_target, unix_link}) == 0 &&
           GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Removes a Unix symbolic link itself (Wine's own removal calls act on the link's target), and
// returns once it is gone: a link whose target is gone is invisible here, so its absence
// cannot be watched for.
inline void remove_unix_symlink(const std::filesystem::path& link) {
    const std::string unix_link = unix_detail::unix_path(link);
    if (!unix_link.empty()) run_unix_to_end({"/bin/rm", "-f", unix_link});
}

}  // namespace trevn::test
