/*
 * Checks the diplomacy reads against three hand-built countries in a SyntheticWorld. The fixture's
 * helpers write statuses, opinions and relations at the raw offsets of the layout; the tests then
 * call the reads and afterwards damage one piece at a time. Countries are named by index in the
 * order SetUp adds them, and that index also selects the entry in the status and opinion arrays.
 * The expected codes separate what is absent (not found) from memory that contradicts itself
 * (internal error).
 */
#include "world_diplomacy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_date.h"
#include "synthetic_world.h"

namespace trevn_game {
namespace {

using testing::Block;
using testing::SyntheticWorld;
using testing::tag_bytes;
using testing::tag_value;

// SWE (0), FRA (1) and NOR (2); SWE and FRA own provinces, NOR none.
class Diplomacy : public ::testing::Test {
protected:
    SyntheticWorld world;
    const WorldLayout& layout = world.layout;
    Block* countries[3] = {};
    // Both owners point at this one array of province ids. It is a member so that its address
    // stays valid for the whole test.
    int32_t owned[2] = {1, 2};

    // Countries are added in the order SWE, FRA, NOR, which gives them indexes 0, 1 and 2; tag_of
    // repeats that order and must match it.
    void SetUp() override {
        world.make_provinces(3);
        const char* const tags[3] = {"SWE", "FRA", "NOR"};
        for (int i = 0; i < 3; ++i) countries[i] = &world.add_country(tags[i]);
        for (int i = 0; i < 2; ++i) {
            // The province pointer and its count. NOR keeps a count of zero, and for that reason
            // the relation towards it is expected as not found.
            countries[i]->put(0x1338, reinterpret_cast<uintptr_t>(owned));
            countries[i]->put<int32_t>(0x1344, 2);
        }
        statuses(0, 3);
        opinions(0, {0, -120, 40});
    }

    static uint64_t tag_of(int index) {
        const char* const tags[3] = {"SWE", "FRA", "NOR"};
        return tag_value(tags[index], static_cast<int16_t>(index));
    }

    // Country a's status vector of `count` entries, each naming a and the country it is for.
    Block& statuses(int a, int count) {
        // The 8 spare bytes give even an empty vector a real address. Count may be at most 3,
        // because tag_of knows only three countries.
        Block& vector = world.make(static_cast<size_t>(count) * 0x48 + 8);
        for (int other = 0; other < count; ++other) {
            const size_t at = static_cast<size_t>(other) * 0x48;
            // An entry names its owner by the address of the owner's diplomacy block and the other
            // country by its tag. Both must fit, or the read reports an internal error.
            vector.put(at, countries[a]->address() + 0x14F8);
            vector.put(at + 0x10, tag_of(other));
            // Differs from entry to entry, so a test can tell which one was read: the entry for
            // FRA holds -31.
            vector.put<int16_t>(at + 0x1A, static_cast<int16_t>(-30 - other));
            vector.put<uint8_t>(at + 0x1E, 200);
            vector.put<int32_t>(at + 0x20, 2500);
            // Bit 1 of the byte, the bit that status_truce names, so the read is expected to
            // answer a truce of 1.
            vector.put<uint8_t>(at + 0x45, 0x02);
        }
        // The reads get the length from the distance between begin and end: three entries are 0xD8
        // bytes. A new call makes a new vector and moves the country over to it.
        countries[a]->put(0x1510, vector.address());
        countries[a]->put(0x1518, vector.address() + static_cast<size_t>(count) * 0x48);
        return vector;
    }

    // One 16-bit opinion per country index, again as begin and end: {0, 5} spans 4 bytes and
    // covers only SWE and FRA.
    void opinions(int a, const std::vector<int16_t>& values) {
        Block& cache = world.make(2 * values.size() + 2);
        for (size_t i = 0; i < values.size(); ++i) cache.put(2 * i, values[i]);
        countries[a]->put(0x2380, cache.address());
        countries[a]->put(0x2388, cache.address() + 2 * values.size());
    }

    // The block is 0x48 bytes long so that a pointer to a subject type still fits at 0x40. The
    // order of the two countries is kept as given, and the reads are expected to return it
    // unchanged.
    Block& relation(int first, int second, int32_t start, int32_t end) {
        Block& made = world.make(0x48);
        made.put(0x10, tag_of(first));
        made.put(0x18, tag_of(second));
        made.put(0x20, start);
        made.put(0x24, end);
        return made;
    }

