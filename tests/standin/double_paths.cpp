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

void wait_for_loader() {
    if (!loader_in_process()) return;
    // The status line ends the main phase on every build, known or not; the other two lines
    // end a main phase that never finishes.
    const ULONGLONG deadline = GetTickCount64() + 60000;
    std::string log;
    while (GetTickCount64() < deadline) {
        if (read_loader_log(log) && (log.find("[trevn] status: ") != std::string::npos ||
                                     log.find("main phase aborted") != std::string::npos ||
                                     log.find("main-phase thread") != std::string::npos)) {
            return;
        }
        Sleep(10);
    }
}

}  // namespace trevn::standin
