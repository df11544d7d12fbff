/*
 * Diverts the executable's entry point into the loader and back. hook_game_entry saves the first
 * bytes there and writes a jump over them; when a thread arrives, enter_game puts the bytes back,
 * runs start-up and calls the real entry. The entry address and saved bytes are shared state
 * without a lock, so the hook has to be complete before enter_game runs. If hooking fails, a
 * separate thread opens the log instead.
 */
#include "loader/game_entry.h"

#include <cstring>
#include <cwctype>
#include <memory>

#include "loader/log.h"
#include "loader/memory.h"
#include "loader/startup.h"

namespace trevn {
namespace {

constexpr DWORD kPathBuffer = 520;

uint8_t* g_entry = nullptr;
uint8_t g_saved_entry[kEntryPatchSize];

bool any_executable_allowed() {
    wchar_t value[8] = {};
    DWORD length = GetEnvironmentVariableW(L"TREVN_ANY_EXE", value, 8);
    // A value too long for the buffer returns the size it needs, here at least 9, so a length of 1
    // means one character was stored.
    return length == 1 && value[0] == L'1';
}

size_t file_name_start(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? 0 : slash + 1;
}

}  // namespace

bool is_game_executable(const wchar_t* executable_path) {
    std::wstring path = executable_path;
    std::wstring name = path.substr(file_name_start(path));
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
    if (name == L"eu4.exe") return true;
    return any_executable_allowed();
}

// C:\Games\eu4.exe gives C:\Games, C:\eu4.exe gives C: and a bare eu4.exe gives an empty string.
std::wstring game_folder_of(const std::wstring& executable_path) {
    size_t end = file_name_start(executable_path);
    while (end > 0 && (executable_path[end - 1] == L'\\' || executable_path[end - 1] == L'/')) {
        --end;
    }
    return executable_path.substr(0, end);
}

void make_entry_patch(const void* target, uint8_t (&patch)[kEntryPatchSize]) {
    // With displacement 0 the jump reads its target from the eight bytes right after itself, and
    // it changes no general register, so the entry's argument arrives intact.
    const uint8_t jump[6] = {0xFF, 0x25, 0x00, 0x00, 0x00, 0x00};  // jmp qword ptr [rip+0]
    auto address = reinterpret_cast<uint64_t>(target);
    std::memcpy(patch, jump, sizeof jump);
    std::memcpy(patch + sizeof jump, &address, sizeof address);
}

bool hook_game_entry(HMODULE image) {
    auto* base = reinterpret_cast<uint8_t*>(image);
    if (base == nullptr || base[0] != 0x4D || base[1] != 0x5A) return false;
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return false;
    if (nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) return false;
    if (nt->OptionalHeader.AddressOfEntryPoint == 0) return false;
    g_entry = base + nt->OptionalHeader.AddressOfEntryPoint;
    // Must come before the write below, as these are the bytes enter_game restores.
    std::memcpy(g_saved_entry, g_entry, kEntryPatchSize);
    uint8_t patch[kEntryPatchSize];
    make_entry_patch(reinterpret_cast<const void*>(&game_entry), patch);
    return write_unprotected(g_entry, patch, kEntryPatchSize);
}

// Opens the log, with the lines held so far, when the player made a trevn folder.
DWORD WINAPI open_log_after_entry_failure(void* argument) {
    std::unique_ptr<std::wstring> loader_folder(static_cast<std::wstring*>(argument));
    DWORD attributes = GetFileAttributesW(loader_folder->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        open_loader_log(log_object(), *loader_folder + L"\\trevn.log");
    }
    return 0;
}

HANDLE report_entry_hook_failure(const wchar_t* executable_path) {
    // Held until the log opens; opening it makes folders and moves the previous log, which
    // has no place under the loader lock, so a thread does it once the lock is free.
    log_error("could not hook the game entry point; plugins disabled for this start");
    auto folder = std::make_unique<std::wstring>(game_folder_of(executable_path) + L"\\trevn");
    HANDLE thread =
        CreateThread(nullptr, 0, open_log_after_entry_failure, folder.get(), 0, nullptr);
    // Released only once the thread exists; otherwise the string is freed here. The thread may
    // already have deleted it, which release() does not mind.
    if (thread != nullptr) folder.release();  // the thread's now
    return thread;
}

uintptr_t game_entry(void* argument) {
    return enter_game(argument, [](const std::wstring& game_folder) { startup(game_folder); });
}

uintptr_t enter_game(void* argument, void (*start)(const std::wstring& game_folder)) {
    // Restored first, or the call at the end would jump straight back into game_entry.
    write_unprotected(g_entry, g_saved_entry, kEntryPatchSize);
    wchar_t path[kPathBuffer] = {};
    DWORD length = GetModuleFileNameW(nullptr, path, kPathBuffer);
    // A truncated path returns 520, the full buffer size: start-up is skipped, but the game still
    // runs.
    if (length >= 1 && length <= kPathBuffer - 1) start(game_folder_of(path));
    using Entry = uintptr_t (*)(void*);
    return reinterpret_cast<Entry>(g_entry)(argument);
}

}  // namespace trevn
