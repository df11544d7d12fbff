#include "save_worker.h"

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

#include "overlay_state.h"

namespace overlay {
namespace {

struct Save {
    std::function<std::string()> save;
    std::function<void(const std::string&)> report;
    std::string answer;
    bool done = false;
};

// The saves in the order asked: the worker runs the first one not done; the frame reports
// from the front those that are. Made on first use and never destroyed: the worker may still
// run at process exit.
struct SaveQueue {
    std::mutex mutex;
    std::condition_variable asked;
    std::deque<Save> saves;
    std::size_t next = 0;  // the first save not run yet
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
        q.asked.wait(hold, [&] { return q.next < q.saves.size(); });
        // Deque elements stay where they are while others are added at the back.
        Save& save = q.saves[q.next];
        hold.unlock();
        std::string answer = run_guarded(save.save);
        hold.lock();
        save.answer = std::move(answer);
        save.done = true;
        ++q.next;
        // The next EndScene runs the frame's pending steps, which report it.
        state().dirty.set();
    }
}

}  // namespace

void save_off_frame(std::function<std::string()> save,
                    std::function<void(const std::string&)> report) {
    SaveQueue& q = queue();
    std::unique_lock hold(q.mutex);
    if (q.on_caller) {
        hold.unlock();
        report(run_guarded(save));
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
    q.saves.push_back(Save{std::move(save), std::move(report), {}, false});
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

void run_saves_on_caller(bool on) {
    SaveQueue& q = queue();
    const std::lock_guard hold(q.mutex);
    q.on_caller = on;
}

}  // namespace overlay
