/*
 * Connects the profiler to its host. load copies addresses, settings and services into the one
 * State object, subscribes to game days and sessions, then makes the panel and, if asked for, the
 * control thread. From then on callbacks drive it: buttons start and end spans, day events count
 * towards the limit, and a session end cuts a span short. They work on the state through the
 * handle that hold returns and pass it on to start_span, end_span and refresh_panel.
 */
#include "profiler_plugin.h"

#include <windows.h>

#include <cstddef>
#include <thread>

#include "core/base/text.h"
#include "crash_note.h"
#include "plugins/common/running_session.h"
#include "plugins/common/user_folder.h"
#include "profiler_settings.hpp"
#include "profiler_state.h"
#include "profiler_symbols.hpp"
#include "timing_detours.h"
#include "trevn/trevn_control.h"
#include "window_rows.h"

namespace script_profiler {
namespace {

// A control table that reports a smaller size is turned down before its set_crash_note member is
// read.
constexpr std::size_t kControlTableMinimum = 272;
// The buffer of the control path and its final NUL: the answer's temporary name, the path
// followed by ".state.tmp", must stay within Windows' 259 units, so the path has at most 249.
constexpr std::size_t kControlPathUnits = 259 - 10 + 1;

// Gives 0 for a symbol the host does not have; load counts such a class as not known.
template <class S>
std::uint64_t class_address(const trevn::Host& host, const S& symbol) {
    if (!host.has(symbol)) return 0;
    return reinterpret_cast<std::uintptr_t>(host.address_of(symbol));
}

// Optional: without a fitting service, or when it refuses the callback with a non-zero result,
// load simply goes on. The facts for the note must be set before this call, since the callback may
// be used from then on.
void register_crash_note(const trevn::Host& host) {
    const auto* control = static_cast<const TrevnControlApi*>(host.get_service("trevn.control", 1));
    if (control == nullptr || control->size < kControlTableMinimum ||
        control->set_crash_note == nullptr) {
        return;
    }
    if (control->set_crash_note(host.handle(), &crash_note, nullptr) == 0) {
        host.log(TREVN_LOG_INFO,
                 "crash reports name the owners of script found on the crashed thread's stack");
    }
}

// Leaves panel_api and panel set together, or panel_api null when no panel could be made. The
// API's size is tested before its members are read, so a table shorter than the one this was built
// with is not used.
void make_panel(const trevn::Host& host, State& state) {
    const auto* panel_api = static_cast<const TrevnOverlayPanelApi*>(
        host.get_service(TREVN_OVERLAY_PANEL_SERVICE, TREVN_OVERLAY_PANEL_VERSION));
    TrevnOverlayPanel* panel = nullptr;
    if (panel_api != nullptr && panel_api->size >= sizeof(TrevnOverlayPanelApi) &&
        panel_api->create_panel != nullptr) {
        state.fixed.panel_api = panel_api;
        const std::string title = trevn::i18n::translate_plugin_text(
            window_texts(), panel_language(state), "Script profiler");
        if (panel_api->create_panel(title.c_str(), &panel) != 0) panel = nullptr;
    }
    if (panel == nullptr) {
        state.fixed.panel_api = nullptr;
        host.log(TREVN_LOG_INFO, "no trevn-overlay.panel: the profiler has no panel");
        return;
    }
    state.fixed.panel = panel;
    if (panel_api->set_callback != nullptr) {
        panel_api->set_callback(panel, &on_panel_button, nullptr);
    }
    // refresh_panel takes the held state, so the lock is taken only now, for the first drawing of
    // the panel.
    auto held = state.hold();
    refresh_panel(held);
}

// Does nothing without the game service or when the variable is unset or empty. On success the
// length excludes the final NUL: a path of 249 characters returns 249 and is taken, while one of
// 250 returns 251 and is refused.
void start_control(const trevn::Host& host, State& state) {
    if (state.fixed.game == nullptr) return;
    wchar_t buffer[kControlPathUnits] = {};
    const DWORD length =
        GetEnvironmentVariableW(L"TREVN_SCRIPT_PROFILER_CONTROL", buffer, kControlPathUnits);
    if (length == 0) return;
    if (length >= kControlPathUnits) {
        // The buffer was left unfilled: the answer is the size the value needs.
        host.log(TREVN_LOG_WARNING,
                 "TREVN_SCRIPT_PROFILER_CONTROL: the path is longer than {} characters; no "
                 "commands from the file",
                 kControlPathUnits - 1);
        return;
    }
    state.fixed.control_path.assign(buffer, length);
    host.log(TREVN_LOG_INFO, "TREVN_SCRIPT_PROFILER_CONTROL: commands from {}",
             trevn::utf8_from_wide(state.fixed.control_path));
    try {
        // The thread gets its own copy of the path and is detached, so nobody waits for it.
        // std::thread throws when it cannot start; the catch turns that into a warning and lets
        // load continue.
        std::thread([path = state.fixed.control_path] { control_thread(path); }).detach();
    } catch (...) {
        host.log(TREVN_LOG_WARNING,
                 "TREVN_SCRIPT_PROFILER_CONTROL: cannot start its thread; no commands from the "
                 "file");
    }
}

// The main phase loads while the game starts: a session that began before the subscription
// sent its start to no one here, and without it no span could start until the next session.
void take_running_session(State& state) {
    // Asked under the state mutex: a session end published meanwhile waits for it, so the
    // end is applied after what the game answered here, never before.
    auto held = state.hold();
    // When no session is running, the fields of the state stay as they are.
    TrevnGameSession session{};
    if (!trevn::kit::running_session(state.fixed.game, session)) return;
    held->in_session = true;
    held->multiplayer = session.multiplayer != 0;
    held->ironman = session.ironman != 0;
}

// Called from the settings callbacks, which leave the drawing to the game's main thread instead of
// doing it themselves. Without the game service nothing is queued.
void queue_refresh(State& state) {
    if (state.fixed.game != nullptr && state.fixed.game->run_on_main_thread != nullptr) {
        state.fixed.game->run_on_main_thread(&refresh_on_main_thread, nullptr);
    }
}

}  // namespace

namespace {
// Never destroyed: DllMain's exit end still uses it.
State* g_state = new State();
}  // namespace

State& profiler_state() {
    return *g_state;
}

// References taken earlier keep pointing at the old object, which stays allocated; the new one has
// none of what load filled in.
State& renew_profiler_state() {
    g_state = new State();  // the old one may still be read by a thread of an earlier test
    return *g_state;
}

std::wstring user_folder(const TrevnGameApi* game, std::wstring_view command_line) {
    return trevn::plugin_kit::user_folder(game, command_line);
}

std::wstring user_folder(const TrevnGameApi* game) {
    return user_folder(game, GetCommandLineW());
}

// Parts are not padded: year 1500, month 2, day 3 gives "1500.2.3".
std::string game_date_text(const TrevnGameDate& date) {
    return std::to_string(date.year) + "." + std::to_string(date.month) + "." +
           std::to_string(date.day);
}

void on_day(const TrevnGameDayEvent* day) {
    // Idle, a day takes no lock: a span that starts meanwhile counts from the next day.
    if (!profiler_state().measuring_now.load(std::memory_order_acquire)) return;
    auto held = profiler_state().hold();
    // Tested again under the lock, because the span may have ended between the first test and
    // hold.
    if (!held->measuring || day == nullptr) return;
    if (held->days_counted == 0) held->first_day = game_date_text(day->now);
    held->last_day = game_date_text(day->now);
    // One event can stand for several days, so the count may pass the limit: with a limit of 30,
    // 28 days counted and an event of 5, it reaches 33 and the span ends. That is why the test
    // below is >= and not ==.
    held->days_counted += static_cast<std::uint32_t>(day->days);
    resolve_new_blocks(held);
    if (held->day_limit != 0 && held->days_counted >= held->day_limit) {
        end_span(held, SpanStatus::complete, false);
    } else if (GetTickCount64() - held->last_refresh >= 1000) {
        refresh_panel(held);
    }
}

void on_session(const TrevnGameSession* session) {
    auto held = profiler_state().hold();
    if (session == nullptr) return;
    if (session->change == TREVN_GAME_SESSION_ENDED) {
        // The span is ended before in_session is cleared, so the state still describes the session
        // that was measured. Each change other than an end counts as a running session.
        end_span(held, SpanStatus::interrupted_session, false);
        held->in_session = false;
    } else {
        held->in_session = true;
        held->multiplayer = session->multiplayer != 0;
        held->ironman = session->ironman != 0;
    }
    refresh_panel(held);
}

// Start passes 0 where Measure passes the days setting; on_day does not end a span whose day_limit
// is 0. An unknown id only redraws the panel. Exceptions are swallowed so that none reaches the
// panel's code.
void on_panel_button(void*, std::uint64_t id) {
    try {
        State& state = profiler_state();
        auto held = state.hold();
        if (id == kStartButton) {
            start_span(held, 0);
        } else if (id == kStopButton) {
            end_span(held, SpanStatus::complete, false);
        } else if (id == kMeasureButton) {
            start_span(held, static_cast<std::uint32_t>(state.days_setting.load()));
        }
        refresh_panel(held);
    } catch (...) {
    }
}

// Runs once-only set-up in a fixed order: addresses first, then what is built from them, then the
// subscriptions, and the panel and control thread last.
void ScriptProfiler::load(trevn::Host& host) {
    State& state = profiler_state();
    const TrevnHost& table = trevn::Host::table();
    if (table.game != nullptr) {
        state.fixed.image_base = reinterpret_cast<std::uintptr_t>(table.game->image_base);
        state.fixed.image_end = state.fixed.image_base + table.game->image_size;
        if (table.game->build != nullptr && table.game->build[0] != '\0') {
            state.fixed.build = table.game->build;
        }
    }
    if (table.version != nullptr) state.fixed.version = table.version;
    set_image_base(state.fixed.image_base);
    OwnerClasses& classes = state.fixed.classes;
    classes[kEventClass] = class_address(host, sym::event_vtable);
    classes[kDecisionClass] = class_address(host, sym::decision_vtable);
    classes[kOnActionClass] = class_address(host, sym::on_action_vtable);
    classes[kCasusBelliClass] = class_address(host, sym::casus_belli_vtable);
    classes[kTriggeredModifierClass] = class_address(host, sym::triggered_modifier_vtable);
    classes[kProvinceTriggeredModifierClass] =
        class_address(host, sym::province_triggered_modifier_vtable);
    classes[kMissionClass] = class_address(host, sym::mission_vtable);
    classes[kChurchAspectClass] = class_address(host, sym::church_aspect_vtable);
    classes[kScriptedTriggerClass] = class_address(host, sym::scripted_trigger_vtable);
    // OwnerIndex copies the class table when it is constructed, so all nine entries must be filled
    // in by now.
    state.make_index();
    set_crash_note_facts(classes, state.fixed.image_base, state.fixed.image_end);
    register_crash_note(host);
    if (host.has(sym::church_aspect_db_site)) {
        state.fixed.aspect_db_pointer =
            state.fixed.image_base + host.symbol_value(sym::church_aspect_db_site, "aspect_db");
    }
    state.fixed.scripted_trigger_hook = host.has(sym::scripted_trigger_evaluate);
    state.days_setting.store(cfg::days.get());
    state.rows_setting.store(cfg::rows.get());
    const auto* game = static_cast<const TrevnGameApi*>(host.get_service("trevn-game.game", 1));
    // The table must reach to the end of the 8-byte run_on_main_thread pointer; a shorter one is
    // treated as no game service at all, which the other functions test for as null.
    state.fixed.game =
        game != nullptr && game->size >= offsetof(TrevnGameApi, run_on_main_thread) + 8 ? game
                                                                                        : nullptr;
    // The callbacks capture nothing and ask profiler_state again each time, so they follow a
    // renewed state.
    host.subscribe_setting(cfg::days, [] {
        State& s = profiler_state();
        s.days_setting.store(cfg::days.get());
        queue_refresh(s);
    });
    host.subscribe_setting(cfg::rows, [] {
        State& s = profiler_state();
        s.rows_setting.store(cfg::rows.get());
        queue_refresh(s);
    });
    host.subscribe("trevn-game.day", [](const void* payload) {
        on_day(static_cast<const TrevnGameDayEvent*>(payload));
    });
    host.subscribe("trevn-game.session", [](const void* payload) {
        on_session(static_cast<const TrevnGameSession*>(payload));
    });
    // Comes after the subscriptions, so a session starting in between is not missed, and before
    // make_panel, so the first drawing already knows of the session.
    take_running_session(state);
    make_panel(host, state);
    start_control(host, state);
    int known = 0;
    for (const std::uint64_t address : classes) known += address != 0 ? 1 : 0;
    host.log(TREVN_LOG_INFO,
             "idle: no hooks until a profiling span starts in the panel ({} owner classes known)",
             known);
}

// Takes the lock only if it is free: at process end Windows has already stopped the other threads,
// and a mutex one of them held would not be released, so waiting could hang the exit. If the lock
// is taken, the span is not ended.
void end_span_at_exit() noexcept {
    try {
        auto held = profiler_state().try_hold();
        if (held) end_span(*held, SpanStatus::interrupted_exit, true);
    } catch (...) {
    }
}

}  // namespace script_profiler
