#include "worker.h"

#include <windows.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "control_file.h"
#include "core/base/one_line_text.h"
#include "core/base/text.h"
#include "core/formats/files.h"
#include "file_status.h"
#include "plugins/common/number_text.h"
#include "trevn/trevn.hpp"
#include "window.h"

namespace model_reload {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kWorkerPeriod = std::chrono::seconds(1);
constexpr auto kScanPeriod = std::chrono::seconds(2);

constexpr std::string_view kRefusedSession = "refused not in a single-player, non-ironman game\n";
constexpr std::string_view kRefusedBuild = "refused not available on this game build\n";

std::filesystem::path file_of(const std::filesystem::path& folder, std::string_view path) {
    return file_in_mod(folder, path);
}

std::string local_time_text() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.wHour, now.wMinute, now.wSecond);
    return text;
}

}  // namespace

void start_worker(PluginState& state) {
    if (state.worker_started.exchange(true)) return;
    if (!state.start_thread([&state] { worker_thread(state); })) {
        state.worker_started.store(false);
        trevn::Host{}.log(TREVN_LOG_WARNING, "cannot start its thread");
    }
}

void worker_thread(PluginState& state) {
    // The first scan is never held back.
    const Clock::time_point start = state.clock();
    state.last_scan = start - std::chrono::hours(1);
    state.next_pass = start + kWorkerPeriod;
    Clock::time_point wait_end = state.next_pass;
    for (;;) {
        bool woken = true;
        try {
            woken = state.wake.wait(wait_end - state.clock());
        } catch (...) {
            // A wait whose lock fails: the pass runs all the same, and the game goes on.
        }
        wait_end = worker_round(state, woken, state.clock());
    }
}

Clock::time_point worker_round(PluginState& state, bool woken, Clock::time_point now) {
    if (woken || now >= state.next_pass) {
        worker_pass(state, now);
        // Timed from the pass's end: a pass that scanned a big playset for seconds is followed
        // by a second's rest, not by the next pass at once.
        state.next_pass = state.clock() + kWorkerPeriod;
    }
    return state.next_pass;
}

namespace {

// The commands taken so far: a scan that begins now answers those of them still waiting.
std::uint64_t commands_taken_now(PluginState& state) {
    std::lock_guard<std::mutex> hold(state.mutex);
    return state.shared.commands_taken;
}

// A scan's answer to the status commands that waited as it began. One taken while it runs may
// come after a save the scan read before it was made: it waits for the next scan, which its
// request brings. Needs the mutex.
void answer_status_commands(PluginState& state, std::uint64_t taken_before_the_scan) {
    if (state.shared.unanswered_status.empty()) return;
    answer_commands(state.control_path, state.shared, false, taken_before_the_scan,
                    changed_answer(state.shared));
}

// Whether reload commands that a request found another reload busy for wait for a scan, now
// that reload has ended (answer_reload keeps the mark only for commands taken after its scan
// began). Clears the mark: the scan this pass runs is theirs.
bool take_owed_reload(PluginState& state) {
    std::lock_guard<std::mutex> hold(state.mutex);
    SharedState& shared = state.shared;
    if (!shared.reload_owed || shared.busy) return false;
    shared.reload_owed = false;
    return true;
}

void pass_work(PluginState& state, Clock::time_point now) {
    ++state.passes;
    // What the last reload left to free, freed here rather than on the game's frame.
    std::vector<std::shared_ptr<void>> retired;
    try {
        std::lock_guard<std::mutex> hold(state.mutex);
        retired.swap(state.shared.retired);
    } catch (...) {
    }
    retired.clear();
    bool open = false;
    try {
        open = window_step(state);
    } catch (...) {
        return;
    }
    if (!state.window_on.load() && state.control_path.empty()) return;
    try {
        bool baseline_taken = false;
        {
            std::lock_guard<std::mutex> hold(state.mutex);
            state.shared.shown_session = state.session_state.load();
            baseline_taken = state.shared.watch.baseline_taken;
        }
        if (state.reload_request.exchange(false) || take_owed_reload(state)) {
            reload_command(state);
            state.last_scan = state.clock();
        } else {
            // Until the baseline is taken every pass scans, and a status request waits.
            if (baseline_taken && !state.status_request.exchange(false)) {
                if (!open) return;
                // Measured from the last scan's end, so that a scan of seconds is followed by
                // as long a rest as a short one.
                if (now - state.last_scan < kScanPeriod) {
                    update_rows(state);
                    return;
                }
            }
            const std::uint64_t taken = commands_taken_now(state);
            refresh_files(state, [&state, taken] { answer_status_commands(state, taken); });
            state.last_scan = state.clock();
        }
        if (open) update_rows(state);
    } catch (...) {
        // The pass ends; the next one starts as usual.
    }
}

}  // namespace

