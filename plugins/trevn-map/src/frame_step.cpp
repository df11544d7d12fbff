/*
 * Keeps the plugin's state in step with the game session and, once a frame, with the mode on the
 * map. on_session opens the session state and, at the end, clears it, announces the shown mode as
 * hidden and closes its window; show_frame does nothing outside a session. Within one, a frame has
 * a fixed order: a pending show request, a fresh read of the current mode, events, legend window,
 * repaint, tooltip text. MapState is the shared memory: state.shown holds the record of the last
 * frame, so a difference from it means a change.
 */
#include "frame_step.h"

#include <cstring>
#include <optional>

#include "file_modes.h"
#include "legends.h"
#include "core/base/guarded_call.h"
#include "map_hooks.h"
#include "map_memory.h"
#include "map_state.h"
#include "plugins/common/number_text.h"
#include "plugins/common/running_session.h"
#include "plugins/common/table_slot.h"
#include "trevn/trevn.hpp"
#include "trevn/trevn_game.h"
#include "trevn/trevn_map.h"

namespace trevn_map {
namespace {

// Bundles the arguments of one call, because the guard hands its callback a single void pointer.
struct ModeCall {
    SetCurrentMapModeFn function;
    void* session;
    int32_t number;
};

void call_set_current_map_mode(void* argument) {
    const auto* call = static_cast<const ModeCall*>(argument);
    call->function(call->session, call->number, 0, 0);
}

// 0 also stands for "not known yet": show_frame asks again while the stored count is 0.
int32_t world_province_count(const MapState& state) {
    if (!trevn::kit::has_slot(state.world, &TrevnGameWorldApi::province_count)) return 0;
    return static_cast<int32_t>(state.world->province_count());
}

// Opens or closes a legend's window when the overlay's table has the slot.
void set_window_open(const MapState& state, TrevnOverlayPanel* window, int open) {
    if (trevn::kit::has_slot(state.panel, &TrevnOverlayPanelApi::set_open)) {
        state.panel->set_open(window, open);
    }
}

// The record the map shows for a current mode, when it is a plugin's.
ModeRecord* shown_record(const MapState& state, const std::optional<CurrentMode>& current) {
    // While refused, no record counts as shown, so a switch to refused looks like a mode going
    // away.
    if (!current || state.refused.load()) return nullptr;
    return state.registry.borrower(current->mode);
}

// Carries out the show request taken for this frame.
void carry_out(MapState& state, ModeRecord& request, const CurrentMode& current) {
    // Tested before the fault flag, so asking for the mode already on the map is never logged as
    // dropped.
    if (request.number == current.mode) return;
    // One fault blocks further calls until start_session_faults runs; the second flag keeps the
    // warning to one line however many requests are dropped.
    if (state.show_faulted) {
        if (!state.fault_drop_logged) {
            state.fault_drop_logged = true;
            trevn::Host{}.log(TREVN_LOG_WARNING,
                              "show {}: dropped; SetCurrentMapMode faulted earlier in this "
                              "session, so show requests wait for the next one",
                              request.id);
        }
        return;
    }
    uint32_t code = 0;
    if (!set_current_map_mode_guarded(reinterpret_cast<void*>(current.session), request.number,
                                      &code)) {
        state.show_faulted = true;
        trevn::Host{}.log(TREVN_LOG_WARNING, "show {}: SetCurrentMapMode faulted ({})", request.id,
                          "0x" + trevn::kit::hex_digits(code));
    }
}

void start_session_faults(MapState& state) {
    state.show_faulted = false;
    state.fault_drop_logged = false;
}

}  // namespace

bool set_current_map_mode_guarded(void* session, int32_t number, uint32_t* code) {
    ModeCall call{map_state().places.set_current_map_mode, session, number};
    if (trevn::call_guarded_only(kAccessViolation, &call_set_current_map_mode, &call)) return true;
    // The guard handles this one code alone, so a handled fault can have no other; on success
    // `code` is left untouched.
    if (code != nullptr) *code = kAccessViolation;
    return false;
}

void emit_mode_event(const char* name, ModeRecord& record) {
    // The event is a local and its id points into the record's string, so the record must stay
    // alive through publish.
    const TrevnMapModeEvent event{sizeof(TrevnMapModeEvent), record.handle(), record.id.c_str()};
    trevn::Host{}.publish(name, &event);
}

void on_session(const void* payload) {
    if (payload == nullptr) return;
    MapState& state = map_state();
    TrevnGameSession session{};
    // Copies a whole TrevnGameSession, so the payload must be at least that long.
    std::memcpy(&session, payload, sizeof session);
    if (session.change == TREVN_GAME_SESSION_STARTED) {
        // The count is stored before the release store of in_session, so a hook that sees the
        // session open with an acquire load also sees this count.
        state.province_count.store(world_province_count(state));
        start_session_faults(state);
        state.in_session.store(true, std::memory_order_release);
        return;
    }
    // Closed first, so that hooks entered from here on stand back while the rest is cleared.
    state.in_session.store(false, std::memory_order_release);
    state.province_count.store(0);
    // Exchange reads and zeroes in one step: a paint counted at the same moment falls into this
    // total or the next, and none is lost.
    const uint64_t paints = state.paints.exchange(0);
    const uint64_t tooltips = state.tooltips.exchange(0);
    if (paints > 0 || tooltips > 0) {
        trevn::Host{}.log(TREVN_LOG_INFO,
                          "session {} ended: {} paints and {} tooltips of plugin modes",
                          session.number, paints, tooltips);
    }
    state.last_mode.store(nullptr);
    start_session_faults(state);
    state.registry.end_session();
    // Leaves null behind, so a mode shown in the next session differs from it and is announced
    // again. The event and the window are dealt with here because show_frame returns early once
    // the session is closed.
    ModeRecord* shown = state.shown.exchange(nullptr);
    if (shown == nullptr) return;
    emit_mode_event(TREVN_MAP_HIDDEN_EVENT, *shown);
    if (state.panel != nullptr && shown->window != nullptr) {
        set_window_open(state, shown->window, 0);
    }
}

void take_running_session(const TrevnGameApi* game) {
    // A start published since the load was queued has done this already, and a session that
    // ended meanwhile is not started again.
    if (map_state().in_session.load(std::memory_order_acquire)) return;
    TrevnGameSession session{};
    if (trevn::kit::running_session(game, session)) on_session(&session);
}

void on_frame(const void*) {
    try {
        // Runs before show_frame; if it throws, show_frame is skipped for this frame as well.
        take_file_reading();
        show_frame();
    } catch (...) {
        // The frame's step ends here; the next frame tries again.
    }
}

void show_frame() {
    MapState& state = map_state();
    if (!state.in_session.load(std::memory_order_acquire) || state.refused.load()) return;
    if (state.province_count.load() == 0) state.province_count.store(world_province_count(state));

    std::optional<CurrentMode> current = read_current_mode(state.places);
    if (ModeRecord* request = state.registry.take_show_request(); request != nullptr && current) {
        carry_out(state, *request, *current);
    }
    // Read again because carry_out may just have changed the mode; with the first reading, the
    // change would be announced a frame late.
    current = read_current_mode(state.places);
    ModeRecord* now = shown_record(state, current);
    ModeRecord* before = state.shown.load();
    if (now != before) {
        // Stored before the events go out, so code that runs inside publish already finds the new
        // record. A move from one plugin mode to another sends hidden for the old one, then shown
        // for the new one.
        state.shown.store(now);
        if (before != nullptr) emit_mode_event(TREVN_MAP_HIDDEN_EVENT, *before);
        if (now != nullptr) emit_mode_event(TREVN_MAP_SHOWN_EVENT, *now);
        // A mode of a rule file is coloured when it becomes shown (its files read again
        // first when edited); the repaint below follows from its new colour version.
        refresh_shown_file_mode();
    }
    if (state.panel != nullptr) {
        if (now != before && before != nullptr && before->window != nullptr) {
            set_window_open(state, before->window, 0);
        }
        if (now != nullptr) {
            // Must come before the test of now->window, since it may create that window. With
            // neither new rows nor a new mode, the window's open state is left alone; a legend
            // with no rows closes it.
            const bool rows_changed = sync_legend_window(*now);
            if (now->window != nullptr && (rows_changed || now != before)) {
                set_window_open(state, now->window, now->rows_shown > 0 ? 1 : 0);
            }
        }
    }
    if (now != nullptr) {
        const uint64_t version = now->colour_version();
        // A repaint is asked for only when the version moved, not each frame. `current` holds a
        // value here, because shown_record gives no record without one.
        if (version != now->painted_version) {
            now->painted_version = version;
            state.places.set_map_mode_dirty(reinterpret_cast<void*>(current->session),
                                            current->mode);
        }
    }
    if (now != nullptr) {
        pull_tooltip(now);
    } else {
        // Forgets a hover recorded under a mode that is no longer shown, so its plugin is not
        // asked for text later.
        state.last_mode.store(nullptr);
    }
}

}  // namespace trevn_map
