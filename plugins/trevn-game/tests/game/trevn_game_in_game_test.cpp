// trevn-game in the game double under Wine: the built loader loads the staged plugin, and the
// double plays its scripts of the game's states.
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

// The build passes the plugin's folder as UTF-8 text. It is made wide first because a path built
// from a narrow string on Windows is read in the system's code page, which would break names
// outside ASCII.
void add_game_plugin(const GameFolder& game) {
    add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_GAME_PLUGIN)));
}

// Takes a test plugin by the name of its folder. The tests then use the same name to pick that
// plugin's lines out of the log.
void add_fixture(const GameFolder& game, const std::string& id) {
    add_plugin(game,
               std::filesystem::path(wide_from_utf8(TREVN_TEST_PLUGINS)) / wide_from_utf8(id));
}

// Runs the double's script to its end and until the loader did its last step.
RunResult run_script(const GameFolder& game, const std::wstring& script,
                     const std::wstring& more = L"") {
    // The until text holds a space and so has to be quoted inside the command line. The extra
    // options are appended as they are and must begin with a space of their own. Sixteen frames
    // are enough for the scripts started here; tests that need another number of frames call run()
    // themselves.
    return game.run({}, L"--frames 16 --script " + script + L" --until \"eu4.exe SHA-256\"" + more);
}

// The lines that say what the game did: the session and main-menu lines and the readiness.
std::vector<std::string> game_story(const std::vector<std::string>& entries) {
    std::vector<std::string> story;
    for (const std::string& line : source_lines(entries, "trevn-game")) {
        // A search from the back limited to position 0 is a test for the start of the line, so a
        // message that only mentions a session is left out. The access violation is looked for
        // anywhere, since its line opens with the name of the function that faulted.
        if (line.rfind("session ", 0) == 0 || line.rfind("main menu", 0) == 0 ||
            line.rfind("game ready", 0) == 0 ||
            line.find("access violation") != std::string::npos) {
            story.push_back(line);
        }
    }
    return story;
}

size_t count_levels(const std::vector<std::string>& entries, const std::string& level) {
    // Compares the start of each entry, where the level stands, so a message that contains the
    // word WARN further on is not counted.
    return std::count_if(entries.begin(), entries.end(),
                         [&](const std::string& entry) { return entry.rfind(level, 0) == 0; });
}

TEST(TrevnGameInTheGame, TheDefaultScriptsSessionsAndMenu) {
    GameFolder game;
    add_game_plugin(game);
    const RunResult run = run_script(game, L"default");
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    // The exit code alone would not tell a full run from an early return with 0, so the double
    // also has to say that it left its main loop.
    EXPECT_NE(run.output.find("the application left its main loop"), std::string::npos)
        << run.output;
    const std::vector<std::string> entries = test::log_entries(game.log());
    const std::string all = game.log();

    // Compares the whole entry, number included. The plugin's symbol list and this count have to
    // change together.
    EXPECT_NE(std::find(entries.begin(), entries.end(),
                        "info  [trevn] trevn-game: 213 symbol(s) verified"),
              entries.end())
        << all;
    const std::vector<std::string> plugin = source_lines(entries, "trevn-game");
    // Guards the four indexed reads below, which would run past the end of a shorter list.
    ASSERT_GE(plugin.size(), 4u) << all;
    // The four lines are compared by position: world, commands and camera are registered first,
    // and the line for the frame hook comes last. A change in the order of the plugin's start
    // shows here.
    EXPECT_EQ(plugin[0],
              "service trevn-game.world v1; events trevn-game.day, trevn-game.month, "
              "trevn-game.year, trevn-game.player, trevn-game.war, trevn-game.pending_event");
    EXPECT_EQ(plugin[1],
              "service trevn-game.commands v1 to v3: drill yes, merge yes, split yes, event "
              "option yes, speed yes, explore yes, move yes, areas yes");
    EXPECT_EQ(plugin[2],
              "service trevn-game.camera v1: arrows' speed scroll * 400 * clamp(height / 1200, "
              "0.25, 2), frame time at most 0.7");
    EXPECT_EQ(plugin[3],
              "frame hook staged; events trevn-game.ready, trevn-game.frame, trevn-game.session, "
              "trevn-game.main_menu; service trevn-game.game v1");
    // Each session's end line repeats the description of its start, and a new session takes the
    // next number. The menu comes back only after session 3 has ended.
    EXPECT_EQ(game_story(entries), (std::vector<std::string>{
                                       "game ready (frame 2)",
                                       "main menu shown",
                                       "main menu left (front end state 3)",
                                       "session 1 started (neither ironman nor multiplayer)",
                                       "session 1 ended (neither ironman nor multiplayer)",
                                       "session 2 started (ironman)",
                                       "session 2 ended (ironman)",
                                       "session 3 started (neither ironman nor multiplayer)",
                                       "session 3 ended (neither ironman nor multiplayer)",
                                       "main menu shown",
                                   }))
        << all;
    // The loader heard the game's readiness; nothing went wrong.
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const std::string& entry) {
        return entry.rfind("info  [trevn] game ready at ", 0) == 0;
    })) << all;
    // The expected lines above would also match a log with trouble in between, so warnings and
    // errors are counted over the entries of every source.
    EXPECT_EQ(count_levels(entries, "WARN"), 0u) << all;
    EXPECT_EQ(count_levels(entries, "ERROR"), 0u) << all;
}

