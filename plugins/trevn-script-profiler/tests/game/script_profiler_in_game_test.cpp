// The script profiler in the game double under Wine: the built loader loads trevn-game, the
// overlay's stand-in and the profiler; the double plays its profiler script (a campaign, a day
// a frame, the script's blocks run on the main thread and a second one). An outside tool
// drives the profiler through its control file; a second start crashes in an event's
// immediate effect.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/base/text.h"
#include "loader/tests/test_support.h"

namespace trevn {
namespace {

using test::GameFolder;
using test::RunResult;

// What the outside tool saw of the control file's answers.
struct ControlTalk {
    std::string measuring;  // the answer to the first measure the game took
    std::string stopped;    // the answer to the stop
    std::string started;    // the answer to the last start
    std::string held;       // what the answer file held while the tool held it open
};

// Set when the game has ended: the tool waits no more.
std::atomic<bool> g_game_ended{false};

// How long the tool holds the answer file once the start it sent has run: a frame that waited
// for that file would last at least this long, while a frame that only a busy machine slowed
// stays far below it.
constexpr std::chrono::seconds kToolHold{3};

// Saves `number word` whole into the control file and waits for the profiler's answer that
// names the number, for no longer than the game runs. An older answer, or a file that cannot be
// read this moment, is "not yet"; the answer file is only read, never removed.
std::string command(const std::filesystem::path& control, std::uint64_t number,
                    const std::string& word) {
    const std::string prefix = std::to_string(number) + " ";
    if (!test::save_whole(control, prefix + word + "\r\n")) return "(not saved: " + word + ")";
    std::filesystem::path state = control;
    state += L".state";
    std::string answer;
    const bool answered = test::wait_until([&] {
        if (g_game_ended) return true;
        return test::read_written_file(state, answer) && answer.rfind(prefix, 0) == 0 &&
               answer.back() == '\n';
    });
    if (answered && answer.rfind(prefix, 0) == 0 && !answer.empty() && answer.back() == '\n') {
        return answer.substr(0, answer.size() - 1);
    }
    return "(no answer to " + prefix + word + "; the answer file held: " + answer + ")";
}

// Measures 5 days (again with a new number until the campaign has begun), stops, then starts a
// span that the game's exit interrupts, holding the answer file open while that start runs and
// for kToolHold after the loader's log at `log` says it started: the game runs until `done` is
// there, which is made once the last answer came (or never will).
ControlTalk drive(const std::filesystem::path& control, const std::filesystem::path& done,
                  const std::filesystem::path& log) {
    ControlTalk talk;
    std::uint64_t number = 1;
    for (; number < 40 && !g_game_ended; ++number) {
        talk.measuring = command(control, number, "measure 5");
        if (talk.measuring.find("measuring") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    talk.stopped = command(control, ++number, "stop");
    {
        std::filesystem::path state = control;
        state += L".state";
        test::HeldOpen tool(state);
        ++number;
        if (tool.handle != INVALID_HANDLE_VALUE &&
            test::save_whole(control, std::to_string(number) + " start\r\n")) {
            std::string logged;
            test::wait_until([&] {
                return g_game_ended ||
                       (test::read_written_file(log, logged) &&
                        logged.find("profiling span started: ") != std::string::npos);
            });
            std::this_thread::sleep_for(kToolHold);
            test::read_written_file(state, talk.held);
        }
    }
    talk.started = command(control, number, "start");
    test::write_file(done, "done\n");
    return talk;
}

std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool has_line_starting(const std::vector<std::string>& lines, const std::string& start) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.rfind(start, 0) == 0; });
}

struct ProfilerGame {
    GameFolder game;
    test::TempFolder user;

    ProfilerGame() {
        test::add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_GAME_PLUGIN)));
        test::add_plugin(
            game, std::filesystem::path(wide_from_utf8(TREVN_TEST_PLUGINS)) / L"trevn-overlay");
        test::add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_PROFILER_PLUGIN)));
    }
    RunResult run(const std::vector<std::wstring>& environment,
                  const std::wstring& arguments) const {
        return game.run(environment, L"--script profiler " + arguments + L" \"-userdir=" +
                                         user.path.wstring() + L"\"");
    }
};

