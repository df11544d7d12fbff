// trevn-log-throttle in the game double under Wine: the built loader loads the staged plugin,
// which takes over the double's file sinks; the double logs its scripts' errors to error.log
// and a line to game.log in the user folder's logs.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/image/symbols_toml.h"
#include "loader/tests/test_support.h"

namespace trevn {
namespace {

using test::GameFolder;
using test::RunResult;
using test::source_lines;

// One full line as it stands in error.log: the source path and line in brackets, then the message.
// It is compared whole, so a line the plugin altered would not match.
constexpr const char* kBurst =
    "[C:/build/eu4/src/game/ScriptedTriggers.cpp:1138]: Unknown trigger type: has_dlc_expansion, "
    "near line: 14 in file: events/Flavor_SWE.txt";
// The same text without its bracketed prefix. The plugin's notice and report put their own words
// between prefix and message, so the tests need the message alone.
constexpr const char* kBurstMessage =
    "Unknown trigger type: has_dlc_expansion, near line: 14 in file: events/Flavor_SWE.txt";
constexpr const char* kCallStack = "[C:/build/eu4/src/script/effect.cpp:77]: CALL_STACK";

// Counts whole lines that are equal, not lines that contain the text, so a notice or report
// quoting a message is not taken for the message itself.
size_t count_of(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// One game folder and one user folder per test, so the logs read after a run hold nothing from
// another test. The plugin is staged on construction, before the game can be started.
struct ThrottledGame {
    GameFolder game;
    test::TempFolder user;

    ThrottledGame() {
        test::add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_LOG_THROTTLE_PLUGIN)));
    }
    // The whole -userdir argument is quoted, so that a temporary path with blanks in it still
    // reaches the game as one argument.
    RunResult run(const std::wstring& script) const {
        return game.run({}, L"--frames 8 --script " + script +
                                L" --until \"eu4.exe SHA-256\" \"-userdir=" + user.path.wstring() +
                                L"\"");
    }
    // Reads a log the game wrote in the user folder. Call it after run() has finished: the closing
    // report is written only when the game closes the log.
    std::vector<std::string> log_file(const wchar_t* name) const {
        return test::split_lines(test::read_file(user.path / L"logs" / name));
    }
};

TEST(LogThrottleInTheGame, TheBurstIsWrittenTenTimesAndReportedWhenTheGameClosesTheLog) {
    ThrottledGame setup;
    const RunResult run = setup.run(L"default");
    // A game that did not end by itself may lack its closing lines, so nothing after this would be
    // worth checking.
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    const std::string log = setup.game.log();

    const std::vector<std::string> error_log = setup.log_file(L"error.log");
    // 15 equal lines and two CALL_STACK lines come in; 10 lines, one notice, the two CALL_STACK
    // lines and one closing report come out: 10 + 1 + 2 + 1 = 14. The assertion also guards the
    // indexes up to 13 below.
    ASSERT_EQ(error_log.size(), 14u) << test::read_file(setup.user.path / L"logs" / L"error.log");
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(error_log[i], kBurst) << i;
    EXPECT_EQ(error_log[10],
              std::string("[C:/build/eu4/src/game/ScriptedTriggers.cpp:1138]: [trevn-log-throttle] "
                          "logged 10 times; further repeats are counted and reported every 60 "
                          "s: ") +
                  kBurstMessage);
    // Both CALL_STACK lines pass although they are equal: they are neither held back nor part of
    // the 15 lines in the summary below.
    EXPECT_EQ(error_log[11], kCallStack);
    EXPECT_EQ(error_log[12], kCallStack);
    // 15 lines less the 10 written leaves 5 to report. The seconds depend on how fast the run was,
    // so the pattern takes any whole number from 1 up.
    EXPECT_TRUE(std::regex_match(
        error_log[13],
        std::regex(
            R"(\[C:/build/eu4/src/game/ScriptedTriggers\.cpp:1138\]: \[trevn-log-throttle\] )"
            R"(repeated 5 more times in the last [1-9][0-9]* s: Unknown trigger type: )"
            R"(has_dlc_expansion, near line: 14 in file: events/Flavor_SWE\.txt)")))
        << error_log[13];
    // Only error.log is throttled here, so game.log must hold the game's line and nothing from the
    // plugin.
    EXPECT_EQ(setup.log_file(L"game.log"),
              std::vector<std::string>{
                  "[persistent.cpp:42]: Campaign started: Sweden, 11 November 1444"});

    // The whole list is compared in order, so an extra line from the plugin fails too. The source
    // path is cut to its file name here, unlike in error.log.
    EXPECT_EQ(source_lines(log, "trevn-log-throttle"),
              (std::vector<std::string>{
                  "no trevn-overlay.panel: the script errors panel is not available",
                  "throttling error.log after 10 lines per message, reports every 60 s",
                  std::string("error.log: counting the repeats of [ScriptedTriggers.cpp:1138]: ") +
                      kBurstMessage,
                  "error.log: 15 lines, 10 written, 5 counted (repeating messages: 1)",
              }))
        << log;
    const std::vector<std::string> entries = test::log_entries(log);
    EXPECT_NE(std::find(entries.begin(), entries.end(),
                        "info  [trevn] trevn-log-throttle: 3 symbol(s) verified"),
              entries.end())
        << log;
    // rfind with position 0 matches only at the start of the entry, so a message that merely
    // mentions an error does not fail the test.
    for (const std::string& entry : entries) {
        EXPECT_EQ(entry.rfind("WARN", 0), std::string::npos) << entry;
        EXPECT_EQ(entry.rfind("ERROR", 0), std::string::npos) << entry;
    }
}

