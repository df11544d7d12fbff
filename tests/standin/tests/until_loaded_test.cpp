// The game double's --until-loaded: a start that waits for a line of the plugins' load ends
// with that line, or, once the line can no longer come, with the reason and exit code 1, even
// while a plugin keeps the log growing every frame, and however much the plugins have logged
// before the line. A start that waits for any text ends the same way when a plugin's load
// never returns, however early (an early plugin's load runs before the double's own code),
// naming the plugin whichever of TOML's strings its manifest is written in, and as the log
// writes it: a plugin whose version the log escapes is one that loaded once its line says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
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
    bool with_loader;  // the loader's version.dll beside the game
    // Beside fixture-early, which logs every frame: the log never stands still long enough for
    // the double to give up on a line that is not coming.
    std::vector<const char*> plugins;
    const wchar_t* arguments;  // more of the double's arguments
    const char* awaited;       // the text of the wait
    DWORD exit_code;
    std::vector<std::string> said;  // lines the double prints, in this order
    const char* logged = nullptr;   // a text the loader's log holds at the end
    const wchar_t* wait = L"--until-loaded";
    const char* manifest = nullptr;  // written over the plugin.toml of the last of `plugins`
};

// The stuck fixtures' manifests in TOML's literal strings, which the loader reads as it reads
// double-quoted ones.
constexpr const char* kStuckLiteral =
    "id = 'fixture-stuck'\n"
    "name = 'Fixture whose load never returns'\n"
    "version = '1.0.0'\n"
    "api = 2\n"
    "entry = 'fixture_stuck.dll'\n"
    "affects_gameplay = false\n";
constexpr const char* kStuckEarlyLiteral =
    "id = 'fixture-stuck-early'\n"
    "name = 'Early fixture whose load never returns'\n"
    "version = '1.0.0'\n"
    "api = 2\n"
    "entry = 'fixture_stuck_early.dll'\n"
    "affects_gameplay = false\n"
    "phase = 'early'\n";
// A version with a tab, a control character and a line separator, written as TOML's escapes,
// which the loader reads and its log writes escaped again.
constexpr const char* kStuckEventEscaped =
    "id = \"fixture-stuck-event\"\n"
    "name = \"Fixture whose subscriber to the plugins' load never returns\"\n"
    "version = \"1.0.0-a\\tb\\u0001c\\u2028d\"\n"
    "api = 2\n"
    "entry = \"fixture_stuck_event.dll\"\n"
    "affects_gameplay = false\n";
constexpr const char* kStuckEscaped =
    "id = \"fixture-stuck\"\n"
    "name = \"Fixture whose load never returns\"\n"
    "version = \"1.0.0-a\\tb\\u0001c\\u2028d\"\n"
    "api = 2\n"
    "entry = \"fixture_stuck.dll\"\n"
    "affects_gameplay = false\n";

