#pragma once
// What the game double said about its map in a run, in order, without its "standin: map: ".
#include <string>
#include <vector>

#include "loader/tests/test_support.h"

namespace trevn::test {

inline std::vector<std::string> double_map_lines(const RunResult& run) {
    std::vector<std::string> lines;
    for (const std::string& line : split_lines(run.output)) {
        if (line.rfind("standin: map: ", 0) == 0) lines.push_back(line.substr(14));
    }
    return lines;
}

}  // namespace trevn::test
