#pragma once
// The game's own restart, asked for by a plugin: the request waits for the end of an outer
// frame, leaves a running campaign as Exit to Menu does, waits for the main menu, and only
// then sets the application's exit and restart bytes. One request at a time.
#include <cstdint>
#include <mutex>
#include <string>

#include "trevn/trevn.h"

namespace trevn_game {

struct GamePlugin;
struct GameSnapshot;

inline constexpr uint32_t kRestartCloseCampaign = 1;

// What a step sees of the game in one frame.
struct RestartObservation {
    bool ready = false;
    bool in_session = false;
    bool multiplayer = false;
    uint64_t session = 0;
    bool front_end = false;  // the front end is the root's session (never while in a session)
    bool main_menu = false;  // and shows the main menu
};

enum class RestartAction : uint32_t {
    none = 0,
    set_application_flags = 1,
    set_resign = 2,
    clear_resign_and_drop = 3,
    drop = 4,
};

struct RestartStep {
    RestartAction action = RestartAction::none;
    std::string caller;
    std::string reason;
    uint64_t session = 0;
};

class RestartRequest {
public:
    // Idle: asked, with frames 0 and this caller; asked: the flags are the latest ones. A
    // request while leaving a campaign or waiting for the menu changes nothing.
    void ask(uint32_t flags, const std::string& caller);
    bool pending() const;
    void clear();
    // One frame's step (now: milliseconds).
    RestartStep step(const RestartObservation& o, uint64_t now);

private:
    enum State : uint32_t { kIdle = 0, kAsked = 1, kLeaving = 2, kWaitingForMenu = 3 };
    RestartStep finish(RestartAction action, const char* reason);

    mutable std::mutex lock_;
    uint32_t state_ = kIdle;
    uint32_t flags_ = 0;
    std::string caller_;
    uint64_t session_ = 0;
    uint32_t frames_ = 0;
    uint64_t since_ = 0;
};

// TrevnGameApi.restart.
TrevnResult restart_game(TrevnPlugin* caller, uint32_t flags);

// The end of the frame work: one step of the request, carried out in the game.
void restart_worker(GamePlugin& plugin, void* app, const GameSnapshot& snapshot, bool front_end,
                    uint32_t front_end_state);

// A plugin's id through trevn.control, or "an unknown caller".
std::string caller_name(TrevnPlugin* caller);

}  // namespace trevn_game
