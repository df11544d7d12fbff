/*
 * Starts real copies of the game double from several folders and checks how `find_running_game`
 * sorts them into the asked folder and the others. The processes are ended by their owners'
 * destructors, and these run before the temporary folder goes because the folder is declared
 * first. Other copies of the game may run on the test machine, so the checks count known folders
 * and never the size of the whole list.
 */
#include "manager/environment/running_game.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/base/unique_handle.h"
#include "core/tests/temp_folder.h"
#include "manager/environment/file_identity.h"

namespace trevn::manager {
namespace {

// The game double started from a folder, ended when this goes. It runs until it is ended
// (it waits for a log line that never comes, for at most 30 s).
class RunningDouble {
public:
    RunningDouble(const std::filesystem::path& exe, const wchar_t* arguments) {
        // The path is quoted because it may contain spaces. CreateProcessW may write into its
        // command line, so it gets the string's own buffer and not a constant. If the start fails,
        // the handle stays null and the test's first check reports it.
        std::wstring command = L"\"" + exe.native() + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                           nullptr, exe.parent_path().c_str(), &startup, &info)) {
            CloseHandle(info.hThread);
            process_.reset(info.hProcess);
        }
    }
    // TerminateProcess only requests the end. The wait lets Windows release the exe file, which
    // cannot be deleted while the process runs.
    ~RunningDouble() {
        if (!process_) return;
        TerminateProcess(process_.get(), 1);
        WaitForSingleObject(process_.get(), 10000);
    }
    RunningDouble(const RunningDouble&) = delete;
    RunningDouble& operator=(const RunningDouble&) = delete;

    HANDLE handle() const { return process_.get(); }

    // Joins the two halves of the FILETIME into one number of 100 ns steps, the form that
    // `started_at` is compared in. Zero means that the time could not be read.
    std::uint64_t creation_time() const {
        FILETIME created{}, exited{}, kernel{}, user{};
        if (!GetProcessTimes(process_.get(), &created, &exited, &kernel, &user)) return 0;
        return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    }

private:
    UniqueHandle process_;
};

constexpr const wchar_t* kRunOn = L"--frames 1 --until never-logged";

std::size_t count_same(const std::vector<std::filesystem::path>& folders,
                       const std::filesystem::path& folder) {
    // Compares the folders by identity, since the same folder can be spelled in more than one way.
    // The count shows duplicates as well as absence.
    return static_cast<std::size_t>(std::count_if(
        folders.begin(), folders.end(),
        [&](const std::filesystem::path& other) { return same_file(other, folder); }));
}

TEST(FindRunningGame, TheFolderItRunsFromAndTheOthers) {
    const test::TempFolder temp;
    const std::string double_exe = test::TempFolder::read(TREVN_TEST_STANDIN_EXE).value_or("");
    ASSERT_FALSE(double_exe.empty());
    for (const wchar_t* folder : {L"game", L"copy", L"idle", L"ended"}) {
        temp.write(std::filesystem::path(folder) / L"eu4.exe", double_exe);
    }
    // Two processes run from one folder, so `started_at` has to be the later of their start times.
    const RunningDouble first(temp / L"game/eu4.exe", kRunOn);
    const RunningDouble second(temp / L"game/eu4.exe", kRunOn);
    const RunningDouble copy(temp / L"copy/eu4.exe", kRunOn);
    const RunningDouble copy_again(temp / L"copy/eu4.exe", kRunOn);
    // Zero frames let this double end by itself, unlike the others.
    const RunningDouble ended(temp / L"ended/eu4.exe", L"--frames 0");
    for (const RunningDouble* running : {&first, &second, &copy, &copy_again, &ended}) {
        ASSERT_NE(running->handle(), nullptr);
    }
    // Ended, while its handle here keeps its process object.
    ASSERT_EQ(WaitForSingleObject(ended.handle(), 60000), WAIT_OBJECT_0);

    // Another case and a trailing `.` still name the folder `game`.
    const RunningGame game = find_running_game(temp / L"GAME\\.");
    EXPECT_TRUE(game.running);
    EXPECT_EQ(game.started_at, std::max(first.creation_time(), second.creation_time()));
    EXPECT_NE(game.started_at, 0u);
    // Two processes run from `copy`, but the folder is listed once.
    EXPECT_EQ(count_same(game.elsewhere, temp / L"copy"), 1u);
    EXPECT_EQ(count_same(game.elsewhere, temp / L"game"), 0u);
    EXPECT_EQ(count_same(game.elsewhere, temp / L"ended"), 0u);
    for (const std::filesystem::path& folder : game.elsewhere) {
        EXPECT_EQ(folder, folder.lexically_normal());
    }
    EXPECT_TRUE(game_running(temp / L"game"));

    // A folder with an idle exe, one whose process has ended and one that does not exist all give
    // the same answer. Both running folders then count as elsewhere.
    for (const wchar_t* idle : {L"idle", L"ended", L"missing"}) {
        const RunningGame other = find_running_game(temp / idle);
        EXPECT_FALSE(other.running) << idle;
        EXPECT_EQ(other.started_at, 0u) << idle;
        EXPECT_EQ(count_same(other.elsewhere, temp / L"game"), 1u) << idle;
        EXPECT_EQ(count_same(other.elsewhere, temp / L"copy"), 1u) << idle;
        EXPECT_FALSE(game_running(temp / idle)) << idle;
    }
}

}  // namespace
}  // namespace trevn::manager
