/*
 * Checks the war readers against a hand-built image of game memory. The fixture lays out wars,
 * their side lists and their dated histories as raw blocks, then hangs an array of running wars on
 * the root, where the readers look for it. Tests call the readers directly with a layout, or
 * through the API table after installing that layout in the plugin. They cover normal records,
 * stale handles, broken lists, missing layout groups and failed allocations.
 */
#include "world_wars.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "allocation_hook.h"
#include "game_date.h"
#include "game_plugin.h"
#include "synthetic_world.h"
#include "world_service.h"

namespace trevn_game {
namespace {

using testing::Block;
using testing::NoAccessPage;
using testing::SyntheticWorld;
using testing::tag_bytes;
using testing::tag_value;

// SWE (index 0) and NOR (index 1) at war; the root's list holds the running wars.
class Wars : public ::testing::Test {
protected:
    SyntheticWorld world;
    // Refers into world, so world must be declared before it.
    const WorldLayout& layout = world.layout;
    // The root stores the address of this vector's data, so it has to live as long as the readers
    // use the list.
    std::vector<uintptr_t> running;

    void SetUp() override {
        world.add_country("SWE");
        world.add_country("NOR");
    }

    // A war whose history holds entries with these dates, in this order.
    Block& add_war(std::string_view name, const std::vector<int32_t>& history) {
        // The block holds its name at 0x28, the two leading tags at 0x150 and 0x158, the side
        // lists at 0x48 and 0x78, and the head of the history at 0x128.
        Block& war = world.make(0x160);
        world.put_string(war.data(), 0x28, name);
        war.put(0x150, tag_value("SWE", 0));
        war.put(0x158, tag_value("NOR", 1));
        put_tags(war, 0x48, {tag_value("SWE", 0)});
        put_tags(war, 0x78, {tag_value("NOR", 1), tag_value("FRA", 2)});
        uintptr_t next = 0;
        // Built from the last date to the first, so each node can link to the one already made
        // after it. Dates {A, B} give a head node for A whose next is B; no dates leave the head
        // at 0.
        for (auto date = history.rbegin(); date != history.rend(); ++date) {
            // A node does not hold the date itself: it points to an entry, which has the date at
            // 0x10, while the node's own 0x10 is the link to the next node.
            Block& entry = world.make(0x18);
            entry.put(0x10, *date);
            Block& node = world.make(0x18);
            node.put(0, entry.address());
            node.put(0x10, next);
            next = node.address();
        }
        war.put(0x128, next);
        return war;
    }

    void put_tags(Block& object, size_t at, const std::vector<uint64_t>& tags) {
        // The extra 8 bytes keep the block from having size zero when there are no tags.
        Block& items = world.make(8 * tags.size() + 8);
        for (size_t i = 0; i < tags.size(); ++i) items.put(8 * i, tags[i]);
        // Stored as a begin and an end address, the end lying just past the last tag: two tags put
        // it 16 bytes after the begin.
        object.put(at, items.address());
        object.put(at + 8, items.address() + 8 * tags.size());
    }

