#pragma once
#include <windows.h>

#include <cstdint>
#include <utility>

#include "core/base/unique_handle.h"
#include "core/formats/files.h"

namespace trevn::test {

// While alive, the pauses between the tries of a replace come here instead of sleeping: it
// counts them and what they add up to, and closes a handle the test holds on the old file at
// the pause the test chose, so that the file is let go exactly while the replace waits. One
// at a time, on the thread that replaces.
class ReplacePauses {
public:
    // release_at: the pause (1 for the first) at which `held` is closed; 0 keeps it open.
    explicit ReplacePauses(UniqueHandle held = {}, int release_at = 0)
        : held_(std::move(held)), release_at_(release_at) {
        active_ = this;
        previous_ = set_replace_pause(&pause);
    }
    ~ReplacePauses() {
        set_replace_pause(previous_);
        active_ = nullptr;
    }
    ReplacePauses(const ReplacePauses&) = delete;
    ReplacePauses& operator=(const ReplacePauses&) = delete;

    int count() const { return count_; }
    std::uint32_t total_ms() const { return total_ms_; }
    // Whether the held handle was closed at its pause.
    bool released() const { return released_; }

private:
    static void pause(std::uint32_t ms) {
        ReplacePauses& self = *active_;
        ++self.count_;
        self.total_ms_ += ms;
        if (self.count_ == self.release_at_ && self.held_) {
            self.held_.reset();
            self.released_ = true;
        }
    }

    static inline ReplacePauses* active_ = nullptr;
    UniqueHandle held_;
    int release_at_ = 0;
    ReplacePause previous_ = nullptr;
    int count_ = 0;
    std::uint32_t total_ms_ = 0;
    bool released_ = false;
};

}  // namespace trevn::test
