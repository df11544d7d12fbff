#pragma once
// Taking over the game's entry point: the patch written while Windows attaches the loader,
// and the routine the patched entry jumps to on the game's main thread.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace trevn {

inline constexpr size_t kEntryPatchSize = 14;

// Whether the executable at this path is the game: its file name is eu4.exe in any case,
// or TREVN_ANY_EXE is exactly "1".
bool is_game_executable(const wchar_t* executable_path);

// The folder of the executable: the path without its file name and the separators before it.
std::wstring game_folder_of(const std::wstring& executable_path);

// The 14-byte absolute jump to `target`: FF 25 00 00 00 00 and the 8-byte address.
void make_entry_patch(const void* target, uint8_t (&patch)[kEntryPatchSize]);

// Checks the image's headers, saves the entry's first 14 bytes and writes the jump to
// game_entry over them. False when the headers are not those of a 64-bit executable with
// an entry point, or the bytes could not be written.
bool hook_game_entry(HMODULE image);

// The entry hook failed: say that no plugin loads, so that the player can see why, in the log
// of the game's trevn folder (only when that folder exists). Called under the loader lock:
// the line is held and a thread opens the log once the lock is free. Answers that thread
// (the caller closes it), or null when it could not be started and the line stays held.
HANDLE report_entry_hook_failure(const wchar_t* executable_path);

// Runs in place of the game's entry: restores its bytes, runs start-up on this thread,
// then continues into the game's own entry with the same argument.
uintptr_t game_entry(void* argument);
// The same with the start-up given (startup in the game).
uintptr_t enter_game(void* argument, void (*start)(const std::wstring& game_folder));

}  // namespace trevn
