/*
 * Sets the plugin up and reacts to the game's ready and month events. Loading fills the shared
 * MapState with game addresses and other plugins' tables, offers the modes service, and then
 * installs the hooks and subscriptions, unless the other hooking program is already in the
 * process. The state has to be filled first, because a hook may run as soon as it is installed.
 * The ready event looks for that program again and either registers the modes from files or sets
 * the refusal flag. Events that passed before the load are made up for through the main thread's
 * queue.
 */
#include "map_plugin.h"

#include <windows.h>

#include <exception>
#include <new>

#include "file_modes.h"
#include "frame_step.h"
#include "map_hooks.h"
#include "map_state.h"
#include "map_symbols.hpp"
#include "modes_service.h"
#include "plugins/common/table_slot.h"
#include "trevn/trevn_game.h"
#include "trevn/trevn_map.h"
#include "trevn/trevn_overlay.h"

namespace trevn_map {
namespace {

constexpr const char* kWorldService = "trevn-game.world";
constexpr const char* kGameService = "trevn-game.game";
// trevn-game.game's table up to run_on_main_thread.
constexpr uint64_t kGameTableWithQueue = 40;
// Oru's text service: slot 1 answers non-zero when the game's text is UTF-8.
constexpr const char* kOruTextService = "oru.text";
// The 8-byte size field and one 8-byte pointer: a table of 16 bytes or more has slot 1.
constexpr uint64_t kOruTableWithSlot1 = 16;
struct OruTextApi {
    uint64_t size;
    int (*utf8)(void);
};

// A panel table with the five slots a legend window needs (create_panel to is_open).
constexpr uint64_t kPanelTableNeeded = 48;

// Only asks whether the module is loaded at this moment and does not load it, so the answer can
// change between the load and the ready event.
bool other_loader_present() {
    return GetModuleHandleW(kOtherLoaderModule) != nullptr;
}

// The size is checked before the slot is read, as a shorter table ends before it. An absent
// service or an empty slot counts as no, which leaves the text in Windows-1252.
bool oru_says_utf8(const trevn::Host& host) {
    const auto* oru = static_cast<const OruTextApi*>(host.get_service(kOruTextService, 1));
    return oru != nullptr && oru->size >= kOruTableWithSlot1 && oru->utf8 != nullptr &&
           oru->utf8() != 0;
}

// 0 when the host's table has no game info.
uintptr_t image_base() {
    const TrevnGameInfo* game = trevn::Host::table().game;
    return reinterpret_cast<uintptr_t>(game != nullptr ? game->image_base : nullptr);
}

// Fills the places from three sources: values the host found for this build, constants of the
// symbol types, and resolved addresses. Only the two globals have the image base added;
// map_mode_offset counts from the session, so it stays as it is.
void take_game_places(const trevn::Host& host, GamePlaces& places) {
    const uintptr_t base = image_base();
    places.root_pointer = base + host.symbol_value(sym::session_of_root, "root");
    places.session_offset = sym::Types::session_of_root::session;
    places.map_mode_offset = host.symbol_value(sym::set_map_mode_dirty, "map_mode");
    places.map_pointer = base + host.symbol_value(sym::map_color_count, "map_global");
    places.map_provinces = sym::Types::map_color_count::provinces;
    places.province_shift = sym::Types::map_color_count::shift;
    places.province_magic = sym::Types::map_color_count::magic;
    places.province_id_offset = sym::Types::province_own_id::own_id;

    // The index is the tab's number less one: tabs[0] is tab 1.
    places.tabs[0] = host.address_of(sym::tab_1);
    places.tabs[1] = host.address_of(sym::tab_2);
    places.tabs[2] = host.address_of(sym::tab_3);
    places.tabs[3] = host.address_of(sym::tab_4);
    places.cstring_from_text =
        reinterpret_cast<CstringFromTextFn>(host.address_of(sym::cstring_from_text));
    places.text_append = reinterpret_cast<TextAppendFn>(host.address_of(sym::text_append));
    places.set_map_mode_dirty =
        reinterpret_cast<SetMapModeDirtyFn>(host.address_of(sym::set_map_mode_dirty));
    places.set_current_map_mode =
        reinterpret_cast<SetCurrentMapModeFn>(host.address_of(sym::set_current_map_mode));
}

}  // namespace

void on_ready() {
    MapState& state = map_state();
    if (!other_loader_present()) {
        const trevn::Host host;
        // bad_alloc is caught first because it derives from std::exception. Either way the plugin
        // goes on, and the modes other plugins registered stay.
        try {
            register_file_modes(
                static_cast<const TrevnGameApi*>(host.get_service(kGameService, 1)));
        } catch (const std::bad_alloc&) {
            host.log(TREVN_LOG_WARNING, "map modes from files: out of memory while reading them");
        } catch (const std::exception& error) {
            host.log(TREVN_LOG_WARNING, "map modes from files: {} while reading them",
                     error.what());
        }
        return;
    }
    // exchange returns the earlier value, so a second run finds true and does not log the warning
    // again.
    if (state.refused.exchange(true)) return;
    trevn::Host{}.log(TREVN_LOG_WARNING,
                      "eu4agent.dll is loaded: it hooks the same map mode functions and numbers, "
                      "so trevn-map's hooks pass everything on and plugin modes are refused");
}

void on_month() {
    // Plugin modes repaint through their own set_colors; modes of mods' rule files are read
    // again when edited and coloured anew with the month.
    try {
        // Whatever this throws ends here and does not reach the publisher of the event; the next
        // month calls it again.
        refresh_shown_file_mode();
    } catch (...) {
    }
}

}  // namespace trevn_map

