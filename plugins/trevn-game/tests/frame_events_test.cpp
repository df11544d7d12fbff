/*
 * Tests the trackers that turn per-frame readings of the game into events: date, player,
 * out-of-sync state, wars and pending events. Each tracker remembers the last session and values,
 * and a test feeds it one frame after another and checks what it reports. The first look at a
 * session usually stores silently; the out-of-sync tracker differs, as it reports a session that
 * starts in a nonzero state. The two fixtures build wars and events in a SyntheticWorld and
 * shorten the reported changes to strings, so that their order is checked as well.
 */
#include "frame_events.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game_date.h"
#include "synthetic_world.h"

namespace trevn_game {
namespace {

using testing::Block;
using testing::SyntheticWorld;
using testing::tag_value;

// Turns a date into an hour count with years of 365 days and no leap days. For 11 November 1444
// that is 365 * 1444 + 10 + 304 = 527,374 days, so the result is 43800000 + 12,656,976 =
// 56,456,976. Month and day count from 1.
int32_t hours(int year, int month, int day) {
    static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int days = 365 * year + day - 1;
    for (int m = 1; m < month; ++m) days += kMonthDays[m - 1];
    return 43800000 + 24 * days;
}

TEST(DateTracker, DaysMonthsAndYears) {
    // Days counts the whole jump, while each flag is raised once at most: from 25 November to 2
    // December is 5 + 2 = 7 days, one day event and one month event. Going back in time raises
    // nothing.
    const struct {
        const char* why;
        int32_t before, now;
        bool day, month, year;
        int32_t days;
    } cases[] = {
        {"a day", hours(1444, 11, 11), hours(1444, 11, 12), true, false, false, 1},
        {"hours within the day", hours(1444, 11, 11), hours(1444, 11, 11) + 23, false, false, false,
         0},
        {"a jump within the month", hours(1444, 11, 11), hours(1444, 11, 20), true, false, false,
         9},
        {"a jump into the next month", hours(1444, 11, 25), hours(1444, 12, 2), true, true, false,
         7},
        {"into a new year", hours(1444, 12, 31), hours(1445, 1, 1), true, true, true, 1},
        {"back in time", hours(1444, 11, 11), hours(1444, 11, 1), false, false, false, 0},
    };
    for (const auto& c : cases) {
        DateTracker tracker;
        const DayEvents first = tracker.update(true, 4, c.before);
        EXPECT_FALSE(first.day || first.month || first.year) << c.why;  // a session's first frame
        const DayEvents events = tracker.update(true, 4, c.now);
        EXPECT_EQ(events.day, c.day) << c.why;
        EXPECT_EQ(events.month, c.month) << c.why;
        EXPECT_EQ(events.year, c.year) << c.why;
        // Without a day event the payload has no meaning, so it is not checked. Each case with a
        // month or a year also has a day.
        if (!c.day) continue;
        EXPECT_EQ(events.payload.size, 56u);
        EXPECT_EQ(events.payload.days, c.days) << c.why;
        EXPECT_EQ(events.payload.now.session, 4u);
        EXPECT_EQ(events.payload.before.session, 4u);
        EXPECT_EQ(events.payload.now.year, date_from_hours(c.now).year);
        EXPECT_EQ(events.payload.before.day, date_from_hours(c.before).day);
    }
}

TEST(DateTracker, AnotherSessionOrNoneStartsAfresh) {
    DateTracker tracker;
    tracker.update(true, 1, hours(1444, 11, 11));
    EXPECT_FALSE(tracker.update(true, 2, hours(1500, 1, 1)).day);  // a save of another campaign
    EXPECT_TRUE(tracker.update(true, 2, hours(1500, 1, 2)).day);
    EXPECT_FALSE(tracker.update(false, 2, 0).day);
    // Three days have passed since the last date seen, which would be a day event had the frame
    // outside the session not cleared the tracker.
    EXPECT_FALSE(tracker.update(true, 2, hours(1500, 1, 5)).day);  // the tracker forgot it
}

TEST(PlayerTracker, ASwitchWithinASession) {
    PlayerTracker tracker;
    TrevnGamePlayerEvent payload{};
    // The three letters as a little-endian word: 0x53, 0x57 and 0x45 are S, W and E, with a zero
    // byte on top.
    const uint32_t swe = 0x455753, fra = 0x415246;
    EXPECT_FALSE(update_player(tracker, swe, 1, payload));
    EXPECT_FALSE(update_player(tracker, swe, 1, payload));
    ASSERT_TRUE(update_player(tracker, fra, 1, payload));
    EXPECT_EQ(payload.size, 24u);
    // Compared over four bytes, so that the closing zero is checked too.
    EXPECT_EQ(std::string(payload.tag, 4), std::string("FRA\0", 4));
    EXPECT_EQ(std::string(payload.previous, 4), std::string("SWE\0", 4));
    EXPECT_EQ(payload.session, 1u);
    EXPECT_FALSE(update_player(tracker, swe, 2, payload));  // another session's first look
}

TEST(OosTracker, ChangesWithinASessionAndASessionStartingOutOfSync) {
    OosTracker tracker;
    TrevnGameOosEvent payload{};
    // The previous state counts as 0 when a session is first seen, so a first reading of 3 is
    // already a change.
    ASSERT_TRUE(update_out_of_sync(tracker, true, 3, 3, payload));
    EXPECT_EQ(payload.size, 24u);
    EXPECT_EQ(payload.state, 3);
    EXPECT_EQ(payload.previous, 0);
    EXPECT_EQ(payload.session, 3u);
    EXPECT_EQ(tracker.state.load(), 3u);
    EXPECT_FALSE(update_out_of_sync(tracker, true, 3, 3, payload));
    ASSERT_TRUE(update_out_of_sync(tracker, true, 3, 1, payload));
    EXPECT_EQ(payload.previous, 3);
    // Leaving the session resets the state without an event.
    EXPECT_FALSE(update_out_of_sync(tracker, false, 3, 1, payload));
    EXPECT_EQ(tracker.state.load(), 0u);
    // The next session begins at 0 whatever the last state was.
    tracker.state.store(1);
    // Had the 1 been carried over from the old session, this would be reported as a change from 1
    // to 0.
    EXPECT_FALSE(update_out_of_sync(tracker, true, 4, 0, payload));
    EXPECT_EQ(tracker.state.load(), 0u);
}

// SWE and NOR; wars in the root's list, each with its history.
class WarTracking : public ::testing::Test {
protected:
    // Declared before layout, which refers into it, since members are set up in the order of their
    // declaration.
    SyntheticWorld world;
    const WorldLayout& layout = world.layout;
    WarTracker tracker;
    // The root points at this vector's storage, so it has to live as long as the fixture and not
    // just during run().
    std::vector<uintptr_t> running;