TEST(UntilLoaded, EndsWithTheLineOrWithWhyItWillNotCome) {
    const std::vector<std::string> stuck_early = {
        "standin: the loader's log never showed: fixture-stuck-early 1.0.0: loaded",
        "standin: the loader is still loading fixture-stuck-early 1.0.0, whose load has not "
        "returned in 30 s, so the start ends here: trevn\\trevn.log holds what the plugin said "
        "so far"};
    const std::vector<std::string> stuck_main = {
        "standin: the loader's log never showed: fixture-stuck 1.0.0: loaded",
        "standin: the loader is still loading fixture-stuck 1.0.0, whose load has not returned in "
        "30 s, so the start ends here: trevn\\trevn.log holds what the plugin said so far"};
    // A plugin's load that has not returned in 30 s ends the start. The script never waits
    // for the loader, as the default script's frame 3 does for up to 60 s, so that the
    // start ends by the double's own bound alone.
    const Case stuck_main_case = {"a main-phase plugin whose load never returns",
                                  true,
                                  {"fixture-stuck"},
                                  L"--script never-ready",
                                  "fixture-stuck 1.0.0: loaded",
                                  1,
                                  stuck_main,
                                  // The log kept growing long after the 5 frames.
                                  "[fixture-early] frame 100\r\n"};
    // Its load runs on the game's main thread before the double's own code: no frame is ever
    // played.
    const Case stuck_early_case = {"an early plugin whose load never returns",
                                   true,
                                   {"fixture-stuck-early"},
                                   L"",
                                   "fixture-stuck-early 1.0.0: loaded",
                                   1,
                                   stuck_early,
                                   "[fixture-stuck-early] waiting for what never comes\r\n"};
    std::vector<Case> cases = {
        // fixture-chatty logs 12,000 lines of about 100 bytes, over a MiB, before it has loaded.
        {"a plugin that logs over a MiB while it loads",
         true,
         {"fixture-chatty"},
         L"",
         "fixture-chatty 1.0.0: loaded",
         0,
         {},
         "[fixture-chatty] line 12000 of the 12000"},
        {"a plugin that logs over a MiB while it loads, waited for with --until",
         true,
         {"fixture-chatty"},
         L"",
         "fixture-chatty 1.0.0: loaded",
         0,
         {},
         nullptr,
         L"--until"},
        {"a line that does not come after a MiB of a plugin's lines",
         true,
         {"fixture-chatty"},
         L"",
         "fixture-chatty 9.9.9: loaded",
         1,
         {"standin: the loader's log never showed: fixture-chatty 9.9.9: loaded",
          "standin: the loader is done with the plugins without it, so it will not come: "
          "trevn\\trevn.log says why, in the lines that name the plugin and in its warnings "
          "and errors"}},
        // The plugin whose version the log escapes has loaded, and its subscriber to
        // trevn.plugins_loaded keeps the loader from ever being done: no plugin's load is
        // under way.
        {"a plugin whose version the log escapes, the loader never done after it",
         true,
         {"fixture-stuck-event"},
         L"--script never-ready",
         "a line that never comes",
         1,
         {"standin: the loader's log never showed: a line that never comes",
          "standin: the loader is not done with the plugins 30 s after the frames, so it will "
          "not come now: trevn\\trevn.log says how far it got"},
         "[trevn] fixture-stuck-event 1.0.0-a\\tb\\x01c\\u2028d: loaded",
         L"--until-loaded",
         kStuckEventEscaped},
        {"a plugin that loads",
         true,
         {"fixture-no-export"},
         L"",
         "fixture-early 1.0.0: loaded",
         0,
         {}},
        {"a plugin that fails to load",
         true,
         {"fixture-no-export"},
         L"",
         "fixture-no-export 1.0.0: loaded",
         1,
         {"standin: the loader's log never showed: fixture-no-export 1.0.0: loaded",
          "standin: the loader is done with the plugins without it, so it will not come: "
          "trevn\\trevn.log says why, in the lines that name the plugin and in its warnings "
          "and errors"}},
        // The log of an earlier start holds the line: it is no answer for this one.
        {"no loader in the game, an earlier start's log",
         false,
         {"fixture-no-export"},
         L"",
         "fixture-early 1.0.0: loaded",
         1,
         {"standin: the loader's log never showed: fixture-early 1.0.0: loaded",
          "standin: Trevn's loader is not in this game, so it will not come (under Wine, "
          "WINEDLLOVERRIDES=version=n,b makes the game load the version.dll beside it)"}},
        stuck_main_case,
        {"a main-phase plugin whose load never returns, waited for with --until",
         true,
         {"fixture-stuck"},
         L"--script never-ready",
         "fixture-stuck 1.0.0: loaded",
         1,
         stuck_main,
         "[fixture-early] frame 100\r\n",
         L"--until"},
        stuck_early_case,
    };
    const auto with_manifest = [](Case c, const char* what, const char* manifest) {
        c.what = what;
        c.manifest = manifest;
        return c;
    };
    // The same starts with the plugin's manifest in TOML's literal strings, which the loader
    // reads as it reads double-quoted ones: the double names the plugin all the same.
    cases.push_back(
        with_manifest(stuck_early_case,
                      "an early plugin whose load never returns, its manifest in literal strings",
                      kStuckEarlyLiteral));
    cases.push_back(with_manifest(
        stuck_main_case,
        "a main-phase plugin whose load never returns, its manifest in literal strings",
        kStuckLiteral));
    // Named as the log writes it, escapes and all.
    Case stuck_escaped = with_manifest(
        stuck_main_case, "a main-phase plugin whose load never returns, its version escaped",
        kStuckEscaped);
    stuck_escaped.said = {
        "standin: the loader's log never showed: fixture-stuck 1.0.0: loaded",
        "standin: the loader is still loading fixture-stuck 1.0.0-a\\tb\\x01c\\u2028d, whose "
        "load has not returned in 30 s, so the start ends here: trevn\\trevn.log holds what the "
        "plugin said so far"};
    cases.push_back(stuck_escaped);
    // The starts run side by side: those whose load never returns each take the double's bound.
    std::vector<std::unique_ptr<GameFolder>> games;
    std::vector<RunResult> runs(cases.size());
    std::vector<std::thread> running;
    for (const Case& c : cases) {
        games.push_back(std::make_unique<GameFolder>());
        const GameFolder& game = *games.back();
        add_fixture(game, "fixture-early");
        for (const char* plugin : c.plugins) add_fixture(game, plugin);
        if (c.manifest != nullptr) {
            test::write_file(
                game.trevn() / L"plugins" / wide_from_utf8(c.plugins.back()) / L"plugin.toml",
                c.manifest);
        }
        if (!c.with_loader) {
            std::filesystem::remove(game.exe.parent_path() / L"version.dll");
            test::write_file(game.trevn() / L"trevn.log",
                             "[    1.0 ms] info  [trevn] fixture-early 1.0.0: loaded (early)\r\n");
        }
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        running.emplace_back([&, i] {
            const Case& c = cases[i];
            runs[i] = games[i]->run({}, L"--frames 5 " + std::wstring(c.wait) + L" \"" +
                                            wide_from_utf8(c.awaited) + L"\" " + c.arguments);
        });
    }
    for (std::thread& thread : running) thread.join();
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const RunResult& run = runs[i];
        SCOPED_TRACE(c.what);
        if (!run.finished) {
            ADD_FAILURE() << "did not end\n" << run.output;
            continue;
        }
        EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
        const std::vector<std::string> lines = test::split_lines(run.output);
        auto at = lines.begin();
        for (const std::string& line : c.said) {
            at = std::find(at, lines.end(), line);
            if (at == lines.end()) {
                ADD_FAILURE() << "no line: " << line << "\n" << run.output;
                break;
            }
        }
        if (c.logged != nullptr) {
            EXPECT_NE(games[i]->log().find(c.logged), std::string::npos) << c.logged;
        }
        if (c.said.empty()) {
            EXPECT_EQ(run.output.find("never showed"), std::string::npos) << run.output;
        }
    }
}

}  // namespace
}  // namespace trevn
