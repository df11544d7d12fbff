#pragma once
// The plugin's process-wide state, shared by its handlers (on the game's main thread and the
// thread that changes a setting), the worker, the control thread and the reload on the game's
// main thread. One instance is made at the first use and never freed: detached threads use it
// until the process ends.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "changed_files.h"
#include "game_memory.h"
#include "game_symbols.h"
#include "plugins/common/answer_writer.h"
#include "plugins/common/worker_wake.h"
#include "reload_report.h"
#include "trevn/trevn_game.h"

struct TrevnOverlayPanelApi;
struct TrevnOverlayPanel;

namespace model_reload {

// What PluginState::mutex guards.
struct SharedState {
    // The control command waiting for its answer (0: none) and whether it asked for a reload.
    std::uint64_t pending_sequence = 0;
    bool pending_is_reload = false;
    // The last answer made ("<sequence> <answer>"), until the worker has written it to the
    // answer file: answers are made under this mutex, also on the game's main thread, but
    // only the worker writes files. Empty when none waits; a newer answer replaces it.
    std::string unwritten_answer;
    std::uint64_t answers_made = 0;  // tells a replaced answer from the one that was written
    // Counts the commands the control thread took; the pending command, when there is one, is
    // the last of them. A scan answers the command that waited as it began, not one taken
    // while it ran, as a file saved just before a later command may have been read before it
    // was saved (control_file.h: WaitingCommand).
    std::uint64_t commands_taken = 0;
    // The number (as commands_taken counted it) of the last command answered: a scan does not
    // answer again a command that a reload's end answered meanwhile.
    std::uint64_t last_answered = 0;
    // The watched mods, the baseline and current stamps and the changed files.
    WatchState watch;
    bool busy = false;  // a reload is queued or running
    bool has_result = false;
    ReloadResult last_result;
    std::string last_reload_time;  // local time, "%02d:%02d:%02d"
    SessionState shown_session = SessionState::none;
    // Work items the game's main thread is done with, freed by the worker.
    std::vector<std::shared_ptr<void>> retired;
};

struct PluginState {
    // Set by the load, read-only afterwards.
    const TrevnGameApi* game = nullptr;
    bool symbols_ready = false;
    GameSymbols symbols;
    std::wstring game_folder;   // the folder of the game's executable
    std::wstring control_path;  // TREVN_MODEL_RELOAD_CONTROL; empty when unset

    // trevn-overlay.panel, or null. After the load only the worker changes it (to null, when
    // the overlay has no room for the panel); a worker the control file started may do so
    // while the load still reads it, hence atomic.
    std::atomic<const TrevnOverlayPanelApi*> panel_api{nullptr};

    // Written by handlers on any thread, read by the worker.
    std::atomic<bool> window_on{false};
    std::atomic<bool> open_request{false};
    std::atomic<bool> worker_started{false};
    std::atomic<bool> reload_request{false};
    std::atomic<bool> status_request{false};
    std::atomic<SessionState> session_state{SessionState::none};
    // Taken by the session handler and by the load while it asks the game for a session that
    // began before the subscription, so that an end published meanwhile is applied after.
    std::mutex session_mutex;

    trevn::plugin_kit::WorkerWake wake;

    // Never held across a call into the game, the overlay or the game plugin.
    std::mutex mutex;
    SharedState shared;

    // The worker's own.
    TrevnOverlayPanel* panel = nullptr;
    std::vector<WindowRow> last_rows;
    std::chrono::steady_clock::time_point last_scan;  // when the last scan ended
    std::chrono::steady_clock::time_point next_pass;  // a second after the last pass ended
    std::uint64_t passes = 0;                         // the passes run, for tests
    bool refused_rows_logged = false;
    trevn::plugin_kit::AnswerWriter answer_writer;

    // How the plugin starts its threads; tests drive the worker and control passes
    // themselves instead.
    trevn::plugin_kit::ThreadStarter start_thread = trevn::plugin_kit::start_detached_thread;
    // The worker's clock; tests that run its passes give their own, which a stand-in for a
    // slow scan moves on.
    std::function<std::chrono::steady_clock::time_point()> clock = [] {
        return std::chrono::steady_clock::now();
    };
    // For tests: called on the worker at the moments of a refresh (RefreshHost::probe).
    std::function<void(const char* moment)> refresh_probe;
    // The game a reload runs on: the game's own memory at the symbols' places, unless a test
    // gives another.
    std::function<std::shared_ptr<Game>(const GameSymbols&)> make_game =
        [](const GameSymbols& symbols) -> std::shared_ptr<Game> {
        return std::make_shared<GameMemory>(symbols);
    };
};

PluginState& plugin_state();
// For tests: a fresh state from now on. The old one is kept, as a thread may still use it.
PluginState& renew_plugin_state();

// The session state a session record gives: none once it ended, else multiplayer before
// ironman before single player.
SessionState session_state_of(const TrevnGameSession& session);

}  // namespace model_reload