    void run(const std::vector<uintptr_t>& wars) {
        running = wars;
        // An empty list is written as a null array with count 0, not as the address of an empty
        // vector.
        world.root.put(
            0x1E30, running.empty() ? uintptr_t{0} : reinterpret_cast<uintptr_t>(running.data()));
        world.root.put(0x1E3C, static_cast<int32_t>(running.size()));
    }
};

TEST_F(Wars, TheRunningWarsTheirRecordNameAndSides) {
    Block& war = add_war("Nordic War \xA7Rof\xA7! 1445", {kUnsetDate, 43900000});
    run({war.address()});
    std::vector<uint64_t> handles;
    ASSERT_EQ(list_wars(layout, handles), TREVN_OK);
    EXPECT_EQ(handles, (std::vector<uint64_t>{war.address()}));
    TrevnGameWar record{};
    ASSERT_EQ(read_war(layout, war.address(), record), TREVN_OK);
    EXPECT_EQ(record.war, war.address());
    // The length of 4 is given so that the terminating NUL is compared too.
    EXPECT_EQ(std::string(record.attacker, 4), std::string("SWE\0", 4));
    EXPECT_EQ(std::string(record.defender, 4), std::string("NOR\0", 4));
    std::string name;
    ASSERT_EQ(read_war_name(layout, war.address(), name), TREVN_OK);
    EXPECT_EQ(name, "Nordic War of 1445");
    std::vector<uint32_t> tags;
    ASSERT_EQ(read_war_side(layout, war.address(), 1, tags), TREVN_OK);
    // Side 1 is the defenders, in stored order, including FRA, which is not the leading defender.
    EXPECT_EQ(tags, (std::vector<uint32_t>{tag_bytes("NOR"), tag_bytes("FRA")}));
    // The vector still holds the defenders here, so a reader that appended instead of replacing
    // would fail.
    ASSERT_EQ(read_war_side(layout, war.address(), 0, tags), TREVN_OK);
    EXPECT_EQ(tags, (std::vector<uint32_t>{tag_bytes("SWE")}));
    EXPECT_EQ(read_war_side(layout, war.address(), 2, tags), TREVN_ERROR_INVALID_ARGUMENT);
}

// Out of memory anywhere in a war slot answers 7; nothing unwinds into the calling plugin.
TEST_F(Wars, EachAllocationFailureInTheWarSlotsAnswersOutOfMemory) {
    reset_game_plugin();
    // At 28 characters the name is too long for the usual in-place buffer of std::string, so
    // copying it has to allocate.
    Block& war = add_war("The war of the Nordic crowns", {kUnsetDate, 43900000});
    run({war.address()});
    // The API slots take no layout argument, so the synthetic one is installed in the plugin
    // before they are called.
    game_plugin().world = world.layout;
    testing::OpenGate gate;
    const TrevnGameWorldApi& api = world_api();
    const uint64_t handle = war.address();
    uint64_t handles[4] = {};
    TrevnGameWar record{};
    record.size = sizeof record;
    char text[64] = {};
    char tags[4][4] = {};
    uint32_t count = 0;
    struct Slot {
        const char* name;
        std::function<TrevnResult()> call;
    };
    // Each call is wrapped as a closure that can be repeated, since the helper runs it again for
    // different failing allocations. The buffers are large enough that a short buffer is not what
    // stops a call.
    const Slot slots[] = {
        {"wars", [&] { return api.wars(handles, 4, &count); }},
        {"war", [&] { return api.war(handle, &record); }},
        {"war_name", [&] { return api.war_name(handle, text, sizeof text, &count); }},
        {"war_side", [&] { return api.war_side(handle, 1, tags, 4, &count); }},
    };
    for (const Slot& slot : slots) {
        EXPECT_TRUE(testing::answers_each_allocation_failure(TREVN_ERROR_OUT_OF_MEMORY, slot.call))
            << slot.name;
    }
}

// A handle not among the running wars is never read: a page that faults answers 11, not 10.
TEST_F(Wars, AStaleOrMadeUpHandleIsNotFoundAndNeverRead) {
    // Well formed in memory but left out of the running list, so only the membership check can
    // turn it down.
    Block& ended = add_war("Ended", {43900000});
    run({add_war("Running", {43900000}).address()});
    NoAccessPage page;
    // Three kinds of bad handle: an address that faults when read, a real war that is not listed,
    // and null.
    for (const uint64_t handle :
         {uint64_t{page.address()}, uint64_t{ended.address()}, uint64_t{0}}) {
        TrevnGameWar record{};
        std::string name;
        std::vector<uint32_t> tags;
        int32_t start = 0;
        EXPECT_EQ(check_war(layout, handle), TREVN_ERROR_NOT_FOUND);
        EXPECT_EQ(read_war(layout, handle, record), TREVN_ERROR_NOT_FOUND);
        EXPECT_EQ(read_war_name(layout, handle, name), TREVN_ERROR_NOT_FOUND);
        EXPECT_EQ(read_war_side(layout, handle, 0, tags), TREVN_ERROR_NOT_FOUND);
        EXPECT_EQ(war_start(layout, handle, start), TREVN_ERROR_NOT_FOUND);
    }
}

TEST_F(Wars, TheStartIsTheFirstHistoryEntryAfterYearOne) {
    // Adds 960 to the unset date, well under the 365 * 24 = 8,760 hours of a year, so a plain
    // "differs from unset" test would wrongly accept it.
    const int32_t year_one_later = kUnsetDate + 24 * 40;  // still in year 1
    Block& dated = add_war("Dated", {kUnsetDate, year_one_later, 43900000, 44000000});
    Block& undated = add_war("Undated", {kUnsetDate, year_one_later});
    Block& empty = add_war("Empty", {});
    run({dated.address(), undated.address(), empty.address()});
    int32_t start = 0;
    ASSERT_EQ(war_start(layout, dated.address(), start), TREVN_OK);
    // The first two entries are skipped as year 1; the third wins, and the later 44000000 is not
    // looked at for the result.
    EXPECT_EQ(start, 43900000);
    ASSERT_EQ(war_start(layout, undated.address(), start), TREVN_OK);
    // With no usable date, or no history at all, the call still succeeds and gives 43808760.
    EXPECT_EQ(start, 43808760);
    ASSERT_EQ(war_start(layout, empty.address(), start), TREVN_OK);
    EXPECT_EQ(start, 43808760);

    // A history that loops on itself ends after 100,000 nodes.
    Block& entry = world.make(0x18);
    // An unset date never qualifies as a start, so the walk cannot stop early and has to follow
    // the loop.
    entry.put<int32_t>(0x10, kUnsetDate);
    Block& node = world.make(0x18);
    node.put(0, entry.address());
    node.put(0x10, node.address());
    dated.put(0x128, node.address());
    EXPECT_EQ(war_start(layout, dated.address(), start), TREVN_ERROR_INTERNAL);
    // A node without its entry is torn.
    node.put<uintptr_t>(0, 0);
    EXPECT_EQ(war_start(layout, dated.address(), start), TREVN_ERROR_INTERNAL);
}

TEST_F(Wars, ImpossibleListsAndAbsentGroups) {
    Block& war = add_war("War", {43900000});
    run({war.address()});
    std::vector<uint64_t> handles;
    const struct {
        const char* why;
        uintptr_t wars;
        int32_t count;
    } cases[] = {
        {"4,097 wars", war.address(), 4097},
        {"a negative count", war.address(), -1},
        {"a count without its array", 0, 1},
    };
    for (const auto& c : cases) {
        // Written straight to the root, because run() always stores a count that matches its
        // array.
        world.root.put(0x1E30, c.wars);
        world.root.put(0x1E3C, c.count);
        EXPECT_EQ(list_wars(layout, handles), TREVN_ERROR_INTERNAL) << c.why;
    }
    // Puts a sound list back first: the handle is looked up there before the side is read, and the
    // last case above would fail for its own reason.
    run({war.address()});
    // A side vector whose end lies before its begin, or whose length is not whole tags.
    std::vector<uint32_t> tags;
    // 0x50 is the end address of the attackers' list, whose begin at 0x48 stays set, so the end
    // now comes before the begin.
    war.put<uintptr_t>(0x50, 0);
    EXPECT_EQ(read_war_side(layout, war.address(), 0, tags), TREVN_ERROR_INTERNAL);

    // A copy, so that blanking one group leaves the fixture's layout whole. Without the start
    // group only war_start is refused; read_war still answers.
    WorldLayout without_start = layout;
    without_start.war_start = {};
    int32_t start = 0;
    EXPECT_EQ(war_start(without_start, war.address(), start), TREVN_ERROR_NOT_DECLARED);
    TrevnGameWar record{};
    EXPECT_EQ(read_war(without_start, war.address(), record), TREVN_OK);
    WorldLayout without_wars = layout;
    // The list is what handles are checked against, so without it even a valid handle gets "not
    // declared" rather than "not found".
    without_wars.war_list = {};
    EXPECT_EQ(list_wars(without_wars, handles), TREVN_ERROR_NOT_DECLARED);
    EXPECT_EQ(read_war_side(without_wars, war.address(), 0, tags), TREVN_ERROR_NOT_DECLARED);
}

}  // namespace
}  // namespace trevn_game
