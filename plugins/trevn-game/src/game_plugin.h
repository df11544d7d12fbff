#pragma once
// The process's one game plugin state: what load fixed and what the frames keep.
#include "benchmark_quit.h"
#include "camera.h"
#include "commands.h"
#include "frame_events.h"
#include "frame_state.h"
#include "game_commands.h"
#include "game_layout.h"
#include "main_thread_queue.h"
#include "restart.h"
#include "sessions.h"
#include "world_layout.h"
#include "world_routines.h"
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
    // trevn-game.world: the layout published once by its registration (read-only after),
    // whether it registered, the province data for the crash notes, and the game functions
    // its reads switched off.
    WorldLayout world;
    bool world_registered = false;
    ProvinceView province_view;
    WorldCalls world_calls;
    // trevn-game.commands: the game addresses fixed by its registration, the game commands
    // built in the current frame and the game functions switched off by a fault (main thread).
    CommandLayout commands;
    CommandBudget command_budget;
    CommandCalls command_calls;
    RestartRequest restart;
    CameraLayout camera;
    SdlQuit sdl;
    // The per-frame events' trackers (main thread; the out-of-sync state is read from any).
    EventTrackers events;
};

// Lives until the process ends: the game may still run a hooked frame while the DLL's
// statics go.
GamePlugin& game_plugin();
// A fresh state, for the plugin's tests.
void reset_game_plugin();

}  // namespace trevn_game
