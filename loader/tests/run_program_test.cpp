// Starting the stand-in game from a test: a start Wine refuses for a moment is tried again,
// and a start that fails says why rather than passing for a run that did not end.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>

#include "loader/tests/test_support.h"

namespace trevn {
namespace {

using test::GameFolder;
using test::RunResult;

// Holds the file open for writing, as a program still copying it in does: Wine refuses to
// start a program file that anyone may write to.
struct HeldForWriting {
    HANDLE handle;
    explicit HeldForWriting(const std::filesystem::path& path)
        : handle(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~HeldForWriting() { release(); }
    void release() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
    HeldForWriting(const HeldForWriting&) = delete;
    HeldForWriting& operator=(const HeldForWriting&) = delete;
};

TEST(RunProgram, AStartRefusedForAMomentIsTriedAgain) {
    GameFolder game(L"eu4.exe", false);
    HeldForWriting held(game.exe);
    ASSERT_NE(held.handle, INVALID_HANDLE_VALUE);
    const std::uint32_t refused_before = test::refused_starts();
    // Let go of the file once the start has been refused, as the other program would.
    std::thread releaser([&] {
        test::wait_until([&] { return test::refused_starts() > refused_before; });
        held.release();
    });
    const RunResult run = game.run();
    releaser.join();
    EXPECT_GT(test::refused_starts(), refused_before);
    ASSERT_TRUE(run.started) << run.output;
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    EXPECT_NE(run.output.find("game code starts"), std::string::npos) << run.output;
}

TEST(RunProgram, AStartThatCannotSucceedSaysWhyAtOnce) {
    test::TempFolder folder;
    const RunResult run = test::run_program(folder.path / L"eu4.exe", L"", {});
    EXPECT_FALSE(run.started);
    EXPECT_FALSE(run.finished);
    EXPECT_EQ(run.output, "run_program: eu4.exe did not start (error 2)\n");
}

}  // namespace
}  // namespace trevn
