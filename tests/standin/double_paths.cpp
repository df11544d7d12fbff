#include "tests/standin/double_paths.h"

#include <windows.h>

namespace trevn::standin {

std::wstring own_path() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

std::wstring own_folder() {
    const std::wstring path = own_path();
    return path.substr(0, path.find_last_of(L"\\/"));
}

bool read_loader_log(std::string& text) {
    const std::wstring log = own_folder() + L"\\trevn\\trevn.log";
    HANDLE file = CreateFileW(log.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    text.assign(1 << 20, '\0');
    DWORD read = 0;
    ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
    CloseHandle(file);
    text.resize(read);
    return true;
}

bool loader_in_process() {
    const HMODULE version = GetModuleHandleW(L"version.dll");
    return version != nullptr && GetProcAddress(version, "GetFileVersionInfoByHandle") != nullptr;
}

bool log_of_this_start() {
    // Start-up runs before the game's code and writes its log as it goes: a log missing now,
    // or last written before this process began, is no start-up of this process (no trevn
    // folder, or not the game's executable), which starts no main phase.
    WIN32_FILE_ATTRIBUTE_DATA log_data{};
    FILETIME created{};
    FILETIME unused[3]{};
    return GetFileAttributesExW((own_folder() + L"\\trevn\\trevn.log").c_str(),
                                GetFileExInfoStandard, &log_data) &&
           GetProcessTimes(GetCurrentProcess(), &created, &unused[0], &unused[1], &unused[2]) &&
           CompareFileTime(&log_data.ftLastWriteTime, &created) >= 0;
}

bool loader_start_over(const std::string& log) {
    // The status line ends the main phase on every build, known or not; the next two end a
    // main phase that never finishes; the rest end a start-up that starts none (disabled, an
    // unreadable trevn.toml or game header, no entry hook), which the game need not wait for.
    static constexpr const char* kEnds[] = {
        "[trevn] status: ",  "main phase aborted", "main-phase thread",
        "no plugins loaded", "startup aborted",    "could not hook the game entry",
    };
    for (const char* end : kEnds) {
        if (log.find(end) != std::string::npos) return true;
    }
    return false;
}

void wait_for_loader() {
    if (!loader_in_process() || !log_of_this_start()) return;
    const ULONGLONG deadline = GetTickCount64() + 60000;
    std::string log;
    while (GetTickCount64() < deadline) {
        if (read_loader_log(log) && loader_start_over(log)) return;
        Sleep(10);
    }
}

}  // namespace trevn::standin