// Every standard plugin as it is staged for the package, loaded together: each loads (in the
// phase its manifest names), the default script runs to its end, and nothing warns.
TEST(TrevnGameInTheGame, AllStandardPluginsLoadTogether) {
    GameFolder game;
    // The names come from the staged folder itself, so a plugin added to the package is checked
    // without a change here.
    const std::vector<std::string> ids =
        test::add_plugins_below(game, std::filesystem::path(wide_from_utf8(TREVN_STAGED_PLUGINS)));
    // With an empty folder the loop below would check nothing and pass, so a least number of
    // plugins is asked for first.
    ASSERT_GE(ids.size(), 7u);
    const RunResult run = run_script(game, L"default");
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    EXPECT_NE(run.output.find("the application left its main loop"), std::string::npos)
        << run.output;
    const std::vector<std::string> entries = test::log_entries(game.log());
    const std::string all = game.log();
    for (const std::string& id : ids) {
        // The space after the name keeps one plugin from answering for another whose name only
        // begins the same way, as "trevn-game" would for a name that goes on with a hyphen.
        const std::string start = "info  [trevn] " + id + " ";
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                                [&](const std::string& entry) {
                                    // The text stops at the bracket because what follows differs
                                    // between plugins that load in different phases.
                                    return entry.rfind(start, 0) == 0 &&
                                           entry.find(": loaded (") != std::string::npos;
                                }))
            << id << "\n"
            << all;
    }
    // Built from the number of folders added, so with seven of them the line has to read 7 loaded,
    // 0 failed, 0 skipped. It is compared whole, which also rules out a plugin that was skipped
    // without a warning.
    const std::string status =
        "info  [trevn] status: " + std::to_string(ids.size()) + " loaded, 0 failed, 0 skipped";
    EXPECT_NE(std::find(entries.begin(), entries.end(), status), entries.end()) << all;
    EXPECT_EQ(count_levels(entries, "WARN"), 0u) << all;
    EXPECT_EQ(count_levels(entries, "ERROR"), 0u) << all;
}

// The default script to its end with the sample plugin that logs every per-frame event it
// receives: the events come in frame order, and none in the first frame of a session.
TEST(TrevnGameInTheGame, TheSamplePluginHearsTheCampaignsEventsInFrameOrder) {
    GameFolder game;
    add_game_plugin(game);
    add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_SAMPLE_EVENTS)));
    // Forty frames instead of the sixteen of run_script(), because the script's later sessions
    // play between frames 20 and 35.
    const RunResult run = game.run({}, L"--frames 40 --script default --until \"eu4.exe SHA-256\"");
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    const std::vector<std::string> entries = test::log_entries(game.log());
    // A step of the date is told as days first, then again as a month and a year when it crosses
    // one. The single day from 31 December to 1 January makes three events, the 25 days from 7
    // January to 1 February make two, and the five days before that only one.
    const std::vector<std::string> heard = source_lines(entries, "sample-events");
    // Frames 7-12: days of sessions 1-3 (a save loads in frame 11: nothing in its frame).
    // Frames 20-35: session 4 (days, a year end, a war, the Swedish diet waiting from frame
    // 23, a Stockholm event for frame 25 alone, France taken over, out of sync and back), the
    // save of another campaign (session 5: silent in its first frame, though its war and
    // France's event differ), and a session out of sync from its first frame (6).
    EXPECT_EQ(heard,
              (std::vector<std::string>{
                  "trevn-game.day: 1 day(s), 1444-11-11 to 1444-11-12 (session 1)",
                  "trevn-game.day: 1 day(s), 1444-11-12 to 1444-11-13 (session 1)",
                  "trevn-game.day: 1 day(s), 1444-11-13 to 1444-11-14 (session 2)",
                  "trevn-game.day: 1 day(s), 1500-01-01 to 1500-01-02 (session 3)",
                  "trevn-game.day: 1 day(s), 1444-12-30 to 1444-12-31 (session 4)",
                  "trevn-game.day: 1 day(s), 1444-12-31 to 1445-01-01 (session 4)",
                  "trevn-game.month: 1 day(s), 1444-12-31 to 1445-01-01 (session 4)",
                  "trevn-game.year: 1 day(s), 1444-12-31 to 1445-01-01 (session 4)",
                  "trevn-game.day: 1 day(s), 1445-01-01 to 1445-01-02 (session 4)",
                  "trevn-game.war: started \"Swedish-Norwegian War\", SWE against NOR (session 4)",
                  "trevn-game.day: 5 day(s), 1445-01-02 to 1445-01-07 (session 4)",
                  "trevn-game.pending_event: added entry 1 swedish_diet.1 for SWE (session 4)",
                  "trevn-game.day: 25 day(s), 1445-01-07 to 1445-02-01 (session 4)",
                  "trevn-game.month: 25 day(s), 1445-01-07 to 1445-02-01 (session 4)",
                  "trevn-game.day: 1 day(s), 1445-02-01 to 1445-02-02 (session 4)",
                  "trevn-game.war: ended \"Swedish-Norwegian War\", SWE against NOR (session 4)",
                  "trevn-game.pending_event: gone entry 1 for SWE (session 4)",
                  "trevn-game.player: FRA, before SWE (session 4)",
                  "trevn-game.oos: state 1, before 0 (session 4)",
                  "trevn-game.oos: state 0, before 1 (session 4)",
                  "trevn-game.day: 1 day(s), 1600-05-01 to 1600-05-02 (session 5)",
                  "trevn-game.oos: state 3, before 0 (session 6)",
              }))
        << game.log();
    // The plugin's own log has to agree with the event: state 3 is both flags set, detected and
    // paused. The count is compared with 1, so a session that stays out of sync for several frames
    // must not log the line again.
    const std::vector<std::string> plugin = source_lines(entries, "trevn-game");
    EXPECT_EQ(std::count(plugin.begin(), plugin.end(),
                         "out of sync: detected true, paused true (session 6)"),
              1)
        << game.log();
    EXPECT_EQ(count_levels(entries, "WARN"), 0u) << game.log();
    EXPECT_EQ(count_levels(entries, "ERROR"), 0u) << game.log();
}

