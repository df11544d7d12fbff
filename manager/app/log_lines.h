#pragma once
#include <string_view>
#include <vector>

#include "ui/log_line.h"

namespace trevn::manager {

// The text's lines with their levels; the views point into the text. A final line feed
// gives no empty last line. A line "[... ms] LEVEL ..." takes its level from the five
// characters after the first " ms] ": "debug", "info ", "WARN ", "ERROR"; any other line
// has none.
std::vector<ui::LogLine> split_log_lines(std::string_view text);

}  // namespace trevn::manager
