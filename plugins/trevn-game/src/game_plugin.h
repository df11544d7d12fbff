#pragma once
// The process's one game plugin state: what load fixed and what the frames keep.
#include "frame_state.h"
#include "game_layout.h"
#include "main_thread_queue.h"
#include "sessions.h"
#include "write_folder.h"

namespace trevn_game {

struct GamePlugin {
    GameLayout layout;  // fixed by load, before the hooks are placed
    FrameState frame;
    SessionTracker tracker;  // main thread
    SharedGameState shared;
    MainThreadQueue queue;
    WriteFolderCache write_folder;
    FaultLog faults;
};

// Lives until the process ends: the game may still run a hooked frame while the DLL's
// statics go.
GamePlugin& game_plugin();
// A fresh state, for the plugin's tests.
void reset_game_plugin();

}  // namespace trevn_game
