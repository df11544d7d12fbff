#pragma once
// The overlay's process-wide state: the loader's control table, the setting values, the flags
// that callbacks, the window procedure and the frame hand to each other across threads, the
// device and window the overlay follows, and the render lock that every use of the UI
// library holds.
#include <windows.h>

#include <d3d9.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/language.h"
#include "panel_registry.h"
#include "snapshot_records.h"
#include "trevn/trevn.hpp"
#include "trevn/trevn_control.h"
#include "trevn/trevn_game.h"

namespace overlay {

// A flag set on one thread and acted on by another: setters publish what they wrote before
// it (release), and the consumer takes it with an exchange that sees that (acquire), so two
// frames never both act on one setting.
struct Flag {
    std::atomic<bool> value{false};

    void set() noexcept { value.store(true, std::memory_order_release); }
    void clear() noexcept { value.store(false, std::memory_order_release); }
    void put(bool on) noexcept { value.store(on, std::memory_order_release); }
    bool get() const noexcept { return value.load(std::memory_order_acquire); }
    // The value, leaving the flag clear.
    bool take() noexcept { return value.exchange(false, std::memory_order_acq_rel); }
    // Turns it over in one step, against a flip of another thread at the same time; the new
    // value.
    bool flip() noexcept {
        bool was = value.load(std::memory_order_relaxed);
        while (!value.compare_exchange_weak(was, !was, std::memory_order_acq_rel)) {
        }
        return !was;
    }
};

struct State {
    // trevn.control v1, set once by the load.
    std::atomic<const TrevnControlApi*> control{nullptr};
    // Held while the UI library is used: frames, window messages handed to it, device
    // resets and new devices, clipboard transfers. Recursive: a message handed to the UI can
    // arrive while the frame that caused it holds the lock on the same thread.
    std::recursive_mutex render_lock;
    Flag panel_open;
    Flag visible;  // something of the overlay is drawn this frame
    Flag dirty;    // something changed: the next EndScene runs the frame's pending steps
    Flag game_ready;
    Flag session_changed;
    // trevn-game.game when it answers in_main_menu (64 bytes or more), else null.
    std::atomic<const TrevnGameApi*> menu_api{nullptr};
    Flag in_main_menu;
    // trevn-game.game, or null without trevn-game.
    std::atomic<const TrevnGameApi*> game{nullptr};
    PanelRegistry panels;

    // The settings' values.
    std::atomic<std::int64_t> panel_key{0};
    std::atomic<bool> menu_badge{true};
    std::atomic<bool> notifications{true};
    std::atomic<std::int64_t> notification_seconds{30};
    std::atomic<double> scale{1.0};
    std::atomic<std::int64_t> release_check{0};  // 0 ask, 1 on, 2 off
    std::int32_t release_check_index = 0;        // the setting's index, 6 once loaded
    Flag release_check_changed;
    Flag release_result_ready;
    std::wstring data_dir;
    // trevn/plugins, where the overlay's own folder lies: the plugins' translation files are
    // read from there when the overlay's language is not the game's.
    std::wstring plugins_folder;
    // The overlay shows another language than the game's: the plugins' texts come from their
    // files (plugin_texts.h), not from the loader.
    std::atomic<bool> own_language{false};

    // What the UI wanted in the last frame.
    Flag want_mouse;
    Flag want_keyboard;  // and the panel is open
    Flag want_text_input;
    // A key setting waits for the next key press; captured_key is its result: -1 none
    // pending, 0 cancelled with Esc, else the key code.
    Flag key_capture;
    std::atomic<std::int64_t> captured_key{-1};

    // The device whose EndScene and Reset are hooked, and the window it draws into.
    std::atomic<IDirect3DDevice9*> device{nullptr};
    std::atomic<HWND> window{nullptr};

    // The loader's state through `control`, on the render thread. A slot is called only when
    // the table reaches it; without it each answers what an older loader means: nothing, or
    // the refusal text for an edit.
    TrevnControlStatus read_status() const;
    std::vector<PluginFacts> read_plugins() const;
    std::vector<ModPluginFacts> read_mod_plugins() const;
    std::vector<std::string> read_log_problems() const;
    std::optional<CrashFacts> read_newest_crash() const;
    std::string read_log_tail(std::uint32_t lines) const;
    std::vector<DependencyFacts> read_dependencies(const std::string& plugin) const;
    std::int32_t setting_count(const std::string& plugin) const;
    std::optional<SettingFacts> read_setting(const std::string& plugin, std::uint32_t index) const;
    std::vector<SettingOption> read_setting_options(const std::string& plugin,
                                                    std::uint32_t index) const;
    // which: 0 the value in effect, 1 the value saved for the next start, 2 the default.
    std::string read_setting_text(const std::string& plugin, std::uint32_t index,
                                  std::uint32_t which) const;
    std::vector<std::string> read_settings_notes(const std::string& plugin) const;
    std::optional<SwitchFacts> read_switch(const std::string& id, std::uint32_t scope) const;
    bool has_switches() const;
    std::optional<NextStartFacts> next_start_of(const std::string& plugin) const;
    std::optional<NextStartFacts> next_start_at(std::uint32_t mod_plugin) const;
    // The plugin's translation of an English text; the text itself when there is none.
    std::string translate(const std::string& plugin, const std::string& english) const;
    std::string translate_mod_plugin(std::uint32_t mod_plugin, const std::string& english) const;
    trevn::i18n::Language language() const;

    // Edits for the next start (or at once, for settings that take it): the refusal in English
    // (refusal_text), empty when the loader accepted; shown_refusal words it for the player.
    std::string disable_plugin(const std::string& plugin) const;
    std::string set_setting(const std::string& plugin, std::uint32_t index,
                            const TrevnControlValue& value) const;
    std::string set_setting_text(const std::string& plugin, std::uint32_t index,
                                 const std::string& text) const;
    std::string reset_setting(const std::string& plugin, std::uint32_t index) const;
    std::string set_switch(const std::string& id, std::uint32_t scope, bool on) const;
    std::string approve(const ModPluginFacts& plugin) const;
    std::string revoke(const ModPluginFacts& plugin) const;
};

// The one State of the process, made on first use and kept until it ends.
State& state();

// The values the load starts from; the locks, the registry and the flags' objects stay. For
// the tests, which load the overlay again and again in one process.
void reset_state();

// One line of trevn.log in the overlay's name; "{}" takes the next argument.
template <class... Args>
void log_info(std::string_view format, const Args&... args) noexcept {
    trevn::Host{}.log(TREVN_LOG_INFO, format, args...);
}
template <class... Args>
void log_warning(std::string_view format, const Args&... args) noexcept {
    trevn::Host{}.log(TREVN_LOG_WARNING, format, args...);
}

}  // namespace overlay
