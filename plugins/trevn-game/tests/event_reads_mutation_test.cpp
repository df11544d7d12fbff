// The war, diplomacy, pending-event and statistics reads over game memory that was changed
// byte by byte: whatever the bytes, every read answers and nothing leaves the guard.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frame_events.h"
#include "synthetic_world.h"
#include "world_diplomacy.h"
#include "world_pending.h"
#include "world_wars.h"

namespace trevn_game {
namespace {

using testing::Block;
using testing::SyntheticWorld;
using testing::tag_value;

// SWE and FRA at war, allied, each with statuses, opinions, rivals and a subject vector; an
// event of SWE waiting; SWE's income series.
struct EventWorld {
    SyntheticWorld world;
    // Held as a member because the root stores the address of this vector's storage. It is not one
    // of the world's blocks, so the rounds below never change it.
    std::vector<uintptr_t> wars;

    EventWorld() {
        world.make_provinces(3);
        Block& swe = world.add_country("SWE");
        Block& fra = world.add_country("FRA");
        Block& owned = world.make(8);
        owned.put<int32_t>(0, 1);
        for (Block* country : {&swe, &fra}) {
            // A list of this shape is a pointer with an int32 count 12 bytes after it: 0x1338 and
            // 0x1344 here, 0x1E30 and 0x1E3C for the wars, 0x1EA0 and 0x1EAC for the events. Both
            // countries share the one block.
            country->put(0x1338, owned.address());
            country->put<int32_t>(0x1344, 1);
        }
        std::memcpy(world.entry(1) + 0x468, &swe.bytes[0x20], 8);
        world.root.put(0x1E60, tag_value("SWE", 0));

        Block& war = world.make(0x160);
        // Longer than the 15 characters that MSVC's std::string keeps in place, so a string of
        // that form needs a pointer to its text.
        world.put_string(war.data(), 0x28, "A war with a name longer than sixteen");
        war.put(0x150, tag_value("SWE", 0));
        war.put(0x158, tag_value("FRA", 1));
        tags(war, 0x48, {tag_value("SWE", 0)});
        tags(war, 0x78, {tag_value("FRA", 1)});
        Block& entry = world.make(0x18);
        entry.put<int32_t>(0x10, 43900000);
        Block& node = world.make(0x18);
        node.put(0, entry.address());
        // The start date is three steps away: the war points to the node, the node to the entry,
        // and the entry holds the hours at 0x10.
        war.put(0x128, node.address());
        wars = {war.address()};
        world.root.put(0x1E30, reinterpret_cast<uintptr_t>(wars.data()));
        world.root.put<int32_t>(0x1E3C, 1);

        Block& alliance = world.make(0x48);
        alliance.put(0x10, tag_value("SWE", 0));
        alliance.put(0x18, tag_value("FRA", 1));
        alliance.put(0x40, world.keyed(0x30, 0x10, "personal_union").address());
        Block& data = world.make(16);
        data.put(8, alliance.address());
        Block* countries[2] = {&swe, &fra};
        for (int a = 0; a < 2; ++a) {
            Block& country = *countries[a];
            // The same data block hangs under both lists of both countries, so one changed byte in
            // it is met on four paths.
            country.put(0x14F8 + 0x80, data.address());
            country.put<int32_t>(0x14F8 + 0x8C, 1);
            country.put(0x14F8 + 0x128, data.address());
            country.put<int32_t>(0x14F8 + 0x134, 1);
            Block& statuses = world.make(2 * 0x48);
            for (int b = 0; b < 2; ++b) {
                // Each row points back to its own country's 0x14F8 part and carries the tag of the
                // country it is about: row 0 is SWE, row 1 is FRA.
                statuses.put(b * 0x48, country.address() + 0x14F8);
                statuses.put(b * 0x48 + 0x10,
                             tag_value(b == 0 ? "SWE" : "FRA", static_cast<int16_t>(b)));
            }
            country.put(0x1510, statuses.address());
            country.put(0x1518, statuses.address() + 2 * 0x48);
            Block& opinions = world.make(4);
            country.put(0x2380, opinions.address());
            country.put(0x2388, opinions.address() + 4);
            Block& rival = world.make(0x30);
            rival.put(0x10, tag_value(a == 0 ? "FRA" : "SWE", static_cast<int16_t>(1 - a)));
            country.put(0x2248, rival.address());
            // Both countries get the same subject and, below, the same overlord. read_all() asks
            // only for SWE's subjects and FRA's overlord, where these values make sense.
            tags(country, 0x1A18, {tag_value("FRA", 1)});
            country.put(0x18F0, tag_value("SWE", 0));
        }

        Block& event = world.make(0xA70);
        world.put_string(event.data(), 0x20, "swedish_diet.1");
        world.put_string(event.data(), 0x7E0, "swedish_diet.1.t");
        tags(event, 0x790, {1, 2});
        Block& scope = world.make(0x50);
        scope.put<int32_t>(0x28, 1);
        scope.put(0x2C, tag_value("SWE", 0, 0, 0));
        Block& entries = world.make(0x28);
        entries.put(0x10, event.address());
        entries.put(0x18, scope.address());
        entries.put<int32_t>(0x24, 1);
        world.root.put(0x1EA0, entries.address());
        world.root.put<int32_t>(0x1EAC, 1);

        Block& sentinel = world.make(0x90);
        Block& series = world.make(0x90);
        world.put_string(series.data(), 0x10, "SWE");
        Block& values = world.make(8);
        series.put(0x60, values.address());
        series.put(0x68, values.address() + 8);
        series.put(0x78, values.address());
        series.put(0x80, values.address() + 8);
        // The two nodes form a ring: a walk from the sentinel passes the one series and comes back
        // to the sentinel, in step with the size of 1 stored in the root. A changed link breaks
        // that ring.
        sentinel.put(0, series.address());
        series.put(0, sentinel.address());
        world.root.put(0x1ED8 + 0x18, sentinel.address());
        world.root.put<uint64_t>(0x1ED8 + 0x20, 1);
    }

