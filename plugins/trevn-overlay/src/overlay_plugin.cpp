/*
 * Starts the overlay inside the game and keeps its shared state in step with the settings and the
 * game's events. Loading first demands the loader's control service, then copies the settings into
 * the state, subscribes to their changes, hooks Direct3D 9 and connects to trevn-game if it is
 * there. The callbacks draw nothing: they store a value or set a flag in the state, and most also
 * mark it dirty. The order in the load matters, since a callback relies on what was stored before
 * its subscription.
 */
#include "overlay_plugin.h"

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/formats/language.h"
#include "d3d9_hooks.h"
#include "frame_steps.h"
#include "overlay_state.h"
#include "plugin_texts.h"
#include "save_worker.h"
#include "settings.gen.hpp"
#include "trevn/trevn_control.h"
#include "net/texts.h"
#include "trevn/trevn_game.h"
#include "ui/i18n/texts.h"
#include "window_hooks.h"

namespace overlay {
namespace {

// Every slot up to set_crash_note.
constexpr std::uint32_t kControlSize = 272;
// trevn-game's table answers in_main_menu from this size on.
constexpr std::uint64_t kGameWithMainMenu = 64;

constexpr const char* kGameService = "trevn-game.game";

// The options of the `language` setting, by index.
constexpr const char* kLanguageOptions[] = {"game",    "en",      "fr", "de", "es",
                                            "zh_hans", "zh_hant", "ja", "ko", "pl"};

// trevn/plugins: the parent of the folder of the overlay's own DLL.
std::wstring own_plugins_folder() {
    HMODULE self = nullptr;
    // The address of this very function finds the DLL that contains it, whatever its file is
    // called. The reference count stays unchanged, so there is no handle to free.
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&own_plugins_folder), &self) == 0) {
        return {};
    }
    // Room for the longest path Windows can give, 32767 characters and the closing null.
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
    // A length equal to the buffer's size means that the path was cut off, so it counts as a
    // failure like 0.
    if (length == 0 || length >= path.size()) return {};
    path.resize(length);
    // The first parent drops the file name, the second the overlay's own folder:
    // "trevn/plugins/a/b.dll" becomes "trevn/plugins".
    return std::filesystem::path(path).parent_path().parent_path().wstring();
}

// Shares its name with the function declared in overlay_host.h; including that header here would
// make the calls below ambiguous.
std::string panel_key_text() {
    const std::string text = trevn::detail::setting_string(cfg::panel_key.id);
    return text.empty() ? "(none)" : text;
}

}  // namespace

void apply_language() {
    trevn::i18n::Language language = state().language();
    // A language set in the environment wins over the setting. Otherwise the chosen option counts,
    // and an index outside the table or an option that yields no language leaves the loader's
    // choice in place.
    if (!trevn::i18n::language_from_environment()) {
        const std::int64_t option = static_cast<std::int64_t>(cfg::language.get());
        if (option >= 0 && option < static_cast<std::int64_t>(std::size(kLanguageOptions))) {
            if (const auto chosen = trevn::i18n::language_from_setting(kLanguageOptions[option])) {
                language = *chosen;
            }
        }
    }
    trevn::i18n::set_current_language(language);
    // The release check's errors are shown in the player's language too.
    trevn::net::set_translation(trevn::i18n::tr, trevn::i18n::current_language);
    // The plugins' texts in that language, read now rather than on the game's frame.
    State& s = state();
    // The folder is handed over only when the overlay's language differs from the loader's;
    // otherwise an empty path goes in. The flag follows once the texts are loaded.
    const bool own = language != s.language();
    load_plugin_texts(own ? s.plugins_folder : std::wstring(), language);
    s.own_language.store(own);
    state().dirty.set();
}

void on_panel_key_changed() {
    // Read at the next key press; nothing to draw.
    state().panel_key.store(cfg::panel_key.get().code);
}

void on_notifications_changed() {
    state().notifications.store(cfg::notifications.get());
    state().dirty.set();
}

void on_notification_seconds_changed() {
    state().notification_seconds.store(cfg::notification_seconds.get());
    state().dirty.set();
}

void on_scale_changed() {
    state().scale.store(cfg::scale.get());
    state().dirty.set();
}

void on_menu_badge_changed() {
    state().menu_badge.store(cfg::menu_badge.get());
    state().dirty.set();
}

void on_language_changed() {
    apply_language();
}

void on_release_check_changed() {
    State& s = state();
    // The value is stored before the event is set, so whoever the event wakes finds the new
    // choice.
    s.release_check.store(static_cast<std::int64_t>(cfg::release_check.get()));
    s.release_check_changed.set();
    s.dirty.set();
}

