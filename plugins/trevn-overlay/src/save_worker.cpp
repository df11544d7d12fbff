#include "save_worker.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

#include "core/formats/files.h"
#include "overlay_state.h"

namespace overlay {
namespace {

// How long the exit waits for the save under way: a save may replace a few files, each
// waiting at most kReplaceWaitMs for one another program holds; past this the save is taken
// to hang.
constexpr auto kExitWait = std::chrono::milliseconds(4 * trevn::kReplaceWaitMs);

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
    bool exiting = false;  // the process ends: the worker takes no further save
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
        log_warning("{} (changed in this game) is not saved: {}", words, why);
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
    if (q.exiting) {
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

void finish_saves_at_exit() {
    SaveQueue& q = queue();
    std::unique_lock hold(q.mutex);
    q.exiting = true;
    if (!q.ended.wait_for(hold, kExitWait, [&] { return !q.running; })) {
        // It hangs, perhaps holding what the saves after it need: none of them is tried.
        for (std::size_t i = q.next; i < q.saves.size(); ++i) {
            log_not_saved(q.saves[i].ask, i == q.next ? "its save did not end as the game exited"
                                                      : "the save before it did not end");
        }
        return;
    }
    // Refused just before: no frame may show its answer any more.
    for (std::size_t i = 0; i < q.next; ++i) {
        if (!q.saves[i].answer.empty()) log_not_saved(q.saves[i].ask, q.saves[i].answer);
    }
    while (q.next < q.saves.size()) {
        // As the worker runs it; a frame that still comes reports it.
        Save& save = q.saves[q.next];
        q.running = true;
        hold.unlock();
        std::string answer = run_guarded(save.save);
        if (!answer.empty()) log_not_saved(save.ask, answer);
        hold.lock();
        save.answer = std::move(answer);
        save.done = true;
        ++q.next;
        q.running = false;
    }
}

void run_saves_on_caller(bool on) {
    SaveQueue& q = queue();
    const std::lock_guard hold(q.mutex);
    q.on_caller = on;
}

void resume_saves_after_exit() {
    SaveQueue& q = queue();
    const std::lock_guard hold(q.mutex);
    q.exiting = false;
    q.asked.notify_one();
}

}  // namespace overlay
