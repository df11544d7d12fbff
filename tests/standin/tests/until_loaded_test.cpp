// The game double's --until-loaded: a start that waits for a line of the plugins' load ends
// with that line, or, once the line can no longer come, with the reason and exit code 1, even
// while a plugin keeps the log growing every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "loader/tests/fixture_plugins.h"
#include "loader/tests/test_support.h"

namespace trevn {
namespace {

using test::add_fixture;
using test::GameFolder;
using test::RunResult;

struct Case {
    const char* what;
    bool with_loader;     // the loader's version.dll beside the game
    const char* awaited;  // the text of --until-loaded
    DWORD exit_code;
    std::vector<std::string> said;  // lines the double prints, in this order
};

TEST(UntilLoaded, EndsWithTheLineOrWithWhyItWillNotCome) {
    const std::vector<Case> cases = {
        {"a plugin that loads", true, "fixture-early 1.0.0: loaded", 0, {}},
        {"a plugin that fails to load",
         true,
         "fixture-no-export 1.0.0: loaded",
         1,
         {"standin: the loader's log never showed: fixture-no-export 1.0.0: loaded",
          "standin: the loader is done with the plugins without it, so it will not come: "
          "trevn\\trevn.log says why, in the lines that name the plugin and in its warnings "
          "and errors"}},
        // The log of an earlier start holds the line: it is no answer for this one.
        {"no loader in the game, an earlier start's log",
         false,
         "fixture-early 1.0.0: loaded",
         1,
         {"standin: the loader's log never showed: fixture-early 1.0.0: loaded",
          "standin: Trevn's loader is not in this game, so it will not come (under Wine, "
          "WINEDLLOVERRIDES=version=n,b makes the game load the version.dll beside it)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder game;
        // It logs every frame: the log never stands still long enough for the double to give
        // up on a line that is not coming.
        add_fixture(game, "fixture-early");
        add_fixture(game, "fixture-no-export");
        if (!c.with_loader) {
            std::filesystem::remove(game.exe.parent_path() / L"version.dll");
            test::write_file(game.trevn() / L"trevn.log",
                             "[    1.0 ms] info  [trevn] fixture-early 1.0.0: loaded (early)\r\n");
        }
        const RunResult run =
            game.run({}, L"--frames 5 --until-loaded \"" + wide_from_utf8(c.awaited) + L"\"");
        ASSERT_TRUE(run.finished) << run.output;
        EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
        const std::vector<std::string> lines = test::split_lines(run.output);
        auto at = lines.begin();
        for (const std::string& line : c.said) {
            at = std::find(at, lines.end(), line);
            ASSERT_NE(at, lines.end()) << "no line: " << line << "\n" << run.output;
        }
        if (c.said.empty()) {
            EXPECT_EQ(run.output.find("never showed"), std::string::npos) << run.output;
        }
    }
}

}  // namespace
}  // namespace trevn
