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

// A control command taken and not answered yet.
struct TakenCommand {
    std::uint64_t sequence = 0;  // never 0: a command without one is never answered
    std::uint64_t number = 0;    // its place among the commands taken, from 1
};

// An answer made for the control thread to write: to one or more commands of one kind, the
// newest last, whose sequence begins the answer file.
struct MadeAnswer {
    bool reload = false;                 // to reload commands, else to status commands
    std::vector<TakenCommand> commands;  // oldest first
    std::uint64_t newest = 0;            // the number of the newest command it answers
    std::string text;                    // the answer after "<sequence> "
    std::uint64_t made = 0;              // its place among the answers made
};

// What PluginState::mutex guards.
struct SharedState {
    // The newest control command taken, until an answer names it (0: none waits), and whether
    // it asked for a reload.
    std::uint64_t pending_sequence = 0;
    bool pending_is_reload = false;
    // Counts the commands the control thread took.
    std::uint64_t commands_taken = 0;
    // The number of the newest reload command taken, with a sequence or without: one taken
    // after a reload's scan began is answered by a reload of its own.
    std::uint64_t last_reload_command = 0;
    // The commands of each kind not answered yet, oldest first. A status command is answered
    // by the first scan that began after it, a reload command by the first reload planned
    // from a scan that began after it (or by that scan's refusal);
    // each answer names every command of its kind it answers, so that a command a newer one
    // followed before its answer came is answered too (control_file.h).
    std::vector<TakenCommand> unanswered_status;
    std::vector<TakenCommand> unanswered_reloads;
    // The answers made and not yet written, in the order made, at most one of each kind: a
    // newer answer of a kind takes the place of one not written, naming its commands too.
    // Answers are made under this mutex, also on the game's main thread, but only the control
    // thread writes files.
    std::vector<MadeAnswer> unwritten;
    std::uint64_t answers_made = 0;
    // The watched mods, the baseline and current stamps and the changed files.
    WatchState watch;
    bool busy = false;  // a reload is queued or running
    // A reload request found one queued or running: once that one has ended, the worker's next
    // pass scans for the reload commands taken since its scan began, unless a reload command's
    // scan has already begun after them, which answers them as well.
    bool reload_owed = false;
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

    // Woken when an answer is made: the control thread writes it.
    trevn::plugin_kit::WorkerWake answer_wake;
    // The control thread's own: the answers' writer, when the last answer was written, and the
    // commands taken by then (an answer to commands taken before it lets it stand a while).
    trevn::plugin_kit::AnswerWriter answer_writer;
    std::chrono::steady_clock::time_point last_answer_written{};
    std::uint64_t taken_at_last_answer = 0;
    // For tests: called on the control thread once an answer was tried, before it takes the
    // mutex again, where the worker or the game's main thread may make the next answer.
    std::function<void()> answer_probe;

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
