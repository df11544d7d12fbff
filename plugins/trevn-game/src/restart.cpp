/*
 * Restarts the game on request, leaving a running campaign first if the caller allowed that.
 * restart_game refuses what can't work now and otherwise only records the request with ask;
 * restart_worker later turns a snapshot into an observation, passes it to step and carries out the
 * action step returns by writing the game's memory. With no session the application flags are set
 * as soon as the front end shows; with a campaign the path is resign byte, session gone, steady
 * main menu, then the flags. The request's state sits behind lock_, so callers and the worker may
 * overlap.
 */
#include "restart.h"

#include <windows.h>

#include <new>

#include "game_memory.h"
#include "game_plugin.h"
#include "snapshot.h"
#include "trevn/trevn.hpp"
#include "trevn/trevn_control.h"

namespace trevn_game {
namespace {

constexpr uint32_t kAskedFrameLimit = 600;
constexpr uint32_t kLeavingFrameLimit = 300;
constexpr uint64_t kMenuWaitMs = 120000;
constexpr uint32_t kMenuFrames = 30;
// Written as one 16-bit store, which sets two neighbouring bytes to 1 together.
constexpr uint16_t kExitAndRestart = 0x0101;

const char* const kNotReady = "the game is not ready";
const char* const kMultiplayer = "a multiplayer session runs";
const char* const kCampaignRuns = "a campaign runs, and closing it was not asked for";

// The in-game session when the root holds one; 0 otherwise.
uint64_t in_game_session(const GameLayout& layout) {
    uint64_t session = 0;
    struct Read {
        const GameLayout& layout;
        uint64_t& session;
        void operator()() {
            const uintptr_t root = *layout.root;
            if (root == 0) return;
            const auto found = game_value<uintptr_t>(root + layout.session);
            // The object counts as a session only if its first pointer is the expected vtable;
            // another kind of object in the same slot gives 0.
            if (found != 0 && game_value<const void*>(found) == layout.session_vtable) {
                session = found;
            }
        }
    } read{layout, session};
    if (!read_guarded(read)) return 0;
    return session;
}

// Writes the resign byte of the in-game session; false when there is none or it faulted.
bool write_resign(const GameLayout& layout, uint8_t value) {
    // Looked up anew for each write, so no session address is kept between frames.
    const uint64_t session = in_game_session(layout);
    if (session == 0) return false;
    struct Write {
        uint64_t at;
        uint8_t value;
        void operator()() { *reinterpret_cast<volatile uint8_t*>(at) = value; }
    } write{session + layout.resign, value};
    return read_guarded(write);
}

}  // namespace

void RestartRequest::ask(uint32_t flags, const std::string& caller) {
    std::lock_guard<std::mutex> hold(lock_);
    // A request already under way keeps its frame count and its first caller, whose name the logs
    // go on using.
    if (state_ == kIdle) {
        state_ = kAsked;
        frames_ = 0;
        caller_ = caller;
    }
    // Until step moves on from kAsked, the latest flags win: ask(0) followed by
    // ask(kRestartCloseCampaign) permits closing, and the reverse order withdraws it. Once leaving
    // has begun, flags no longer matter.
    if (state_ == kAsked) flags_ = flags;
}

bool RestartRequest::pending() const {
    std::lock_guard<std::mutex> hold(lock_);
    return state_ != kIdle;
}

void RestartRequest::clear() {
    std::lock_guard<std::mutex> hold(lock_);
    state_ = kIdle;
}

// Called with lock_ already held; taking it here would deadlock.
RestartStep RestartRequest::finish(RestartAction action, const char* reason) {
    RestartStep step;
    step.action = action;
    step.caller = caller_;
    step.reason = reason;
    step.session = session_;
    // Setting the resign byte is the one action with stages after it, so it alone keeps the
    // request alive. After the others the request is idle before the worker acts, and a failed
    // write is not retried.
    if (action != RestartAction::set_resign) state_ = kIdle;
    return step;
}

RestartStep RestartRequest::step(const RestartObservation& o, uint64_t now) {
    std::lock_guard<std::mutex> hold(lock_);
    switch (state_) {
        case kAsked:
            // Checked again although restart_game did so, because the game may have changed
            // between the ask and this frame.
            if (!o.ready) return finish(RestartAction::drop, kNotReady);
            if (o.in_session) {
                if (o.multiplayer) return finish(RestartAction::drop, kMultiplayer);
                if ((flags_ & kRestartCloseCampaign) == 0) {
                    return finish(RestartAction::drop, kCampaignRuns);
                }
                session_ = o.session;
                frames_ = 0;
                state_ = kLeaving;
                return finish(RestartAction::set_resign, "the game's Exit to Menu");
            }
            if (o.front_end) return finish(RestartAction::set_application_flags, "no session");
            // Neither session nor front end is seen, as between screens: 600 such steps are waited
            // out and the 601st drops the request.
            if (++frames_ > kAskedFrameLimit) {
                return finish(RestartAction::drop, "neither a session nor the front end");
            }
            return {};
        case kLeaving:
            if (o.in_session) {
                // A different number means the campaign being left has already been replaced, and
                // the new one must not be closed on the old permission.
                if (o.session != session_) {
                    return finish(RestartAction::drop, "another session started");
                }
                if (++frames_ > kLeavingFrameLimit) {
                    return finish(RestartAction::clear_resign_and_drop,
                                  "the game did not leave the campaign");
                }
                return {};
            }
            // No return here: the step that first sees the session gone also tests the menu, so a
            // main menu in that same frame counts as the first of the 30.
            state_ = kWaitingForMenu;
            since_ = now;
            frames_ = 0;
            [[fallthrough]];
        case kWaitingForMenu:
            if (o.in_session) {
                return finish(RestartAction::drop, "a session started before the main menu");
            }
            if (now - since_ > kMenuWaitMs) {
                return finish(RestartAction::drop, "no main menu after the campaign");
            }
            if (!o.main_menu) {
                // The menu frames must be consecutive: after 29 of them, one frame elsewhere
                // starts the count from zero. The time limit keeps running from since_.
                frames_ = 0;
                return {};
            }
            if (++frames_ >= kMenuFrames) {
                return finish(RestartAction::set_application_flags,
                              "the main menu after the campaign");
            }
            return {};
        default:
            return {};
    }
}

std::string caller_name(TrevnPlugin* caller) {
    if (caller != nullptr) {
        const auto* control =
            static_cast<const TrevnControlApi*>(trevn::Host{}.get_service("trevn.control", 1));
        if (control != nullptr && control->size >= 168) {
            TrevnControlPlugin record{};
            record.size = sizeof record;
            if (control->plugin_of(caller, &record) != 0 && record.id != nullptr) return record.id;
        }
    }
    return "an unknown caller";
}

TrevnResult restart_game(TrevnPlugin* caller, uint32_t flags) {
    GamePlugin& plugin = game_plugin();
    if (!plugin.layout.has_restart) return TREVN_ERROR_UNSUPPORTED;
    const bool ready = plugin.frame.ready.load();
    const SharedView view = plugin.shared.read();
    const bool multiplayer = view.running && view.session.multiplayer != 0;
    if (flags > kRestartCloseCampaign) return TREVN_ERROR_INVALID_ARGUMENT;
    try {
        const std::string name = caller_name(caller);
        // The first matching reason wins, so a multiplayer session is refused as such whatever the
        // flags say.
        const char* refusal = !ready                                                 ? kNotReady
                              : multiplayer                                          ? kMultiplayer
                              : view.running && (flags & kRestartCloseCampaign) == 0 ? kCampaignRuns
                                                                                     : nullptr;
        trevn::Host host{};
        if (refusal != nullptr) {
            host.log(TREVN_LOG_INFO, "restart asked by {}: refused, {}", name, refusal);
            return TREVN_ERROR_WRONG_PHASE;
        }
        host.log(TREVN_LOG_INFO, "restart asked by {}{}", name,
                 (flags & kRestartCloseCampaign) != 0 ? ", closing a campaign if one runs" : "");
        plugin.restart.ask(flags, name);
    } catch (const std::bad_alloc&) {
        return TREVN_ERROR_OUT_OF_MEMORY;
    }
    // Means the request was recorded, not that the game will restart; step can still drop it.
    return TREVN_OK;
}

void restart_worker(GamePlugin& plugin, void* app, const GameSnapshot& snapshot, bool front_end,
                    uint32_t front_end_state) {
    const GameLayout& layout = plugin.layout;
    if (!layout.has_restart || !plugin.restart.pending()) return;
    RestartObservation o;
    o.ready = plugin.frame.ready.load();
    o.in_session = snapshot.in_session;
    o.multiplayer = snapshot.in_session && snapshot.multiplayer;
    o.session = plugin.tracker.number();
    o.front_end = !snapshot.in_session && front_end;
    // Implies front_end and thus no session, so a zero state during a session is not taken for the
    // menu.
    o.main_menu = o.front_end && front_end_state == 0;
    const RestartStep step = plugin.restart.step(o, GetTickCount64());
    trevn::Host host{};
    switch (step.action) {
        case RestartAction::set_application_flags: {
            struct Write {
                uintptr_t at;
                void operator()() { *reinterpret_cast<volatile uint16_t*>(at) = kExitAndRestart; }
            } write{reinterpret_cast<uintptr_t>(app) + layout.restart_flags};
            if (app != nullptr && read_guarded(write)) {
                host.log(TREVN_LOG_INFO,
                         "restart asked by {}: application flags set ({}); the game quits and "
                         "starts again",
                         step.caller, step.reason);
            } else {
                host.log(TREVN_LOG_WARNING,
                         "restart asked by {}: the application could not be written; no restart",
                         step.caller);
            }
            break;
        }
        case RestartAction::set_resign:
            if (write_resign(layout, 1)) {
                host.log(TREVN_LOG_INFO, "restart asked by {}: {} (session {})", step.caller,
                         step.reason, step.session);
            } else {
                // step has already moved to kLeaving; without this the request would wait for an
                // exit that was never triggered.
                plugin.restart.clear();
                host.log(TREVN_LOG_WARNING,
                         "restart asked by {}: the in-game idler could not be written; no restart",
                         step.caller);
            }
            break;
        case RestartAction::clear_resign_and_drop:
            // Takes the resign back so the campaign isn't left with it set after the request is
            // given up. The result is ignored, since the request is dropped either way.
            write_resign(layout, 0);
            host.log(TREVN_LOG_WARNING, "restart asked by {}: {}; request dropped", step.caller,
                     step.reason);
            break;
        case RestartAction::drop:
            host.log(TREVN_LOG_WARNING, "restart asked by {}: dropped, {}", step.caller,
                     step.reason);
            break;
        case RestartAction::none:
            break;
    }
}

}  // namespace trevn_game
