/*
 * Checks read_snapshot against a game built in memory. The table tests make a fresh FakeGameHost
 * and SyntheticGame for each case, let a lambda change the memory or the layout, and then read a
 * snapshot through that layout. A FaultLog goes into each read and has to outlive the frames whose
 * faults it keeps count of, while the host gathers the log lines. The last test turns to
 * exceptions that must pass through the reader instead of ending in an unreadable snapshot.
 */
#include "snapshot.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "fake_game_host.h"
#include "core/base/guarded_call.h"
#include "synthetic_game.h"
#include "write_folder.h"

namespace trevn_game {
namespace {

using testing::FakeGameHost;
using testing::SyntheticGame;

// Must differ from 43808760, the date the SyntheticGame constructor writes, because the last case
// of the first test expects that value to mean no session.
constexpr int32_t k1444 = 56456976;

TEST(Snapshot, ShowsASessionOnlyWhenEveryConditionHolds) {
    struct Case {
        const char* name;
        std::function<void(SyntheticGame&)> arrange;
        bool in_session;
    };
    const Case cases[] = {
        {"a running campaign", [](SyntheticGame& g) { g.enter_session(k1444); }, true},
        {"no root yet", [](SyntheticGame& g) { g.root_global = 0; }, false},
        {"no session in the root", [](SyntheticGame&) {}, false},
        {"the front end", [](SyntheticGame& g) { g.show_front_end(0); }, false},
        {"a session of another class", [](SyntheticGame& g) { g.show_other_session(); }, false},
        {"a session without its speed object",
         [](SyntheticGame& g) {
             g.enter_session(k1444);
             g.session.put<uintptr_t>(0x418, 0);
         },
         false},
        {"the date still unset", [](SyntheticGame& g) { g.enter_session(43808760); }, false},
    };
    for (const Case& c : cases) {
        FakeGameHost host;
        SyntheticGame game;
        c.arrange(game);
        FaultLog faults;
        const GameSnapshot s = read_snapshot(game.layout, 7, faults);
        // Having no session is a normal state: the snapshot stays readable and in_session turns
        // false, unlike the access violations further down.
        EXPECT_TRUE(s.readable) << c.name;
        EXPECT_EQ(s.in_session, c.in_session) << c.name;
        EXPECT_EQ(s.swap_count, 7u) << c.name;
        if (!c.in_session) {
            EXPECT_EQ(s.session, nullptr) << c.name;
            EXPECT_EQ(s.speed, 0) << c.name;
        }
    }
}

TEST(Snapshot, ReadsTheSessionsFacts) {
    struct Case {
        const char* name;
        std::function<void(SyntheticGame&)> arrange;
        bool ironman, multiplayer;
        // The handler's flag and the pause byte set together give 3; a null handler gives 0 even
        // when the flag is set.
        uint8_t out_of_sync;
        // Speed is the index at 0x1E08 plus one, so index 1 reads as 2 and 4 as 5, while 7 and -1
        // give 0. Paused is 1 for the player's pause, 2 for another pause and 0 otherwise.
        int32_t speed, paused;
    };
    const Case cases[] = {
        {"a plain session", [](SyntheticGame&) {}, false, false, 0, 2, 0},
        {"ironman and multiplayer", [](SyntheticGame& g) { g.enter_session(k1444, true, true); },
         true, true, 0, 2, 0},
        {"speed index 4 is speed 5", [](SyntheticGame& g) { g.root.put<int32_t>(0x1E08, 4); },
         false, false, 0, 5, 0},
        {"speed index 7 is unknown", [](SyntheticGame& g) { g.root.put<int32_t>(0x1E08, 7); },
         false, false, 0, 0, 0},
        {"a negative index is unknown", [](SyntheticGame& g) { g.root.put<int32_t>(0x1E08, -1); },
         false, false, 0, 0, 0},
        {"paused by the player", [](SyntheticGame& g) { g.speed.put<uint8_t>(0x48, 1); }, false,
         false, 0, 2, 1},
        {"paused otherwise",
         [](SyntheticGame& g) { g.speed.put<uint8_t>(testing::kOtherPause, 1); }, false, false, 0,
         2, 2},
        {"out of sync and paused for it",
         [](SyntheticGame& g) {
             // Byte 0x19 of the speed object is not one that test_is_paused looks at, so this case
             // ends with paused 0 while out_of_sync carries the pause.
             g.oos_handler.put<uint8_t>(0x8, 1);
             g.speed.put<uint8_t>(0x19, 1);
         },
         false, false, 3, 2, 0},
        {"an out-of-sync flag without a handler counts for nothing",
         [](SyntheticGame& g) {
             g.oos_handler.put<uint8_t>(0x8, 1);
             g.session.put<uintptr_t>(0x5C0, 0);
         },
         false, false, 0, 2, 0},
        {"without the out-of-sync, speed and pause symbols",
         [](SyntheticGame& g) {
             // The bytes are set on purpose: a reader that ignored the two has_ flags would report
             // them, and the speed index 1 would show as 2.
             g.oos_handler.put<uint8_t>(0x8, 1);
             g.speed.put<uint8_t>(0x48, 1);
             g.layout.has_out_of_sync = false;
             g.layout.has_speed_and_pause = false;
         },
         false, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        FakeGameHost host;
        SyntheticGame game;
        // The session and the speed index go in before arrange, so a case overrides just what it
        // is about and the others keep speed 2.
        game.enter_session(k1444);
        game.root.put<int32_t>(0x1E08, 1);
        c.arrange(game);
        FaultLog faults;
        const GameSnapshot s = read_snapshot(game.layout, 0, faults);
        ASSERT_TRUE(s.in_session) << c.name;
        EXPECT_EQ(s.session, game.session.data()) << c.name;
        EXPECT_EQ(s.date, k1444) << c.name;
        EXPECT_EQ(s.ironman, c.ironman) << c.name;
        EXPECT_EQ(s.multiplayer, c.multiplayer) << c.name;
        EXPECT_EQ(s.out_of_sync, c.out_of_sync) << c.name;
        EXPECT_EQ(s.speed, c.speed) << c.name;
        EXPECT_EQ(s.paused, c.paused) << c.name;
    }
}

TEST(Snapshot, AnAccessViolationMakesItUnreadable) {
    struct Case {
        const char* name;
        std::function<void(SyntheticGame&)> arrange;
        const char* logged;  // once, however many frames fault
    };
    // The first two cases fault on plain memory reads and expect no log line; the last two fault
    // inside a function the layout points to, and the expected line names that function.
    const Case cases[] = {
        {"the root global points nowhere", [](SyntheticGame& g) { g.break_root(); }, nullptr},
        {"the speed object points nowhere",
         [](SyntheticGame& g) { g.session.put(0x418, g.no_access.address()); }, nullptr},
        {"the game's is_multiplayer faults",
         [](SyntheticGame& g) { g.layout.is_multiplayer = testing::faulting_test; },
         "WARN  the game's is_multiplayer raised an access violation; this frame's snapshot is "
         "unreadable (logged once)"},
        {"the game's is_paused faults",
         [](SyntheticGame& g) { g.layout.is_paused = testing::faulting_test; },
         "WARN  the game's is_paused raised an access violation; this frame's snapshot is "
         "unreadable (logged once)"},
    };
    for (const Case& c : cases) {
        FakeGameHost host;
        SyntheticGame game;
        // Ironman and multiplayer are switched on so that the false values expected below show
        // that a faulting frame reports neither of them.
        game.enter_session(k1444, true, true);
        c.arrange(game);
        // One log serves all three frames, since logging once can be seen only if the log survives
        // from one read to the next.
        FaultLog faults;
        for (int frame = 0; frame < 3; ++frame) {
            const GameSnapshot s = read_snapshot(game.layout, 5, faults);
            EXPECT_FALSE(s.readable) << c.name;
            EXPECT_FALSE(s.in_session) << c.name;
            EXPECT_EQ(s.session, nullptr) << c.name;
            EXPECT_EQ(s.date, 0) << c.name;
            EXPECT_FALSE(s.ironman) << c.name;
            EXPECT_FALSE(s.multiplayer) << c.name;
            EXPECT_EQ(s.swap_count, 5u) << c.name;
        }
        const std::vector<std::string> expected =
            c.logged != nullptr ? std::vector<std::string>{c.logged} : std::vector<std::string>{};
        EXPECT_EQ(host.lines(), expected) << c.name;
    }
}

// The guard takes access violations alone: a C++ throw or another structured exception in
// the game's code goes on to the frames above, as if there were no guard.
constexpr uint32_t kDivideByZero = 0xC0000094;

bool throws_from_the_game(void*) {
    throw std::runtime_error("not an access violation");
}

bool divides_by_zero(void*) {
    RaiseException(kDivideByZero, 0, 0, nullptr);
    return false;
}

const char* write_dir_divides_by_zero() {
    RaiseException(kDivideByZero, 0, 0, nullptr);
    return nullptr;
}

TEST(Snapshot, OtherExceptionsAreNotTaken) {
    FakeGameHost host;
    SyntheticGame game;
    game.enter_session(k1444);
    FaultLog faults;
    // The layout is copied so that the throwing function does not stay in game.layout for the
    // cases below.
    EXPECT_THROW(
        {
            GameLayout layout = game.layout;
            layout.is_multiplayer = throws_from_the_game;
            read_snapshot(layout, 0, faults);
        },
        std::runtime_error);

    // A structured exception is not a C++ type that EXPECT_THROW could match, so these reads run
    // inside an outer call_guarded, which reports the exception's code.
    struct Case {
        const char* name;
        std::function<void()> read;
    };
    const Case cases[] = {
        {"the game's is_multiplayer",
         [&] {
             GameLayout layout = game.layout;
             layout.is_multiplayer = divides_by_zero;
             read_snapshot(layout, 0, faults);
         }},
        {"the game's is_paused",
         [&] {
             GameLayout layout = game.layout;
             layout.is_paused = divides_by_zero;
             read_snapshot(layout, 0, faults);
         }},
        {"the game's PHYSFS_getWriteDir",
         [&] {
             WriteFolderCache cache;
             cache.get(write_dir_divides_by_zero, faults);
         }},
    };
    for (const Case& c : cases) {
        // The table is const and the guard passes a plain void pointer, so a mutable copy is
        // needed to take the address of.
        std::function<void()> read = c.read;
        uint32_t code = 0;
        EXPECT_FALSE(trevn::call_guarded(
            [](void* argument) { (*static_cast<std::function<void()>*>(argument))(); }, &read,
            &code))
            << c.name;
        EXPECT_EQ(code, kDivideByZero) << c.name;
    }
    EXPECT_TRUE(host.lines().empty());
}

}  // namespace
}  // namespace trevn_game
