// A stand-in for eu4.exe, for the loader's tests and the demo. Like the game it imports a
// version-library function (so Windows loads the loader before the entry point runs),
// ExitProcess, SetUnhandledExceptionFilter and CreateFileW by name from KERNEL32 and the
// shell library (so that it is loaded before the loader runs, as in the game), runs a few
// frames through one function and leaves through ExitProcess. It reports each step on its
// standard output.
//
//   eu4.exe                              the game
//   eu4.exe --crash                      the game, crashing after its frames
//   eu4.exe --version-calls FILE FOLDER  one call of each version function, through
//                                        whatever version.dll the process loaded
#include <windows.h>

#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/standin/version_calls.h"

namespace {

void say(const std::string& text) {
    std::string line = "standin: " + text + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()),
              &written, nullptr);
}

std::wstring own_path() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// What the loader's log held when the game's own code began.
void report_log_at_entry(const std::wstring& exe) {
    std::wstring log = exe.substr(0, exe.find_last_of(L"\\/")) + L"\\trevn\\trevn.log";
    HANDLE file = CreateFileW(log.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        say("log at entry: none");
        return;
    }
    std::string text(1 << 16, '\0');
    DWORD read = 0;
    ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
    CloseHandle(file);
    text.resize(read);
    size_t lines = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) {
        ++lines;
    }
    say("log at entry: " + std::to_string(lines) + " lines");
}

// Whether the first 14 bytes at the entry point are those of the file on disk again.
bool entry_matches_file(const std::wstring& exe) {
    auto* base = reinterpret_cast<const unsigned char*>(GetModuleHandleW(nullptr));
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    DWORD entry = nt->OptionalHeader.AddressOfEntryPoint;
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        if (entry < section->VirtualAddress ||
            entry >= section->VirtualAddress + section->SizeOfRawData) {
            continue;
        }
        HANDLE file = CreateFileW(exe.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        SetFilePointer(
            file, static_cast<LONG>(entry - section->VirtualAddress + section->PointerToRawData),
            nullptr, FILE_BEGIN);
        unsigned char on_disk[14] = {};
        DWORD read = 0;
        ReadFile(file, on_disk, sizeof on_disk, &read, nullptr);
        CloseHandle(file);
        return read == sizeof on_disk && memcmp(on_disk, base + entry, sizeof on_disk) == 0;
    }
    return false;
}

LONG WINAPI game_crash_filter(EXCEPTION_POINTERS*) {
    say("crash");
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

// One frame of the game's main loop; later tests hook it by its address.
extern "C" __declspec(dllexport) __attribute__((noinline)) int standin_frame(int frame) {
    volatile int work = frame;
    for (int i = 0; i < 1000; ++i) work = work * 3 + 1;
    return frame;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--version-calls") {
        std::string file = argv[2];
        std::string folder = argv[3];
        HMODULE version = GetModuleHandleW(L"version.dll");
        // Wine's own copy lacks this export; the loader forwards all 17.
        bool ours = GetProcAddress(version, "GetFileVersionInfoByHandle") != nullptr;
        say(ours ? "version.dll: the loader's" : "version.dll: the system's");
        for (const std::string& line :
             trevn::standin::run_version_calls(version, std::wstring(file.begin(), file.end()),
                                               std::wstring(folder.begin(), folder.end()))) {
            say(line);
        }
        ExitProcess(0);
    }

    std::wstring exe = own_path();
    // The game looks for its user folder under Documents first thing.
    wchar_t documents[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents);
    say("game code starts");
    report_log_at_entry(exe);
    say(entry_matches_file(exe) ? "entry bytes match the file"
                                : "entry bytes differ from the file");
    SetUnhandledExceptionFilter(game_crash_filter);
    HANDLE self = CreateFileW(exe.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    say(self != INVALID_HANDLE_VALUE ? "opened its own file" : "could not open its own file");
    if (self != INVALID_HANDLE_VALUE) CloseHandle(self);
    DWORD ignored = 0;
    say("version info size " + std::to_string(GetFileVersionInfoSizeW(exe.c_str(), &ignored)));
    int frames = 0;
    for (int i = 1; i <= 3; ++i) frames += standin_frame(i) == i ? 1 : 0;
    say("ran " + std::to_string(frames) + " frames");
    if (argc == 2 && std::string(argv[1]) == "--crash") {
        say("crashing");
        *static_cast<volatile int*>(nullptr) = frames;
    }
    say("exit");
    ExitProcess(0);
}