void on_game_ready() {
    State& s = state();
    s.game_ready.set();
    s.session_changed.set();
    s.dirty.set();
    if (!device_found()) {
        log_info("off: the game is ready without a Direct3D 9 device (the OpenGL renderer?)");
    }
}

void on_session() {
    state().session_changed.set();
    state().dirty.set();
}

void on_main_menu() {
    State& s = state();
    const TrevnGameApi* menu = s.menu_api.load();
    // Without a stored table the answer is "not in the main menu", and the null check must come
    // first as the call goes through that table.
    s.in_main_menu.put(menu != nullptr && menu->in_main_menu() != 0);
    s.dirty.set();
}

}  // namespace overlay

void TrevnOverlay::load(trevn::Host& host) {
    using namespace overlay;
    State& s = state();

    const auto* control = static_cast<const TrevnControlApi*>(
        host.get_service(TREVN_CONTROL_SERVICE, TREVN_CONTROL_VERSION));
    // The size tells how many slots the loader's table really has. A shorter table would be read
    // past its end at the later slots, so the load fails here, before anything is stored or
    // hooked.
    if (control == nullptr || static_cast<std::uint32_t>(control->size) < kControlSize) {
        throw trevn::Error(TREVN_ERROR_UNSUPPORTED,
                           "needs the core service trevn.control v1, which this Trevn does not "
                           "offer");
    }
    s.control.store(control);
    // Set before apply_language, which passes this folder on when it loads the plugins' texts.
    s.plugins_folder = own_plugins_folder();
    apply_language();

    // The settings are copied once by hand, so the state holds the player's values even if none of
    // them changes during the session.
    s.panel_key.store(cfg::panel_key.get().code);
    s.menu_badge.store(cfg::menu_badge.get());
    s.notifications.store(cfg::notifications.get());
    s.notification_seconds.store(cfg::notification_seconds.get());
    s.scale.store(cfg::scale.get());
    const wchar_t* data_dir = host.data_dir();
    s.data_dir = data_dir != nullptr ? data_dir : L"";
    s.release_check.store(static_cast<std::int64_t>(cfg::release_check.get()));
    s.release_check_index = static_cast<std::int32_t>(cfg::release_check.id);

    host.subscribe_setting(cfg::release_check, on_release_check_changed);
    host.subscribe_setting(cfg::panel_key, on_panel_key_changed);
    host.subscribe_setting(cfg::menu_badge, on_menu_badge_changed);
    host.subscribe_setting(cfg::notifications, on_notifications_changed);
    host.subscribe_setting(cfg::notification_seconds, on_notification_seconds_changed);
    host.subscribe_setting(cfg::language, on_language_changed);
    host.subscribe_setting(cfg::scale, on_scale_changed);
    // The loader's exit work, every thread still running: the edits the worker has not saved
    // yet are saved by the exit's deadline, or logged as not saved.
    host.subscribe(TREVN_CONTROL_EXIT_EVENT, [](const void* payload) {
        finish_saves_at_exit(static_cast<const TrevnControlExit*>(payload));
    });

    bool hooked = false;
    // GetModuleHandleW only finds a DLL that is already in the process and does not load one, so a
    // game running without Direct3D 9 is left as it is.
    if (HMODULE d3d9 = GetModuleHandleW(L"d3d9.dll")) {
        hooked = hook_d3d9_exports(host, d3d9);
    } else {
        log_info("d3d9.dll is not loaded: no Direct3D 9, the overlay stays off");
    }
    replace_key_state_imports(host);

    // Unlike the control service this one is optional: with null the load goes on, only without
    // the game's events.
    const auto* game = static_cast<const TrevnGameApi*>(host.get_service(kGameService, 1));
    s.game.store(game);
    register_services(host);
    if (game != nullptr) {
        host.subscribe("trevn-game.ready", [](const void*) { on_game_ready(); });
        host.subscribe("trevn-game.session", [](const void*) { on_session(); });
        // A table of size 56 would end before in_main_menu, so it is neither stored for that use
        // nor subscribed to the event; from 64 on the slot may be called.
        if (game->size >= kGameWithMainMenu) {
            // Stored before the subscription, so that the first main menu event already finds the
            // table.
            s.menu_api.store(game);
            host.subscribe("trevn-game.main_menu", [](const void*) { on_main_menu(); });
        } else {
            log_info("this trevn-game does not report the main menu: no badge there");
        }
    } else {
        log_info(
            "trevn-game is not loaded: notices start with the first frame, without session "
            "notices");
        // No ready event will come without trevn-game, so the flag is set here; otherwise whatever
        // waits for it would wait for good.
        s.game_ready.set();
    }
    if (hooked) {
        log_info("Direct3DCreate9(Ex) hooked; panel key {}", panel_key_text());
    } else {
        log_info("no Direct3D 9 hooks; panel key {}", panel_key_text());
    }
}
