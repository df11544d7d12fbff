// trevn-script in the game double under Wine: the built loader loads trevn-game, trevn-map,
// trevn-script and a gameplay plugin with an effect of its own; the double parses its built-in
// event before the first frame and runs it each day of a session, printing the has_dlc
// answers, the tooltip lines and the game's effects.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "loader/tests/test_support.h"

namespace trevn {
namespace {

using test::add_plugin;
using test::GameFolder;
using test::RunResult;
using test::source_lines;

// What the double's script engine said, in order, with the frame lines between.
std::vector<std::string> script_lines(const RunResult& run) {
    std::vector<std::string> lines;
    for (const std::string& line : test::split_lines(run.output)) {
        if (line.rfind("standin: script: ", 0) == 0) lines.push_back(line.substr(17));
        if (line.rfind("standin: frame ", 0) == 0) lines.push_back(line.substr(9));
    }
    return lines;
}

// The fixture's own lines, without the loader's of its suspension and resumption.
std::vector<std::string> fixture_lines(const std::string& log) {
    std::vector<std::string> lines;
    for (const std::string& line : source_lines(log, "fixture-script-words")) {
        if (line.rfind("suspended: ", 0) != 0 && line.rfind("resumed: ", 0) != 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

size_t count_of(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// The lines from the step of `frame` up to the next frame's step.
std::vector<std::string> day_of(const std::vector<std::string>& lines, int frame) {
    const std::string start = "frame " + std::to_string(frame) + ": ";
    std::vector<std::string> day;
    bool in = false;
    for (const std::string& line : lines) {
        if (line.rfind("frame ", 0) == 0) {
            in = line.rfind(start, 0) == 0;
            continue;
        }
        if (in) day.push_back(line);
    }
    return day;
}

struct ScriptGame {
    GameFolder game;
    test::TempFolder user;

    ScriptGame() {
        const std::filesystem::path fixtures(wide_from_utf8(TREVN_TEST_PLUGINS));
        add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_GAME_PLUGIN)));
        add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_MAP_PLUGIN)));
        add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_SCRIPT_PLUGIN)));
        add_plugin(game, fixtures / L"fixture-script-words");
    }
    RunResult run(const wchar_t* script, int frames) const {
        return game.run({}, L"--frames " + std::to_wstring(frames) + L" --script " + script +
                                L" --until \"eu4.exe SHA-256\" \"-userdir=" + user.path.wstring() +
                                L"\"");
    }
};

const std::vector<std::string> kSinglePlayerDay = {
    "has_dlc trevn:fixture-script-words yes",
    "has_dlc trevn:trevn-map yes",
    "has_dlc trevn:nobody no",
    "tooltip 'Gain 10 ducats\\n'",
    "tooltip 'Gold \\x96 100ducats\\n'",
    "tooltip 'Gold \\x96 5ducats\\n'",
    "effect add_treasury 10",
};

