// Start-up in the stand-in game: Windows loads the built version.dll with eu4.exe, the
// loader takes the entry point, runs start-up and hands the thread back to the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/formats/language.h"
#include "core/image/build_identity.h"
#include "core/image/environment_report.h"
#include "core/plan/user_folder.h"
#include "loader/startup.h"
#include "loader/tests/test_support.h"

namespace trevn {
namespace {

using test::GameFolder;
using test::log_entries;
using test::RunResult;

// Entries are compared as whole strings, so a change to the version or the plugin API number in
// the banner must be made here too.
const std::string kBanner = "info  [trevn] Trevn 1.27.0 (plugin API 2)";

std::vector<std::string> game_lines(const RunResult& run) {
    std::vector<std::string> lines;
    for (const std::string& line : test::split_lines(run.output)) {
        if (line.rfind("standin: ", 0) == 0) lines.push_back(line.substr(9));
    }
    return lines;
}

// Matches a whole entry, not a part of one: wanted "exit" is not found in a longer line that
// merely has the word in it.
bool contains(const std::vector<std::string>& lines, const std::string& wanted) {
    for (const std::string& line : lines) {
        if (line == wanted) return true;
    }
    return false;
}

// The game ran its own code to the end: frames, its imports, ExitProcess.
void expect_game_ran_normally(const RunResult& run) {
    // A fatal failure here leaves only this helper, not the test that called it, so a test that
    // goes on to read the log must make its own checks before it indexes into anything.
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    std::vector<std::string> lines = game_lines(run);
    EXPECT_TRUE(contains(lines, "entry bytes match the file")) << run.output;
    EXPECT_TRUE(contains(lines, "opened its own file")) << run.output;
    EXPECT_TRUE(contains(lines, "ran 3 frames")) << run.output;
    EXPECT_TRUE(contains(lines, "exit")) << run.output;
}

// Declared ahead because the first test needs it, while its definition relies on kEarlyPhaseDone
// further down.
std::vector<std::string> timeless_entries(const GameFolder& game);

TEST(Startup, RunsBeforeTheGamesCodeAndTheGameThenRunsNormally) {
    GameFolder game;
    RunResult run = game.run();
    expect_game_ran_normally(run);
    std::string log = game.log();
    // The log opens with the three bytes of the UTF-8 byte order mark. An empty or shorter log
    // gives a shorter substring and fails the comparison instead of throwing.
    ASSERT_EQ(log.substr(0, 3), "\xEF\xBB\xBF") << run.output;
    std::vector<std::string> entries = log_entries(log);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front(), kBanner);
    // The game found start-up's lines already written when its own code began (and maybe
    // some of the main-phase thread's, which starts just before).
    const size_t startup_lines = timeless_entries(game).size();
    std::vector<std::string> lines = game_lines(run);
    ASSERT_GE(lines.size(), 2u) << run.output;
    EXPECT_EQ(lines[0], "game code starts");
    size_t at_entry = 0;
    // sscanf returns 1 only if it read the number; the line "log at entry: none", printed when
    // there is no log, gives 0 and stops the test.
    ASSERT_EQ(std::sscanf(lines[1].c_str(), "log at entry: %zu lines", &at_entry), 1) << lines[1];
    // The count taken at entry lies between two bounds: the entries up to the end of the early
    // phase, which must be written by then, and the entries of the finished log, which has only
    // grown since.
    EXPECT_GE(at_entry, startup_lines);
    EXPECT_LE(at_entry, entries.size());
}

// The second constructor argument leaves the trevn folder out. Start-up must neither create the
// folder nor leave a log, and the game must still run to its end.
TEST(Startup, WithoutATrevnFolderWritesNothing) {
    GameFolder game(L"eu4.exe", false);
    RunResult run = game.run();
    expect_game_ran_normally(run);
    EXPECT_FALSE(std::filesystem::exists(game.trevn()));
    EXPECT_TRUE(contains(game_lines(run), "log at entry: none"));
}

// The value is compared as a whole: "1 " with a trailing space does not disable, just as "true"
// does not.
TEST(Startup, TrevnDisableOfExactlyOneStopsAfterTheBanner) {
    struct Case {
        std::wstring value;
        bool disables;
    };
    const Case cases[] = {{L"1", true}, {L"true", false}, {L"0", false}, {L"1 ", false}};
    // A fresh game folder for each case keeps one run's log from being read as the next one's.
    for (const Case& c : cases) {
        GameFolder game;
        RunResult run = game.run({L"TREVN_DISABLE=" + c.value});
        expect_game_ran_normally(run);
        std::vector<std::string> entries = log_entries(game.log());
        const std::string disabled = "info  [trevn] TREVN_DISABLE=1: no plugins loaded";
        if (c.disables) {
            // Comparing the full list also proves that nothing follows the notice: no environment
            // report and no plan.
            EXPECT_EQ(entries, (std::vector<std::string>{kBanner, disabled}));
        } else {
            ASSERT_FALSE(entries.empty());
            EXPECT_EQ(entries.front(), kBanner);
            EXPECT_FALSE(contains(entries, disabled));
        }
    }
}

// The second start is disabled so that its log differs plainly from the first. The previous log
// must equal the first byte for byte, times included, so it is read before the second start
// replaces it.
TEST(Startup, KeepsThePreviousLog) {
    GameFolder game;
    expect_game_ran_normally(game.run());
    std::string first = game.log();
    ASSERT_FALSE(first.empty());
    expect_game_ran_normally(game.run({L"TREVN_DISABLE=1"}));
    EXPECT_EQ(test::read_file(game.trevn() / L"trevn.prev.log"), first);
    EXPECT_EQ(log_entries(game.log()).back(), "info  [trevn] TREVN_DISABLE=1: no plugins loaded");
}

// "11" would pass a check of the first character only, and an absent variable must count as no. In
// every case the game itself has to run normally, whether or not start-up did.
TEST(Startup, OtherExecutablesRunStartUpOnlyWithTrevnAnyExeExactlyOne) {
    struct Case {
        std::vector<std::wstring> environment;
        bool starts_up;
    };
    const Case cases[] = {{{L"TREVN_ANY_EXE=1"}, true},
                          {{}, false},
                          {{L"TREVN_ANY_EXE=0"}, false},
                          {{L"TREVN_ANY_EXE=true"}, false},
                          {{L"TREVN_ANY_EXE=11"}, false}};
    for (const Case& c : cases) {
        GameFolder game(L"mygame.exe");
        RunResult run = game.run(c.environment);
        expect_game_ran_normally(run);
        bool has_log = std::filesystem::exists(game.trevn() / L"trevn.log");
        EXPECT_EQ(has_log, c.starts_up);
        if (has_log) {
            EXPECT_EQ(log_entries(game.log()).front(), kBanner);
        }
    }
}

// The header fields of the stand-in, read from its file: the same as in memory.
ImageIdentity standin_identity() {
    // The string owns the bytes that both header pointers below point into, so it has to live
    // until the fields are copied out.
    std::string file = test::read_file(test::built_standin_exe());
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(file.data());
    // e_lfanew is the offset of the NT headers from the start of the file, hence the sum with the
    // start of the buffer.
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(file.data() + dos->e_lfanew);
    ImageIdentity identity;
    identity.time_date_stamp = nt->FileHeader.TimeDateStamp;
    identity.size_of_image = nt->OptionalHeader.SizeOfImage;
    identity.checksum = nt->OptionalHeader.CheckSum;
    identity.entry_point = nt->OptionalHeader.AddressOfEntryPoint;
    identity.valid = true;
    return identity;
}

// The lines of the environment report in the stand-in: its build (a known one unless the
// test made it unknown), Wine (the same as this process sees), and the system's d3d9.dll,
// which the stand-in imports as the game does (the same file this process loads).
std::vector<std::string> report_lines(bool known = true) {
    ImageIdentity identity = standin_identity();
    // Flips bits of the stamp so that the expected line describes an unknown build. It matches the
    // log only if make_unknown_build leaves the same stamp in the game's executable.
    if (!known) identity.time_date_stamp ^= test::kUnknownBuildStamp;
    return {"info  [trevn] " + game_build_line(identity, find_known_build(identity)),
            "info  [trevn] " + describe_wine(detect_wine()),
            "info  [trevn] " + describe_d3d9(LoadLibraryW(L"d3d9.dll"), L"C:\\Games")};
}

// Written with the time already replaced, so it can be found only in entries that timeless_entries
// has rewritten.
const std::string kEarlyPhaseDone = "info  [trevn] early phase done at ? ms";

// The lines of a start that finds no plugin: the empty plugins folder of the game, nothing
// resolved, the player's language as this process would choose it, and an empty early phase.
std::vector<std::string> plan_lines(const GameFolder& game) {
    // The language can differ from one machine to another, so the expected choice is worked out
    // here instead of being written as fixed text.
    const i18n::LanguageChoice language =
        i18n::choose_language(find_user_folder(game.temp.path), false);
    return {"info  [trevn] discovered 0 plugin folder(s) in " +
                utf8_from_wide((game.trevn() / L"plugins").wstring()),
            "info  [trevn] resolved 0 plugin(s) to load at ? ms",
            std::string("info  [trevn] the player's language: ") +
                i18n::language_code(language.language) + " (" + language.source + ")",
            kEarlyPhaseDone};
}

// The log's entries of start-up, with the time of the summary lines left out. What the
// main-phase thread logs afterwards races with the stand-in's exit and is left out.
std::vector<std::string> timeless_entries(const GameFolder& game) {
    std::vector<std::string> entries = log_entries(game.log());
    // Matches a time with one decimal at the very end of an entry: "done at 12.3 ms" becomes "done
    // at ? ms", while a time in the middle of an entry stays.
    const std::regex time(" at [0-9]+\\.[0-9] ms$");
    for (std::string& entry : entries) entry = std::regex_replace(entry, time, " at ? ms");
    // The search has to come after the replacement, since the marker holds the question mark.
    // Where it is missing, as in a disabled start, nothing is cut and the whole log is compared.
    auto done = std::find(entries.begin(), entries.end(), kEarlyPhaseDone);
    if (done != entries.end()) entries.erase(done + 1, entries.end());
    return entries;
}

// Takes the head by value and extends that copy, so a case's expected list can be passed in
// without being changed.
std::vector<std::string> joined(std::vector<std::string> head,
                                const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The timestamp and checksum are padded to eight hex digits and the other two fields are not:
// 0x5F3A prints as 0x00005F3A, but 0x2A4F000 stays as it is. A null build gives "unknown".
TEST(GameBuildLine, NamesTheKnownBuildAndPrintsTheFourHeaderFields) {
    ImageIdentity identity;
    identity.time_date_stamp = 0x5F3A;
    identity.size_of_image = 0x2A4F000;
    identity.checksum = 0x1234;
    identity.entry_point = 0x1A2B3C;
    EXPECT_EQ(game_build_line(identity, nullptr),
              "game build: unknown (timestamp 0x00005F3A, image 0x2A4F000, checksum 0x00001234, "
              "entry 0x1A2B3C)");
    const KnownBuild& steam = known_builds().front();
    ImageIdentity known;
    known.time_date_stamp = steam.time_date_stamp;
    known.size_of_image = steam.size_of_image;
    known.checksum = steam.checksum;
    known.entry_point = steam.entry_point;
    EXPECT_EQ(
        game_build_line(known, &steam).rfind(std::string("game build: ") + steam.id + " (", 0), 0u);
}

// Kilobytes are rounded down: 20480 bytes are 20 KB, and 21503 bytes, one short of 21 KB, still
// print as 20 KB. A size of 0 gives an empty line.
TEST(StackGuaranteeLine, GivesWholeKilobytesAndNothingWithoutAGuarantee) {
    struct Case {
        uint32_t size;
        std::string expected;
    };
    const std::string head =
        "crash capture: the CPU state saved with an exception does not fit in a thread's default "
        "stack guarantee (AMX); new threads with 256 KB of stack or more get ";
    const Case cases[] = {{0, ""}, {20480, head + "20 KB"}, {20480 + 1023, head + "20 KB"}};
    for (const Case& c : cases) EXPECT_EQ(stack_guarantee_line(c.size), c.expected) << c.size;
}

TEST(Startup, TrevnTomlDecidesWhetherStartUpGoesOn) {
    const std::string broken_prefix = "ERROR [trevn] trevn.toml cannot be read (line 3): ";
    const std::string broken_suffix = "; no plugins loaded until it is fixed";
    struct Case {
        const char* what;
        const char* toml;                   // null: no trevn.toml
        std::vector<std::string> expected;  // empty: the broken-file line is checked instead
        bool plans = false;                 // the plan's lines follow
        const wchar_t* arguments = L"";
    };
    const Case cases[] = {
        {"no trevn.toml", nullptr, joined({kBanner}, report_lines()), true},
        {"defaults", "enabled = true\n", joined({kBanner}, report_lines()), true},
        {"enabled = false",
         "enabled = false\n",
         {kBanner, "info  [trevn] disabled in trevn.toml: no plugins loaded"}},
        // The level hides the status line that the default script's loading waits for.
        {"log_level above info",
         "log_level = \"warning\"\n",
         {kBanner},
         false,
         L"--script script-errors"},
        {"third line does not parse",
         "enabled = true\nprofile = false\nthis is = = not toml\n",
         {}},
    };
    // The plan's lines name the plugins folder of this run's own temporary game, so they are
    // joined to the expected entries inside the loop and cannot stand in the table.
    for (const Case& c : cases) {
        GameFolder game;
        if (c.toml != nullptr) test::write_file(game.trevn() / L"trevn.toml", c.toml);
        RunResult run = game.run({}, c.arguments);
        expect_game_ran_normally(run);
        std::vector<std::string> entries = timeless_entries(game);
        if (!c.expected.empty()) {
            EXPECT_EQ(entries, c.plans ? joined(c.expected, plan_lines(game)) : c.expected)
                << c.what;
            continue;
        }
        // Exactly two entries means that neither the environment report nor a plan follows a file
        // that does not parse.
        ASSERT_EQ(entries.size(), 2u) << c.what;
        EXPECT_EQ(entries[0], kBanner);
        // The broken text is the third line of the file, which is the line number the prefix
        // expects. The parser's own wording between prefix and suffix is left unchecked.
        EXPECT_EQ(entries[1].rfind(broken_prefix, 0), 0u) << entries[1];
        EXPECT_EQ(entries[1].substr(entries[1].size() - broken_suffix.size()), broken_suffix)
            << entries[1];
    }
}

// The warning needs both an executable that matches no known build and the goggame file beside it.
// It comes after the environment report and before the plan, and start-up goes on regardless.
TEST(Startup, AnUnknownGogBuildIsNamedWithTheSupportedVersion) {
    GameFolder game;
    game.make_unknown_build();
    test::write_file(game.temp.path / L"goggame-2057001589.info", "{}");
    expect_game_ran_normally(game.run());
    std::vector<std::string> entries = timeless_entries(game);
    EXPECT_EQ(
        entries,
        joined(joined(joined({kBanner}, report_lines(false)),
                      {"WARN  [trevn] GOG build unknown: Trevn runs on " + supported_gog_version() +
                       ". If yours is older, update it in GOG Galaxy; if it is newer, "
                       "wait for a Trevn update."}),
               plan_lines(game)));
}

TEST(Startup, ReadsTheBenchmarkArm) {
    const std::string ignored = "WARN  [trevn] TREVN_BENCHMARK=";
    const std::string not_armed = " ignored, so this is not a benchmark start: ";
    // With the 5 characters of "with:" this makes 95, the longest value that is still parsed. The
    // complaint is therefore about the id, which is over its limit of 64; one more character gives
    // "too long", and the value is no longer repeated in the log.
    const std::string long_id(90, 'a');
    struct Case {
        std::wstring value;
        std::string line;
        bool armed;
    };
    const Case cases[] = {
        {L"with:trevn-game", "info  [trevn] benchmark start: arm with:trevn-game", true},
        {L"without:trevn-map", "info  [trevn] benchmark start: arm without:trevn-map", true},
        {L"bogus",
         ignored + "bogus" + not_armed + "expected with:<plugin id> or without:<plugin id>", false},
        // 95 characters are parsed, 96 are not.
        {L"with:" + std::wstring(long_id.begin(), long_id.end()),
         ignored + "with:" + long_id + not_armed + "'" + long_id +
             "' is not a plugin id ([a-z0-9-]+, at most 64 characters)",
         false},
        {L"with:" + std::wstring(91, L'a'), ignored + "(too long)" + not_armed + "too long", false},
    };
    for (const Case& c : cases) {
        GameFolder game;
        const std::filesystem::path record =
            game.trevn() / L"data" / L"trevn" / L"benchmark-start.json";
        // The record is put there beforehand so that its removal can be seen; a start with an
        // ignored value has to leave it alone.
        test::write_file(record, "{}");
        expect_game_ran_normally(game.run({L"TREVN_BENCHMARK=" + c.value}));
        // The arm's line comes straight after the banner. The plugin it names is not in this game
        // folder, and the plan's lines are still the usual ones for no plugins.
        EXPECT_EQ(timeless_entries(game),
                  joined(joined({kBanner, c.line}, report_lines()), plan_lines(game)));
        // An armed start removes the previous start's record.
        EXPECT_EQ(std::filesystem::exists(record), !c.armed) << c.line;
    }
}

// Each case gives the marker's text before a start and after its orderly exit. An earlier count of
// 1 only warns and is still 1 afterwards, while a count of 2 or more turns on safe mode and the
// marker is gone after the exit. The message quotes the count as found, so "7" gives "the last 7
// starts".
TEST(Startup, CountsStartsThatEndBeforeTheGameIsReadyAndTurnsToSafeMode) {
    auto safe_mode = [](const std::string& count) {
        return "WARN  [trevn] safe mode: the last " + count +
               " starts ended before the game was ready (a crash, a hang or a killed process); "
               "only trevn-game and trevn-overlay load on this start, the next one loads every "
               "plugin again (reports: trevn/crashes)";
    };
    struct Case {
        const char* before;  // the marker file's text, null: no file
        std::vector<std::string> expected;
        const char* after;  // after an orderly exit
    };
    const Case cases[] = {
        {nullptr, {kBanner}, nullptr},
        {"1\n",
         {kBanner,
          "WARN  [trevn] 1 previous start(s) ended before the game was ready; safe mode after 2"},
         "1\n"},
        {"2\n", {kBanner, safe_mode("2")}, nullptr},
        {"7\n", {kBanner, safe_mode("7")}, nullptr},
    };
    for (const Case& c : cases) {
        GameFolder game;
        const std::filesystem::path marker =
            game.trevn() / L"data" / L"trevn" / L"unfinished-starts.txt";
        if (c.before != nullptr) test::write_file(marker, c.before);
        expect_game_ran_normally(game.run());
        EXPECT_EQ(timeless_entries(game),
                  joined(joined(c.expected, report_lines()), plan_lines(game)));
        // Null stands for no marker at all; a file holding a zero would fail here.
        if (c.after == nullptr) {
            EXPECT_FALSE(std::filesystem::exists(marker));
        } else {
            EXPECT_EQ(test::read_file(marker), c.after);
        }
    }
}

// With no marker beforehand, the crashing start leaves a count of 1: a start is counted while it
// runs, and only an orderly end takes it back. The shared check for a normal run does not fit, as
// it demands exit code 0.
TEST(Startup, AStartThatCrashesStaysCounted) {
    GameFolder game;
    RunResult run = game.run({}, L"--crash");
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_NE(run.exit_code, 0u);
    EXPECT_TRUE(contains(game_lines(run), "crashing")) << run.output;
    EXPECT_EQ(test::read_file(game.trevn() / L"data" / L"trevn" / L"unfinished-starts.txt"), "1\n");
}

TEST(Startup, LogsTheUserFolderGivenOnTheCommandLine) {
    GameFolder game;
    test::TempFolder user;
    expect_game_ran_normally(game.run({}, L"-userdir=" + user.path.wstring()));
    std::vector<std::string> entries = log_entries(game.log());
    ASSERT_GT(entries.size(), 5u);
    // Index 4 follows from the order of the log: the banner is entry 0 and the three lines of the
    // environment report are entries 1 to 3. A new line before this one shifts the index.
    EXPECT_EQ(entries[4], "info  [trevn] EU4's user folder from -userdir: " +
                              utf8_from_wide(user.path.wstring()));
}

}  // namespace
}  // namespace trevn