void worker_pass(PluginState& state, Clock::time_point now) {
    pass_work(state, now);
    // The control thread writes the answers this pass made.
    try {
        wake_answer_writer(state);
    } catch (...) {
        // Its next poll writes them.
    }
}

void refresh_files(PluginState& state, std::function<void()> with_current) {
    RefreshHost host;
    host.user_folder = [&state] { return user_folder(state.game); };
    host.log = [](TrevnLogLevel level, const std::string& line) {
        trevn::Host{}.log(level, "{}", line);
    };
    host.probe = state.refresh_probe;
    host.with_current = std::move(with_current);
    refresh(state.mutex, state.shared.watch, host);
}

void reload_command(PluginState& state) {
    auto item = std::make_unique<WorkItem>();
    item->state = &state;
    bool planned = false;
    // The commands taken as the scan begins; a reload command taken during the scan is
    // answered by a reload of its own, which the pass its request brings plans, or, when this
    // one is running then, the pass its end brings.
    const std::uint64_t taken = commands_taken_now(state);
    item->answers_up_to = taken;
    // Decided as the scan becomes the current one, so that the plan, its baseline and the
    // changed files it takes are of that scan, whatever a reload's end does meanwhile.
    refresh_files(state, [&state, &item, &planned, taken] {
        SharedState& shared = state.shared;
        shared.shown_session = state.session_state.load();
        // Like any scan, it answers the status commands that waited as it began.
        answer_status_commands(state, taken);
        // Another reload is queued or running: once it has ended, the worker scans again for
        // these commands.
        if (shared.busy) {
            shared.reload_owed = true;
            return;
        }
        // This scan began after every reload command a scan before it found busy: what it
        // answers, or the reload it plans, answers them too.
        shared.reload_owed = false;
        if (shared.shown_session != SessionState::single_player) {
            answer_commands(state.control_path, shared, true, taken, kRefusedSession);
            return;
        }
        if (shared.watch.changed.empty()) {
            answer_commands(state.control_path, shared, true, taken, "done\nnothing changed\n");
            return;
        }
        plan_item(shared.watch, *item);
        item->mods = shared.watch.watched.mods;
        shared.busy = true;
        planned = true;
    });
    if (!planned) return;
    const TrevnResult queued = state.game->run_on_main_thread != nullptr
                                   ? state.game->run_on_main_thread(&reload_work, item.get())
                                   : TREVN_ERROR_INVALID_ARGUMENT;
    if (queued == TREVN_OK) {
        item.release();  // reload_work owns it now
        return;
    }
    item.reset();
    std::lock_guard<std::mutex> hold(state.mutex);
    state.shared.busy = false;
    answer_commands(state.control_path, state.shared, true, taken,
                    "failed cannot queue the main-thread work\n");
}

namespace {

// The baseline's stamp of each .gfx step's file, for a file the step leaves for later.
void note_gfx_baselines(const WatchState& watch, WorkItem& item) {
    item.gfx_baselines.assign(item.steps.size(), std::nullopt);
    for (std::size_t i = 0; i < item.steps.size(); ++i) {
        const Step& step = item.steps[i];
        if (step.type != 5) continue;
        const auto found = watch.baseline->find({step.mod, step.text});
        if (found != watch.baseline->end()) item.gfx_baselines[i] = found->second;
    }
}

}  // namespace

