#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/formats/messages.h"

namespace trevn::cli {

// One problem the plugin-folder check found.
struct CheckProblem {
    std::string file;
    std::uint32_t line = 0;  // 0 when the problem has no line
    std::string text;
};

// What the plugin-folder check reports about an unpacked plugin folder.
struct CheckReport {
    std::vector<CheckProblem> problems;  // in the order found
    std::string build_id;                // of the eu4.exe checked against; empty when unknown
    bool would_skip = false;             // the loader would not load the plugin on that build
    i18n::Message skip_reason;
};

}  // namespace trevn::cli