    // The array has slots of 16 bytes with the relation's address in the second half, hence 16 * i
    // + 8. Pointer and count go into the country's diplomacy block at the offsets for the kind,
    // and an earlier list of that kind is replaced.
    void put_relations(int country, uint32_t kind, const std::vector<Block*>& relations) {
        Block& data = world.make(16 * relations.size() + 16);
        for (size_t i = 0; i < relations.size(); ++i) data.put(16 * i + 8, relations[i]->address());
        const uint64_t diplomacy = 0x14F8;
        countries[country]->put(diplomacy + layout.relation_data[kind], data.address());
        countries[country]->put(diplomacy + layout.relation_size[kind],
                                static_cast<int32_t>(relations.size()));
    }
};

// The tag in lower case must find SWE too. The numbers are those of entry 1, FRA's index: opinion
// -120 and cached sum -30 - 1 = -31.
TEST_F(Diplomacy, TheRelationOfOneCountryTowardsAnother) {
    TrevnGameRelation record{};
    ASSERT_EQ(read_relation(layout, "swe", "FRA", record), TREVN_OK);
    EXPECT_EQ(record.opinion, -120);
    EXPECT_EQ(record.cached_sum, -31);
    EXPECT_EQ(record.trust, 200u);
    EXPECT_EQ(record.favors, 2500);
    EXPECT_EQ(record.truce, 1u);
}

// Goes from bad arguments to missing data to damaged memory. Each damage is undone before the
// next, so that an expected error has one cause only.
TEST_F(Diplomacy, RelationsThatCannotBeRead) {
    TrevnGameRelation record{};
    EXPECT_EQ(read_relation(layout, "SWE", "SWE", record), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(read_relation(layout, "SWE", "NOR", record), TREVN_ERROR_NOT_FOUND);  // no provinces
    EXPECT_EQ(read_relation(layout, "SWE", "XXX", record), TREVN_ERROR_NOT_FOUND);
    EXPECT_EQ(read_relation(layout, "SW", "FRA", record), TREVN_ERROR_INVALID_ARGUMENT);

    // An opinion the game does not cache is not 0.
    opinions(0, {0});
    EXPECT_EQ(read_relation(layout, "SWE", "FRA", record), TREVN_ERROR_NOT_FOUND);
    // Two opinions reach FRA's index again. The successful read that follows shows that the later
    // failures come from the statuses alone.
    opinions(0, {0, 5});
    ASSERT_EQ(read_relation(layout, "SWE", "FRA", record), TREVN_OK);
    // Statuses too short for FRA, then entries naming other countries: torn memory.
    statuses(0, 1);
    EXPECT_EQ(read_relation(layout, "SWE", "FRA", record), TREVN_ERROR_NOT_FOUND);
    // Entry 1 starts at 0x48. First its tag is made to name NOR, then the tag is put back and its
    // owner is made FRA in place of SWE.
    Block& vector = statuses(0, 3);
    vector.put(0x48 + 0x10, tag_of(2));
    EXPECT_EQ(read_relation(layout, "SWE", "FRA", record), TREVN_ERROR_INTERNAL);
    vector.put(0x48 + 0x10, tag_of(1));
    vector.put(0x48, countries[1]->address() + 0x14F8);
    EXPECT_EQ(read_relation(layout, "SWE", "FRA", record), TREVN_ERROR_INTERNAL);
    // A status size of zero from the symbols is an impossible shape, not a division.
    statuses(0, 3);
    // The layout is a reference to the world's own, so the change goes into a copy. The copy still
    // points at the same globals and therefore at the same campaign.
    WorldLayout no_size = layout;
    no_size.status_size = 0;
    EXPECT_EQ(read_relation(no_size, "SWE", "FRA", record), TREVN_ERROR_INTERNAL);
    // Offsets left at zero stand for symbols that weren't declared, which has an error code of its
    // own.
    WorldLayout absent = layout;
    absent.country_diplomacy = {};
    EXPECT_EQ(read_relation(absent, "SWE", "FRA", record), TREVN_ERROR_NOT_DECLARED);
}

// An end that holds kUnsetDate must come back as not set, and the same goes for a start.
TEST_F(Diplomacy, RelationsOfAKindWithTheirDates) {
    Block& access = relation(0, 2, 43900000, kUnsetDate);
    Block& given = relation(1, 0, kUnsetDate, 44000000);
    put_relations(0, 3, {&access});  // the accesses SWE has
    put_relations(0, 4, {&given});   // the accesses SWE gives
    std::vector<RelationEntry> entries;
    ASSERT_EQ(read_relations(layout, "SWE", 3, entries), TREVN_OK);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, tag_bytes("SWE"));
    EXPECT_EQ(entries[0].second, tag_bytes("NOR"));
    EXPECT_TRUE(entries[0].start_set);
    EXPECT_EQ(entries[0].start, 43900000);
    EXPECT_FALSE(entries[0].end_set);
    // Reuses the filled vector. The size of 1 below shows that a read replaces the old entries and
    // doesn't append to them.
    ASSERT_EQ(read_relations(layout, "SWE", 4, entries), TREVN_OK);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, tag_bytes("FRA"));
    EXPECT_EQ(entries[0].second, tag_bytes("SWE"));
    EXPECT_FALSE(entries[0].start_set);
    EXPECT_TRUE(entries[0].end_set);
    // No list was ever written for kind 0, so its count is zero: that is a success with no
    // entries, not an error.
    ASSERT_EQ(read_relations(layout, "SWE", 0, entries), TREVN_OK);
    EXPECT_TRUE(entries.empty());
    // Kinds run from 0 to 7, so 8 is the first number past the end.
    EXPECT_EQ(read_relations(layout, "SWE", 8, entries), TREVN_ERROR_INVALID_ARGUMENT);
    // A relation in SWE's array between two others is torn memory.
    Block& others = relation(1, 2, kUnsetDate, kUnsetDate);
    put_relations(0, 0, {&others});
    EXPECT_EQ(read_relations(layout, "SWE", 0, entries), TREVN_ERROR_INTERNAL);
}

TEST_F(Diplomacy, SubjectTypeOverlordAndSubjects) {
    Block& dependency = relation(0, 2, 43900000, kUnsetDate);
    Block& type = world.keyed(0x30, 0x10, "personal_union");
    dependency.put(0x40, type.address());
    std::string key;
    // The relation exists in memory but no list of SWE's holds it yet. It is found only after it
    // has been put under kind 6.
    EXPECT_EQ(read_subject_type(layout, "SWE", "NOR", key), TREVN_ERROR_NOT_FOUND);
    put_relations(0, 6, {&dependency});
    ASSERT_EQ(read_subject_type(layout, "SWE", "NOR", key), TREVN_OK);
    EXPECT_EQ(key, "personal_union");
    EXPECT_EQ(read_subject_type(layout, "SWE", "FRA", key), TREVN_ERROR_NOT_FOUND);

    uint32_t overlord = 0;
    // NOR's overlord tag is still all zeros here, which must read as no overlord.
    EXPECT_EQ(read_country_overlord(layout, "NOR", overlord), TREVN_ERROR_NOT_FOUND);
    countries[2]->put(0x18F0, tag_of(0));
    ASSERT_EQ(read_country_overlord(layout, "NOR", overlord), TREVN_OK);
    EXPECT_EQ(overlord, tag_bytes("SWE"));

    // Starts with one element so that the empty result for FRA proves the read clears the vector.
    std::vector<uint32_t> subjects{1};
    ASSERT_EQ(read_country_subjects(layout, "FRA", subjects), TREVN_OK);
    EXPECT_TRUE(subjects.empty());
    Block& vector = world.make(16);
    vector.put(0, tag_of(2));
    countries[0]->put(0x1A18, vector.address());
    countries[0]->put(0x1A20, vector.address() + 8);
    ASSERT_EQ(read_country_subjects(layout, "SWE", subjects), TREVN_OK);
    EXPECT_EQ(subjects, (std::vector<uint32_t>{tag_bytes("NOR")}));
    // Four bytes are half a tag. A length that isn't a multiple of 8 must be refused and not
    // rounded down.
    countries[0]->put(0x1A20, vector.address() + 4);
    EXPECT_EQ(read_country_subjects(layout, "SWE", subjects), TREVN_ERROR_INTERNAL);
}

// Pins the limit on both sides: 64 nodes are read, 65 are an internal error, and a null head is an
// empty list.
TEST_F(Diplomacy, SixtyFourRivalsAreReadNotSixtyFive) {
    auto rivals = [&](int count) {
        // Builds the list from its tail: each new node points at the one made before, and the last
        // one made becomes the head. With a count of 0 the head is written as null.
        uintptr_t next = 0;
        for (int i = 0; i < count; ++i) {
            Block& node = world.make(0x30);
            // Alternates between FRA and NOR, so tags repeat; the expected 64 results mean that
            // duplicates are kept.
            node.put(0x10, tag_of(1 + i % 2));
            node.put(0x28, next);
            next = node.address();
        }
        countries[0]->put(0x2248, next);
    };
    std::vector<uint32_t> tags;
    rivals(64);
    ASSERT_EQ(read_country_rivals(layout, "SWE", tags), TREVN_OK);
    EXPECT_EQ(tags.size(), 64u);
    rivals(65);
    EXPECT_EQ(read_country_rivals(layout, "SWE", tags), TREVN_ERROR_INTERNAL);
    rivals(0);
    ASSERT_EQ(read_country_rivals(layout, "SWE", tags), TREVN_OK);
    EXPECT_TRUE(tags.empty());
}

}  // namespace
}  // namespace trevn_game