// Two of the game's threads log at once, and a long error repeats: every line is counted
// once, and trevn.log names the long one with its first 300 bytes.
TEST(LogThrottleInTheGame, ThreadsAndALongMessage) {
    ThrottledGame setup;
    const RunResult run = setup.run(L"log-throttle");
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    const std::string log = setup.game.log();
    const std::vector<std::string> lines = source_lines(log, "trevn-log-throttle");
    // Three messages, each written 10 times, give 30 lines; the other 126 - 30 = 96 are counted. A
    // line lost or counted twice between the threads would change these totals.
    EXPECT_EQ(
        count_of(lines, "error.log: 126 lines, 30 written, 96 counted (repeating messages: 3)"), 1u)
        << log;
    // The start has 24 bytes and each piece adds 32, so nine pieces give 312 bytes, which are then
    // cut to the 300 that the plugin keeps before its "...".
    std::string long_message = "Event target not found: ";
    while (long_message.size() < 301) long_message += "root_of_a_very_long_event_chain.";
    long_message.resize(300);
    EXPECT_EQ(count_of(lines, "error.log: counting the repeats of [EventTargets.cpp:90]: " +
                                  long_message + "..."),
              1u)
        << log;
    EXPECT_EQ(count_of(lines,
                       "error.log: counting the repeats of [ProvinceModifiers.cpp:512]: "
                       "Province 1 has a modifier with no duration: "
                       "local_autonomy_decay"),
              1u)
        << log;

    const std::vector<std::string> error_log = setup.log_file(L"error.log");
    const std::string thread_line =
        "[C:/build/eu4/src/game/ProvinceModifiers.cpp:512]: Province 1 has a modifier with no "
        "duration: local_autonomy_decay";
    // The threads' lines may interleave in any order, so they are counted rather than looked up by
    // index. With the 90 in the report below, this message came 100 times.
    EXPECT_EQ(count_of(error_log, thread_line), 10u);
    EXPECT_EQ(std::count_if(error_log.begin(), error_log.end(),
                            [](const std::string& line) {
                                return line.find("[trevn-log-throttle] repeated 90 more times") !=
                                       std::string::npos;
                            }),
              1);
}

// The installed symbols.toml carries the Steam build's own entry beside the double's, so that
// the plugin loads on the real game; the GOG builds, whose addresses are not known, are not
// listed.
TEST(LogThrottleInTheGame, TheInstalledSymbolsCarryTheSteamBuild) {
    const SymbolsResult read = read_symbols_toml(
        std::filesystem::path(wide_from_utf8(TREVN_LOG_THROTTLE_PLUGIN)) / L"symbols.toml");
    // Stops here if the file could not be read, since the next line dereferences the result.
    ASSERT_TRUE(read.file) << read.error << " at line " << read.line;
    SymbolsFile file = *read.file;
    EXPECT_EQ(file.builds, (std::vector<std::string>{"eu4-1.37.5-steam-win64", "eu4-double-win64"}));
    ASSERT_TRUE(file.select_build("eu4-1.37.5-steam-win64"));
    ASSERT_EQ(file.symbols.size(), 3u);
    struct Expected {
        const char* name;
        std::uint32_t rva;
        std::optional<std::uint32_t> points_to;
    };
    // Compared by index, so the order must be that of symbols.toml. Only the two slots have a
    // points_to value; channel_log_path has none and is checked by its bytes below.
    const Expected expected[] = {{"file_sink_destroy_slot", 0x1D94BA8, 0x1562B90},
                                 {"file_sink_write_slot", 0x1D94BB0, 0x1562BE0},
                                 {"channel_log_path", 0x15635B9, std::nullopt}};
    for (std::size_t i = 0; i < 3; ++i) {
        const SymbolDecl& symbol = file.symbols[i];
        EXPECT_EQ(symbol.name, expected[i].name);
        EXPECT_EQ(symbol.rva, expected[i].rva) << symbol.name;
        EXPECT_EQ(symbol.points_to, expected[i].points_to) << symbol.name;
    }
    const std::vector<std::uint8_t> path_bytes = {0x48, 0x8B, 0x57, 0x20, 0x48, 0x83,
                                                  0xC2, 0x08, 0x48, 0x83, 0x7A, 0x18,
                                                  0x10, 0x72, 0x03, 0x48, 0x8B, 0x12};
    EXPECT_EQ(file.symbols[2].bytes, path_bytes);
    // One mask byte for each of the 18 bytes, with every bit set.
    EXPECT_EQ(file.symbols[2].mask, std::vector<std::uint8_t>(path_bytes.size(), 0xFF));
}

}  // namespace
}  // namespace trevn
