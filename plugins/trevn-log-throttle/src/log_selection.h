#pragma once
// Which of the game's logs the throttle takes: the setting `logs`, read once per start.
#include <string>
#include <string_view>
#include <vector>

namespace log_throttle {

struct LogSelection {
    bool all = false;                // "*": every log
    std::vector<std::string> names;  // lower-case file names, in the setting's order

    bool empty() const { return !all && names.empty(); }
    // Whether the log at `path` is selected: its file name equals a name whatever the letter
    // case of A-Z. An empty path (a sink without a file) matches only "*".
    bool matches(std::string_view path) const;
};

// The setting's text: names separated by commas, blanks and tabs around them dropped, empty
// pieces skipped, "*" for every log.
LogSelection parse_logs(std::string_view text);

// The text after the last '/' or '\'; the whole text when it has neither.
std::string_view file_name_of(std::string_view path);

// A logged message without the line feeds and carriage returns at its end.
std::string_view without_line_ends(std::string_view text);

}  // namespace log_throttle
