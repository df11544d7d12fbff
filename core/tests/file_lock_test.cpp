#include "core/base/file_lock.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/base/text.h"
#include "core/tests/temp_folder.h"

namespace {

using trevn::FileLock;

TEST(FileLock, OneNameForEverySpellingOfAPath) {
    trevn::test::TempFolder folder;
    const std::filesystem::path file = folder / "trevn.toml";
    std::wstring upper = file.wstring();
    for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
    std::wstring forward = file.wstring();
    for (wchar_t& c : forward) {
        if (c == L'\\') c = L'/';
    }
    const std::wstring name = trevn::file_lock_name(file);
    const std::wstring same[] = {
        upper,
        forward,
        L"\\\\?\\" + file.wstring(),
        (folder / "sub" / ".." / "trevn.toml").wstring(),
    };
    for (const std::wstring& spelling : same) {
        SCOPED_TRACE(trevn::utf8_from_wide(spelling));
        EXPECT_EQ(trevn::file_lock_name(spelling), name);
    }
    EXPECT_NE(trevn::file_lock_name(folder / "trust.toml"), name);
    EXPECT_NE(trevn::file_lock_name(folder / "trevn.toml.tmp"), name);
    EXPECT_LT(name.size(), 64u);
}

TEST(FileLock, ExcludesAnotherThreadUntilReleased) {
    trevn::test::TempFolder folder;
    const std::filesystem::path file = folder / "trust.toml";
    auto holder = std::make_unique<FileLock>(file);
    ASSERT_TRUE(holder->held()) << holder->error();

    std::string error;
    bool held = true;
    std::thread([&] {
        const FileLock other(file, 200);
        held = other.held();
        error = other.error();
    }).join();
    EXPECT_FALSE(held);
    EXPECT_EQ(error, "cannot lock " + trevn::utf8_from_wide(file.wstring()) +
                         ": another program has been editing it for 200 ms; try again");

    holder.reset();
    std::thread([&] {
        const FileLock other(file, 200);
        held = other.held();
    }).join();
    EXPECT_TRUE(held);
}

TEST(FileLock, NestsOnOneThreadAndLeavesOtherFilesFree) {
    trevn::test::TempFolder folder;
    const FileLock outer(folder / "trevn.toml");
    const FileLock inner(folder / "trevn.toml", 0);
    EXPECT_TRUE(outer.held());
    EXPECT_TRUE(inner.held());
    bool other_held = false;
    std::thread([&] { other_held = FileLock(folder / "trust.toml", 0).held(); }).join();
    EXPECT_TRUE(other_held);
}

// A program that dies while editing must not block every later edit.
TEST(FileLock, TakesOverFromAHolderThatDied) {
    trevn::test::TempFolder folder;
    const std::filesystem::path file = folder / "trevn.toml";
    std::thread([&] {
        // Never released, as when the holding process is killed.
        static FileLock* abandoned = nullptr;
        abandoned = new FileLock(file);
        EXPECT_TRUE(abandoned->held());
    }).join();
    const FileLock lock(file, 1000);
    EXPECT_TRUE(lock.held()) << lock.error();
}

// Separate lock objects on separate threads, each doing read-modify-write of one counter.
TEST(FileLock, ReadModifyWriteUnderTheLockLosesNoUpdate) {
    trevn::test::TempFolder folder;
    const std::filesystem::path file = folder.write("counter.txt", "0");
    constexpr int kThreads = 4;
    constexpr int kRounds = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                const FileLock lock(file);
                ASSERT_TRUE(lock.held()) << lock.error();
                const int value = std::stoi(trevn::test::TempFolder::read(file).value_or("0"));
                std::this_thread::yield();
                folder.write("counter.txt", std::to_string(value + 1));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(trevn::test::TempFolder::read(file), std::to_string(kThreads * kRounds));
}

}  // namespace
