// Stands in for Visual Studio Code as the program of vscode:// links in the tests' Wine prefix:
// `link_handler <out file> <link>` writes the link to the file (through a temporary file, so
// that a reader never sees half of it).
#include <windows.h>

#include <shellapi.h>

#include <string>

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 3) return 2;
    const std::wstring out = argv[1];
    const std::wstring temporary = out + L".tmp";
    const int size = WideCharToMultiByte(CP_UTF8, 0, argv[2], -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return 3;
    std::string link(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, argv[2], -1, link.data(), size, nullptr, nullptr);
    link.resize(static_cast<size_t>(size) - 1);
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 4;
    DWORD written = 0;
    const BOOL wrote =
        WriteFile(file, link.data(), static_cast<DWORD>(link.size()), &written, nullptr);
    CloseHandle(file);
    if (!wrote || !MoveFileExW(temporary.c_str(), out.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return 5;
    }
    return 0;
}
