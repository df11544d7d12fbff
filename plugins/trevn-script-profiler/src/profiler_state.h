#pragma once
// The profiler's process-wide state. The handlers, the panel's buttons, the control commands and
// the at-exit end all work under the one state mutex; the fields it guards are reached only
// through a Held, which the state hands out with the mutex locked.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "owner_index.h"
#include "plugins/common/answer_writer.h"
#include "profile_report.h"
#include "trevn/trevn.hpp"
#include "trevn/trevn_game.h"
#include "trevn/trevn_overlay.h"

namespace script_profiler {

// What the mutex guards.
struct Guarded {
    bool measuring = false;
    bool in_session = false;
    bool multiplayer = false;
    bool ironman = false;
    std::uint32_t days_counted = 0;
    std::uint32_t day_limit = 0;
    std::string first_day;
    std::string last_day;
    std::uint64_t start_tsc = 0;
    std::int64_t start_qpc = 0;
    std::string started;
    std::wstring csv_file_name;
    std::wstring logs_folder;
    std::optional<Report> last_report;
    std::string csv_path_text;
    bool write_failed = false;
    std::uint64_t last_refresh = 0;
    std::string last_command;
    // The last answer made ("<sequence> ..."), until the control thread has written it to the
    // answer file: commands run on the game's main thread, which never writes it itself.
    // Empty when none waits; a newer answer replaces it. Written only by the thread that polls
    // `answer_path`, the control path when it was made.
    std::string unwritten_answer;
    std::wstring answer_path;
    std::uint64_t answers_made = 0;  // tells a replaced answer from the one that was written
    // How many used slots of each thread record were looked up already.
    std::vector<std::uint32_t> resolution_marks;
    bool church_aspects_walked = false;
};

// Set once at load, read without the mutex afterwards.
struct Fixed {
    const TrevnGameApi* game = nullptr;
    const TrevnOverlayPanelApi* panel_api = nullptr;
    TrevnOverlayPanel* panel = nullptr;
    std::uint64_t image_base = 0;
    std::uint64_t image_end = 0;
    std::string version;
    std::string build = "unknown";
    OwnerClasses classes{};
    std::uint64_t aspect_db_pointer = 0;  // the address of the game's pointer; 0: none
    bool scripted_trigger_hook = false;   // the build declares scripted_trigger_evaluate
    std::wstring control_path;
};

class State {
public:
    class Held {
    public:
        Guarded& operator*() { return state_.guarded_; }
        Guarded* operator->() { return &state_.guarded_; }
        OwnerIndex& index() { return *state_.index_; }
        State& state() { return state_; }

    private:
        friend class State;
        Held(State& state, std::unique_lock<std::mutex> lock)
            : state_(state), lock_(std::move(lock)) {}
        State& state_;
        std::unique_lock<std::mutex> lock_;
    };

    Held hold() { return Held(*this, std::unique_lock(mutex_)); }
    // Without waiting: none when another thread holds the mutex (the process exit).
    std::optional<Held> try_hold() {
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) return std::nullopt;
        return Held(*this, std::move(lock));
    }

    Fixed fixed;
    std::atomic<std::int64_t> days_setting{30};
    std::atomic<std::int64_t> rows_setting{20};
    // Whether a span runs: written with `measuring` under the mutex, read without it by the
    // day subscriber, so that an idle profiler's day takes no lock.
    std::atomic<bool> measuring_now{false};
    // Made at load from the class addresses.
    void make_index() { index_ = std::make_unique<OwnerIndex>(fixed.classes); }

private:
    std::mutex mutex_;
    Guarded guarded_;
    std::unique_ptr<OwnerIndex> index_;
};

State& profiler_state();
// A fresh state for the next plugin load (tests).
State& renew_profiler_state();

// Spans (the state mutex held).
void start_span(State::Held& held, std::uint32_t day_limit);
void end_span(State::Held& held, SpanStatus status, bool at_exit);
// Places the three timing hooks as one change group; throws on failure with none left.
void place_hooks();
void resolve_new_blocks(State::Held& held);

// The window (the state mutex held): rebuilds the rows and hands them to the panel.
void refresh_panel(State::Held& held);
// Main-thread work queued by a setting change.
void refresh_on_main_thread(void* context);
int panel_language(const State& state);

// Handlers.
void on_day(const TrevnGameDayEvent* day);
void on_session(const TrevnGameSession* session);
void on_panel_button(void* user, std::uint64_t id);
// "1444.11.11".
std::string game_date_text(const TrevnGameDate& date);

// The control file: the thread's body and one poll of it (tests). The thread polls the path
// it was started with, a copy of its own: it never ends, and must not follow a path the
// process-wide state is given later (as each test's fixture gives it one).
[[noreturn]] void control_thread(const std::wstring& path);
bool control_cycle(const std::wstring& path, std::string& last_text);
// What the control thread keeps from one round to the next.
struct ControlRounds {
    using Clock = std::chrono::steady_clock;
    std::string last_text;  // the last command taken
    Clock::time_point next_poll;
    trevn::plugin_kit::AnswerWriter writer;
};
// One round of the control thread at `now`: a poll of the control file when its time has come,
// then the waiting answer when it is due. Answers when the next round is due (an answer made
// meanwhile wakes the thread sooner).
ControlRounds::Clock::time_point control_round(const std::wstring& path, ControlRounds& rounds,
                                               ControlRounds::Clock::time_point now);
void run_command(void* context);
// Makes the answer to a command, the state as it is now, and wakes the control thread to
// write it.
void write_state(std::uint64_t sequence);
// Writes the waiting answer, when it was made for this control path and `writer` says it is due
// at `now`, to the path followed by ".state", once and without waiting (the control thread's
// work). A tool that holds the answer file open (it polls it) makes the rename fail for that
// moment: the answer then stays and is tried again later, so a reader delays it and never loses
// it. A path that cannot be replaced (a read-only file, a folder, a missing folder) drops it, and
// the log says why, once. True when an answer still waits.
bool write_unwritten_answer(const std::wstring& control_path,
                            trevn::plugin_kit::AnswerWriter& writer,
                            std::chrono::steady_clock::time_point now);
// The game's user folder as the profiler finds it, from the process's command line or the one
// given (tests).
std::wstring user_folder(const TrevnGameApi* game);
std::wstring user_folder(const TrevnGameApi* game, std::wstring_view command_line);

}  // namespace script_profiler
