/*
 * Cuts a log text into lines without copying it and reads each line's level from its prefix.
 */
#include "ui/log_view.h"

namespace trevn::ui {
namespace {

int log_level_of(std::string_view line) {
    if (!line.starts_with('[')) return -1;
    const std::size_t mark = line.find(" ms] ");
    if (mark == std::string_view::npos) return -1;
    // In "[12 ms] WARN low" the mark is at 3, so the word is "WARN " and the level 2. A shorter
    // rest matches nothing.
    const std::string_view word = line.substr(mark + 5, 5);
    constexpr std::string_view kWords[] = {"debug", "info ", "WARN ", "ERROR"};
    for (int level = 0; level < 4; ++level) {
        if (word == kWords[level]) return level;
    }
    return -1;
}

}  // namespace

std::vector<LogLine> split_log_lines(std::string_view text) {
    std::vector<LogLine> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(LogLine{line, log_level_of(line)});
    }
    return lines;
}

}  // namespace trevn::ui