// The reads of wars, diplomacy, pending events and statistics in the double's campaign, from
// a plugin's subscribers.
TEST(TrevnGameInTheGame, TheWarDiplomacyPendingAndStatisticsReads) {
    GameFolder game;
    add_game_plugin(game);
    add_fixture(game, "fixture-war-user");
    // The wars, the waiting event and their ends lie in the later sessions of the script, so this
    // run needs the forty frames too.
    const RunResult run = game.run({}, L"--frames 40 --script default --until \"eu4.exe SHA-256\"");
    ASSERT_TRUE(run.finished) << run.output;
    const std::vector<std::string> lines = source_lines(game.log(), "fixture-war-user");
    // The number in brackets, or alone after a colon, is the answer of the read, with 0 for
    // success. Failing reads are part of the list: 11 for DAN, for a missing overlord and for a
    // war that has ended, and 1 for a country's relation to itself. Relations are read from both
    // sides and have to match: the alliance is SWE-FRA with the same date for SWE and for FRA, and
    // NOR, listed among the subjects of SWE, names SWE as its overlord.
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "statistics 0 of SWE (0): 2 point(s), last 8 in 1444",
                  "statistics 1 of SWE (0): 2 point(s), last 120 in 1444",
                  "statistics 2 of SWE (0): 2 point(s), last 2 in 1444",
                  "statistics 3 of SWE (0): 2 point(s), last 0 in 1444",
                  "statistics of DAN: 11",
                  "war 'Swedish-Norwegian War' (0): SWE against NOR; attackers [SWE], defenders "
                  "[NOR]",
                  "SWE: alliance SWE-FRA from 1436-04-01; access SWE-NOR from unset; dependency "
                  "SWE-NOR from 1397-06-17; rivals [] (0), subjects [NOR] (0), overlord '' (11)",
                  "NOR: gives access SWE-NOR from unset; dependency SWE-NOR from 1397-06-17; "
                  "rivals [] (0), subjects [] (0), overlord 'SWE' (0)",
                  "FRA: alliance SWE-FRA from 1436-04-01; rivals [SWE] (0), subjects [] (0), "
                  "overlord '' (11)",
                  "SWE towards FRA: opinion 120, cached sum 75, trust 60, favors 2500, truce 0",
                  "FRA towards SWE: opinion 110, cached sum 70, trust 55, favors -1000, truce 1",
                  "SWE towards NOR: 11",
                  "SWE towards SWE: 1",
                  "subject type of NOR under SWE: 'personal_union' (0)",
                  "event 1 (0) 'swedish_diet.1.t': for 'SWE', province 1, 2 option(s), hidden 0, "
                  "chosen on 1445-01-31; the player's events: 1 (0)",
                  "war 'Swedish-Norwegian War' ended: the war reads answer 11",
              }))
        << game.log();
}

TEST(TrevnGameInTheGame, MultiplayerAndIronmanFlipsEndAndStartSessions) {
    GameFolder game;
    add_game_plugin(game);
    const RunResult run = run_script(game, L"multiplayer");
    ASSERT_TRUE(run.finished) << run.output;
    const std::vector<std::string> entries = test::log_entries(game.log());
    // A flag that changes during a campaign closes the session and opens the next one. The end
    // line keeps the flags the session started with: session 1 ends as multiplayer although
    // ironman is already on by then, and session 2 starts with both.
    EXPECT_EQ(game_story(entries), (std::vector<std::string>{
                                       "game ready (frame 2)",
                                       "main menu shown",
                                       "main menu left (front end state 3)",
                                       "session 1 started (multiplayer)",
                                       "session 1 ended (multiplayer)",
                                       "session 2 started (ironman, multiplayer)",
                                       "session 2 ended (ironman, multiplayer)",
                                       "session 3 started (ironman)",
                                       "session 3 ended (ironman)",
                                       "main menu shown",
                                   }))
        << game.log();
}

TEST(TrevnGameInTheGame, AFaultingMultiplayerTestIsLoggedOnceAndTheGameGoesOn) {
    GameFolder game;
    add_game_plugin(game);
    const RunResult run = run_script(game, L"faulting-multiplayer");
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    const std::vector<std::string> entries = test::log_entries(game.log());
    // There are no session lines because a frame whose multiplayer test faults has no readable
    // state to start one from. The fault is logged once for all those frames, and the last line
    // shows that states are read again as soon as the script is back in the menu.
    EXPECT_EQ(game_story(entries),
              (std::vector<std::string>{
                  "game ready (frame 2)",
                  "main menu shown",
                  "main menu left (front end state 3)",
                  "the game's is_multiplayer raised an access violation; this frame's snapshot "
                  "is unreadable (logged once)",
                  "main menu shown",
              }))
        << game.log();
}

