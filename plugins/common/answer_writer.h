#pragma once
// The answers of a control file, as the thread of the plugin that polls it writes them whole to
// "<control path>.state" (whole_file.h). Answers are made elsewhere, under the plugin's own
// lock and on the game's main thread too; the writer keeps, on its one thread, when to try the
// answer that waits and what it told the log about it.
//
// An outside tool that polls the answer file holds it open for a moment, which makes the
// rename fail: that answer is tried again, soon at first and then less often, so that a tool
// that never lets go costs a try a second and not a busy loop. A path that cannot be replaced
// at all (a read-only file, a folder, a missing folder) is not tried again: that answer is
// dropped, and the next command's answer tries once more.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace trevn::plugin_kit {

// The pause after the first try a reader held back, doubled after each further one up to the
// longest; and how long the answers must have been held back before the log says so.
inline constexpr std::chrono::milliseconds kHeldAnswerFirstPause{25};
inline constexpr std::chrono::milliseconds kHeldAnswerLongestPause{1000};
inline constexpr std::chrono::seconds kHeldAnswerLogAfter{10};

class AnswerWriter {
public:
    using Clock = std::chrono::steady_clock;

    struct Try {
        bool waits = false;    // held back: tried again once next_try() has come
        std::string log_line;  // English, for the plugin's log when not empty
        bool warning = false;  // the line's level: a warning, else information
    };

    // Whether the answer numbered `made` (the plugin counts the answers it makes) is to be
    // tried at `now`: a new answer at once, one held back once its pause has passed.
    bool due(std::uint64_t made, Clock::time_point now) const;
    // Tries to write that answer's text whole to `path`, once and without waiting. A cause
    // that keeps an answer from its file is logged once, and again only after an answer has
    // been written since.
    Try write(const std::wstring& path, std::string_view text, std::uint64_t made,
              Clock::time_point now);
    // When the answer held back is to be tried again; Clock::time_point::max() when none is.
    Clock::time_point next_try() const { return next_try_; }
    // The files tried so far.
    std::uint64_t tries() const { return tries_; }

private:
    std::string log_once(std::string cause);

    std::uint64_t made_ = 0;  // the answer tried last
    int held_tries_ = 0;      // how often a reader held that answer back in a row
    bool held_ = false;       // the last try was held back, since held_since_
    Clock::time_point held_since_{};
    Clock::time_point next_try_ = Clock::time_point::max();
    std::string logged_;  // the cause logged since the last answer written
    std::uint64_t tries_ = 0;
};

}  // namespace trevn::plugin_kit
