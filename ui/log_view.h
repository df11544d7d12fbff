#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

#include "ui/log_line.h"

namespace trevn::ui {

// The text's lines with their levels; the views point into the text. A final line feed
// gives no empty last line. A line "[... ms] LEVEL ..." takes its level from the five
// characters after the first " ms] ": "debug", "info ", "WARN ", "ERROR"; any other line
// has none.
std::vector<LogLine> split_log_lines(std::string_view text);

// The positions of the lines that pass the filters, in log order: all lines without a filter;
// warnings, errors, or both with one or both on.
std::vector<std::size_t> visible_log_lines(const std::vector<LogLine>& lines,
                                           const LogFilters& filters);

// The filter buttons are shown while there is a warning or an error to filter for, and while
// a filter is on (so that it can be turned off again).
bool log_filters_shown(const std::vector<LogLine>& lines, const LogFilters& filters);

// "Warnings (N)" and "Errors (N)", each toggling its filter; nothing when not shown.
void log_filter_buttons(const std::vector<LogLine>& lines, LogFilters& filters);

// The lines that pass the filters in a bordered, scrolling child region that fills the space
// left: monospace, unwrapped, a warning triangle or error cross before levelled lines. Only
// the rows in view are laid out.
void log_view(const char* id, const std::vector<LogLine>& lines, const LogFilters& filters,
              bool scroll_to_end);

}  // namespace trevn::ui