TEST(TrevnGameInTheGame, AnotherPluginReadsTheServiceAndGetsWorkDoneOnTheMainThread) {
    GameFolder game;
    add_game_plugin(game);
    add_fixture(game, "fixture-game-user");
    // The folder lies inside the test's temporary folder, so it does not depend on the machine and
    // goes away with it.
    const std::filesystem::path user = game.temp.path / L"user";
    std::filesystem::create_directories(user);
    // The log is UTF-8, so the path is converted once and used in that form in each expected line.
    const std::string user_dir = utf8_from_wide(user.wstring());
    // The option is quoted as a whole because the temporary path may contain spaces, and it starts
    // with the space that separates it from the script's options.
    const RunResult run = run_script(game, L"default", L" \"-userdir=" + user.wstring() + L"\"");
    ASSERT_TRUE(run.finished) << run.output;
    const std::vector<std::string> entries = test::log_entries(game.log());
    const std::vector<std::string> lines = source_lines(entries, "fixture-game-user");
    const std::string all = game.log();

    // Looks for a whole line at any position. It serves the lines whose place among the others is
    // not fixed by the script.
    const auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    // Asked during the load, before the game is ready: refused.
    EXPECT_TRUE(has("run_on_main_thread(NULL) answers 1; restart answers 8")) << all;
    // Queueing is allowed from any thread; the next check shows that the item still ran on the
    // main one.
    EXPECT_TRUE(has("run_on_main_thread from another thread answered 0")) << all;
    EXPECT_TRUE(has("queued work ran on the main thread: yes")) << all;
    // What the service answers as the script goes, frame by frame (the game's frame counter
    // counts the three frames drawn inside the save load too).
    const std::string menu =
        "ready 1, main thread yes, menu 1, session none, date none, "
        "speed 0, paused 0, out of sync 0, keyboard 1/0, user dir " +
        user_dir;
    // Compared in order with the first frame lines of the fixture. Frame 1 comes before readiness,
    // so it answers no menu and no user folder, and frame 2 has both. Frame 4 has left the menu
    // without a session, and frame 6 is the first with a session and a date.
    const std::vector<std::string> expected = {
        "frame 1: ready 0, main thread yes, menu 0, session none, date none, speed 0, paused 0, "
        "out of sync 0, keyboard 1/0, user dir none",
        "frame 2: " + menu,
        "frame 4: ready 1, main thread yes, menu 0, session none, date none, speed 0, paused 0, "
        "out of sync 0, keyboard 1/1, user dir " +
            user_dir,
        "frame 5: ready 1, main thread yes, menu 0, session none, date none, speed 0, paused 0, "
        "out of sync 0, keyboard 1/0, user dir " +
            user_dir,
        "frame 6: ready 1, main thread yes, menu 0, session 1 (ironman 0, multiplayer 0), date "
        "1444-11-11, speed 2, paused 0, out of sync 0, keyboard 1/0, user dir " +
            user_dir,
    };
    std::vector<std::string> frames;
    for (const std::string& line : lines) {
        // Drops the fixture's other lines, which would shift the positions compared below.
        if (line.rfind("frame ", 0) == 0) frames.push_back(line);
    }
    // At least as many, because the script goes on after the frames listed here; the check also
    // keeps the loop inside the list.
    ASSERT_GE(frames.size(), expected.size()) << all;
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(frames[i], expected[i]) << all;
    // Against frame 6 the date has moved by one day and the speed from 2 to 3, so the answers are
    // those of the running frame and not of the session's start.
    EXPECT_TRUE(
        has("frame 7: ready 1, main thread yes, menu 0, session 1 (ironman 0, "
            "multiplayer 0), date 1444-11-12, speed 3, paused 0, out of sync 0, keyboard "
            "1/0, user dir " +
            user_dir))
        << all;
    // The pause is reported with the speed beside it: pausing does not turn the speed into 0.
    EXPECT_TRUE(
        has("frame 8: ready 1, main thread yes, menu 0, session 1 (ironman 0, "
            "multiplayer 0), date 1444-11-13, speed 3, paused 1, out of sync 0, keyboard "
            "1/0, user dir " +
            user_dir))
        << all;
    // Session 2 is the ironman one, and its number and flag change together while the date runs on
    // from session 1.
    EXPECT_TRUE(
        has("frame 10: ready 1, main thread yes, menu 0, session 2 (ironman 1, "
            "multiplayer 0), date 1444-11-14, speed 3, paused 0, out of sync 0, keyboard "
            "1/2, user dir " +
            user_dir))
        << all;
    // Frame 16 must give the same answers as frame 2: after the last session nothing of it is
    // left, neither date nor speed nor pause.
    EXPECT_TRUE(has("frame 16: " + menu)) << all;
}

TEST(TrevnGameInTheGame, OutOfSyncBitsFollowTheGame) {
    GameFolder game;
    add_game_plugin(game);
    add_fixture(game, "fixture-game-user");
    const RunResult run = run_script(game, L"out-of-sync");
    ASSERT_TRUE(run.finished) << run.output;
    std::vector<std::string> oos;
    for (const std::string& line : source_lines(game.log(), "fixture-game-user")) {
        // The value stands right after this text, which is 12 characters long, so at + 12 is its
        // first digit. One digit is enough, as the states go from 0 to 3.
        const size_t at = line.find("out of sync ");
        if (line.rfind("frame ", 0) != 0 || at == std::string::npos) continue;
        const std::string bits = line.substr(at + 12, 1);
        // Keeps a value only when it differs from the last one kept: a run of 0, 0, 1, 1, 3, 0
        // becomes 0, 1, 3, 0. The test then checks the order of the changes and not how many
        // frames each state lasts.
        if (oos.empty() || oos.back() != bits) oos.push_back(bits);
    }
    EXPECT_EQ(oos, (std::vector<std::string>{"0", "1", "3", "0"})) << game.log();
}

