// The plugin's load, spans, handlers, window and control file on the test kit's host, the game
// plugin's table and the overlay's panel service.
#include "profiler_plugin.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "core/formats/files.h"
#include "core/tests/temp_folder.h"
#include "game_objects.h"
#include "plugins/common/tests/fake_panel.h"
#include "plugins/common/tests/fake_tables.h"
#include "plugins/common/tests/plugin_host.h"
#include "plugins/common/user_folder.h"
#include "plugins/trevn-game/tests/allocation_hook.h"
#include "profiler_state.h"
#include "thread_records.h"
#include "timing_detours.h"

namespace script_profiler {
namespace {

using trevn::kit::testing::FakeGameTable;
using trevn::kit::testing::FakePanelService;
using trevn::kit::testing::PluginHost;

bool has_line(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(part) != std::string::npos;
    });
}

std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

struct PluginFixture {
    PluginHost host;
    FakeGameTable game;
    FakePanelService panel;
    trevn::test::TempFolder temp;
    std::string user_dir = temp.path().string();
    State& state = renew_profiler_state();

    explicit PluginFixture(bool with_panel = true) {
        game.user_dir = user_dir.c_str();
        host.offered[{"trevn-game.game", 1}] = &game.table;
        if (with_panel) host.offered[{"trevn-overlay.panel", 1}] = &panel.table;
        for (TrevnSymbol symbol = 0; symbol <= 12; ++symbol) {
            if (symbol == 3) continue;  // no church aspect database on this build
            host.addresses[symbol] = reinterpret_cast<void*>(0x150000000ull + 0x100u * symbol);
        }
        host.ints[0] = 30;
        host.ints[1] = 5;
    }
    ~PluginFixture() {
        and_trigger_hook().remove();
        effect_hook().remove();
        scripted_trigger_hook().remove();
    }
    void session(std::uint32_t change, std::uint32_t multiplayer = 0) {
        TrevnGameSession payload{sizeof(TrevnGameSession), change, 0, multiplayer, 1};
        host.deliver("trevn-game.session", &payload);
    }
    void days(int count, int day) {
        TrevnGameDayEvent payload{};
        payload.size = sizeof payload;
        payload.days = count;
        payload.now = TrevnGameDate{sizeof(TrevnGameDate), 1444, 11, day, 1};
        host.deliver("trevn-game.day", &payload);
    }
    bool press(std::uint64_t id) { return panel.press("Script profiler", id); }
    std::vector<std::string> row_texts() {
        std::vector<std::string> out;
        const auto shown = panel.find("Script profiler");
        if (!shown) return out;
        for (const auto& row : shown->rows) out.push_back(row.text);
        return out;
    }
    std::vector<std::filesystem::path> csv_files() {
        std::vector<std::filesystem::path> out;
        std::error_code ignored;
        for (const auto& entry :
             std::filesystem::directory_iterator(temp.path() / "logs", ignored)) {
            out.push_back(entry.path());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST(ProfilerPlugin, LoadsIdleWithItsPanelOrWithout) {
    {
        PluginFixture plugin;
        ASSERT_EQ(plugin.host.load(), TREVN_OK);
        EXPECT_TRUE(has_line(plugin.host.lines(),
                             "idle: no hooks until a profiling span starts in the panel (9 owner "
                             "classes known)"));
        EXPECT_TRUE(plugin.host.hooked.empty());
        EXPECT_EQ(plugin.row_texts()[1], "Load a game to measure.");
        EXPECT_EQ(plugin.host.setting_subscriptions(), (std::vector<TrevnSetting>{0, 1}));
    }
    {
        PluginFixture plugin(false);
        plugin.host.addresses.erase(7);
        ASSERT_EQ(plugin.host.load(), TREVN_OK);
        EXPECT_TRUE(
            has_line(plugin.host.lines(), "no trevn-overlay.panel: the profiler has no panel"));
        EXPECT_TRUE(has_line(plugin.host.lines(), "(8 owner classes known)"));
    }
}

// A panel table whose set_rows is not set: the panel is made, its rows are never sent, and
// a day of measuring refreshes nothing.
TEST(ProfilerPlugin, APanelTableWithoutSetRowsIsNotCalledForRows) {
    PluginFixture plugin;
    plugin.panel.table.set_rows = nullptr;
    ASSERT_EQ(plugin.host.load(), TREVN_OK);
    ASSERT_TRUE(plugin.panel.find("Script profiler"));
    EXPECT_TRUE(plugin.row_texts().empty());
    plugin.session(TREVN_GAME_SESSION_STARTED);
    plugin.days(1, 12);
    EXPECT_TRUE(plugin.row_texts().empty());
}

// In a multiplayer session the window warns of the slowdown; a span started from it hooks
// the three timed functions.
void expect_multiplayer_span_starts(PluginFixture& plugin) {
    EXPECT_EQ(plugin.row_texts()[1],
              "In multiplayer the measurement slows your game down, and every player waits for "
              "the slowest.");
    EXPECT_TRUE(plugin.press(1));
    EXPECT_EQ(plugin.host.hooked, (std::vector<TrevnSymbol>{0, 1, 2}));
    EXPECT_NE(and_trigger_hook().change.load(), 0u);
}

TEST(ProfilerPlugin, SpansStartOnlyInASessionAndEndWithACsv) {
    PluginFixture plugin;
    ASSERT_EQ(plugin.host.load(), TREVN_OK);
    EXPECT_TRUE(plugin.press(1));  // outside a session: nothing
    EXPECT_TRUE(plugin.host.hooked.empty());
    plugin.session(TREVN_GAME_SESSION_STARTED, 1);
    expect_multiplayer_span_starts(plugin);
    EXPECT_TRUE(has_line(plugin.host.lines(),
                         "profiling span started: hooks on CAndTrigger::Evaluate, "
                         "CEffect::Execute and CScriptedTrigger::Evaluate"));
    EXPECT_TRUE(plugin.press(1));  // in a span: nothing more
    EXPECT_EQ(plugin.host.hooked.size(), 3u);
    plugin.days(1, 12);
    plugin.days(3, 15);
    EXPECT_TRUE(plugin.press(2));
    EXPECT_EQ(and_trigger_hook().change.load(), 0u);
    const auto files = plugin.csv_files();
    ASSERT_EQ(files.size(), 1u);
    const std::string csv = read_all(files[0]);
    EXPECT_EQ(csv.rfind("# format=1 plugin=trevn-script-profiler version=", 0), 0u) << csv;
    EXPECT_NE(csv.find(" status=complete "), std::string::npos);
    EXPECT_NE(csv.find(" first_day=1444.11.12 last_day=1444.11.15 days=4 "), std::string::npos);
    EXPECT_NE(csv.find(" multiplayer=1 ironman=0\n"), std::string::npos);
    EXPECT_TRUE(has_line(plugin.host.lines(), "profiling span ended (complete): 4 days, "));
    EXPECT_TRUE(has_line(plugin.host.lines(), "hooks removed; wrote "));
    const auto rows = plugin.row_texts();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Saved to logs\\" + files[0].filename().string()),
              rows.end());
    // A second span in the same second takes the next free name.
    EXPECT_TRUE(plugin.press(1));
    EXPECT_TRUE(plugin.press(2));
    EXPECT_EQ(plugin.csv_files().size(), 2u);
}

// The plugin loads while the game starts: on a busy machine the game can have begun its
// session before the plugin subscribed, and that session's start reached no handler. The game
// is asked at load, so the session can be measured (and its end still ends the span).
TEST(ProfilerPlugin, ASessionThatBeganBeforeTheLoadCanBeMeasured) {
    PluginFixture plugin;
    plugin.game.session_running = true;
    plugin.game.session.multiplayer = 1;
    ASSERT_EQ(plugin.host.load(), TREVN_OK);
    expect_multiplayer_span_starts(plugin);
    plugin.game.session_running = false;
    plugin.session(TREVN_GAME_SESSION_ENDED);
    EXPECT_EQ(and_trigger_hook().change.load(), 0u);
    const auto files = plugin.csv_files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(read_all(files[0]).find(" status=interrupted_session "), std::string::npos);
    EXPECT_NE(read_all(files[0]).find(" multiplayer=1 ironman=0\n"), std::string::npos);
}

TEST(ProfilerPlugin, DayLimitAndSessionEndEndTheSpan) {
    PluginFixture plugin;
    ASSERT_EQ(plugin.host.load(), TREVN_OK);
    plugin.session(TREVN_GAME_SESSION_STARTED);
    plugin.host.change_int(0, 3);
    EXPECT_TRUE(plugin.press(3));
    EXPECT_TRUE(has_line(plugin.host.lines(), "profiling span started for 3 days: "));
    plugin.days(2, 12);
    EXPECT_NE(and_trigger_hook().change.load(), 0u);
    plugin.days(2, 14);  // 4 >= 3: ends at this day
    EXPECT_EQ(and_trigger_hook().change.load(), 0u);
    EXPECT_NE(read_all(plugin.csv_files().at(0)).find(" status=complete "), std::string::npos);

    EXPECT_TRUE(plugin.press(1));
    plugin.session(TREVN_GAME_SESSION_ENDED);
    EXPECT_EQ(and_trigger_hook().change.load(), 0u);
    EXPECT_TRUE(
        has_line(plugin.host.lines(), "profiling span ended (interrupted: the session ended)"));
    EXPECT_TRUE(plugin.press(1));  // no session any more
    EXPECT_EQ(plugin.host.hooked.size(), 6u);
}

TEST(ProfilerPlugin, ARefusedHookStartsNoSpanAndLeavesNoHook) {
    PluginFixture plugin;
    plugin.host.hook_results[1] = TREVN_ERROR_NOT_DECLARED;
    ASSERT_EQ(plugin.host.load(), TREVN_OK);
    plugin.session(TREVN_GAME_SESSION_STARTED);
    EXPECT_TRUE(plugin.press(1));
    EXPECT_TRUE(
        has_line(plugin.host.lines(), "profiling span not started: hook_function effect_execute"));
    EXPECT_EQ(and_trigger_hook().change.load(), 0u);
    EXPECT_EQ(effect_hook().change.load(), 0u);
    EXPECT_FALSE(plugin.host.group_open());
    EXPECT_EQ(plugin.row_texts()[0], "State");
    EXPECT_EQ(plugin.panel.find("Script profiler")->rows[0].value,
              "Not measuring: nothing in the game is hooked.");
}

// Blocks the detours recorded are looked up at each day: an event found through its trigger
// registers its options, and the church aspects behind the database pointer are walked once
// the game has filled it.
TEST(ProfilerPlugin, EachDayResolvesTheBlocksRecordedSinceTheLastOne) {
    PluginFixture plugin;
    test::GameObjects memory;
    const auto class_word = [](TrevnSymbol symbol) { return 0x150000000ull + 0x100u * symbol; };
    const std::uint64_t event = memory.object(2048, class_word(4));
    memory.string(event + 32, "trevn_test.1");
    const std::uint64_t options = memory.array(event + layout::kEventOptions, 8);
    const std::uint64_t option = memory.object(256);
    memory.put(options, option);
    const std::uint64_t aspect = memory.object(1024, class_word(11));
    memory.string(aspect + layout::kChurchAspectName, "trevn_test_aspect");
    const std::uint64_t database = memory.object(64);
    memory.put(memory.array(database + layout::kAspectDatabaseList, 8), aspect);
    const std::uint64_t database_pointer = memory.object(8);
    ASSERT_EQ(plugin.host.load(), TREVN_OK);
    plugin.state.fixed.aspect_db_pointer = database_pointer;
    plugin.session(TREVN_GAME_SESSION_STARTED);
    EXPECT_TRUE(plugin.press(1));

    ThreadRecord* record = thread_record();
    ASSERT_NE(record, nullptr);
    record_root(*record, event + 64, kTriggerList, 100, 0);
    const auto owner = [&](std::uint64_t key, std::uint32_t list) {
        auto held = plugin.state.hold();
        return held.index().lookup(key, list, false);
    };
    EXPECT_EQ(owner(option + layout::kOptionEffect, kEffectList).owner_kind, OwnerKind::none);
    plugin.days(1, 12);  // the database pointer is still empty
    const OwnerInfo found = owner(option + layout::kOptionEffect, kEffectList);
    EXPECT_EQ(found.owner_kind, OwnerKind::event_option);
    EXPECT_EQ(found.name, "trevn_test.1");
    EXPECT_EQ(found.option, 1);
    EXPECT_EQ(owner(aspect + layout::kChurchAspectTrigger, kTriggerList).owner_kind,
              OwnerKind::none);
    memory.put(database_pointer, database);
    plugin.days(1, 13);
    const OwnerInfo walked = owner(aspect + layout::kChurchAspectTrigger, kTriggerList);
    EXPECT_EQ(walked.owner_kind, OwnerKind::church_aspect);
    EXPECT_EQ(walked.name, "trevn_test_aspect");
    EXPECT_TRUE(plugin.press(2));
}

TEST(ProfilerPlugin, TheUserFolderComesFromTheGameThenTheCommandLineThenDocuments) {
    FakeGameTable game;
    const std::string polish = "C:\\Users\\\xC5\x81ukasz\\EU4";  // "Łukasz" in UTF-8
    game.user_dir = polish.c_str();
    EXPECT_EQ(user_folder(&game.table, L"eu4.exe -userdir=D:\\Other"),
              L"C:\\Users\\\u0141ukasz\\EU4");
    game.user_dir = "";
    struct Case {
        const wchar_t* command_line;
        std::wstring folder;
    };
    const std::wstring documents = trevn::plugin_kit::documents_user_folder();
    const Case cases[] = {
        {L"eu4.exe -debug -userdir=D:\\Games\\EU4 -nolog", L"D:\\Games\\EU4"},
        {L"eu4.exe \"-userdir=D:\\My Games\\EU4\" -debug", L"D:\\My Games\\EU4"},
        {L"eu4.exe -userdir=\"D:\\My Games\\EU4\" -debug", L"D:\\My Games\\EU4"},
        {L"eu4.exe -userdir=", L""},
        {L"eu4.exe -debug", documents},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(user_folder(&game.table, c.command_line), c.folder) << c.command_line;
        EXPECT_EQ(user_folder(nullptr, c.command_line), c.folder) << c.command_line;
    }
    EXPECT_FALSE(documents.empty());
}

struct ControlFixture : PluginFixture {
    std::filesystem::path control = temp.path() / "control.txt";
    std::string last;
    // The control thread's writer, and its clock, which each answer() moves on.
    trevn::plugin_kit::AnswerWriter writer;
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();

    ControlFixture() { state.fixed.control_path = control.wstring(); }
    // One poll, then the main thread's work.
    bool poll(const std::string& text) {
        write_text(control, text);
        const bool taken = control_cycle(control.wstring(), last);
        game.run_main_thread_work();
        return taken;
    }
    // The answer as the control thread writes it after the command ran.
    std::string answer() {
        now += std::chrono::seconds(1);
        write_unwritten_answer(control.wstring(), writer, now);
        return read_all(control.wstring() + L".state");
    }
    // The control thread for `span` of its clock: a round each time its wait ends, and one at
    // once when a command's work on the game's main thread made an answer (which wakes it).
    void run_for(std::chrono::milliseconds span) {
        const std::chrono::steady_clock::time_point end = now + span;
        for (;;) {
            const std::chrono::steady_clock::time_point wait_end =
                control_round(control.wstring(), rounds, now);
            if (game.run_main_thread_work() != 0) continue;  // its answer wakes the thread
            if (wait_end >= end) break;
            now = wait_end;
        }
        now = end;
    }
    ControlRounds rounds;
};

TEST(ProfilerControl, CommandsStartMeasureAndStopAndAreAnswered) {
    ControlFixture plugin;
    ASSERT_EQ(plugin.host.load(), TREVN_OK);
    plugin.session(TREVN_GAME_SESSION_STARTED);
    EXPECT_TRUE(plugin.poll("1 stop\r\n"));
    EXPECT_EQ(plugin.answer(), "1 idle \n");
    EXPECT_TRUE(plugin.poll("2 start \n"));
    EXPECT_EQ(plugin.answer(), "2 measuring\n");
    EXPECT_FALSE(plugin.poll("2 start"));  // the same text: not a new command
    EXPECT_EQ(plugin.host.hooked.size(), 3u);
    EXPECT_TRUE(plugin.poll("3 start"));
    EXPECT_EQ(plugin.answer(), "3 measuring\n");
    EXPECT_EQ(plugin.host.hooked.size(), 3u);
    EXPECT_TRUE(plugin.poll("4 stop"));
    const auto files = plugin.csv_files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(plugin.answer(), "4 idle logs\\" + files[0].filename().string() + "\n");
    EXPECT_TRUE(plugin.poll("5 measure 0"));
    plugin.days(40, 20);
    EXPECT_EQ(plugin.answer(), "5 measuring\n");
    EXPECT_NE(and_trigger_hook().change.load(), 0u);  // no limit
    EXPECT_TRUE(plugin.poll("6 measure"));            // without its count: nothing runs
    EXPECT_EQ(plugin.answer(), "6 measuring\n");
    EXPECT_TRUE(plugin.poll("x stop"));
    EXPECT_EQ(plugin.answer(), "0 measuring\n");
    EXPECT_FALSE(plugin.poll("  \r\n"));
}

// A tool holds the answer file open (it polls that file) while a start runs: the game's
// thread writes no file, the answer waits through the control thread's tries, and it comes
// once the tool lets go.
TEST(ProfilerControl, AnAnswerHeldBackByAToolComesOnceItLetsGoAndTheGamesThreadWritesNoFile) {
    ControlFixture plugin;
    ASSERT_EQ(plugin.host.load(), TREVN_OK);
    plugin.session(TREVN_GAME_SESSION_STARTED);
    const std::wstring answer_file = plugin.control.wstring() + L".state";
    write_text(answer_file, "1 idle \n");
    const HANDLE tool =
        CreateFileW(answer_file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(tool, INVALID_HANDLE_VALUE);
    write_text(plugin.control, "2 start");
    ASSERT_TRUE(control_cycle(plugin.control.wstring(), plugin.last));
    EXPECT_EQ(plugin.game.run_main_thread_work(), 1u);
    // A write would have left its ".tmp" beside the held file.
    EXPECT_FALSE(std::filesystem::exists(answer_file + L".tmp"));
    const auto now = plugin.now;
    const bool waits = write_unwritten_answer(plugin.control.wstring(), plugin.writer, now);
    const bool still_waits = write_unwritten_answer(plugin.control.wstring(), plugin.writer,
                                                    now + std::chrono::milliseconds(25));
    const std::string held = read_all(answer_file);
    CloseHandle(tool);
    if (!waits) GTEST_SKIP() << "this system renames over a file held open";
    EXPECT_TRUE(still_waits);
    EXPECT_EQ(held, "1 idle \n");
    const auto later = now + std::chrono::seconds(1);
    EXPECT_FALSE(write_unwritten_answer(plugin.control.wstring(), plugin.writer, later));
    EXPECT_EQ(read_all(answer_file), "2 measuring\n");
    EXPECT_FALSE(std::filesystem::exists(answer_file + L".tmp"));
    EXPECT_FALSE(write_unwritten_answer(plugin.control.wstring(), plugin.writer, later));
    EXPECT_EQ(plugin.writer.tries(), 3u);  // written once
}

// What stands in the answer file's place: made before the command, with the reason the log
// gives after the path.
struct Obstacle {
    const char* name;
    void (*make)(const std::wstring& answer_file);
    const char* why;
};

void PrintTo(const Obstacle& c, std::ostream* out) {
    *out << c.name;
}

class ProfilerControlObstacle : public testing::TestWithParam<Obstacle> {};

// An answer file that cannot be replaced: the control thread tries the answer once and logs
// why once, and goes on polling the control file as before; the next command's answer tries
// once more without a new line.
TEST_P(ProfilerControlObstacle, AnAnswerFileThatCannotBeReplacedIsTriedOnceAndLoggedOnce) {
    const Obstacle& c = GetParam();
    ControlFixture plugin;
    ASSERT_EQ(plugin.host.load(), TREVN_OK);
    plugin.session(TREVN_GAME_SESSION_STARTED);
    const std::wstring answer_file = plugin.control.wstring() + L".state";
    c.make(answer_file);
    write_text(plugin.control, "2 start");
    plugin.run_for(std::chrono::seconds(10));
    const std::uint64_t tries = plugin.rounds.writer.tries();
    write_text(plugin.control, "3 stop");
    plugin.run_for(std::chrono::seconds(2));
    SetFileAttributesW(answer_file.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (std::filesystem::is_regular_file(answer_file) && read_all(answer_file) != "1 idle \n") {
        GTEST_SKIP() << "this system writes the answer file all the same";
    }
    EXPECT_EQ(plugin.csv_files().size(), 1u);  // both commands ran
    EXPECT_EQ(tries, 1u);                      // 25 ms apart it would be 400
    EXPECT_EQ(plugin.rounds.writer.tries(), 2u);
    const std::vector<std::string> lines = plugin.host.lines();
    const std::string line =
        "WARN  the answer was not written: " + trevn::generic_path_text(answer_file) + c.why +
        "; the next command's answer tries again";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& text) {
                                return text.find("the answer") != std::string::npos;
                            }),
              1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfilerControlObstacle,
                         testing::Values(Obstacle{"ReadOnlyAnswerFile",
                                                  [](const std::wstring& answer_file) {
                                                      write_text(answer_file, "1 idle \n");
                                                      SetFileAttributesW(answer_file.c_str(),
                                                                         FILE_ATTRIBUTE_READONLY);
                                                  },
                                                  " is read-only"},
                                         Obstacle{"FolderInItsPlace",
                                                  [](const std::wstring& answer_file) {
                                                      std::filesystem::create_directories(
                                                          answer_file);
                                                  },
                                                  " is a folder"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProfilerControl, TwoCommandsQueuedBeforeAFrameEachDoTheirOwnWork) {
    ControlFixture plugin;
    ASSERT_EQ(plugin.host.load(), TREVN_OK);
    plugin.session(TREVN_GAME_SESSION_STARTED);
    write_text(plugin.control, "7 start");
    EXPECT_TRUE(control_cycle(plugin.control.wstring(), plugin.last));
    write_text(plugin.control, "8 stop");
    EXPECT_TRUE(control_cycle(plugin.control.wstring(), plugin.last));
    EXPECT_EQ(plugin.game.run_main_thread_work(), 2u);
    EXPECT_EQ(plugin.csv_files().size(), 1u);  // the start ran, then the stop
    EXPECT_EQ(plugin.answer().rfind("8 idle logs\\", 0), 0u);
}

TEST(ProfilerControl, OnlyThe127FirstBytesAreACommand) {
    ControlFixture plugin;
    ASSERT_EQ(plugin.host.load(), TREVN_OK);
    plugin.session(TREVN_GAME_SESSION_STARTED);
    const std::string text = "9 start" + std::string(120, ' ') + "x";
    ASSERT_EQ(text.size(), 128u);
    EXPECT_TRUE(plugin.poll(text));
    EXPECT_EQ(plugin.last, "9 start");  // blanks at the end of the 127 bytes are not the command
    EXPECT_EQ(plugin.answer(), "9 measuring\n");
}

TEST(ProfilerControl, APathWithNoRoomForItsAnswersNameStartsNoThread) {
    // The answer goes to "<path>.state.tmp" first: within Windows' 259 units only for a path
    // of at most 249; a longer one would run commands and never answer them.
    struct Case {
        std::size_t length;
        bool accepted;
    };
    for (const Case c : {Case{249, true}, Case{250, false}, Case{259, false}, Case{300, false}}) {
        SCOPED_TRACE(c.length);
        PluginFixture plugin;
        const std::wstring path = L"C:\\" + std::wstring(c.length - 3, L'a');
        SetEnvironmentVariableW(L"TREVN_SCRIPT_PROFILER_CONTROL", path.c_str());
        ASSERT_EQ(plugin.host.load(), TREVN_OK);
        SetEnvironmentVariableW(L"TREVN_SCRIPT_PROFILER_CONTROL", nullptr);
        EXPECT_EQ(has_line(plugin.host.lines(),
                           "WARN  TREVN_SCRIPT_PROFILER_CONTROL: the path is longer than 249"),
                  !c.accepted);
        EXPECT_EQ(plugin.state.fixed.control_path, c.accepted ? path : L"");
    }
}

TEST(ProfilerControl, ACommandWhoseWorkFailsIsStillAnswered) {
    // Each allocation of a start's work on the main thread fails in turn: the tool gets an
    // answer naming its command every time.
    std::uint64_t failed_runs = 0;
    for (std::uint64_t nth = 1; nth <= 10000; ++nth) {
        ControlFixture plugin;
        ASSERT_EQ(plugin.host.load(), TREVN_OK);
        plugin.session(TREVN_GAME_SESSION_STARTED);
        const std::string sequence = std::to_string(nth + 10);
        write_text(plugin.control, sequence + " start");
        ASSERT_TRUE(control_cycle(plugin.control.wstring(), plugin.last));
        trevn_game::testing::fail_allocation(nth);
        plugin.game.run_main_thread_work();
        const bool failed = trevn_game::testing::allocation_failed();
        const std::string answer = plugin.answer();
        EXPECT_EQ(answer.rfind(sequence + " ", 0), 0u) << "allocation " << nth << ": " << answer;
        EXPECT_TRUE(!answer.empty() && answer.back() == '\n') << "allocation " << nth;
        if (!failed) break;
        ++failed_runs;
    }
    EXPECT_GT(failed_runs, 0u);
}

}  // namespace
}  // namespace script_profiler
