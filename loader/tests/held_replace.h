#pragma once
// A file that another program holds while the product replaces it, with the replace's wait
// held at its first pause until the test lets go: the test does what it checks while a save
// waits for the file, however long that takes on a busy machine.
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <thread>

#include "core/base/deadline.h"
#include "core/base/unique_handle.h"
#include "core/formats/files.h"
#include "loader/tests/test_support.h"

namespace trevn::test {

// One at a time: the pause is process-wide.
class HeldReplace {
public:
    explicit HeldReplace(const std::filesystem::path& file) : held_(file) {
        active_ = this;
        previous_ = set_replace_pause(&pause);
    }
    ~HeldReplace() {
        let_go();
        set_replace_pause(previous_);
        active_ = nullptr;
    }
    HeldReplace(const HeldReplace&) = delete;
    HeldReplace& operator=(const HeldReplace&) = delete;

    // Whether a replace came to wait for the file within the wait limit.
    bool replace_waits() const {
        return WaitForSingleObject(in_pause_.get(), 60000) == WAIT_OBJECT_0;
    }
    // The file let go, and the replace with it.
    void let_go() {
        held_.release();
        SetEvent(let_go_.get());
    }

private:
    static void pause(std::uint32_t) {
        SetEvent(active_->in_pause_.get());
        WaitForSingleObject(active_->let_go_.get(), INFINITE);
    }

    static inline HeldReplace* active_ = nullptr;
    HeldOpen held_;
    UniqueHandle in_pause_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    UniqueHandle let_go_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    ReplacePause previous_ = nullptr;
};

// Runs `work` on a thread of its own and answers whether it ended by `by_ms` (a value of
// GetTickCount64); the thread is joined either way, after `then(ended)`, which lets the file
// go.
template <typename Work, typename Then>
bool ends_by(std::uint64_t by_ms, Work work, Then then) {
    const UniqueHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread thread([&] {
        work();
        SetEvent(done.get());
    });
    const auto left = static_cast<DWORD>(time_left(by_ms).count());
    const bool ended = WaitForSingleObject(done.get(), left) == WAIT_OBJECT_0;
    then(ended);
    thread.join();
    return ended;
}

// Whether `work` ended within ten seconds (a call that waits for a held file never does).
template <typename Work, typename Then>
bool ends_at_once(Work work, Then then) {
    return ends_by(deadline_in(10000), work, then);
}

// What a busy machine may add to an exit that ends at its deadline: the wait that ends there
// woken, the log lines written, the call returned.
inline constexpr std::uint32_t kExitMarginMs = 3000;

// Runs the exit's `work(deadline)` with a deadline `deadline_ms` from its call and answers
// whether it ended by that deadline and the margin.
template <typename Work, typename Then>
bool ends_by_deadline(std::uint32_t deadline_ms, Work work, Then then) {
    const std::uint64_t deadline = deadline_in(deadline_ms);
    const auto run = [&] { work(deadline); };
    return ends_by(deadline + kExitMarginMs, run, then);
}

}  // namespace trevn::test