TEST(TrevnGameInTheGame, AnotherPluginReadsTheCampaignThroughTheWorldService) {
    GameFolder game;
    add_game_plugin(game);
    add_fixture(game, "fixture-world-user");
    const RunResult run = run_script(game, L"default");
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    // Six province entries stand for provinces 1 to 5: entry 0 counts but is no province, so a
    // loop over IDs runs from 1 to the count less one. Both 0 and 6 answer 11. A country tag is
    // read in either case, as fra answers FRA. DAN has the form of a tag but no country and
    // answers 11, while S-E is no tag at all and answers 1. Name lengths are bytes of UTF-8, so
    // the seven letters of province 4 make 8.
    const std::vector<std::string> entries = test::log_entries(game.log());
    // At load (outside the frame work) the world is closed. At the first session start the
    // fixture reads every province and country; then, frame by frame, what the player looks
    // at: nothing, Stockholm selected with its view open, the view closed, the later
    // sessions, and the main menu, where the world is closed again.
    const std::vector<std::string> expected = {
        "at load: player_country answers 8, province_count 0",
        "viewed -1 (8), selected -1 (8), at (250, 50) -1 (8), at (50, 50) -1 (8)",
        "session 1: 6 province entries; player 0: country 'SWE', played 'SWE', observed '', "
        "observer 0",
        "province 0: 11 (name 11)",
        "province 1 'Stockholm' (9 bytes): owner 'SWE', controller 'SWE', cores [SWE], development "
        "5000/4000/3000, properties 57, valid 7, autonomy 100000, devastation 0, trade power "
        "12500; keys protestant swedish grain christian scandinavian svealand_area "
        "scandinavia_region western_europe_superregion europe baltic_sea",
        "province 2 'Uppsala' (7 bytes): owner 'SWE', controller 'SWE', cores [SWE], development "
        "3000/3000/2000, properties 33, valid 7, autonomy 25000, devastation 0, trade power 4000; "
        "keys protestant swedish - christian scandinavian svealand_area scandinavia_region "
        "western_europe_superregion europe baltic_sea",
        "province 3 'Paris' (5 bytes): owner 'FRA', controller 'FRA', cores [FRA], development "
        "8000/7000/6000, properties 41, valid 7, autonomy 0, devastation 0, trade power 30000; "
        "keys catholic cosmopolitan_french wine christian french_group ile_de_france_area "
        "france_region western_europe_superregion europe champagne",
        "province 4 'Orl\xC3\xA9"
        "ans' (8 bytes): owner 'FRA', controller 'SWE', cores [FRA,SWE], development "
        "4000/4000/3000, properties 5, valid 7, autonomy 50000, devastation 20000, trade power "
        "6000; keys catholic cosmopolitan_french wine christian french_group ile_de_france_area "
        "france_region western_europe_superregion europe champagne",
        "province 5 'Baltic Sea' (10 bytes): owner '', controller '', cores [], development 0/0/0, "
        "properties 0, valid 7, autonomy 0, devastation 0, trade power 0; keys - - - - - - - - "
        "europe baltic_sea",
        "province 6: 11 (name 11)",
        "country SWE: tag 'SWE', capital 1, 2 province(s) (2 listed, first 1), observer 0, valid "
        "31, treasury 150, stability 1, prestige 25, manpower 12000, income 8, protestant, "
        "scandinavian",
        "country fra: tag 'FRA', capital 3, 2 province(s) (2 listed, first 3), observer 0, valid "
        "31, treasury 420, stability 2, prestige 40, manpower 45000, income 21, catholic, "
        "french_group",
        "country NOR: tag 'NOR', capital 0, 0 province(s) (0 listed, first 0), observer 0, valid "
        "31, treasury 10, stability 0, prestige 0, manpower 3000, income 2, protestant, "
        "scandinavian",
        "country DAN: 11",
        "country S-E: 1",
        "viewed -1 (11), selected 0 (0), at (250, 50) 2 (0), at (50, 50) 0 (0)",
        "viewed 1 (0), selected 1 (0), at (250, 50) 2 (0), at (50, 50) 0 (0)",
        "viewed -1 (11), selected 1 (0), at (250, 50) 2 (0), at (50, 50) 0 (0)",
        "session 2: 6 province entries; player 0: country 'SWE', played 'SWE', observed '', "
        "observer 0",
        "session 3: 6 province entries; player 0: country 'SWE', played 'SWE', observed '', "
        "observer 0",
        "viewed -1 (11), selected 0 (0), at (250, 50) 2 (0), at (50, 50) 0 (0)",
        "viewed -1 (8), selected -1 (8), at (250, 50) -1 (8), at (50, 50) -1 (8)",
    };
    // The whole list is compared, so an extra line fails as much as a missing one. This also
    // checks the order: the reads at load come first, session 1 with its provinces and countries
    // next, and the closed world of the menu last.
    EXPECT_EQ(source_lines(entries, "fixture-world-user"), expected) << game.log();
    EXPECT_EQ(count_levels(entries, "WARN"), 0u) << game.log();
}

