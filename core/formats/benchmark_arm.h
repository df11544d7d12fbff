#pragma once
#include <string>

namespace trevn {

// The arm of a start-up benchmark start, read from TREVN_BENCHMARK: "with:<plugin id>"
// measures a start with the plugin, "without:<plugin id>" one that leaves it out.
struct BenchmarkArm {
    bool with = false;   // true for "with:", false for "without:"
    std::string plugin;  // the plugin id
};

}  // namespace trevn
