#pragma once
#include <atomic>
#include <thread>
#include <utility>

namespace trevn::testing {

// A thread that runs `step` over and over until the object ends. The end stops and joins it
// on every path, also when an assertion returns from the test early: a test never leaves a
// thread running over memory it frees, nor ends the program through a joinable thread.
class RepeatingWorker {
public:
    template <class Step>
    explicit RepeatingWorker(Step step)
        : thread_([this, step = std::move(step)]() mutable {
              while (!stop_.load()) step();
          }) {}
    ~RepeatingWorker() { stop(); }
    RepeatingWorker(const RepeatingWorker&) = delete;
    RepeatingWorker& operator=(const RepeatingWorker&) = delete;

    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> stop_{false};  // before the thread, which reads it at once
    std::thread thread_;
};

}  // namespace trevn::testing
