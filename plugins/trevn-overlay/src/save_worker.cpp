#include "save_worker.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "core/base/deadline.h"
#include "core/formats/files.h"
#include "overlay_state.h"

namespace overlay {
namespace {

// How long the exit waits for the saves when the loader gives no deadline: a save may replace
// a few files, each waiting at most kReplaceWaitMs for one another program holds; past this a
// save is taken to hang.
constexpr std::uint64_t kExitWaitMs = 4 * trevn::kReplaceWaitMs;

struct Save {
    std::function<std::string()> save;
    std::function<void(const std::string&)> report;
    SaveAsk ask;
    std::string answer;
    bool done = false;
};

// The saves in the order asked: the worker runs the first one not done; the frame reports
// from the front those that are. Made on first use and never destroyed: the worker may still
// run at process exit.
struct SaveQueue {
    std::mutex mutex;
    std::condition_variable asked;
    std::condition_variable ended;  // a save the worker ran has ended
    std::deque<Save> saves;
    std::size_t next = 0;  // the first save not run yet
    bool running = false;  // the worker runs saves[next]
    bool closing = false;  // the process ends: no save asked from now on is taken
    bool exiting = false;  // the exit's deadline came: the worker takes no further save
    bool worker_started = false;
    bool on_caller = false;
};

SaveQueue& queue() {
    static auto* the_queue = new SaveQueue;
    return *the_queue;
}

std::string run_guarded(const std::function<std::string()>& save) noexcept {
    try {
        return save();
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "an unknown exception";
    }
}

DWORD WINAPI save_worker(void*) {
    SaveQueue& q = queue();
    std::unique_lock hold(q.mutex);
    for (;;) {
        q.asked.wait(hold, [&] { return !q.exiting && q.next < q.saves.size(); });
        // Deque elements stay where they are while others are added at the back, and a save
        // being run is never replaced (only those from `next + 1` on are).
        Save& save = q.saves[q.next];
        q.running = true;
        hold.unlock();
        std::string answer = run_guarded(save.save);
        hold.lock();
        save.answer = std::move(answer);
        save.done = true;
        ++q.next;
        q.running = false;
        q.ended.notify_all();
        // The next EndScene runs the frame's pending steps, which report it.
        state().dirty.set();
    }
}

void log_not_saved(const SaveAsk& ask, const std::string& why) {
    for (const std::string& words : ask.words) {
        log_warning("cannot {} (asked by the player): {}", words, why);
    }
}

}  // namespace

void save_off_frame(std::function<std::string()> save,
                    std::function<void(const std::string&)> report, SaveAsk ask) {
    SaveQueue& q = queue();
    std::unique_lock hold(q.mutex);
    if (q.on_caller) {
        hold.unlock();
        report(run_guarded(save));
        return;
    }
    // A newer value of a setting or switch whose save has not begun takes that save's place:
    // the older value would only be written over.
    if (!ask.target.empty()) {
        const std::size_t first_waiting = q.next + (q.running ? 1 : 0);
        for (std::size_t i = q.saves.size(); i > first_waiting; --i) {
            Save& waiting = q.saves[i - 1];
            if (waiting.ask.target.empty()) break;
            if (waiting.ask.target != ask.target) continue;
            waiting.save = std::move(save);
            waiting.report = std::move(report);
            waiting.ask = std::move(ask);
            return;
        }
    }
    if (q.closing) {
        hold.unlock();
        log_not_saved(ask, "the game exits");
        return;
    }
    if (!q.worker_started) {
        HANDLE thread = CreateThread(nullptr, 0, save_worker, nullptr, 0, nullptr);
        if (thread == nullptr) {
            // Without a worker the save is still made, on the frame as before.
            hold.unlock();
            log_warning("cannot start the thread that saves edits; saving on the frame");
            report(run_guarded(save));
            return;
        }
        CloseHandle(thread);
        q.worker_started = true;
    }
    q.saves.push_back(Save{std::move(save), std::move(report), std::move(ask), {}, false});
    q.asked.notify_one();
}

void report_saves() {
    SaveQueue& q = queue();
    for (;;) {
        Save finished;
        {
            const std::lock_guard hold(q.mutex);
            if (q.saves.empty() || !q.saves.front().done) return;
            finished = std::move(q.saves.front());
            q.saves.pop_front();
            --q.next;
        }
        finished.report(finished.answer);
    }
}

std::size_t saves_unreported() {
    SaveQueue& q = queue();
    const std::lock_guard hold(q.mutex);
    return q.saves.size();
}

void finish_saves_at_exit(const TrevnControlExit* exit) {
    const std::uint64_t deadline_ms = exit != nullptr && exit->size >= sizeof *exit
                                          ? exit->deadline_ms
                                          : trevn::deadline_in(kExitWaitMs);
    SaveQueue& q = queue();
    std::unique_lock hold(q.mutex);
    q.closing = true;
    // The worker goes on with the saves asked before; a save whose write hangs keeps the exit
    // only until the deadline, and the saves after it with it.
    while (q.next < q.saves.size()) {
        const std::chrono::milliseconds left = trevn::time_left(deadline_ms);
        if (left.count() == 0) break;
        q.ended.wait_for(hold, left);
    }
    q.exiting = true;
    // Answered but not shown: no frame may show it any more. A save not made is cut off by the
    // process's end, under way or not begun.
    std::vector<std::pair<SaveAsk, std::string>> not_saved;
    for (std::size_t i = 0; i < q.saves.size(); ++i) {
        const Save& save = q.saves[i];
        if (i < q.next) {
            if (!save.answer.empty()) not_saved.emplace_back(save.ask, save.answer);
        } else {
            not_saved.emplace_back(save.ask, i == q.next && q.running
                                                 ? "the game exits before its save ended"
                                                 : "the game exits before its save began");
        }
    }
    hold.unlock();
    for (const auto& [ask, why] : not_saved) log_not_saved(ask, why);
}

void run_saves_on_caller(bool on) {
    SaveQueue& q = queue();
    const std::lock_guard hold(q.mutex);
    q.on_caller = on;
}

void resume_saves_after_exit() {
    SaveQueue& q = queue();
    const std::lock_guard hold(q.mutex);
    q.closing = false;
    q.exiting = false;
    q.asked.notify_one();
}

}  // namespace overlay