TEST(ScriptWordsInTheGame, APluginEffectRunsInTheScriptWithItsTooltipDayEndAndName) {
    ScriptGame setup;
    const RunResult run = setup.run(L"script-words", 12);
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    const std::string log = setup.game.log();
    const std::vector<std::string> script = script_lines(run);

    // The block value is the game's: an unknown effect, skipped.
    EXPECT_EQ(count_of(script, "unknown effect fixture_script_words_gold skipped"), 1u)
        << run.output;
    EXPECT_EQ(test::split_lines(test::read_file(setup.user.path / L"logs" / L"error.log")),
              std::vector<std::string>{
                  "[C:/build/eu4/src/script/EffectReader.cpp:213]: Unknown effect type: "
                  "fixture_script_words_gold, near line: 11 in file: "
                  "events/trevn_script_words.txt"});
    // Single player: the effect with 100, then 5 (its key in upper case), its tooltip in
    // Windows-1252 on one line, both plugin names yes.
    EXPECT_EQ(day_of(script, 7), kSinglePlayerDay) << run.output;
    // Ironman: the fixture is held out; its name answers no, trevn-map's yes.
    EXPECT_EQ(day_of(script, 9), (std::vector<std::string>{
                                      "has_dlc trevn:fixture-script-words no",
                                      "has_dlc trevn:trevn-map yes",
                                      "has_dlc trevn:nobody no",
                                      "tooltip 'Gain 10 ducats\\n'",
                                      "tooltip ''",
                                      "tooltip ''",
                                      "effect add_treasury 10",
                                  }))
        << run.output;
    // The save that loaded is not ironman: the fixture acts again.
    EXPECT_EQ(day_of(script, 11), kSinglePlayerDay) << run.output;

    const std::vector<std::string> fixture = fixture_lines(log);
    const std::vector<std::string> one_day = {
        "describe fixture_script_words_gold = 100",
        "describe fixture_script_words_gold = 5",
        "execute fixture_script_words_gold = 100 in province 1 of 'SWE'",
        "execute fixture_script_words_gold = 5 in province 1 of 'SWE'",
    };
    std::vector<std::string> expected = {"register: 0", "subscribe: 0"};
    expected.insert(expected.end(), one_day.begin(), one_day.end());
    expected.push_back("day end 1444.11.12 flags 0");
    expected.insert(expected.end(), one_day.begin(), one_day.end());
    expected.push_back("day end 1500.1.1 flags 3");
    EXPECT_EQ(fixture, expected) << log;

    const std::vector<std::string> plugin = source_lines(log, "trevn-script");
    EXPECT_NE(std::find(plugin.begin(), plugin.end(),
                        "game ready: parsed fixture_script_words_gold 2 (CEffect::ReadMember ran "
                        "4 times); day end: fixture-script-words; has_dlc for plugins: "
                        "fixture-script-words 1, trevn-map 1, nobody 1"),
              plugin.end())
        << log;
    EXPECT_EQ(count_of(plugin,
                       "fixture_script_words_gold: a block value (key = { ... }) is not an effect "
                       "of version 1; the game reads it as its own (an unknown effect is skipped "
                       "with a line in error.log)"),
              1u)
        << log;
    EXPECT_EQ(count_of(plugin, "fixture-script-words registered fixture_script_words_gold"), 1u)
        << log;
    EXPECT_EQ(count_of(plugin, "has_dlc for this session: fixture-script-words yes, trevn-map "
                               "yes, nobody no"),
              2u)
        << log;
    // The warning of the block value is the only one of the run.
    size_t warnings = 0;
    for (const std::string& entry : test::log_entries(log)) {
        if (entry.rfind("WARN", 0) == 0 || entry.rfind("ERROR", 0) == 0) ++warnings;
    }
    EXPECT_EQ(warnings, 1u) << log;
}

TEST(ScriptWordsInTheGame, InMultiplayerNoPluginActsAndNoNameAnswersYes) {
    ScriptGame setup;
    const RunResult run = setup.run(L"multiplayer", 8);
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    EXPECT_EQ(day_of(script_lines(run), 7), (std::vector<std::string>{
                                                "has_dlc trevn:fixture-script-words no",
                                                "has_dlc trevn:trevn-map no",
                                                "has_dlc trevn:nobody no",
                                                "tooltip 'Gain 10 ducats\\n'",
                                                "tooltip ''",
                                                "tooltip ''",
                                                "effect add_treasury 10",
                                            }))
        << run.output;
    const std::string log = setup.game.log();
    EXPECT_EQ(fixture_lines(log), (std::vector<std::string>{"register: 0", "subscribe: 0"}))
        << log;
    const std::vector<std::string> plugin = source_lines(log, "trevn-script");
    EXPECT_NE(std::find(plugin.begin(), plugin.end(),
                        "has_dlc for this multiplayer session: fixture-script-words no, trevn-map "
                        "no, nobody no"),
              plugin.end())
        << log;
}

}  // namespace
}  // namespace trevn