TEST(TrevnGameInTheGame, AnotherPluginReadsUnitsRulersFlagsVariablesAndModifiers) {
    GameFolder game;
    add_game_plugin(game);
    add_fixture(game, "fixture-world-script");
    const RunResult run = run_script(game, L"default");
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    // The game's allocator got back exactly the blocks its exploration function made.
    EXPECT_EQ(run.output.find("did not make"), std::string::npos) << run.output;
    // The byte counts of key lists include one byte after each key: tax_reform, divine_right and
    // stockholm_bloodbath are 10, 12 and 19 bytes, and three more make 44. A buffer sized from the
    // names alone would be too small. Some literals in the list are split after \xA9 because a hex
    // escape takes in each hex digit that follows, and the letter e is one; joined, they would not
    // be the same text.
    const std::vector<std::string> entries = test::log_entries(game.log());
    // At the first session start: Sweden's army (a siege, a leader) and fleet (a mission that
    // computes its type, a leader without the upper half of an id), France's army; the
    // selection's two armies without its province; the army under a point and a province's
    // selectable that is no unit; the fleet's sea and coast regions; the rulers: Sweden's
    // without an heir but with a consort, a French queen under a regency showing her heir's
    // dynasty, a Norwegian queen regent keeping her own; flags (one name in the game's 8-bit
    // encoding), variables, modifier values (France's set is being recalculated), timed and
    // triggered modifiers.
    const std::vector<std::string> expected = {
        "units of SWE: 0, 2",
        "unit b00000001 (0): 'Svea Army' army of SWE in 1, mission 3, 3 regiment(s), strength "
        "2800, leader c00000001 'Sten Sture' (0)",
        "unit b00000002 (0): 'Baltic Fleet' navy of SWE in 5, mission -1, 2 regiment(s), "
        "strength 1000, leader 0 '' (11)",
        "units of FRA: 0, 1",
        "unit b00000003 (0): 'Arm\xC3\xA9"
        "e de Paris' army of FRA in 3, mission -1, 1 "
        "regiment(s), strength 1000, leader 0 '' (11)",
        "selected units (0): 2, SWE b00000001, FRA b00000003",
        "unit at (150, 250) (0): SWE b00000001 kind 0",
        "unit at (250, 250): 11",
        "exploration 2 (0): 1 baltic_region 'Baltic Sea' 2 north_sea_region 'North Sea'",
        "exploration 3 (0): 0 scandinavia_region 'Scandinavia' 3 france_region 'France'",
        "exploration by an army: 1",
        "SWE 0: 'Karl Knutsson' of 'Bonde', flags 0, skills 3/4/5, claim 0, born 1408-10-01, "
        "leader 700000031",
        "SWE 1: 11 (name 11, dynasty 11)",
        "SWE 2: 'Katarina' of 'Bielke', flags 1, skills 2/3/2, claim 0, born 1418-05-05, leader 0",
        "FRA 0: 'Jeanne' of 'Valois', flags 3, skills 2/3/1, claim 0, born 1430-03-02, leader 0",
        "FRA 1: 'Louis' of 'Valois', flags 0, skills 1/1/2, claim 75000, born 1440-07-03, "
        "leader 0",
        "NOR 0: 'Margrete' of 'Estridsen', flags 3, skills 5/6/2, claim 0, born 1410-01-01, "
        "leader 0",
        "SWE flags (0): union_of_kalmar 1444-11-01 d\xC3\xA9"
        "fi_relev\xC3\xA9 1444-11-11",
        "Stockholm flags (0): reformation_started 1444-11-10 d\xC3\xA9"
        "fi_relev\xC3\xA9 "
        "1444-11-11",
        "global flags (0): reformation_started 1444-11-09",
        "Karl flags (0): bonde_claim 1444-11-08",
        "flag_id of the UTF-8 name (0): 2",
        "SWE treasury_goal (0): 250000",
        "Stockholm fortification (0): 2000",
        "SWE variables (0, 32 bytes): treasury_goal r\xC3\xA9"
        "forme_progress",
        "global_tax_modifier 0 (0): SWE 100 (0), FRA (10)",
        "local_defensiveness 2 (0): Stockholm 250 (0)",
        "SWE timed modifiers (0): 3, flags 0 1444-1454, flags 6 1443-0, flags 9 0-1445",
        "SWE timed keys (0, 44 bytes): tax_reform divine_right stockholm_bloodbath",
        "Stockholm timed keys (0, 12 bytes): city_rights",
        "Stockholm triggered keys (0, 26 bytes): trade_centre capital_city",
    };
    // Reads that find nothing stay in the list with their answer, such as the missing heir of SWE
    // with 11 for the ruler, the name and the dynasty, so an empty result cannot be mistaken for
    // success.
    EXPECT_EQ(source_lines(entries, "fixture-world-script"), expected) << game.log();
    EXPECT_EQ(count_levels(entries, "WARN"), 0u) << game.log();
}

TEST(TrevnGameInTheGame, AnObservingPlayerSeesTheObservedCountry) {
    GameFolder game;
    add_game_plugin(game);
    add_fixture(game, "fixture-world-user");
    const RunResult run = run_script(game, L"multiplayer");
    ASSERT_TRUE(run.finished) << run.output;
    const std::vector<std::string> lines = source_lines(game.log(), "fixture-world-user");
    // The country of an observing player is the observed one, FRA, while the played tag is '---'
    // and the observer flag is 1. In a normal campaign the country and the played tag are both SWE
    // and the observed one is empty.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "session 1: 6 province entries; player 0: country 'FRA', played '---', "
                        "observed 'FRA', observer 1"),
              lines.end())
        << game.log();
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The search goes on one character after each hit, so overlapping hits count: "aa" is found twice
// in "aaa". An empty part would be found at each position, so callers pass real text.
size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(TrevnGameInTheGame, AGameplayPluginsCommandsAreCarriedOutByTheGame) {
    GameFolder game;
    add_game_plugin(game);
    // This is a sample plugin and not a test fixture, so it comes from the samples' folder and is
    // found in the log under its own name.
    add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_SAMPLE_PLUGINS)) / L"sample-orders");
    const RunResult run = run_script(game, L"default");
    ASSERT_TRUE(run.finished) << run.output;
    const std::vector<std::string> entries = test::log_entries(game.log());
    const std::string all = game.log();
    // The first campaign runs at speed 2: two speed-up commands, carried out by the game.
    EXPECT_TRUE(contains(run.output, "standin: command: speed up to 3\nstandin: command: speed up to "
                                     "4")) << run.output;
    // The plugin's lines tell what it asked for, and the double's output what the game did with
    // it. Both are checked, since a command can be posted without being carried out.
    const std::vector<std::string> orders = source_lines(entries, "sample-orders");
    // Posted counts single commands and each moves the speed by one step, so going from 2 to 4
    // posts two, the same two the double printed.
    EXPECT_NE(std::find(orders.begin(), orders.end(),
                        "speed 4: answer 0, posted 2, skipped 0, refused 0"),
              orders.end())
        << all;
    // Ironman, and the player did not allow the plugin there: suspended, every command 13.
    EXPECT_NE(std::find(orders.begin(), orders.end(),
                        "speed 4: answer 13, posted 0, skipped 0, refused 0"),
              orders.end())
        << all;
    // The player's first army drills and marches to the capital, as the game carries out.
    for (const char* line : {"drill: answer 0, posted 1, skipped 0, refused 0",
                             "move to the capital: answer 0, posted 1, skipped 0, refused 0"}) {
        EXPECT_NE(std::find(orders.begin(), orders.end(), line), orders.end()) << line << all;
    }
    // The unit's ID and the start of the path are left out of these texts, so the checks hold
    // whichever army comes first.
    EXPECT_TRUE(contains(run.output, "standin: command: drill unit ")) << run.output;
    EXPECT_TRUE(contains(run.output, " to province 1 (a new path)")) << run.output;
}