    void SetUp() override {
        world.add_country("SWE");
        world.add_country("NOR");
        run({});
    }

    // Makes a war of SWE against NOR. Its start is reached from 0x128 through a node to the entry
    // that holds the hours. The war is not in the root's list until run() gets its address.
    Block& war(std::string_view name, int32_t start) {
        Block& made = world.make(0x160);
        world.put_string(made.data(), 0x28, name);
        made.put(0x150, tag_value("SWE", 0));
        made.put(0x158, tag_value("NOR", 1));
        Block& entry = world.make(0x18);
        entry.put(0x10, start);
        Block& node = world.make(0x18);
        node.put(0, entry.address());
        made.put(0x128, node.address());
        return made;
    }

    void run(const std::vector<uintptr_t>& wars) {
        running = wars;
        // The extra 0 gives an empty list a valid address too. The count written below leaves it
        // out.
        running.push_back(0);
        // Written again on each call, because assigning a longer list can move the storage.
        world.root.put(0x1E30, reinterpret_cast<uintptr_t>(running.data()));
        world.root.put(0x1E3C, static_cast<int32_t>(wars.size()));
    }

    // Runs one comparison and gives its changes in the order reported. A change other than a start
    // is told as ended.
    std::vector<std::string> update(uint64_t session, bool new_day, TrevnResult wanted = TREVN_OK) {
        std::vector<WarChange> changes;
        EXPECT_EQ(update_wars(tracker, layout, session, new_day, changes), wanted);
        std::vector<std::string> told;
        for (const WarChange& change : changes) {
            told.push_back((change.change == TREVN_GAME_WAR_STARTED ? "started " : "ended ") +
                           change.war.name);
        }
        return told;
    }
};

TEST_F(WarTracking, TheFirstLookStoresThenEndedWarsComeBeforeStartedOnes) {
    Block& first = war("First", 43900000);
    Block& second = war("Second", 43900000);
    Block& third = war("Third", 43900100);
    run({first.address(), second.address()});
    EXPECT_TRUE(update(1, false).empty());
    EXPECT_EQ(tracker.wars.size(), 2u);
    run({second.address(), third.address()});
    EXPECT_TRUE(update(1, false).empty());  // compared only on a day frame
    // The frame before did not update the stored list, so this compares with First and Second:
    // First is missing, Third is new, and Second stays silent.
    EXPECT_EQ(update(1, true), (std::vector<std::string>{"ended First", "started Third"}));
    // Another session's first look stores its wars silently, also on a day frame.
    run({first.address()});
    // Second is missing here but belonged to session 1, so it is not told as ended.
    EXPECT_TRUE(update(2, true).empty());
    EXPECT_EQ(tracker.session, 2u);
}

TEST_F(WarTracking, AWarWhoseNameCannotBeReadStoresNothing) {
    Block& first = war("First", 43900000);
    Block& second = war("Second", 43900000);
    run({first.address()});
    update(1, true);
    second.put<uint64_t>(0x28 + 16, 100);  // a size above the capacity
    run({first.address(), second.address()});
    // One unreadable name makes the whole comparison fail with no changes, even though First could
    // be read.
    EXPECT_TRUE(update(1, true, TREVN_ERROR_INTERNAL).empty());
    ASSERT_EQ(tracker.wars.size(), 1u);  // no half list
    EXPECT_EQ(tracker.wars[0].name, "First");
    world.put_string(second.data(), 0x28, "Second");
    // As the failed look stored nothing, Second still counts as new and its start is told now,
    // late but not lost.
    EXPECT_EQ(update(1, true), (std::vector<std::string>{"started Second"}));
}

TEST_F(WarTracking, AKnownWarKeepsItsNameAndWithoutTheHistoryItsStartIsZero) {
    Block& first = war("First", 43900000);
    run({first.address()});
    update(1, true);
    world.put_string(first.data(), 0x28, "Renamed");
    // A war is not recognised by its name: the same address with a new name is neither an end nor
    // a start, and the name stored first is kept.
    EXPECT_TRUE(update(1, true).empty());
    EXPECT_EQ(tracker.wars[0].name, "First");
    EXPECT_EQ(tracker.wars[0].start, 43900000);

    WorldLayout without_start = world.layout;
    without_start.war_start = {};
    std::vector<WarChange> changes;
    // Session 2 forces a new first look, as a war already known would keep the start stored
    // earlier. A missing war_start is no error: the call succeeds and the start is 0.
    ASSERT_EQ(update_wars(tracker, without_start, 2, true, changes), TREVN_OK);
    EXPECT_EQ(tracker.wars[0].start, 0);
}

// Sweden plays; its events and France's wait in the root's list.
class PendingTracking : public ::testing::Test {
protected:
    SyntheticWorld world;
    const WorldLayout& layout = world.layout;
    PendingEventTracker tracker;
    Block* entries = nullptr;
    std::vector<PendingEntryKey> shown;
    Block* swe_scope = nullptr;
    Block* fra_scope = nullptr;

