#pragma once
#include <string_view>

namespace trevn::ui {

// One line of a log text (without its line feed and a carriage return before it) and its
// level: -1 none, 0 debug, 1 info, 2 warning, 3 error. The view points into the text.
struct LogLine {
    std::string_view text;
    int level = -1;
};

// What the log view leaves out.
struct LogFilters {
    bool warnings_only = false;
    bool errors_only = false;
};

}  // namespace trevn::ui