    // Writes the other list shape, a begin pointer followed by an end pointer one past the last
    // item. For {1, 2} the end is begin + 16. The items live in a block of the world, so they last
    // as long as it does and are changed like the rest.
    void tags(Block& object, size_t at, const std::vector<uint64_t>& values) {
        Block& items = world.make(8 * values.size());
        for (size_t i = 0; i < values.size(); ++i) items.put(8 * i, values[i]);
        object.put(at, items.address());
        object.put(at + 8, items.address() + 8 * values.size());
    }

    // Every read once; how many answered 0.
    int read_all() {
        const WorldLayout& layout = world.layout;
        int fine = 0;
        std::vector<uint64_t> handles;
        fine += list_wars(layout, handles) == TREVN_OK;
        // Uses the real address, not what list_wars returned, so the five war reads run even when
        // a changed root makes the listing fail.
        for (const uint64_t handle : {uint64_t{wars[0]}}) {
            TrevnGameWar war{};
            std::string text;
            std::vector<uint32_t> tags;
            int32_t start = 0;
            fine += read_war(layout, handle, war) == TREVN_OK;
            fine += read_war_name(layout, handle, text) == TREVN_OK;
            fine += read_war_side(layout, handle, 0, tags) == TREVN_OK;
            fine += read_war_side(layout, handle, 1, tags) == TREVN_OK;
            fine += war_start(layout, handle, start) == TREVN_OK;
        }
        std::vector<RelationEntry> relations;
        TrevnGameRelation relation{};
        std::string text;
        std::vector<uint32_t> tags;
        uint32_t overlord = 0;
        fine += read_relations(layout, "SWE", 0, relations) == TREVN_OK;
        fine += read_relation(layout, "SWE", "FRA", relation) == TREVN_OK;
        fine += read_subject_type(layout, "SWE", "FRA", text) == TREVN_OK;
        fine += read_country_rivals(layout, "SWE", tags) == TREVN_OK;
        fine += read_country_subjects(layout, "SWE", tags) == TREVN_OK;
        fine += read_country_overlord(layout, "FRA", overlord) == TREVN_OK;
        std::vector<PendingEntryKey> keys;
        fine += list_pending_entries(layout, keys) == TREVN_OK;
        // Runs once for each listed entry, so the total depends on what list_pending_entries
        // found.
        for (const PendingEntryKey& key : keys) {
            TrevnGamePendingEvent record{};
            fine += read_pending_event(layout, key, record) == TREVN_OK;
            fine += read_pending_event_text(layout, key, 0, text) == TREVN_OK;
            fine += read_pending_event_text(layout, key, 1, text) == TREVN_OK;
        }
        std::vector<uint64_t> points;
        fine += read_statistics(layout, "SWE", 0, points) == TREVN_OK;
        // Both trackers are new on each call, so this is a first look at the session. Their
        // results are not counted; the calls only have to return.
        WarTracker wars_seen;
        std::vector<WarChange> changes;
        update_wars(wars_seen, layout, 1, true, changes);
        PendingEventTracker pending;
        std::vector<PendingChange> pending_changes;
        uint32_t tag = 0;
        list_frame_pending_entries(pending, layout, true, 1);
        update_pending_events(pending, layout, 1, tag, pending_changes);
        return fine;
    }
};

TEST(EventReadsOverChangedMemory, EveryReadAnswersWhateverTheBytes) {
    EventWorld game;
    const int intact = game.read_all();
    // One for list_wars, five for the war, six for relations and countries, one for the pending
    // list, three for its single entry and one for the statistics: 17, so every counted read
    // succeeds on intact memory.
    EXPECT_EQ(intact, 17);
    // The root is a member of its own and not in world.blocks, so it is added by hand.
    std::vector<Block*> blocks{&game.world.root};
    for (auto& block : game.world.blocks) {
        if (block->bytes.size() < 0x2000) blocks.push_back(block.get());  // not the provinces
    }
    // The fixed seed, with plain remainders instead of library distributions, makes each run pick
    // the same blocks, offsets and values.
    std::mt19937_64 random(26);
    for (int round = 0; round < 20000; ++round) {
        Block& block = *blocks[random() % blocks.size()];
        const std::vector<uint8_t> kept = block.bytes;
        // A byte, or a whole pointer-sized word, at any place of the block.
        const size_t at = random() % block.bytes.size();
        // A word needs 8 bytes up to the block's end: in a block of 24 bytes offset 16 still takes
        // one, offset 17 gets a single byte. Offsets need not be aligned, so a word can spread
        // over two fields.
        if (random() % 2 == 0 || at + 8 > block.bytes.size()) {
            block.bytes[at] = static_cast<uint8_t>(random());
        } else {
            // A quarter of the words have all bits set, which reads as -1 in a signed count and as
            // the highest address in a pointer. Plain random words would hardly ever give that.
            const uint64_t word = random() % 4 == 0 ? ~uint64_t{0} : random();
            std::memcpy(block.bytes.data() + at, &word, 8);
        }
        // The count is ignored, since a read may fail on changed bytes as long as it returns.
        game.read_all();
        // Copying back the same number of bytes reuses the vector's storage. The other blocks hold
        // addresses into it, so swapping in another buffer would leave them dangling.
        block.bytes = kept;
    }
    // Shows that the rounds left nothing behind, neither in the blocks nor in state kept between
    // calls.
    EXPECT_EQ(game.read_all(), intact);
}

}  // namespace
}  // namespace trevn_game
