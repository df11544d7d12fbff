/*
 * Makes one attempt per call and turns its outcome into the time of the next try and at most one
 * log line. The polling thread asks due() first and then calls write(); nothing here locks, so
 * both belong on that one thread.
 */
#include "plugins/common/answer_writer.h"

#include <algorithm>

#include "plugins/common/whole_file.h"

namespace trevn::plugin_kit {

bool AnswerWriter::due(std::uint64_t made, Clock::time_point now) const {
    return made != made_ || now >= next_try_;
}

std::string AnswerWriter::log_once(std::string cause) {
    if (cause == logged_) return {};
    logged_ = cause;
    return cause;
}

AnswerWriter::Try AnswerWriter::write(const std::wstring& path, std::string_view text,
                                      std::uint64_t made, Clock::time_point now) {
    if (made != made_) {
        // A new answer starts again at the shortest pause, but held_since_ stays, so the wait
        // before logging spans answers.
        made_ = made;
        held_tries_ = 0;
    }
    ++tries_;
    std::string why;
    const WholeFileWrite wrote = try_write_file_whole(path, text, &why);
    Try result;
    if (wrote == WholeFileWrite::held_open) {
        if (!held_) held_since_ = now;
        held_ = true;
        // The pauses run 25, 50, 100, 200, 400, 800 and then 1000 ms. Capping the exponent at 16
        // keeps the shift and the product from overflowing.
        const auto pause = std::min<Clock::duration>(
            kHeldAnswerFirstPause * (std::int64_t{1} << std::min(held_tries_, 16)),
            kHeldAnswerLongestPause);
        ++held_tries_;
        next_try_ = now + pause;
        result.waits = true;
        if (now - held_since_ >= kHeldAnswerLogAfter) {
            result.log_line =
                log_once("the answer waits: " + why + "; it is written once that program lets go");
        }
        return result;
    }
    held_ = false;
    // With no time set, due() stays false until a new answer is made.
    next_try_ = Clock::time_point::max();
    if (wrote == WholeFileWrite::written) {
        logged_.clear();
        return result;
    }
    result.log_line =
        log_once("the answer was not written: " + why + "; the next command's answer tries again");
    result.warning = true;
    return result;
}

}  // namespace trevn::plugin_kit
