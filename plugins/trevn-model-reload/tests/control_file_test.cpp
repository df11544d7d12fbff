// The control file's commands, sequences and answers, over control files in a temporary
// folder.
#include "control_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "mod_fixture.h"
#include "worker.h"

namespace model_reload {
namespace {

using test::read_file;
using test::TempFolder;
using test::write_file;

TEST(ControlCommand, SequencesAreReadAsStrtoullReadsThem) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* text;
        std::uint64_t sequence;
        bool reload;
    };
    const Case cases[] = {
        {"7", 7, false},
        {"7 reload", 7, true},
        {"  \t42 reload", 42, true},
        {"+5 reload", 5, true},
        {"-1", kMax, false},
        {"-2 reload", kMax - 1, true},
        {"18446744073709551615", kMax, false},
        {"18446744073709551616 reload", kMax, true},
        {"99999999999999999999999", kMax, false},
        {"-99999999999999999999999", kMax, false},
        {"007x reload", 7, true},
        {"0x10", 0, false},
        {"reload", 0, false},  // no blank before it: a status request
        {"x reload", 0, true},
        {"7 reloaded", 7, true},
        {"7 status", 7, false},
        {"7reload", 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ControlCommand command = parse_command(c.text);
        EXPECT_EQ(command.sequence, c.sequence);
        EXPECT_EQ(command.reload, c.reload);
    }
    EXPECT_EQ(strip_command("7 reload \r\n \n\r"), "7 reload");
    EXPECT_EQ(strip_command(" \r\n"), "");
    EXPECT_EQ(strip_command("\t7\t"), "\t7\t");
}

// A plugin state whose control file lies in a temporary folder.
struct ControlFixture {
    TempFolder temp;
    PluginState state;
    std::string last;
    ControlFixture() { state.control_path = (temp.path() / L"control.txt").wstring(); }
    bool poll(const std::string& command) {
        write_file(state.control_path, command);
        return control_cycle(state, last);
    }
    std::string answer() const { return read_file(state.control_path + L".state"); }
};

TEST(ControlCycle, ACommandIsTakenOnceWhateverItsLineEnds) {
    ControlFixture control;
    std::string last;
    EXPECT_FALSE(control_cycle(control.state, last));  // no file yet
    EXPECT_FALSE(control.state.wake.take());

    EXPECT_TRUE(control.poll("7 reload\r\n"));
    EXPECT_TRUE(control.state.reload_request.exchange(false));
    EXPECT_FALSE(control.state.status_request.load());
    EXPECT_EQ(control.state.shared.pending_sequence, 7u);
    EXPECT_TRUE(control.state.shared.pending_is_reload);
    EXPECT_TRUE(control.state.wake.take());

    EXPECT_FALSE(control.poll("7 reload"));
    EXPECT_FALSE(control.poll("7 reload  \n"));
    EXPECT_FALSE(control.poll("\r\n"));
    EXPECT_FALSE(control.state.reload_request.load());
    EXPECT_FALSE(control.state.wake.take());

    EXPECT_TRUE(control.poll("8 reload"));
    EXPECT_EQ(control.state.shared.pending_sequence, 8u);

    EXPECT_TRUE(control.poll("9"));
    EXPECT_TRUE(control.state.status_request.load());
    EXPECT_EQ(control.state.shared.pending_sequence, 9u);
    EXPECT_FALSE(control.state.shared.pending_is_reload);

    // A deleted file keeps the last command: written again, it is not taken again.
    std::filesystem::remove(control.state.control_path);
    EXPECT_FALSE(control_cycle(control.state, control.last));
    EXPECT_FALSE(control.poll("9"));
}

TEST(ControlCycle, OnlyTheFirst127BytesCount) {
    ControlFixture control;
    const std::string head = "12 " + std::string(124 - 3, 'a');
    ASSERT_TRUE(control.poll(head + "xyz reload"));
    EXPECT_EQ(control.last.size(), 124u + 3u);
    EXPECT_EQ(control.last, head + "xyz");
    EXPECT_FALSE(control.state.shared.pending_is_reload);  // " reload" was cut off
    // The same first 127 bytes with other bytes after them: the same command.
    EXPECT_FALSE(control.poll(head + "xyz something else"));
}

using Clock = std::chrono::steady_clock;

TEST(WriteAnswer, ACommandIsAnsweredOnceWithItsSequenceByTheControlThread) {
    ControlFixture control;
    const auto now = Clock::now();
    PluginState& state = control.state;
    SharedState& shared = state.shared;
    take_command(state, {18446744073709551615ull, true});
    answer_commands(state.control_path, shared, true, kEveryCommand, "done\nnothing changed\n");
    EXPECT_EQ(shared.pending_sequence, 0u);
    // Made under the mutex, written by the control thread.
    EXPECT_FALSE(std::filesystem::exists(state.control_path + L".state"));
    EXPECT_EQ(write_unwritten_answer(state, now), Clock::time_point::max());
    EXPECT_EQ(control.answer(), "18446744073709551615 done\nnothing changed\n");
    EXPECT_FALSE(std::filesystem::exists(state.control_path + L".state.tmp"));

    // Nothing to answer, or no control file: nothing is written.
    answer_commands(state.control_path, shared, true, kEveryCommand, "failed\n");
    take_command(state, {0, true});  // no sequence: never answered
    answer_commands(state.control_path, shared, true, kEveryCommand, "failed\n");
    EXPECT_EQ(write_unwritten_answer(state, now), Clock::time_point::max());
    EXPECT_EQ(control.answer(), "18446744073709551615 done\nnothing changed\n");
    take_command(state, {3, true});
    answer_commands(L"", shared, true, kEveryCommand, "failed\n");
    EXPECT_TRUE(shared.unwritten.empty());

    // An answer that cannot be written still answers the command, and waits no more.
    state.control_path = (control.temp.path() / L"missing" / L"control.txt").wstring();
    take_command(state, {4, true});
    answer_commands(state.control_path, shared, true, kEveryCommand, "failed\n");
    EXPECT_EQ(shared.pending_sequence, 0u);
    EXPECT_EQ(write_unwritten_answer(state, now), Clock::time_point::max());
    EXPECT_TRUE(shared.unwritten.empty());
}

// What an answer answers: the commands of its kind taken up to the point its work began, each
// once, named after the newest one's sequence; commands of the other kind, and newer ones, wait
// for answers of their own.
TEST(WriteAnswer, AnAnswerNamesEveryCommandOfItsKindItAnswers) {
    struct Taken {
        std::uint64_t sequence;
        bool reload;
    };
    struct Case {
        const char* what;
        std::vector<Taken> before;  // taken before the work began
        std::vector<Taken> during;  // taken while it ran
        bool reload;                // the kind answered
        std::string answer;         // in the answer file afterwards; empty: none
        std::uint64_t pending;      // the newest command, while it waits
    };
    const Case cases[] = {
        {"one command", {{5, false}}, {}, false, "5 changed 0\n", 0},
        {"a newer command while it ran waits",
         {{5, false}},
         {{6, false}},
         false,
         "5 changed 0\n",
         6},
        {"a command a newer one followed before the work began",
         {{4, false}, {5, false}},
         {},
         false,
         "5 changed 0\nalso answers 4\n",
         0},
        {"a reload command is not answered by a scan",
         {{4, true}, {5, false}},
         {},
         false,
         "5 changed 0\n",
         0},
        {"a status command is not answered by a reload",
         {{4, true}, {5, false}},
         {},
         true,
         "4 done\n",
         5},
        {"a newer reload command while it ran waits for a reload of its own",
         {{4, true}},
         {{6, true}},
         true,
         "4 done\n",
         6},
        {"reload commands a newer one followed before the work began",
         {{4, true}, {6, true}},
         {},
         true,
         "6 done\nalso answers 4\n",
         0},
        {"a sequence given twice is named once",
         {{4, false}, {3, false}, {4, false}, {5, false}},
         {},
         false,
         "5 changed 0\nalso answers 4 3\n",
         0},
        {"a command without a sequence", {{0, false}}, {}, false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ControlFixture control;
        PluginState& state = control.state;
        for (const Taken& taken : c.before) take_command(state, {taken.sequence, taken.reload});
        const std::uint64_t began = state.shared.commands_taken;
        for (const Taken& taken : c.during) take_command(state, {taken.sequence, taken.reload});
        answer_commands(state.control_path, state.shared, c.reload, began,
                        c.reload ? "done\n" : "changed 0\n");
        write_unwritten_answer(state, Clock::now());
        EXPECT_EQ(control.answer(), c.answer);
        EXPECT_EQ(state.shared.pending_sequence, c.pending);
    }
}

// A status command's scan and a reload end close together: both answers are written, the
// second once the first has stood a second, as the tool may still be waiting to read it; an
// answer to a command taken after the last one was written comes at once.
TEST(WriteAnswer, AnAnswerStandsASecondBeforeOneToAnEarlierCommandReplacesIt) {
    ControlFixture control;
    PluginState& state = control.state;
    const auto now = Clock::now();
    take_command(state, {5, true});
    take_command(state, {6, false});
    answer_commands(state.control_path, state.shared, true, kEveryCommand, "done\n");
    answer_commands(state.control_path, state.shared, false, kEveryCommand, "changed 0\n");
    EXPECT_EQ(write_unwritten_answer(state, now), now);  // the next one is tried at once
    EXPECT_EQ(control.answer(), "5 done\n");
    EXPECT_EQ(write_unwritten_answer(state, now + std::chrono::milliseconds(10)),
              now + kAnswerStands);
    EXPECT_EQ(control.answer(), "5 done\n");
    EXPECT_EQ(write_unwritten_answer(state, now + kAnswerStands), Clock::time_point::max());
    EXPECT_EQ(control.answer(), "6 changed 0\n");

    const auto later = now + kAnswerStands + std::chrono::milliseconds(10);
    take_command(state, {7, false});
    answer_commands(state.control_path, state.shared, false, kEveryCommand, "changed 1\n");
    EXPECT_EQ(write_unwritten_answer(state, later), Clock::time_point::max());
    EXPECT_EQ(control.answer(), "7 changed 1\n");
}

// The control thread's rounds: the control file polled every 200 ms, an answer written in the
// round that follows its making, and the round after that due when the answer may come.
TEST(ControlRound, AnAnswerIsWrittenInTheRoundAfterItIsMade) {
    ControlFixture control;
    PluginState& state = control.state;
    ControlRounds rounds;
    const auto now = Clock::now();
    write_file(state.control_path, "5 reload\r\n");
    EXPECT_EQ(control_round(state, rounds, now), now + std::chrono::milliseconds(200));
    EXPECT_EQ(state.shared.unanswered_reloads.size(), 1u);
    {
        std::lock_guard<std::mutex> hold(state.mutex);
        answer_commands(state.control_path, state.shared, true, kEveryCommand, "done\n");
    }
    wake_answer_writer(state);
    EXPECT_TRUE(state.answer_wake.take());
    const auto soon = now + std::chrono::milliseconds(20);
    EXPECT_EQ(control_round(state, rounds, soon), now + std::chrono::milliseconds(200));
    EXPECT_EQ(control.answer(), "5 done\n");
    EXPECT_EQ(rounds.last_text, "5 reload");  // polled once, 200 ms apart
}

// Holds the answer file open as a polling tool does: the answer waits, is not lost, and a
// newer answer of its kind made meanwhile replaces it, naming its command too.
TEST(WriteAnswer, AnAnswerWaitsWhileAToolHoldsTheFileAndTheNewestOneIsWritten) {
    ControlFixture control;
    PluginState& state = control.state;
    const auto now = Clock::now();
    const std::wstring answer_file = state.control_path + L".state";
    write_file(answer_file, "1 changed 0\n");
    const HANDLE tool =
        CreateFileW(answer_file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(tool, INVALID_HANDLE_VALUE);
    take_command(state, {2, false});
    answer_commands(state.control_path, state.shared, false, kEveryCommand, "changed 0\n");
    const bool waits = write_unwritten_answer(state, now) != Clock::time_point::max();
    take_command(state, {3, false});
    answer_commands(state.control_path, state.shared, false, kEveryCommand, "changed 1\n");
    const bool still_waits = write_unwritten_answer(state, now) != Clock::time_point::max();
    const std::string held = control.answer();
    CloseHandle(tool);
    if (!waits) GTEST_SKIP() << "this system renames over a file held open";
    EXPECT_TRUE(still_waits);
    EXPECT_EQ(held, "1 changed 0\n");
    // Tried again once its pause has passed.
    const auto later = now + std::chrono::seconds(1);
    EXPECT_EQ(write_unwritten_answer(state, later), Clock::time_point::max());
    EXPECT_EQ(control.answer(), "3 changed 1\nalso answers 2\n");
    EXPECT_EQ(write_unwritten_answer(state, later), Clock::time_point::max());  // written once
}

// The answer to command 5 made from one step's result, or from one changed file.
std::string reload_of(StepResult step) {
    ReloadResult result;
    result.results.push_back(std::move(step));
    return reload_answer(false, report_lines(result));
}

std::string changed_list_of(std::string path) {
    SharedState shared;
    shared.watch.changed = {{0, std::move(path), FileKind::mesh}};
    return changed_answer(shared);
}

// Text from a mod's files in an answer: every line of the answer file stays the plugin's own,
// whatever line ends or control characters a .gfx entry's name or key, the game console's
// answer or a file's path hold; such text is written as the log writes it.
TEST(WriteAnswer, TextFromTheModsNeverMakesALineOfTheAnswer) {
    const auto step = [](Step planned) {
        StepResult result;
        result.step = std::move(planned);
        return result;
    };
    const Step gfx{5, "interface/ships.gfx", 0, {}};
    StepResult forged_key = step(gfx);
    forged_key.keys_not_reloaded = {"meshsettings", "x\nalso answers 3 4"};
    StepResult forged_name = step(gfx);
    forged_name.unchanged = 1;
    forged_name.problems = {{"ship\r\nalso answers 3", kNotInGame}};
    StepResult console = step({0, "gfx/models/ships/ship.dds", 0, {}});
    console.status = kStepFailed;
    console.texture_argument = "gfx/models/ships/ship.dds";
    console.console_answer =
        "no\xC2\x85"
        "also answers 3\xE2\x80\xA8"
        "also answers 4";
    StepResult cp1252_name = step(gfx);
    cp1252_name.problems = {{"caf\xE9\x1B[2K", kNotInGame}};
    struct Case {
        const char* what;
        bool reload;
        std::string answer;    // as the worker or the reload makes it
        std::string expected;  // in the answer file
    };
    const Case cases[] = {
        {"a quoted key with a line end in a pdxmesh block", true, reload_of(forged_key),
         "5 done\npdxmesh interface/ships.gfx: ok, 0 updated, 0 unchanged; not reloaded: "
         "meshsettings, x\\nalso answers 3 4\n"},
        {"an entry's name with a carriage return and a line end", true, reload_of(forged_name),
         "5 done\npdxmesh interface/ships.gfx: ok, 0 updated, 1 unchanged; "
         "ship\\r\\nalso answers 3 not in the game (restart)\n"},
        {"the console's answer with a C1 line end and a line separator", true, reload_of(console),
         "5 done\nreloadtexture gfx/models/ships/ship.dds: failed (console: "
         "no\\u0085also answers 3\\u2028also answers 4)\n"},
        {"a name in Windows-1252 with an escape byte", true, reload_of(cp1252_name),
         "5 done\npdxmesh interface/ships.gfx: ok, 0 updated, 0 unchanged; "
         "caf\xC3\xA9\\x1B[2K not in the game (restart)\n"},
        {"a changed file's path with a line end", false,
         changed_list_of("gfx/models/a\nalso answers 3.mesh"),
         "5 changed 1\ngfx/models/a\\nalso answers 3.mesh mesh\n"},
        {"text without control characters stands as it is", false,
         changed_list_of("gfx/models/\xC3\xA9t\xC3\xA9 \\n.mesh"),
         "5 changed 1\ngfx/models/\xC3\xA9t\xC3\xA9 \\n.mesh mesh\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ControlFixture control;
        take_command(control.state, {5, c.reload});
        answer_commands(control.state.control_path, control.state.shared, c.reload, kEveryCommand,
                        c.answer);
        write_unwritten_answer(control.state, Clock::now());
        EXPECT_EQ(control.answer(), c.expected);
    }
}

// An answer made while the one before it of its kind is being written takes its place in the
// queue and names its commands too. Once that one is in the file, they are answered, and the
// newer answer names only its own; when that write gave up (its folder was missing then), the
// newer answer is the first written to name them, and it does.
TEST(WriteAnswer, AnAnswerMadeWhileTheOneBeforeIsTriedNamesEachCommandNoWrittenAnswerNamed) {
    struct Case {
        const char* what;
        bool gives_up;
        std::string first;   // in the answer file after the first try; empty: none
        std::string second;  // after the newer answer's
    };
    const Case cases[] = {
        {"the one before is written", false, "2 changed 0\n", "3 changed 1\n"},
        {"the one before's write gives up", true, "", "3 changed 1\nalso answers 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ControlFixture control;
        PluginState& state = control.state;
        const std::filesystem::path folder = control.temp.path() / L"answers";
        if (!c.gives_up) std::filesystem::create_directories(folder);
        state.control_path = (folder / L"control.txt").wstring();
        const auto now = Clock::now();
        take_command(state, {2, false});
        answer_commands(state.control_path, state.shared, false, kEveryCommand, "changed 0\n");
        bool made = false;
        state.answer_probe = [&state, &made, &folder] {
            if (made) return;
            made = true;
            std::filesystem::create_directories(folder);
            take_command(state, {3, false});
            std::lock_guard<std::mutex> hold(state.mutex);
            answer_commands(state.control_path, state.shared, false, kEveryCommand,
                            "changed 1\n");
        };
        EXPECT_EQ(write_unwritten_answer(state, now), now);  // the next one at once
        ASSERT_TRUE(made);
        EXPECT_EQ(control.answer(), c.first);
        EXPECT_EQ(write_unwritten_answer(state, now), Clock::time_point::max());
        EXPECT_EQ(control.answer(), c.second);
    }
}

TEST(WriteAnswer, TheChangedListNamesEachFileWithItsLabelInTheListsOrder) {
    SharedState shared;
    EXPECT_EQ(changed_answer(shared), "changed 0\n");
    Stamps baseline;
    Stamps current{{{0, "gfx/models/ships/ship.mesh"}, {10, 1}},
                   {{0, "gfx/models/ships/ship.dds"}, {20, 2}},
                   {{1, "interface/ships.gfx"}, {30, 3}}};
    shared.watch.changed = changed_files(baseline, current);
    EXPECT_EQ(changed_answer(shared),
              "changed 3\n"
              "gfx/models/ships/ship.dds reloadtexture\n"
              "gfx/models/ships/ship.mesh mesh\n"
              "interface/ships.gfx pdxmesh\n");
}

}  // namespace
}  // namespace model_reload