void plan_item(const WatchState& watch, WorkItem& item) {
    item.scan_number = watch.scan_number;
    if (watch.changed.size() <= kMaxFilesPerReload) {
        item.stamps = watch.current;
        item.steps = plan_reload(watch.changed, watch.current);
        item.changed_after.clear();  // against the scan it came from, nothing stays changed
        note_gfx_baselines(watch, item);
        return;
    }
    trevn::Host{}.log(TREVN_LOG_WARNING,
                      "{} files changed: this reload takes the first {} (at most {} a reload); "
                      "reload again for the rest",
                      watch.changed.size(), kMaxFilesPerReload, kMaxFilesPerReload);
    // The first files only: the baseline moves for them alone.
    const std::vector<ChangedFile> taken(watch.changed.begin(),
                                         watch.changed.begin() + kMaxFilesPerReload);
    item.stamps = *watch.baseline;
    for (const ChangedFile& file : taken) {
        const auto found = watch.current.find({file.mod, file.path});
        if (found != watch.current.end()) item.stamps[found->first] = found->second;
    }
    item.steps = plan_reload(taken, watch.current);
    item.changed_after.assign(watch.changed.begin() + kMaxFilesPerReload, watch.changed.end());
    note_gfx_baselines(watch, item);
}

void keep_deferred_files_changed(const ReloadResult& result, WorkItem& item) {
    std::vector<ChangedFile> deferred;
    for (std::size_t i = 0; i < result.results.size() && i < item.gfx_baselines.size(); ++i) {
        const StepResult& step = result.results[i];
        if (!step.budget_spent) continue;
        StampKey key{step.step.mod, step.step.text};
        if (const std::optional<FileStamp>& before = item.gfx_baselines[i]) {
            item.stamps[key] = *before;
        } else {
            item.stamps.erase(key);
        }
        deferred.push_back({step.step.mod, step.step.text, FileKind::interface_gfx});
    }
    // The deferred files were among the changed files the plan took, which come before every
    // file the plan left, and they keep their order.
    item.changed_after.insert(item.changed_after.begin(), std::make_move_iterator(deferred.begin()),
                              std::make_move_iterator(deferred.end()));
}

std::string reload_answer(bool faulted, const std::vector<std::string>& lines) {
    std::string answer = faulted ? "faulted\n" : "done\n";
    for (const std::string& line : lines) {
        trevn::append_one_line_text(answer, line);
        answer += '\n';
    }
    return answer;
}

namespace {

// A reload's end answers the reload commands taken before its scan began. One taken since
// waits for a reload of its own: the pass its request brings, or the one it is in, plans that
// reload; when its request found this one busy, the worker's next pass scans for it
// (take_owed_reload), unless a reload command's scan that runs now answers it first. Needs the
// mutex.
void answer_reload(PluginState& state, const WorkItem& item, std::string_view answer) {
    SharedState& shared = state.shared;
    answer_commands(state.control_path, shared, true, item.answers_up_to, answer);
    // Every reload command was taken before this reload's scan began: nothing waits.
    if (shared.last_reload_command <= item.answers_up_to) shared.reload_owed = false;
}

// Hands the item, and the old baseline and changed files it took in exchange, to the worker,
// which frees them at its next pass: freeing a scan's worth of records is not work for the
// game's frame. Freed here only when the hand-over itself fails.
class RetiredOnExit {
public:
    RetiredOnExit(PluginState& state, std::unique_ptr<WorkItem>& item)
        : state_(state), item_(item) {}
    ~RetiredOnExit() {
        try {
            std::shared_ptr<void> retired(std::move(item_));
            std::lock_guard<std::mutex> hold(state_.mutex);
            state_.shared.retired.push_back(std::move(retired));
        } catch (...) {
        }
    }
    RetiredOnExit(const RetiredOnExit&) = delete;
    RetiredOnExit& operator=(const RetiredOnExit&) = delete;

private:
    PluginState& state_;
    std::unique_ptr<WorkItem>& item_;
};

}  // namespace

