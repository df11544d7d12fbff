/*
 * Starts the model reload inside the host: it finds the game and overlay tables, tracks the
 * session, reads the game's symbols and starts the control thread and the worker. The callbacks
 * and threads share one PluginState, and the callbacks change it and then wake whoever waits on
 * it. The order in load matters: the session is subscribed to before the running one is asked for,
 * and symbols, game folder and panel table are stored before a thread can start. Without the game
 * table nothing starts, while unreadable symbols only leave symbols_ready unset.
 */
#include "model_reload_plugin.h"

#include <windows.h>

#include <cstddef>
#include <mutex>

#include "control_file.h"
#include "core/base/executable_path.h"
#include "model_reload_settings.hpp"
#include "model_reload_symbols.hpp"
#include "plugins/common/running_session.h"
#include "plugins/common/table_slot.h"
#include "trevn/trevn_overlay.h"
#include "watched_mods.h"
#include "window.h"
#include "worker.h"

namespace model_reload {
namespace {

bool is_separator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// The game table with every slot the plugin calls, or null.
const TrevnGameApi* game_table(const trevn::Host& host) {
    const auto* table = static_cast<const TrevnGameApi*>(host.get_service("trevn-game.game", 1));
    // The table must reach past its `session` slot, that is the slot's offset plus the 8 bytes of
    // a pointer. A shorter table ends before that slot, and reading it would run past the end.
    if (table == nullptr || table->size < offsetof(TrevnGameApi, session) + 8) return nullptr;
    return table;
}

// The panel table with every slot the window calls, or null.
const TrevnOverlayPanelApi* panel_table(const trevn::Host& host) {
    const auto* table = static_cast<const TrevnOverlayPanelApi*>(
        host.get_service(TREVN_OVERLAY_PANEL_SERVICE, TREVN_OVERLAY_PANEL_VERSION));
    // Here the whole struct must be present, and usable_panel_table still has the last word on a
    // table that is large enough.
    return table != nullptr && table->size >= sizeof(TrevnOverlayPanelApi)
               ? trevn::kit::usable_panel_table(table)
               : nullptr;
}

// TREVN_MODEL_RELOAD_CONTROL: the control thread and the worker when it names a file.
void start_control(const trevn::Host& host, PluginState& state) {
    // One character more than the longest path, for the terminating NUL.
    wchar_t buffer[kMaxControlPath + 1] = {};
    const DWORD length =
        GetEnvironmentVariableW(L"TREVN_MODEL_RELOAD_CONTROL", buffer, kMaxControlPath + 1);
    // Zero is what Windows returns for a variable that is not set, so the control file is simply
    // not in use.
    if (length == 0) return;
    // On success the length leaves out the NUL, so a path of exactly kMaxControlPath characters
    // passes. One character more does not fit, and the call returns kMaxControlPath + 2, the size
    // with its NUL.
    if (length > kMaxControlPath) {
        // The buffer holds nothing then: the answer is the size the value needs.
        host.log(TREVN_LOG_WARNING,
                 "TREVN_MODEL_RELOAD_CONTROL: the path is longer than {} characters; no "
                 "commands are read",
                 kMaxControlPath);
        return;
    }
    state.control_path.assign(buffer, length);
    host.log(TREVN_LOG_INFO, "TREVN_MODEL_RELOAD_CONTROL: commands from {}",
             path_text(state.control_path));
    // The path is stored before this, as the thread is handed the same state. If the thread cannot
    // start, the worker is not started from here either.
    if (!state.start_thread([&state] { control_thread(state); })) {
        host.log(TREVN_LOG_WARNING, "TREVN_MODEL_RELOAD_CONTROL: cannot start its thread");
        return;
    }
    start_worker(state);
}

}  // namespace

GameSymbols read_game_symbols(const trevn::Host& host) {
    const TrevnGameInfo* game = trevn::Host::table().game;
    // Stays 0 when the host gives no game info. Only the three values that are offsets from the
    // image have it added; address_of results are used as they come.
    const auto base = static_cast<std::uint64_t>(
        reinterpret_cast<std::uintptr_t>(game != nullptr ? game->image_base : nullptr));
    const auto offset = [&](const auto& symbol, const char* value) {
        return static_cast<std::uint32_t>(host.symbol_value(symbol, value));
    };
    const auto address = [&](const auto& symbol) {
        return static_cast<std::uint64_t>(
            reinterpret_cast<std::uintptr_t>(host.address_of(symbol)));
    };
    // In this order: the first that cannot be read names the failure.
    GameSymbols s;
    // This is where the game keeps its pointer, not the object itself, so GameMemory reads through
    // it on each use. `manager` and `game_state` below work the same way.
    s.graphics = base + host.symbol_value(sym::graphics_types, "graphics");
    s.bucket_count = offset(sym::graphics_types, "bucket_count");
    s.buckets = offset(sym::graphics_types, "buckets");
    s.type_id = offset(sym::mesh_type_id, "type_id");
    s.mesh_type_vtable = address(sym::mesh_type_vtable);
    s.mesh_type_reload = address(sym::mesh_type_reload);
    s.string_assign = address(sym::string_assign);
    s.manager = base + host.symbol_value(sym::console_manager_get, "manager");
    s.console_dispatch = address(sym::console_dispatch);
    s.string_free = address(sym::string_free);
    s.game_state = base + host.symbol_value(sym::province_units, "game_state");
    s.graphics_owner = offset(sym::province_units, "graphics_owner");
    s.application = offset(sym::province_units, "application");
    s.map = offset(sym::province_units, "map");
    s.units = offset(sym::province_units, "units");
    s.unit_slots = offset(sym::province_units, "unit_slots");
    s.provinces = offset(sym::province_graphics, "provinces");
    s.province_count = offset(sym::province_graphics_count, "province_count");
    s.province_graphics_clear = address(sym::province_graphics_clear);
    s.create_province_sprites = address(sym::create_province_sprites);
    s.envoy_graphics = offset(sym::province_envoys, "envoy_graphics");
    s.envoys = offset(sym::envoy_recreate, "envoys");
    s.envoy_recreate = address(sym::envoy_recreate);
    s.trade_routes = offset(sym::map_trade_routes, "trade_routes");
    s.trade_goods = offset(sym::trade_goods_recreate, "trade_goods");
    s.trade_goods_recreate = address(sym::trade_goods_recreate);
    s.ambient_objects = offset(sym::map_ambient_objects, "ambient_objects");
    return s;
}

// The folder part of a path, without a trailing separator unless it is a root. A path with no
// separator gives an empty string.
std::wstring folder_of(std::wstring_view path) {
    const std::size_t last = path.find_last_of(L"\\/");
    if (last == std::wstring_view::npos) return {};
    // Steps back over a run of separators, so C:\a\\b.exe gives C:\a with neither of the two kept.
    std::size_t end = last;
    while (end > 0 && is_separator(path[end - 1])) --end;
    // The root stays: a drive's first separator, or the leading one.
    const bool drive = path.size() >= 2 && path[1] == L':';
    if (drive && end <= 2) return std::wstring(path.substr(0, std::min<std::size_t>(3, last + 1)));
    // Only separators came before the name, as in \x.exe, so the first one is the folder.
    if (end == 0) return std::wstring(path.substr(0, 1));
    return std::wstring(path.substr(0, end));
}

void on_session(PluginState& state, const void* payload) {
    if (payload == nullptr) return;
    {
        // Shares the mutex with take_running_session, so the two stores cannot cross and leave an
        // older state on top.
        std::lock_guard<std::mutex> hold(state.session_mutex);
        state.session_state.store(
            session_state_of(*static_cast<const TrevnGameSession*>(payload)));
    }
    state.wake.wake();
}

void take_running_session(PluginState& state) {
    {
        // Asked under the handler's mutex: an end published meanwhile waits for it.
        std::lock_guard<std::mutex> hold(state.session_mutex);
        TrevnGameSession session{};
        // With no session running the stored state is left as it is and nobody is woken.
        if (!trevn::kit::running_session(state.game, session)) return;
        state.session_state.store(session_state_of(session));
    }
    state.wake.wake();
}

// Turning the setting off only clears the flag and wakes the waiter; no thread is stopped here.
// Turning it on asks for the window before the worker starts, so a new worker finds the request
// waiting.
void on_window_setting(PluginState& state) {
    const bool on = cfg::window.get();
    state.window_on.store(on);
    if (on) {
        state.open_request.store(true);
        start_worker(state);
    }
    state.wake.wake();
}

void ModelReload::load(trevn::Host& host) {
    PluginState& state = plugin_state();
    state.game = game_table(host);
    if (state.game == nullptr) {
        host.log(TREVN_LOG_INFO, "no trevn-game: model reload is not available");
        return;
    }
    host.subscribe("trevn-game.session",
                   [](const void* payload) { on_session(plugin_state(), payload); });
    // The main phase loads while the game runs frames: a session that began before the
    // subscription sent its start to no one here, and every reload would be refused as
    // outside a session until the next one.
    take_running_session(state);
    try {
        // Assigned only when every symbol was read, as a throw leaves state.symbols untouched. The
        // ready flag follows the assignment, so it does not stand for a partly filled set.
        state.symbols = read_game_symbols(host);
        state.symbols_ready = true;
    } catch (const std::exception& error) {
        host.log(TREVN_LOG_WARNING, "not available on this game build: {}", error.what());
    }
    state.game_folder = folder_of(trevn::executable_path());
    const TrevnOverlayPanelApi* panel = panel_table(host);
    state.panel_api.store(panel);
    // From here a worker may run and drop the table: the load reads its own copy.
    start_control(host, state);

    // Subscribed before the current value is read below, so a change made between the two is not
    // missed. start_worker can therefore be reached from here, from the control start and from the
    // load, and has to cope with a worker already running.
    host.subscribe_setting(cfg::window, [] { on_window_setting(plugin_state()); });
    // Control commands do not depend on this setting: start_control has already run.
    if (!cfg::window.get()) {
        host.log(TREVN_LOG_INFO, "off: the window setting is off");
        return;
    }
    // Both flags are set before the worker starts, so its first look at the state finds the window
    // wanted.
    state.window_on.store(true);
    state.open_request.store(true);
    start_worker(state);
    host.log(TREVN_LOG_INFO, "on{}",
             panel != nullptr ? "" : ", without a window (no trevn-overlay.panel)");
}

}  // namespace model_reload
