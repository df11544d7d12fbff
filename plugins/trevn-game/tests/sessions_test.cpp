/*
 * Feeds the session tracker made-up snapshots, one per frame, and compares the changes it reports.
 * A small helper turns each set of changes into a short text, so a case reads as a list of frames
 * with the expected events. Together the cases cover what ends a session, what starts the next one
 * and how the numbers run on.
 */
#include "sessions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trevn_game {
namespace {

// Only the addresses matter: they serve as two distinct session objects.
int g_a = 0, g_b = 0;
const void* const kSessionA = &g_a;
const void* const kSessionB = &g_b;

// The defaults describe one unchanged single-player session, so a case names just what differs
// from it.
GameSnapshot shown(const void* session, bool ironman = false, bool multiplayer = false,
                   uint64_t swaps = 1) {
    GameSnapshot s;
    s.readable = true;
    s.in_session = true;
    s.session = session;
    s.date = 56456976;
    s.ironman = ironman;
    s.multiplayer = multiplayer;
    s.swap_count = swaps;
    return s;
}

// A readable snapshot without a session ends an open one, unlike unreadable(), which says nothing
// about the game and leaves it open.
GameSnapshot none(uint64_t swaps = 1) {
    GameSnapshot s;
    s.readable = true;
    s.swap_count = swaps;
    return s;
}

GameSnapshot unreadable() {
    return GameSnapshot{};
}

// "+3 im" for session 3 started in ironman, "-3" for its end.
std::string describe(const SessionChanges& changes) {
    std::string text;
    // Reads the first count items only, in the order reported, so the text also checks that an end
    // comes before the start that replaces it.
    for (size_t i = 0; i < changes.count; ++i) {
        const TrevnGameSession& c = changes.items[i];
        EXPECT_EQ(c.size, 24u);
        if (!text.empty()) text += ' ';
        text += (c.change == TREVN_GAME_SESSION_STARTED ? "+" : "-") + std::to_string(c.number);
        if (c.ironman) text += " im";
        if (c.multiplayer) text += " mp";
    }
    return text;
}

TEST(SessionTracker, FollowsTheSnapshotsFrameByFrame) {
    struct Frame {
        GameSnapshot snapshot;
        const char* changes;
    };
    struct Case {
        const char* name;
        std::vector<Frame> frames;
    };
    // An end carries the flags its session had, not the new ones: switching ironman off gives "-2
    // im +3". A swap count going from 1 to 3 is enough for "-1 +2" even though the session pointer
    // is the same.
    const Case cases[] = {
        {"no session, then one that stays",
         {{none(), ""},
          {shown(kSessionA), "+1"},
          {shown(kSessionA), ""},
          {none(), "-1"},
          {none(), ""}}},
        {"an unreadable frame keeps the open session and starts none",
         {{unreadable(), ""},
          {shown(kSessionA), "+1"},
          {unreadable(), ""},
          {shown(kSessionA), ""}}},
        {"ironman switched on and off: end and start with the next number",
         {{shown(kSessionA), "+1"},
          {shown(kSessionA, true), "-1 +2 im"},
          {shown(kSessionA, false), "-2 im +3"}}},
        {"multiplayer flips likewise",
         {{shown(kSessionA, false, true), "+1 mp"}, {shown(kSessionA), "-1 mp +2"}}},
        {"a save loaded into the same session object: the swap count moved",
         {{shown(kSessionA, false, false, 1), "+1"}, {shown(kSessionA, false, false, 3), "-1 +2"}}},
        {"another session object", {{shown(kSessionA), "+1"}, {shown(kSessionB), "-1 +2"}}},
        {"numbers grow across the menu",
         {{shown(kSessionA), "+1"}, {none(), "-1"}, {shown(kSessionB, true), "+2 im"}}},
    };
    for (const Case& c : cases) {
        // A new tracker per case, so numbering begins at 1 each time; within a case the frames
        // share it and build on each other.
        SessionTracker tracker;
        EXPECT_FALSE(tracker.open()) << c.name;
        int frame = 0;
        for (const Frame& f : c.frames) {
            EXPECT_EQ(describe(tracker.update(f.snapshot)), f.changes)
                << c.name << ", frame " << frame;
            ++frame;
        }
    }
}

}  // namespace
}  // namespace trevn_game
