#pragma once
// The test plugins of tests/plugins as the build staged them, for the loader's tests that run
// the stand-in game.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "loader/tests/test_support.h"

namespace trevn::test {

inline void add_fixture(const GameFolder& game, const std::string& id) {
    add_plugin(game,
               std::filesystem::path(wide_from_utf8(TREVN_TEST_PLUGINS)) / wide_from_utf8(id));
}

inline bool contains(const std::vector<std::string>& entries, const std::string& entry) {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

}  // namespace trevn::test