TEST(ScriptProfilerInTheGame, AControlFileSpanWritesItsCsvAndTheExitEndsARunningOne) {
    ProfilerGame setup;
    const std::filesystem::path control = setup.user.path / L"control.txt";
    const std::filesystem::path done = setup.user.path / L"tool-done";
    ControlTalk talk;
    std::thread tool([&] { talk = drive(control, done, setup.game.trevn() / L"trevn.log"); });
    // The game runs until the last start is logged (the measured span logs "started for") and
    // the tool has its answer.
    const RunResult run =
        setup.run({L"TREVN_SCRIPT_PROFILER_CONTROL=" + control.wstring()},
                  L"--frames 8 --frame-times --until \"profiling span started: \" --until-file \"" +
                      done.wstring() + L"\"");
    g_game_ended = true;
    tool.join();
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    const std::string log = setup.game.log();
    const std::vector<std::string> lines = test::source_lines(log, "trevn-script-profiler");
    const auto logged = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(
        logged("crash reports name the owners of script found on the crashed thread's "
               "stack"))
        << log;
    EXPECT_TRUE(
        logged("idle: no hooks until a profiling span starts in the panel (9 owner "
               "classes known)"))
        << log;

    // The answers: measuring, then idle with the CSV's path under the user folder.
    EXPECT_NE(talk.measuring.find(" measuring"), std::string::npos) << talk.measuring << log;
    const std::string idle = " idle logs\\script_profile_";
    const std::size_t at = talk.stopped.find(idle);
    ASSERT_NE(at, std::string::npos) << talk.stopped << "\n" << log;
    EXPECT_EQ(talk.stopped.substr(talk.stopped.size() - 4), ".csv");
    // The start's answer came once the tool let go of the answer file, which held the stop's.
    EXPECT_NE(talk.started.find(" measuring"), std::string::npos) << talk.started;
    EXPECT_EQ(talk.held, talk.stopped + "\n");
    // No frame waited for the tool: at most 100 ms of the main thread's processor time, and
    // none as long as the tool held the answer file by the clock, which a wait for it would
    // show.
    double longest_us = -1;
    double most_cpu_us = -1;
    for (const std::string& line : test::split_lines(run.output)) {
        const std::size_t at = line.find("standin: frame times: ");
        if (at == std::string::npos) continue;
        int frame = 0;
        int frames = 0;
        std::sscanf(line.c_str() + at,
                    "standin: frame times: longest %lf us in frame %d of %d besides the ready "
                    "frame, most processor time %lf us",
                    &longest_us, &frame, &frames, &most_cpu_us);
    }
    ASSERT_GE(longest_us, 0.0) << run.output;
    EXPECT_LT(most_cpu_us, 100000.0);
    EXPECT_LT(longest_us, std::chrono::microseconds(kToolHold).count());
    std::printf("longest frame %.1f ms, most processor time %.1f ms\n", longest_us / 1000,
                most_cpu_us / 1000);
    const std::filesystem::path measured =
        setup.user.path / wide_from_utf8(talk.stopped.substr(at + 6));

    // The measured span: complete, with the event's rows.
    const std::vector<std::string> csv = test::split_lines(test::read_file(measured));
    ASSERT_GE(csv.size(), 4u) << log;
    EXPECT_EQ(csv[0].rfind("# format=1 plugin=trevn-script-profiler version=1.27.0 "
                           "build=eu4-double-win64 status=complete",
                           0),
              0u)
        << csv[0];
    EXPECT_TRUE(has_line_starting(csv, "trigger,")) << test::read_file(measured);
    for (const char* row :
         {",event,trevn_test.1,,trigger,", ",event,trevn_test.1,,immediate,",
          ",event_option,trevn_test.1,1,effect,", ",decision,trevn_test_decision,",
          ",church_aspect,trevn_test_aspect,", ",on_action,on_monthly_pulse,",
          "scripted_trigger,1,scripted_trigger,trevn_is_rich,"}) {
        EXPECT_TRUE(std::any_of(
            csv.begin(), csv.end(),
            [&](const std::string& line) { return line.find(row) != std::string::npos; }))
            << row << "\n"
            << test::read_file(measured);
    }

    // The span the exit interrupted: its CSV written at the process's end.
    const std::vector<std::filesystem::path> reports = files_in(setup.user.path / L"logs");
    const auto interrupted = std::find_if(reports.begin(), reports.end(), [&](const auto& path) {
        return path.filename().wstring().rfind(L"script_profile_", 0) == 0 && path != measured;
    });
    ASSERT_NE(interrupted, reports.end()) << log;
    const std::string first = test::split_lines(test::read_file(*interrupted)).at(0);
    EXPECT_NE(first.find(" status=interrupted_exit "), std::string::npos) << first;

    // The window's rows on the overlay's stand-in name the event.
    const std::string rows =
        test::read_file(setup.game.trevn() / L"data" / L"trevn-overlay" / L"panel-0.txt");
    EXPECT_NE(rows.find("trevn_test.1"), std::string::npos) << rows;
}

TEST(ScriptProfilerInTheGame, ACrashReportNamesTheEventWhoseEffectRan) {
    ProfilerGame setup;
    const RunResult run = setup.run({}, L"--frames 12 --crash-in-effect");
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_NE(run.exit_code, 0u) << run.output;
    const std::vector<std::filesystem::path> crashes = files_in(setup.game.trevn() / L"crashes");
    std::string reports;
    for (const auto& path : crashes) reports += test::read_file(path);
    EXPECT_NE(reports.find("event trevn_test.1: immediate"), std::string::npos)
        << run.output << reports << setup.game.log();
}

}  // namespace
}  // namespace trevn