    void SetUp() override {
        world.make_provinces(2);
        world.add_country("SWE");
        world.add_country("FRA");
        world.root.put(0x1E60, tag_value("SWE", 0));
        // Room for 16 entries of 0x28 bytes. show() does not check this, so a test must not pass
        // more keys.
        entries = &world.make(16 * 0x28);
        world.root.put(0x1EA0, entries->address());
        swe_scope = &scope(tag_value("SWE", 0));
        fra_scope = &scope(tag_value("FRA", 1));
        show({});
    }

    Block& scope(uint64_t country) {
        Block& made = world.make(0x50);
        made.put(0x2C, country);
        return made;
    }

    // Makes a new event block on each call, so a test has to reuse the returned key to show the
    // same entry in several frames.
    PendingEntryKey entry(int32_t id, Block* its_scope) {
        Block& event = world.make(0xA70);
        return {id, event.address(), its_scope->address()};
    }

    // Replaces the waiting list: event at 0x10, scope at 0x18 and id at 0x24 of each slot. Slots
    // past the new count keep their old bytes, so only the count ends the list.
    void show(const std::vector<PendingEntryKey>& keys) {
        shown = keys;
        for (size_t i = 0; i < keys.size(); ++i) {
            entries->put(i * 0x28 + 0x10, keys[i].event);
            entries->put(i * 0x28 + 0x18, keys[i].scope);
            entries->put(i * 0x28 + 0x24, keys[i].id);
        }
        world.root.put(0x1EAC, static_cast<int32_t>(keys.size()));
    }

