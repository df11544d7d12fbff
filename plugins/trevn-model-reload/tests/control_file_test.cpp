// The control file's commands, sequences and answers, over control files in a temporary
// folder.
#include "control_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>

#include "mod_fixture.h"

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

TEST(WriteAnswer, ThePendingCommandIsAnsweredOnceWithItsSequence) {
    ControlFixture control;
    const auto now = std::chrono::steady_clock::now();
    SharedState& shared = control.state.shared;
    shared.pending_sequence = 18446744073709551615ull;
    write_answer(control.state.control_path, shared, "done\nnothing changed\n");
    EXPECT_EQ(shared.pending_sequence, 0u);
    // Made under the mutex, written by the worker.
    EXPECT_FALSE(std::filesystem::exists(control.state.control_path + L".state"));
    EXPECT_FALSE(write_unwritten_answer(control.state, now));
    EXPECT_EQ(control.answer(), "18446744073709551615 done\nnothing changed\n");
    EXPECT_FALSE(std::filesystem::exists(control.state.control_path + L".state.tmp"));

    // Nothing pending, or no control file: nothing is written.
    write_answer(control.state.control_path, shared, "failed\n");
    EXPECT_FALSE(write_unwritten_answer(control.state, now));
    EXPECT_EQ(control.answer(), "18446744073709551615 done\nnothing changed\n");
    shared.pending_sequence = 3;
    write_answer(L"", shared, "failed\n");
    EXPECT_EQ(shared.pending_sequence, 3u);

    // An answer that cannot be written still answers the command, and waits no more.
    control.state.control_path = (control.temp.path() / L"missing" / L"control.txt").wstring();
    write_answer(control.state.control_path, shared, "failed\n");
    EXPECT_EQ(shared.pending_sequence, 0u);
    EXPECT_FALSE(write_unwritten_answer(control.state, now));
    EXPECT_TRUE(shared.unwritten_answer.empty());
}

// A scan answers the command that waited as it began: with its own sequence even when a newer
// command came while it ran (which stays pending), and not at all when that command, or a
// newer one, was answered meanwhile by a reload's end, or when it is never answered.
TEST(WriteAnswer, AScanAnswersTheCommandThatWaitedAsItBegan) {
    using Meanwhile = void (*)(PluginState & state);
    const Meanwhile nothing = [](PluginState&) {};
    const Meanwhile newer = [](PluginState& state) { take_command(state, {6, false}); };
    const Meanwhile newer_reload = [](PluginState& state) { take_command(state, {6, true}); };
    const Meanwhile reload_end = [](PluginState& state) {
        write_answer(state.control_path, state.shared, "done\n");
    };
    const Meanwhile newer_reload_end = [](PluginState& state) {
        take_command(state, {6, false});
        write_answer(state.control_path, state.shared, "done\n");
    };
    struct Case {
        const char* what;
        std::uint64_t sequence;  // of the command waiting as the scan begins
        Meanwhile meanwhile;     // while the scan runs
        std::string answer;      // in the answer file afterwards; empty: none
        std::uint64_t pending;   // the command still waiting afterwards
    };
    const Case cases[] = {
        {"nothing meanwhile", 5, nothing, "5 changed 0\n", 0},
        {"a newer command", 5, newer, "5 changed 0\n", 6},
        {"a newer reload", 5, newer_reload, "5 changed 0\n", 6},
        {"a reload's end answered it", 5, reload_end, "5 done\n", 0},
        {"a reload's end answered a newer one", 5, newer_reload_end, "6 done\n", 0},
        {"a command without a sequence", 0, nothing, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ControlFixture control;
        PluginState& state = control.state;
        take_command(state, {c.sequence, false});
        const WaitingCommand waiting = waiting_command(state.shared);
        c.meanwhile(state);
        write_unwritten_answer(state, std::chrono::steady_clock::now());
        answer_command(state.control_path, state.shared, waiting, "changed 0\n");
        write_unwritten_answer(state, std::chrono::steady_clock::now());
        EXPECT_EQ(control.answer(), c.answer);
        EXPECT_EQ(state.shared.pending_sequence, c.pending);
    }
}

// Holds the answer file open as a polling tool does: the answer waits, is not lost, and a
// newer answer made meanwhile replaces it.
TEST(WriteAnswer, AnAnswerWaitsWhileAToolHoldsTheFileAndTheNewestOneIsWritten) {
    ControlFixture control;
    const auto now = std::chrono::steady_clock::now();
    const std::wstring answer_file = control.state.control_path + L".state";
    write_file(answer_file, "1 changed 0\n");
    const HANDLE tool =
        CreateFileW(answer_file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(tool, INVALID_HANDLE_VALUE);
    SharedState& shared = control.state.shared;
    shared.pending_sequence = 2;
    write_answer(control.state.control_path, shared, "done\nnothing changed\n");
    const bool waits = write_unwritten_answer(control.state, now);
    shared.pending_sequence = 3;
    write_answer(control.state.control_path, shared, "changed 0\n");
    const bool still_waits = write_unwritten_answer(control.state, now);
    const std::string held = control.answer();
    CloseHandle(tool);
    if (!waits) GTEST_SKIP() << "this system renames over a file held open";
    EXPECT_TRUE(still_waits);
    EXPECT_EQ(held, "1 changed 0\n");
    // Tried again once its pause has passed.
    const auto later = now + std::chrono::seconds(1);
    EXPECT_FALSE(write_unwritten_answer(control.state, later));
    EXPECT_EQ(control.answer(), "3 changed 0\n");
    EXPECT_FALSE(write_unwritten_answer(control.state, later));  // written once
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
