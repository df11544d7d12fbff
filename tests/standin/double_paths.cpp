#include "tests/standin/double_paths.h"

#include <windows.h>

#include "tests/standin/double_log_reader.h"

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

std::wstring loader_log_path() {
    return own_folder() + L"\\trevn\\trevn.log";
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
    return GetFileAttributesExW(loader_log_path().c_str(), GetFileExInfoStandard, &log_data) &&
           GetProcessTimes(GetCurrentProcess(), &created, &unused[0], &unused[1], &unused[2]) &&
           CompareFileTime(&log_data.ftLastWriteTime, &created) >= 0;
}

void wait_for_loader() {
    if (!loader_in_process() || !log_of_this_start()) return;
    const ULONGLONG deadline = GetTickCount64() + 60000;
    LogReader log(loader_log_path(), {});
    while (GetTickCount64() < deadline) {
        if (log.read() && log.start_over()) return;
        Sleep(10);
    }
}

}  // namespace trevn::standin