void reload_work(void* context) noexcept {
    std::unique_ptr<WorkItem> item(static_cast<WorkItem*>(context));
    PluginState& state = *item->state;
    const RetiredOnExit retire(state, item);
    try {
        TrevnGameSession session{};
        session.size = sizeof session;
        const SessionState now =
            state.game->session != nullptr && state.game->session(&session) != 0
                ? session_state_of(session)
                : SessionState::none;
        if (now != SessionState::single_player || !state.symbols_ready) {
            {
                std::lock_guard<std::mutex> hold(state.mutex);
                state.shared.busy = false;
                state.shared.shown_session = now;
                answer_reload(state, *item, state.symbols_ready ? kRefusedSession : kRefusedBuild);
            }
            state.wake.wake();         // the window shows the session
            state.answer_wake.wake();  // the control thread writes the answer
            return;
        }

        const std::shared_ptr<Game> game = state.make_game(state.symbols);
        const ReloadInput input = make_reload_input(*item, state.game_folder);
        const Clock::time_point start = Clock::now();
        ReloadResult result = run_steps(*game, input);
        const double seconds =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count() /
            1e9;
        const std::vector<std::string> lines = report_lines(result);
        const trevn::Host host;
        // trevn::format writes a double in its shortest form: the seconds come as a text.
        host.log(TREVN_LOG_INFO, "reload of {} steps in {} s{}", item->steps.size(),
                 trevn::kit::fixed_text(seconds, 1),
                 result.faulted ? ": an exception in the game's code stopped it" : "");
        for (const std::string& line : lines) host.log(TREVN_LOG_INFO, "  {}", line);

        keep_deferred_files_changed(result, *item);
        // Moved, not copied: up to a scan's limit of records, on the game's frame.
        item->swapped_baseline = std::make_shared<const Stamps>(std::move(item->stamps));
        {
            std::lock_guard<std::mutex> hold(state.mutex);
            SharedState& shared = state.shared;
            // Swapped: the old baseline and changed files leave with the item.
            shared.watch.baseline.swap(item->swapped_baseline);
            std::swap(shared.watch.changed, item->changed_after);
            // A scan since the plan: the worker compares the files again at its next pass.
            if (shared.watch.scan_number != item->scan_number) state.status_request.store(true);
            shared.busy = false;
            shared.has_result = true;
            const bool faulted = result.faulted;
            shared.last_result = std::move(result);
            shared.last_reload_time = local_time_text();
            answer_reload(state, *item, reload_answer(faulted, lines));
        }
        state.wake.wake();  // the window shows the result at once
        // The answer is written now, not after the worker's scan in progress.
        state.answer_wake.wake();
    } catch (...) {
        try {
            {
                std::lock_guard<std::mutex> hold(state.mutex);
                state.shared.busy = false;
                answer_reload(state, *item, "failed\n");
            }
            state.wake.wake();
            state.answer_wake.wake();
        } catch (...) {
            // Nothing more can be done on the game's thread; the exception stops here.
        }
    }
}

ReloadInput make_reload_input(const WorkItem& item, const std::wstring& game_folder) {
    ReloadInput input;
    input.steps = item.steps;
    input.mods = item.mods;
    // The functions outlive any copy of the input.
    const auto mods = std::make_shared<const std::vector<WatchedMod>>(item.mods);
    input.read_file = [mods](const Step& step, std::string& out) {
        if (step.mod >= mods->size()) return false;
        return trevn::read_text_file(file_of((*mods)[step.mod].folder, step.text), out);
    };
    input.read_head = [mods](std::uint64_t mod, const std::string& path, std::string& out) {
        if (mod >= mods->size()) return false;
        const trevn::UniqueHandle file =
            trevn::open_for_reading(file_of((*mods)[mod].folder, path));
        char head[32];
        DWORD read = 0;
        if (!file || !ReadFile(file.get(), head, sizeof head, &read, nullptr)) return false;
        out.assign(head, read);
        return true;
    };
    input.file_size = [mods](const Step& step) -> std::optional<std::uint64_t> {
        if (step.mod >= mods->size()) return std::nullopt;
        std::error_code error;
        const std::uintmax_t size =
            std::filesystem::file_size(file_of((*mods)[step.mod].folder, step.text), error);
        if (error) return std::nullopt;
        return static_cast<std::uint64_t>(size);
    };
    input.file_exists = [mods, game_folder](const std::string& path) {
        for (const WatchedMod& mod : *mods) {
            if (is_regular_file_following_links(file_of(mod.folder, path))) return true;
        }
        return !game_folder.empty() && is_regular_file_following_links(file_of(game_folder, path));
    };
    return input;
}

}  // namespace model_reload