TEST(TrevnGameInTheGame, SpeedEventOptionsAndTheCameraFollowTheGamesState) {
    GameFolder game;
    add_game_plugin(game);
    add_fixture(game, "fixture-orders");
    const RunResult run = run_script(game, L"orders");
    ASSERT_TRUE(run.finished) << run.output;
    const std::string all = game.log();
    // The fixture asks for speeds, event options and the camera in one run. Its lines are taken
    // apart by their first words below, because the three kinds come mixed.
    const std::vector<std::string> lines = source_lines(all, "fixture-orders");
    // Speed 2 to 5; 1 refused while the in-game menu is open, 8 while a player joins, then
    // taken; and 5 again.
    const std::vector<std::string> speed = {
        "speed 5: answer 0, posted 3, skipped 0, refused 0",
        "speed 5: answer 0, posted 0, skipped 1, refused 0",
        "speed 1: answer 0, posted 0, skipped 0, refused 1",
        "speed 1: answer 8, posted 0, skipped 0, refused 0",
        "speed 1: answer 0, posted 4, skipped 0, refused 0",
        "speed 1: answer 0, posted 0, skipped 1, refused 0",
        "speed 5: answer 0, posted 4, skipped 0, refused 0",
    };
    std::vector<std::string> said;
    for (const std::string& line : lines) {
        // Stops at the number of expected lines, so only the first seven requests are compared and
        // a script that goes on asking does not break the test. The posted numbers are the
        // distance in steps: 3 from speed 2 to 5, then 4 from 5 to 1 and 4 back.
        if (line.rfind("speed ", 0) == 0 && said.size() < speed.size()) said.push_back(line);
    }
    EXPECT_EQ(said, speed) << all;
    // The event's window: option 1 chosen, then the window no longer takes a choice, then a
    // player joins.
    const std::vector<std::string> option = {
        "event 7 option 1: answer 0, posted 1, skipped 0, refused 0",
        "event 7 option 1: answer 0, posted 0, skipped 1, refused 0",
        "event 7 option 1: answer 8, posted 0, skipped 0, refused 0",
    };
    said.clear();
    for (const std::string& line : lines) {
        // The same list is used again for the event's lines, cut off after the three expected
        // ones.
        if (line.rfind("event 7", 0) == 0 && said.size() < option.size()) said.push_back(line);
    }
    EXPECT_EQ(said, option) << all;
    // The fixture asked three times for the option, but the game may carry out only one choice:
    // the other two were skipped or refused before a command was posted.
    EXPECT_EQ(occurrences(run.output, "standin: event option 1 chosen for pending event 7"), 1u)
        << run.output;
    // One frame of the arrow keys at the camera's height (900 of 1200, within 0.25 and 2),
    // scroll speed 1 and 400 per second: 300 per second for a frame of 0.02 s.
    EXPECT_TRUE(contains(run.output, "standin: camera panned to x 3006, z 1200")) << run.output;
    // The plugin's read has to agree with the position the game printed. At 300 per second a frame
    // of 0.02 s moves the camera by 6, which brings x to 3006.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "camera: pan answered 0, read answered 0, position x 3006, locked 0"),
              lines.end())
        << all;
}

TEST(TrevnGameInTheGame, ARestartFromTheMenuStartsTheGameAgainOnce) {
    GameFolder game;
    add_game_plugin(game);
    add_fixture(game, "fixture-restart");
    const RunResult run = run_script(game, L"default");
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    // The text ends right before the process number, so the number starts where this text stops.
    // The closing bracket after it ends the conversion.
    const std::string started = "standin: restart: the game starts again with its command line "
                                "(process ";
    const size_t at = run.output.find(started);
    // An assertion, because a position that was not found would make the substring below throw.
    ASSERT_NE(at, std::string::npos) << run.output;
    EXPECT_EQ(occurrences(run.output, started), 1u) << run.output;
    // The game started again runs on its own; its log opens once this one's is closed.
    const DWORD id = std::stoul(run.output.substr(at + started.size()));
    HANDLE again = OpenProcess(SYNCHRONIZE, FALSE, id);
    // The right to wait is the only one asked for, as the test neither reads nor ends the other
    // process.
    ASSERT_NE(again, nullptr) << run.output;
    // The second game writes to the same folder. Its log is complete only when it has ended, and
    // until then its open files would also stand in the way of removing the folder. The wait is
    // limited to 60 seconds so that a game that hangs fails the test.
    EXPECT_EQ(WaitForSingleObject(again, 60000), WAIT_OBJECT_0);
    CloseHandle(again);

    // The second start moves the first game's log to this name and opens a new one, so log() now
    // gives the second game's entries. Read before the wait, either could be the wrong file.
    const std::string first = test::read_file(game.trevn() / L"trevn.prev.log");
    const std::string second = game.log();
    const char* const flags_set =
        "restart asked by fixture-restart: application flags set (no session); the game quits "
        "and starts again";
    // The request and the flags are two separate lines: the first says that the plugin asked, the
    // second that the game was told to quit. With no session running nothing has to be closed
    // between them.
    const std::vector<std::string> before = source_lines(first, "trevn-game");
    for (const char* line : {"restart asked by fixture-restart, closing a campaign if one runs",
                             flags_set}) {
        EXPECT_NE(std::find(before.begin(), before.end(), line), before.end()) << line << first;
    }
    // The second game asks again and sets the flags again; the double starts no third one.
    const std::vector<std::string> after = source_lines(second, "trevn-game");
    EXPECT_NE(std::find(after.begin(), after.end(), flags_set), after.end()) << second;
}

