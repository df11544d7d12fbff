#pragma once
// The game's write folder as PhysFS gives it ("C:/Users/x/Documents/.../"), converted once
// to a Windows path in UTF-8 and kept for the life of the process.
#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

#include "frame_state.h"

namespace trevn_game {

// Windows form of a folder text: '/' becomes '\', and trailing '\' go while more than one
// character is left, except a drive root's ("C:\"). UTF-8 when the bytes are valid UTF-8,
// else read in the system's ANSI code page. Empty when nothing is left.
std::string windows_folder(std::string_view game_text);

class WriteFolderCache {
public:
    // The cached folder; else asks the game (under a guard, once per call until it answers
    // a folder): null without the function, when the game has none yet, when it faults or
    // when its text has no NUL within its first 0x1FFFC bytes.
    const char* get(const char* (*write_dir)(), FaultLog& faults);

private:
    // Under the lock: the game's answer converted and cached. Throws std::bad_alloc.
    const char* ask_game(const char* (*write_dir)(), FaultLog& faults);

    std::mutex lock_;
    std::string text_;                          // under lock_; set once
    std::atomic<const char*> cached_{nullptr};  // text_ once it is set
};

}  // namespace trevn_game
