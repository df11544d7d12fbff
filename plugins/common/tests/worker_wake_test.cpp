/*
 * Checks the one-flag wake-up on a single thread, where its result is exact, and then across two
 * threads, where long timeouts only bound a failing run.
 */
#include "plugins/common/worker_wake.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace trevn::plugin_kit {
namespace {

using namespace std::chrono_literals;

TEST(WorkerWake, AWakeIsTakenOnceByWaitOrTake) {
    WorkerWake wake;
    EXPECT_FALSE(wake.take());
    wake.wake();
    wake.wake();  // wakes do not add up
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(wake.wait(10s));
    // Five seconds lies well under the ten of the timeout, so a wait that slept through a flag
    // already set fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_FALSE(wake.take());
    wake.wake();
    EXPECT_TRUE(wake.take());
    EXPECT_FALSE(wake.wait(20ms));
}

TEST(WorkerWake, AWaitingThreadWakesForAnotherThreadsWake) {
    WorkerWake wake;
    std::atomic<bool> woken{false};
    std::thread worker([&] { woken = wake.wait(30s); });
    // Lets the worker reach its wait first; should the wake come earlier, the flag keeps it.
    std::this_thread::sleep_for(20ms);
    wake.wake();
    worker.join();
    EXPECT_TRUE(woken);
}

TEST(WorkerWake, ADetachedThreadRunsItsBody) {
    std::atomic<bool> ran{false};
    WorkerWake done;
    ASSERT_TRUE(start_detached_thread([&] {
        ran = true;
        done.wake();
    }));
    EXPECT_TRUE(done.wait(30s));
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace trevn::plugin_kit
