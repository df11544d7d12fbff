#pragma once
// The script-errors window: a panel of the overlay listing the messages of the throttled
// logs by kind with their counts, turned on by the setting `panel`. A thread of its own takes
// the changed rows of the message table about once a second (or when woken), classifies new
// messages, finds their files in the playset and hands the rows to the overlay; the buttons
// run on the game's main thread, and searches and opening links on short-lived threads.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "editor_links.h"
#include "error_entry.h"
#include "message_table.h"
#include "playset.h"
#include "plugins/common/clipboard.h"
#include "plugins/common/worker_wake.h"
#include "trevn/trevn.hpp"
#include "trevn/trevn_overlay.h"

namespace log_throttle {

class ScriptErrorsWindow {
public:
    // What the window shares between its threads, guarded by the window mutex. The window
    // mutex is taken before the message table's, never after.
    struct Shared {
        bool rebuild = true;  // the rows are built for the first time when the panel opens
        ErrorList entries;
        WindowView view;
        std::uint64_t last_lines_seen = 0;
        bool layers_loaded = false;
        std::vector<PlaysetLayer> layers;
    };
    // Holds the window mutex while it lives.
    class Locked {
    public:
        explicit Locked(ScriptErrorsWindow& window)
            : hold_(window.mutex_), shared_(window.shared_) {}
        Shared* operator->() const { return &shared_; }
        Shared& operator*() const { return shared_; }

    private:
        std::lock_guard<std::mutex> hold_;
        Shared& shared_;
    };

    // Set once at load, read by every thread after.
    const TrevnOverlayPanelApi* panel_api = nullptr;
    MessageTable* table = nullptr;
    bool counting_from_load = false;
    // Written by the window thread alone.
    TrevnOverlayPanel* panel = nullptr;

    std::atomic<bool> on{false};
    std::atomic<bool> open_request{false};
    std::atomic<bool> thread_started{false};
    std::atomic<bool> plugins_loaded{false};
    trevn::plugin_kit::WorkerWake wake;

    // Button presses handed over by the game's main thread, applied by the window thread.
    // Its lock is held only to add or take presses, never while the window works, so a press
    // never waits for a pass.
    class Presses {
    public:
        // False when too many presses wait (the window thread is not running them).
        bool add(std::uint64_t row_id);
        std::vector<std::uint64_t> take();

    private:
        std::mutex mutex_;
        std::vector<std::uint64_t> waiting_;
    };
    Presses presses;

    // What the window reaches beyond itself; tests put their own in.
    trevn::plugin_kit::ThreadStarter start_thread = &trevn::plugin_kit::start_detached_thread;
    std::function<std::chrono::steady_clock::time_point()> now = &std::chrono::steady_clock::now;
    std::function<std::vector<PlaysetLayer>()> read_layers = &read_current_playset;
    std::function<bool(const std::wstring&)> open_link_in_shell = &open_in_shell;
    std::function<bool(const std::wstring&)> copy_text = &trevn::kit::copy_to_clipboard;

private:
    std::mutex mutex_;
    Shared shared_;
};

// At load, with the setting's value: the overlay's panel service is looked up and
// trevn.plugins_loaded subscribed to; when on, counting starts and the window opens once the
// plugins are loaded. Throws when the subscription fails, which fails the load.
void init_window(const trevn::Host& host, ScriptErrorsWindow& window, MessageTable& table,
                 bool panel);
// The player turned `panel` on or off.
void on_panel_setting(ScriptErrorsWindow& window, bool panel);
// trevn.plugins_loaded.
void on_plugins_loaded(ScriptErrorsWindow& window);
// Starts the window thread once, after the plugins are loaded.
void start_window_thread(ScriptErrorsWindow& window);
// The thread's body: a pass after every wake-up, and at least once a second; never returns.
[[noreturn]] void window_thread(ScriptErrorsWindow& window);
// One pass: makes, opens and closes the panel, and while it is open pulls the table's changes
// and refreshes its rows. No exception leaves it.
void window_pass(ScriptErrorsWindow& window);
// The table's rows changed since the last pull, into the entry list.
void pull_messages(ScriptErrorsWindow& window);
// When something changed: the files of new messages located, the rows built and handed over.
void refresh_rows(ScriptErrorsWindow& window);
// A button of the panel, on the game's main thread: the press is handed to the window
// thread, which applies it at its next pass.
void on_button(ScriptErrorsWindow& window, std::uint64_t row_id);
// The presses handed over since the last pass, applied in order under the window mutex.
void apply_presses(ScriptErrorsWindow& window);

// The playset's layers, read the first time and kept.
std::vector<PlaysetLayer> playset_layers(ScriptErrorsWindow& window);
// A search of the word on a thread of its own; false when the thread cannot start.
bool start_search(ScriptErrorsWindow& window, std::uint64_t key, std::string word,
                  std::uint8_t kind);
// The search thread's body: the result goes to every entry of the key.
void search_thread(ScriptErrorsWindow& window, std::uint64_t key, const std::string& word,
                   std::uint8_t kind);
// Opens a link on a thread of its own; the status line says how it went, unless a press
// later than the numbered press that asked for it has spoken meanwhile.
void open_link(ScriptErrorsWindow& window, std::uint64_t press, std::string link,
               std::string label);
// The open thread's body.
void open_thread(ScriptErrorsWindow& window, std::uint64_t press, const std::string& link,
                 const std::string& label);

// The column of the overlay's current language in the window's texts.
int language_column(const ScriptErrorsWindow& window);

}  // namespace log_throttle