using namespace trevn_map;

// The order matters: places, text encoding and tables first, then the service, then the hooks,
// which read all of these from the state.
void TrevnMap::load(trevn::Host& host) {
    MapState& state = map_state();
    take_game_places(host, state.places);

    state.utf8 = oru_says_utf8(host);
    state.world = static_cast<const TrevnGameWorldApi*>(host.get_service(kWorldService, 1));
    if (state.world == nullptr) {
        host.log(TREVN_LOG_INFO,
                 "trevn-game.world is not available: set_colors is limited by the "
                 "map only");
    }
    const auto* panel = static_cast<const TrevnOverlayPanelApi*>(
        host.get_service(TREVN_OVERLAY_PANEL_SERVICE, TREVN_OVERLAY_PANEL_VERSION));
    // 48 bytes are the size field and five pointers. With a shorter table state.panel stays null,
    // the same as with no table.
    if (panel != nullptr && panel->size >= kPanelTableNeeded) {
        state.panel = panel;
    } else {
        host.log(TREVN_LOG_INFO,
                 "trevn-overlay.panel is not available: legends are kept, not drawn");
    }
    // Offered before the check for the other program, so plugins find the service in both cases
    // and learn of the refusal from its answers.
    host.register_service(TREVN_MAP_MODES_SERVICE, TREVN_MAP_MODES_VERSION, &modes_api());

    // Returning here also skips the subscriptions: no session, frame, ready or month event reaches
    // the plugin, and no rule files are registered.
    if (other_loader_present()) {
        state.refused.store(true);
        host.log(TREVN_LOG_WARNING,
                 "eu4agent.dll is loaded: it hooks the same map mode functions and numbers, so "
                 "trevn-map installs no hooks and refuses plugin modes");
        return;
    }

    // Each Hook lives in the state because the replacement needs it to reach the game's own
    // function when it passes a call on.
    host.hook_function(state.map_color_hook, sym::map_color, &on_map_color);
    host.hook_function(state.label_hook, sym::map_mode_label, &on_map_mode_label);
    host.hook_function(state.sprite_hook, sym::map_mode_sprite, &on_map_mode_sprite);
    // Redirects one call in the settings writer, not the whole sprite function, so other callers
    // do not get this replacement's answers.
    host.redirect_call(state.settings_call_hook, sym::settings_sprite_call,
                       &on_settings_sprite_call);
    host.hook_function(state.add_modes_hook, sym::add_map_modes, &on_add_map_modes);
    host.hook_function(state.tooltip_hook, sym::mapmode_tooltip, &on_mapmode_tooltip);

    host.subscribe("trevn-game.session", [](const void* payload) { on_session(payload); });
    host.subscribe("trevn-game.frame", [](const void* payload) { on_frame(payload); });
    host.subscribe("trevn-game.ready", [](const void*) { on_ready(); });
    host.subscribe("trevn-game.month", [](const void*) { on_month(); });
    // A game that got ready before this main-phase load has published trevn-game.ready
    // already: its work runs on the main thread at the next frame instead (once, either way).
    const auto* game = static_cast<const TrevnGameApi*>(host.get_service(kGameService, 1));
    // The size test stands before the slot reads: with a table of 32 bytes the condition ends
    // there and neither slot is touched.
    if (game != nullptr && game->size >= kGameTableWithQueue && game->is_ready != nullptr &&
        game->run_on_main_thread != nullptr && game->is_ready() != 0) {
        game->run_on_main_thread(
            [](void*) {
                // on_ready handles only std::exception and what derives from it; the catch-all
                // keeps any other type from leaving the queue's callback.
                try {
                    on_ready();
                } catch (...) {
                }
            },
            nullptr);
    }
    // Likewise a session that began before the subscription sent its start to no one here.
    // Its start reads the world, which answers only in the game's frame work: it runs from
    // the main thread's queue, asking the game again there.
    if (trevn::kit::has_slot(game, &TrevnGameApi::session) &&
        game->run_on_main_thread != nullptr && game->session(nullptr) != 0) {
        // A lambda without captures is needed for the plain callback, so the game's table travels
        // as the context. The const_cast only fits it to void*; the callback turns it back to
        // const.
        game->run_on_main_thread(
            [](void* context) {
                try {
                    take_running_session(static_cast<const TrevnGameApi*>(context));
                } catch (...) {
                }
            },
            const_cast<TrevnGameApi*>(game));
    }

    host.log(TREVN_LOG_INFO, "service {} v{}: {} numbers to lend, text in {}; events {}, {}",
             TREVN_MAP_MODES_SERVICE, TREVN_MAP_MODES_VERSION, kPool.size(),
             state.utf8 ? "UTF-8" : "Windows-1252", TREVN_MAP_SHOWN_EVENT, TREVN_MAP_HIDDEN_EVENT);
}