TEST(TrevnGameInTheGame, ARestartDuringACampaignLeavesItThroughTheMainMenu) {
    GameFolder game;
    add_game_plugin(game);
    add_fixture(game, "fixture-restart");
    // Leaving the campaign takes a session, the way to the menu and 30 frames there before the
    // flags are set, so the run gets 80 frames.
    const RunResult run = game.run({}, L"--frames 80 --script restart-campaign");
    ASSERT_TRUE(run.finished) << run.output;
    const std::string started = "standin: restart: the game starts again with its command line "
                                "(process ";
    const size_t at = run.output.find(started);
    ASSERT_NE(at, std::string::npos) << run.output;
    // Shows that the campaign ended by the game's own way out and was not cut off by the quit.
    EXPECT_TRUE(contains(run.output, "standin: the in-game idler resigns: the campaign ends into "
                                     "the main menu"))
        << run.output;
    // Waits for the second game as the test before does, so that the first one's log has its final
    // name and no process keeps the folder open.
    HANDLE again = OpenProcess(SYNCHRONIZE, FALSE, std::stoul(run.output.substr(at + started.size())));
    ASSERT_NE(again, nullptr) << run.output;
    EXPECT_EQ(WaitForSingleObject(again, 60000), WAIT_OBJECT_0);
    CloseHandle(again);

    const std::string first = test::read_file(game.trevn() / L"trevn.prev.log");
    const std::vector<std::string> lines = source_lines(first, "trevn-game");
    // The session's start, the resign, the menu, and 30 frames of it later the flags.
    std::vector<std::string> story;
    for (const std::string& line : lines) {
        // The three prefixes keep the request and the states it passes through, in the order of
        // the log. That order is the point of the test: session 1 ends and the menu is shown
        // before the flags are set, so the game does not quit with the campaign open.
        if (line.rfind("restart", 0) == 0 || line.rfind("session", 0) == 0 ||
            line.rfind("main menu", 0) == 0) {
            story.push_back(line);
        }
    }
    EXPECT_EQ(story,
              (std::vector<std::string>{
                  "session 1 started (neither ironman nor multiplayer)",
                  "restart asked by fixture-restart, closing a campaign if one runs",
                  "restart asked by fixture-restart: the game's Exit to Menu (session 1)",
                  "session 1 ended (neither ironman nor multiplayer)",
                  "main menu shown",
                  "restart asked by fixture-restart: application flags set (the main menu after "
                  "the campaign); the game quits and starts again",
              }))
        << first;
}

TEST(TrevnGameInTheGame, CrashReportsExplainTheTwoKnownCrashes) {
    // Pairs an option that makes the double crash in one way with a text that only the report for
    // that crash contains.
    struct Case {
        const wchar_t* option;
        const char* note;
    };
    const Case cases[] = {
        {L" --crash-province",
         ", where the entry of province 6 would be (0x40 into it), but this map has provinces 1 "
         "to 5."},
        {L" --crash-idea",
         "The crash is in the loop that adds up a country's idea modifiers (eu4.exe+0x"},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so a report left by the first crash cannot satisfy the check
        // for the second.
        GameFolder game;
        add_game_plugin(game);
        // The option begins with its own space. No until text is given, since the process ends by
        // the crash and need not reach the loader's last step.
        const RunResult run = game.run({}, L"--frames 8 --script default" + std::wstring(c.option));
        ASSERT_TRUE(run.finished) << run.output;
        // Here a run that ends with 0 is the failure: the double would have played its script
        // without crashing.
        EXPECT_NE(run.exit_code, 0u) << run.output;
        std::string reports;
        std::error_code error;
        // The error code keeps a missing crashes folder from throwing. The loop then has no files,
        // and the check below fails with the output and the log printed.
        for (const auto& file :
             std::filesystem::directory_iterator(game.trevn() / L"crashes", error)) {
            // The reports are joined because their file names are not known here; the text may
            // stand in any of them. For the province case it must name 6, the first ID past a map
            // whose provinces are 1 to 5.
            reports += test::read_file(file.path());
        }
        EXPECT_TRUE(contains(reports, c.note)) << reports << run.output << game.log();
        // Logged by the game plugin whichever crash follows, so it is expected in both cases. It
        // shows that the explanations were set up before the crash and not worked out afterwards.
        EXPECT_TRUE(contains(game.log(), "crash reports name a province ID past the map and an "
                                         "idea count past its group (trevn#426)"))
            << game.log();
    }
}

}  // namespace
}  // namespace trevn
