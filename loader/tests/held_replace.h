#pragma once
// A file that another program holds while the product replaces it, with the replace's wait
// held at its first pause until the test lets go: the test does what it checks while a save
// waits for the file, however long that takes on a busy machine.
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <thread>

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

// Runs `work` on a thread of its own and answers whether it ended within ten seconds (a
// call that waits for a held file never does); the thread is joined either way, after
// `then(ended)`, which lets the file go, has run.
template <typename Work, typename Then>
bool ends_at_once(Work work, Then then) {
    const UniqueHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread thread([&] {
        work();
        SetEvent(done.get());
    });
    const bool ended = WaitForSingleObject(done.get(), 10000) == WAIT_OBJECT_0;
    then(ended);
    thread.join();
    return ended;
}

}  // namespace trevn::test
