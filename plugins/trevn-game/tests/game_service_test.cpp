/*
 * Exercises the game service's public table against a synthetic game in memory. Each fixture test
 * resets the plugin and copies the synthetic layout into it; the tests then change memory or
 * layout fields and call the table. Some answers come straight from game memory, such as the
 * keyboard state, while out_of_sync() changes after frame_detour() has run a frame. The folder
 * tests swap in their own write-directory functions to show when the answer is cached, refused or
 * lost to a fault or failed allocation.
 */
#include "game_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "allocation_hook.h"
#include "fake_game_host.h"
#include "frame_hook.h"
#include "game_plugin.h"
#include "synthetic_game.h"
#include "write_folder.h"

namespace trevn_game {
namespace {

using testing::FakeGameHost;
using testing::SyntheticGame;

class GameService : public ::testing::Test {
protected:
    FakeGameHost host;
    SyntheticGame game;
    const TrevnGameApi& api = game_api();

    void SetUp() override {
        reset_game_plugin();
        // This is a copy, so tests that need another layout afterwards write to
        // game_plugin().layout or assign it again.
        game_plugin().layout = game.layout;
    }
};

TEST_F(GameService, TheTableHoldsItsSizeAndThirteenSlots) {
    EXPECT_EQ(api.size, 112u);
    // Walks the table as an array of pointers beginning at its first function. The size agrees
    // with this: 8 bytes up to is_ready plus 13 pointers of 8 bytes make 112.
    const void* const* slots = reinterpret_cast<const void* const*>(&api.is_ready);
    for (int i = 0; i < 13; ++i) EXPECT_NE(slots[i], nullptr) << i;
    // A slot is filled even when its feature is missing: the caller gets an error code instead of
    // a null function pointer.
    EXPECT_EQ(api.restart(testing::kOwnHandle, 0), TREVN_ERROR_UNSUPPORTED);
}

TEST_F(GameService, KeyboardReadsTheGuisHold) {
    struct Case {
        const char* name;
        std::function<void(SyntheticGame&)> arrange;
        uint32_t answer, bits;
    };
    // Bit 1 (value 1) stands for a text field and value 2 for the shortcut editor, which counts
    // only if its byte at 0x2C1 is set and the listener count at 0x2D8 is not zero. A missing or
    // faulting GUI still answers 1 with no bits. Without the symbols the answer is 0 and the
    // output stays untouched.
    const Case cases[] = {
        {"nothing holds it", [](SyntheticGame&) {}, 1, 0},
        {"a text field", [](SyntheticGame& g) { g.gui.put<uintptr_t>(0x1A8, 0x1234); }, 1, 1},
        {"the shortcut editor with listeners",
         [](SyntheticGame& g) {
             g.gui.put<uint8_t>(0x2C1, 1);
             g.gui.put<uint64_t>(0x2D8, 2);
         },
         1, 2},
        {"the shortcut editor without listeners",
         [](SyntheticGame& g) { g.gui.put<uint8_t>(0x2C1, 1); }, 1, 0},
        {"both",
         [](SyntheticGame& g) {
             g.gui.put<uintptr_t>(0x1A8, 0x1234);
             g.gui.put<uint8_t>(0x2C1, 1);
             g.gui.put<uint64_t>(0x2D8, 1);
         },
         1, 3},
        {"no GUI yet", [](SyntheticGame& g) { g.gui_global = 0; }, 1, 0},
        {"a GUI that faults", [](SyntheticGame& g) { g.gui_global = g.no_access.address(); }, 1, 0},
        {"a build without the symbols",
         [](SyntheticGame& g) {
             g.gui.put<uintptr_t>(0x1A8, 0x1234);
             g.layout.has_keyboard = false;
         },
         0, 99},
    };
    for (const Case& c : cases) {
        // A new synthetic game for each case keeps the fields set by one from leaking into the
        // next.
        SyntheticGame g;
        c.arrange(g);
        game_plugin().layout = g.layout;
        // 99 is no possible combination of the two bits, so it tells an untouched output from a
        // written 0.
        uint32_t bits = 99;
        EXPECT_EQ(api.keyboard(&bits), c.answer) << c.name;
        EXPECT_EQ(bits, c.bits) << c.name;
        // The output pointer is optional; null changes nothing about the answer.
        EXPECT_EQ(api.keyboard(nullptr), c.answer) << c.name;
    }
}

TEST_F(GameService, OutOfSyncFollowsTheLastFrame) {
    // Stands in for the game's own frame function behind the detour. The unary plus turns the
    // lambda into a plain function pointer, which the cast needs.
    frame_hook().original = reinterpret_cast<void*>(+[](void*, uint8_t) -> uintptr_t { return 0; });
    game.ready_byte = 1;
    game.enter_session(56456976, false, true);
    game.oos_handler.put<uint8_t>(0x8, 1);
    frame_detour(game.app.data(), 1);
    // The handler's byte gives value 1; the byte in the speed object adds 2 after the next frame,
    // hence 3.
    EXPECT_EQ(api.out_of_sync(), 1u);
    game.speed.put<uint8_t>(0x19, 1);
    frame_detour(game.app.data(), 1);
    EXPECT_EQ(api.out_of_sync(), 3u);
    // Back at the front end the answer falls to 0, although the test has not cleared either byte
    // itself.
    game.show_front_end(0);
    frame_detour(game.app.data(), 1);
    EXPECT_EQ(api.out_of_sync(), 0u);
}

TEST(WindowsFolder, TurnsTheGamesTextIntoAWindowsFolder) {
    struct Case {
        std::string game_text;
        std::string folder;
    };
    const Case cases[] = {
        {"C:/Users/x/Documents/", "C:\\Users\\x\\Documents"},
        {"C:/Users/x/Documents", "C:\\Users\\x\\Documents"},
        {"C:/Users/x//", "C:\\Users\\x"},
        {"C:/", "C:\\"},
        {"C://", "C:\\"},
        {"/", "\\"},
        {"//server/share/", "\\\\server\\share"},
        {"C:/Users/J\xC3\xB6rg/", "C:\\Users\\J\xC3\xB6rg"},
        // Not UTF-8: read in the ANSI code page (1252 here), then given as UTF-8.
        {"C:/Users/J\xF6rg/", "C:\\Users\\J\xC3\xB6rg"},
        {"", ""},
    };
    // The case with the single byte F6 depends on the machine's code page, so elsewhere the whole
    // test is skipped.
    if (GetACP() != 1252) GTEST_SKIP() << "the test expects the ANSI code page 1252";
    for (const Case& c : cases) EXPECT_EQ(windows_folder(c.game_text), c.folder) << c.game_text;
}

const char* g_write_dir = nullptr;
int g_write_dir_calls = 0;

const char* test_write_dir() {
    ++g_write_dir_calls;
    return g_write_dir;
}

TEST_F(GameService, UserDirAsksTheGameUntilItHasAFolderThenKeepsIt) {
    g_write_dir_calls = 0;
    game_plugin().layout.write_dir = test_write_dir;
    // Null and the empty text both mean that the game has no folder yet. Neither may be cached, so
    // each call has to ask again, which the count of at least 2 shows.
    g_write_dir = nullptr;
    EXPECT_EQ(api.user_dir(), nullptr);
    g_write_dir = "";
    EXPECT_EQ(api.user_dir(), nullptr);
    const int asked = g_write_dir_calls;
    EXPECT_GE(asked, 2);

    g_write_dir = "C:/Users/x/Documents/Paradox Interactive/Europa Universalis IV/";
    const char* folder = api.user_dir();
    ASSERT_NE(folder, nullptr);
    EXPECT_STREQ(folder, "C:\\Users\\x\\Documents\\Paradox Interactive\\Europa Universalis IV");
    const int after = g_write_dir_calls;
    g_write_dir = "D:/elsewhere/";
    // Compares the pointers, not the texts: callers may hold on to the first answer, so it must be
    // the same string even after the game's folder changes.
    EXPECT_EQ(api.user_dir(), folder);
    EXPECT_EQ(g_write_dir_calls, after);  // kept: the game is not asked again
}

// Out of memory while the folder is converted gives null and caches nothing (a later call asks
// again); queueing work answers 7.
TEST_F(GameService, OutOfMemoryGivesNoFolderAndQueuesNothing) {
    game_plugin().layout.write_dir = test_write_dir;
    g_write_dir = "C:/Users/x/Documents/Paradox Interactive/Europa Universalis IV/";
    // user_dir() reports failure only as null, so the lambda turns that into the result code the
    // helper is told to expect.
    EXPECT_TRUE(testing::answers_each_allocation_failure(TREVN_ERROR_OUT_OF_MEMORY, [&] {
        return api.user_dir() == nullptr ? TREVN_ERROR_OUT_OF_MEMORY : TREVN_OK;
    }));
    EXPECT_STREQ(api.user_dir(),
                 "C:\\Users\\x\\Documents\\Paradox Interactive\\Europa Universalis IV");
    EXPECT_TRUE(testing::answers_each_allocation_failure(
        TREVN_ERROR_OUT_OF_MEMORY, [&] { return api.run_on_main_thread([](void*) {}, nullptr); }));
}

TEST_F(GameService, UserDirRefusesTextsWithoutAnEnd) {
    // A NUL at 0x1FFFC is one byte too late; at 0x1FFFB the text is taken.
    std::string text(0x1FFFC, 'a');
    // Swaps three characters for three, so the length and the place of the NUL stay as they were.
    text.replace(0, 3, "C:/");
    g_write_dir = text.c_str();
    game_plugin().layout.write_dir = test_write_dir;
    EXPECT_EQ(api.user_dir(), nullptr);
    text.resize(0x1FFFB);
    // Fetched again because resize() changed the string. That this call succeeds also shows that
    // the refusal before it was not cached.
    g_write_dir = text.c_str();
    const char* folder = api.user_dir();
    ASSERT_NE(folder, nullptr);
    // Every character is kept: the text has no slash at its end to cut, and each slash becomes one
    // backslash.
    EXPECT_EQ(strlen(folder), 0x1FFFBu);
}

uintptr_t g_fault_address = 0;

const char* faulting_write_dir() {
    // Reads from a page without access, so the call faults inside the function the plugin calls.
    // The volatile keeps the read from being optimised away.
    return *reinterpret_cast<const char* const volatile*>(g_fault_address);
}

TEST_F(GameService, UserDirWithoutTheFunctionOrWhenItFaults) {
    EXPECT_EQ(api.user_dir(), nullptr);  // no function on this build
    g_fault_address = game.no_access.address();
    game_plugin().layout.write_dir = faulting_write_dir;
    EXPECT_EQ(api.user_dir(), nullptr);
    // The second call shows that the warning is logged once. The call without a function left no
    // line at all.
    EXPECT_EQ(api.user_dir(), nullptr);
    EXPECT_EQ(host.lines(), std::vector<std::string>{
                                "WARN  the game's PHYSFS_getWriteDir raised an access violation; "
                                "user_dir() answers NULL (logged once)"});
}

TEST_F(GameService, GettersWithoutASessionLeaveTheirOutputs) {
    TrevnGameSession session{};
    // The 77s would be overwritten if a getter wrote its output in spite of answering 0.
    session.number = 77;
    TrevnGameDate date{};
    date.year = 77;
    int32_t speed = 77, paused = 77;
    EXPECT_EQ(api.session(&session), 0u);
    EXPECT_EQ(api.date(&date), 0u);
    EXPECT_EQ(api.speed(&speed), 0u);
    EXPECT_EQ(api.paused(&paused), 0u);
    EXPECT_EQ(session.number, 77u);
    EXPECT_EQ(date.year, 77);
    EXPECT_EQ(speed, 77);
    EXPECT_EQ(paused, 0);  // paused writes "running" outside a session
    EXPECT_EQ(api.is_ready(), 0u);
    EXPECT_EQ(api.main_thread_id(), 0u);
    EXPECT_EQ(api.frame_count(), 0u);
    EXPECT_EQ(api.in_main_menu(), 0u);
    EXPECT_EQ(api.out_of_sync(), 0u);
}

}  // namespace
}  // namespace trevn_game