    // One frame: the list early, the comparison late.
    std::vector<std::string> frame(uint64_t session) {
        // Must come before the comparison, which works on what was listed in this frame.
        list_frame_pending_entries(tracker, layout, true, session);
        std::vector<PendingChange> changes;
        uint32_t tag = 0;
        EXPECT_EQ(update_pending_events(tracker, layout, session, tag, changes), TREVN_OK);
        std::vector<std::string> told;
        for (const PendingChange& change : changes) {
            told.push_back((change.change == TREVN_GAME_PENDING_ADDED ? "added " : "gone ") +
                           std::to_string(change.entry));
        }
        return told;
    }
};

TEST_F(PendingTracking, StableEntriesOfThePlayersCountry) {
    const PendingEntryKey diet = entry(1, swe_scope);
    const PendingEntryKey french = entry(2, fra_scope);
    const PendingEntryKey flash = entry(3, swe_scope);
    show({diet, french});
    EXPECT_TRUE(frame(1).empty());  // the session's first frame stores
    const PendingEntryKey later = entry(4, swe_scope);
    show({diet, french, later});
    EXPECT_TRUE(frame(1).empty());
    // A new entry is told only when a second frame in a row still shows it. Entry 1 was there from
    // the first frame and is never told as added, and entry 2 is left out because its scope is
    // FRA.
    EXPECT_EQ(frame(1), (std::vector<std::string>{"added 4"}));
    show({diet, french, later, flash});  // one frame only
    EXPECT_TRUE(frame(1).empty());
    show({french, later});
    // Entry 1 is told as gone in the first frame without it. Entry 3 was seen in a single frame
    // and never told as added, so its end is not told either.
    EXPECT_EQ(frame(1), (std::vector<std::string>{"gone 1"}));
    const PendingEntryKey last = entry(5, swe_scope);
    show({french, later, last});
    EXPECT_TRUE(frame(1).empty());
    show({french, last});
    // Entry 5 is in its second frame just as entry 4 disappears; what is gone comes before what is
    // added.
    EXPECT_EQ(frame(1), (std::vector<std::string>{"gone 4", "added 5"}));
}

TEST_F(PendingTracking, ASwitchOfCountryOrSessionStoresSilently) {
    const PendingEntryKey diet = entry(1, swe_scope);
    const PendingEntryKey french = entry(2, fra_scope);
    show({diet, french});
    frame(1);
    frame(1);
    world.root.put(0x1E60, tag_value("FRA", 1));
    // The new country's entries replace the old ones without a "gone 1" or an "added 2".
    EXPECT_TRUE(frame(1).empty());
    EXPECT_EQ(tracker.kept.size(), 1u);
    EXPECT_EQ(tracker.kept[0].id, 2);
    EXPECT_TRUE(frame(2).empty());
    // An observer keeps nothing.
    world.root.put(0x1E60, tag_value("---", 0, 7));
    EXPECT_TRUE(frame(2).empty());
    EXPECT_TRUE(tracker.kept.empty());
    // Leaving the session forgets both parts.
    list_frame_pending_entries(tracker, layout, false, 2);
    EXPECT_FALSE(tracker.listed || tracker.kept_valid);
}

TEST_F(PendingTracking, AFailedReadLeavesTheTrackerAsItWas) {
    const PendingEntryKey diet = entry(1, swe_scope);
    show({diet});
    frame(1);
    frame(1);
    ASSERT_EQ(tracker.kept.size(), 1u);
    // A negative count makes the listing fail. list_frame_pending_entries returns nothing here, so
    // the error shows in the comparison that follows.
    world.root.put<int32_t>(0x1EAC, -1);
    std::vector<PendingChange> changes;
    uint32_t tag = 0;
    list_frame_pending_entries(tracker, layout, true, 1);
    EXPECT_EQ(update_pending_events(tracker, layout, 1, tag, changes), TREVN_ERROR_INTERNAL);
    EXPECT_EQ(tracker.kept.size(), 1u);
    // The comparison runs again once the list reads.
    show({});
    // Entry 1 survived the failed frame in kept, so its end is still told, and only once the list
    // can be read.
    EXPECT_EQ(frame(1), std::vector<std::string>{"gone 1"});
}

}  // namespace
}  // namespace trevn_game
