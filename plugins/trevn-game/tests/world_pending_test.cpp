/*
 * Checks how pending events and statistics series are read from a game world built by hand in
 * memory. The Pending fixture writes an entry array behind the root, and each added entry returns
 * the key that later finds it again. One test goes through the plugin's function table instead,
 * where a country's entries are listed once a tracker has seen them over successive frames. The
 * Statistics fixture links a circular node list whose nodes pair years with values. Both fixtures
 * also show which failure wins when a layout does not declare the data.
 */
#include "world_pending.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame_events.h"
#include "game_date.h"
#include "game_plugin.h"
#include "synthetic_world.h"
#include "world_service.h"

namespace trevn_game {
namespace {

using testing::Block;
using testing::OpenGate;
using testing::SyntheticWorld;
using testing::tag_value;

// Keeps the zero padding, so a three-letter tag compares as four bytes.
std::string tag(const char (&text)[4]) {
    return std::string(text, 4);
}

// Provinces 1-3 (SWE owns 1, FRA 2, 3 has no owner); the root's pending entries.
class Pending : public ::testing::Test {
protected:
    SyntheticWorld world;
    // A reference, so a change to world.layout is seen here too; tests that drop a part without
    // touching the world copy it first.
    const WorldLayout& layout = world.layout;
    Block* entries = nullptr;
    int32_t count = 0;

    void SetUp() override {
        world.make_provinces(4);
        world.add_country("SWE");
        world.add_country("FRA");
        // The owner tag sits at 0x468 of a province entry. Province 3 is given none, which the
        // owner fallback relies on.
        std::memcpy(world.entry(1) + 0x468, &kSwe, 8);
        std::memcpy(world.entry(2) + 0x468, &kFra, 8);
        // Room for 16 entries of 0x28 bytes. add() does not check this bound, so a test must not
        // add more.
        entries = &world.make(16 * 0x28);
        world.root.put(0x1EA0, entries->address());
    }

    const uint64_t kSwe = tag_value("SWE", 0);
    const uint64_t kFra = tag_value("FRA", 1);

    // Builds an event with its key at 0x20 and its title, the key plus ".t", at 0x7E0. The options
    // are a begin and end pointer over eight-byte items, so two options put the end 16 bytes after
    // the begin. The eight spare bytes keep the array from being empty when there are no options.
    Block& event(std::string_view key, int options, bool hidden = false) {
        Block& made = world.make(0xA70);
        world.put_string(made.data(), 0x20, key);
        world.put_string(made.data(), 0x7E0, std::string(key) + ".t");
        Block& pointers = world.make(8 * static_cast<size_t>(options) + 8);
        made.put(0x790, pointers.address());
        made.put(0x798, pointers.address() + 8 * static_cast<size_t>(options));
        made.put<uint8_t>(0xA61, hidden ? 1 : 0);
        return made;
    }

    // Builds the scope that says whom an event is for: a province, a country tag and an override
    // tag.
    Block& scope(int32_t province, uint64_t country, uint64_t override_tag = 0,
                 bool override_valid = false) {
        Block& made = world.make(0x50);
        made.put(0x28, province);
        made.put(0x2C, country);
        made.put(0x44, override_tag);
        // This byte is the last of the eight-byte override tag at 0x44, so it must be written
        // after the tag or the tag would overwrite it.
        made.put<uint8_t>(0x4B, override_valid ? 1 : 0);
        return made;
    }

    // Appends an entry and raises the count in the root, so the entry is visible to the next read.
    // The first entry lies at 0, the second at 0x28. The returned key joins the id with both
    // addresses, because the id alone does not identify an entry.
    PendingEntryKey add(int32_t id, Block& event_block, Block& scope_block,
                        int32_t auto_select = 43900000) {
        const size_t at = static_cast<size_t>(count++) * 0x28;
        entries->put(at + 0x10, event_block.address());
        entries->put(at + 0x18, scope_block.address());
        entries->put(at + 0x20, auto_select);
        entries->put(at + 0x24, id);
        world.root.put(0x1EAC, count);
        return {id, event_block.address(), scope_block.address()};
    }
};

TEST_F(Pending, EntriesTheirRecordAndTexts) {
    const PendingEntryKey key = add(7, event("swedish_diet.1", 2, true), scope(1, kSwe), 43900000);
    std::vector<PendingEntryKey> keys;
    ASSERT_EQ(list_pending_entries(layout, keys), TREVN_OK);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_TRUE(keys[0] == key);
    TrevnGamePendingEvent record{};
    ASSERT_EQ(read_pending_event(layout, key, record), TREVN_OK);
    EXPECT_EQ(record.id, 7);
    EXPECT_EQ(tag(record.country), std::string("SWE\0", 4));
    EXPECT_EQ(record.province, 1);
    EXPECT_EQ(record.options, 2u);
    EXPECT_EQ(record.hidden, 1u);
    EXPECT_EQ(record.auto_select.year, date_from_hours(43900000).year);
    std::string text;
    // Text 0 is the event's key and text 1 its title.
    ASSERT_EQ(read_pending_event_text(layout, key, 0, text), TREVN_OK);
    EXPECT_EQ(text, "swedish_diet.1");
    ASSERT_EQ(read_pending_event_text(layout, key, 1, text), TREVN_OK);
    EXPECT_EQ(text, "swedish_diet.1.t");
    // The same id with another event is another entry.
    EXPECT_EQ(read_pending_event(layout, {7, key.event + 8, key.scope}, record),
              TREVN_ERROR_NOT_FOUND);
}

// Runs down the order of preference: a valid override, then the scope's own country, then the
// owner of the scope's province, then an empty tag. The province is reported as it stands while it
// has an entry; 9 is past the last one, 3, and becomes 0.
TEST_F(Pending, TheCountryAnEventIsFor) {
    // Carries the letters SWE but is not valid, so using it by mistake would show as SWE in the
    // results.
    const uint64_t invalid = tag_value("SWE", 0, 0, 0);
    const struct {
        const char* why;
        int32_t province;
        uint64_t country, override_tag;
        bool override_valid;
        const char* wanted;
        int32_t province_out;
    } cases[] = {
        {"a valid override", 1, kSwe, kFra, true, "FRA", 1},
        {"an override not marked valid", 1, kSwe, kFra, false, "SWE", 1},
        {"the scope's country", 2, kSwe, 0, false, "SWE", 2},
        {"the province's owner", 2, invalid, 0, false, "FRA", 2},
        {"a province without owner", 3, invalid, 0, false, "", 3},
        {"province 0", 0, invalid, 0, false, "", 0},
        {"a province past the entries", 9, invalid, 0, false, "", 0},
    };
    int32_t id = 0;
    for (const auto& c : cases) {
        // Earlier cases stay in the array, so each read also has to pick its own entry out of
        // several.
        const PendingEntryKey key = add(
            ++id, event("e", 1), scope(c.province, c.country, c.override_tag, c.override_valid));
        TrevnGamePendingEvent record{};
        ASSERT_EQ(read_pending_event(layout, key, record), TREVN_OK) << c.why;
        // Padded with zeros to the full four bytes, so an empty wanted text means a tag of four
        // zeros.
        char wanted[4] = {};
        std::memcpy(wanted, c.wanted, std::strlen(c.wanted));
        EXPECT_EQ(tag(record.country), tag(wanted)) << c.why;
        EXPECT_EQ(record.province, c.province_out) << c.why;
    }
}

// 1,024 options are still read and 1,025 are refused as torn memory.
TEST_F(Pending, OptionsNullEventsAndAbsentGroups) {
    const PendingEntryKey most = add(1, event("most", 1024), scope(1, kSwe));
    const PendingEntryKey many = add(2, event("many", 1025), scope(1, kSwe));
    TrevnGamePendingEvent record{};
    ASSERT_EQ(read_pending_event(layout, most, record), TREVN_OK);
    EXPECT_EQ(record.options, 1024u);
    EXPECT_EQ(read_pending_event(layout, many, record), TREVN_ERROR_INTERNAL);

    Block& its_scope = scope(1, kSwe);
    // Taken before add() raises the count, so it is the offset of the entry about to be written: 2
    // * 0x28 = 0x50.
    const size_t at = static_cast<size_t>(count) * 0x28;
    add(3, event("x", 1), its_scope);
    entries->put<uintptr_t>(at + 0x10, 0);  // the game's entry holds a null event
    // The key carries the null event too, so the entry is found and the answer is an internal
    // error, not "not found".
    const PendingEntryKey null_event{3, 0, its_scope.address()};
    std::string text;
    EXPECT_EQ(read_pending_event(layout, null_event, record), TREVN_ERROR_INTERNAL);
    EXPECT_EQ(read_pending_event_text(layout, null_event, 0, text), TREVN_ERROR_INTERNAL);
    EXPECT_EQ(read_pending_event_text(layout, null_event, 1, text), TREVN_ERROR_INTERNAL);

    // One more than 4,096, with just three entries written behind it.
    world.root.put<int32_t>(0x1EAC, 4097);
    std::vector<PendingEntryKey> keys;
    EXPECT_EQ(list_pending_entries(layout, keys), TREVN_ERROR_INTERNAL);
    // The root still claims 4,097 entries, yet the answer is "not declared": the layout is checked
    // ahead of the count.
    WorldLayout absent = layout;
    absent.pending_events = {};
    EXPECT_EQ(list_pending_entries(absent, keys), TREVN_ERROR_NOT_DECLARED);
    EXPECT_EQ(read_pending_event(absent, most, record), TREVN_ERROR_NOT_DECLARED);
}

// pending_events of the table lists the stable entries of a country; pending_event finds one.
TEST_F(Pending, TheTableListsTheStableEntriesOfACountry) {
    reset_game_plugin();
    // The function table reads the plugin's own layout, so it has to be set after the reset and
    // before the first call.
    game_plugin().world = layout;
    world.root.put(0x1E60, kSwe);
    add(1, event("swe", 1), scope(1, kSwe));
    add(2, event("fra", 1), scope(2, kFra));
    PendingEventTracker& tracker = game_plugin().events.pending;
    OpenGate gate;
    int32_t ids[4] = {};
    // Starts at a value no call here should give, so a count that was not written would show.
    uint32_t found = 9;
    // Each call stands for one frame's listing, and the tracker compares it with what it saw
    // before.
    list_frame_pending_entries(tracker, layout, true, 1);
    ASSERT_EQ(world_api().pending_events(nullptr, ids, 4, &found), TREVN_OK);
    EXPECT_EQ(found, 1u);  // a session's first listing counts as stable
    add(3, event("new", 1), scope(1, kSwe));
    list_frame_pending_entries(tracker, layout, true, 1);
    ASSERT_EQ(world_api().pending_events(nullptr, ids, 4, &found), TREVN_OK);
    ASSERT_EQ(found, 1u);  // entry 3 shows in one frame's list only
    EXPECT_EQ(ids[0], 1);
    // Entry 3 now shows in a second listing in a row and becomes stable, so the player's country
    // has entries 1 and 3.
    list_frame_pending_entries(tracker, layout, true, 1);
    ASSERT_EQ(world_api().pending_events("fra", ids, 4, &found), TREVN_OK);
    ASSERT_EQ(found, 1u);
    EXPECT_EQ(ids[0], 2);
    ASSERT_EQ(world_api().pending_events(nullptr, ids, 4, &found), TREVN_OK);
    EXPECT_EQ(found, 2u);

    TrevnGamePendingEvent record{};
    record.size = sizeof record;
    ASSERT_EQ(world_api().pending_event(3, &record), TREVN_OK);
    EXPECT_EQ(record.id, 3);
    EXPECT_EQ(record.auto_select.session, current_session_number());
    EXPECT_EQ(world_api().pending_event(4, &record), TREVN_ERROR_NOT_FOUND);
    char key[8];
    uint32_t length = 0;
    // The title is five letters and a closing zero, which fits the eight bytes.
    ASSERT_EQ(world_api().pending_event_title(2, key, sizeof key, &length), TREVN_OK);
    EXPECT_EQ(std::string(key), "fra.t");

    // An observer plays no country of their own.
    world.root.put(0x1E60, tag_value("---", 0, 7));
    EXPECT_EQ(world_api().pending_events(nullptr, ids, 4, &found), TREVN_ERROR_NOT_FOUND);
    EXPECT_EQ(world_api().pending_events("XXX", ids, 4, &found), TREVN_ERROR_NOT_FOUND);
}

// The income series holds SWE and FRA.
class Statistics : public ::testing::Test {
protected:
    SyntheticWorld world;
    const WorldLayout& layout = world.layout;
    Block* swe = nullptr;

    // Links sentinel, LONG, SWE, FRA and back to the sentinel through the word at offset 0 of each
    // node. The count of 3 leaves the sentinel out and must match the ring. LONG comes first, so a
    // lookup has to pass a key that is no country tag.
    void SetUp() override {
        Block& sentinel = world.make(0x90);
        swe = &node("SWE", {1443, 1444, 1445}, {8, -2, 11});
        Block& fra = node("FRA", {1444}, {21});
        Block& odd = node("LONG", {1444}, {1});
        sentinel.put(0, odd.address());
        odd.put(0, swe->address());
        swe->put(0, fra.address());
        fra.put(0, sentinel.address());
        world.root.put(0x1ED8 + 0x18, sentinel.address());
        world.root.put<uint64_t>(0x1ED8 + 0x20, 3);
    }

    Block& node(std::string_view key, const std::vector<int32_t>& years,
                const std::vector<int32_t>& values) {
        Block& made = world.make(0x90);
        world.put_string(made.data(), 0x10, key);
        put_ints(made, 0x60, values);
        put_ints(made, 0x78, years);
        return made;
    }

    // Writes a begin and end pointer pair over a new array. The four spare bytes keep the array
    // from being empty and lie outside the end pointer.
    void put_ints(Block& object, size_t at, const std::vector<int32_t>& ints) {
        Block& items = world.make(4 * ints.size() + 4);
        for (size_t i = 0; i < ints.size(); ++i) items.put(4 * i, ints[i]);
        object.put(at, items.address());
        object.put(at + 8, items.address() + 4 * ints.size());
    }
};

TEST_F(Statistics, ASeriesOfACountryInAnyCase) {
    std::vector<uint64_t> points;
    ASSERT_EQ(read_statistics(layout, "swe", 0, points), TREVN_OK);
    ASSERT_EQ(points.size(), 3u);
    // A point packs two 32-bit values into one word, the year first and then its value, which may
    // be negative.
    int32_t pair[2];
    std::memcpy(pair, &points[1], sizeof pair);
    EXPECT_EQ(pair[0], 1444);
    EXPECT_EQ(pair[1], -2);
    EXPECT_EQ(read_statistics(layout, "NOR", 0, points), TREVN_ERROR_NOT_FOUND);
    // The first three letters of LONG must not match it; the whole key has to.
    EXPECT_EQ(read_statistics(layout, "LON", 0, points), TREVN_ERROR_NOT_FOUND);
    // Wrong lengths and a character that is no letter are refused as arguments, unlike a
    // well-formed tag without a series.
    for (const char* bad : {"SW", "S-E", "SWED", ""}) {
        EXPECT_EQ(read_statistics(layout, bad, 0, points), TREVN_ERROR_INVALID_ARGUMENT) << bad;
    }
    // The score series has no map: its empty head is torn memory.
    EXPECT_EQ(read_statistics(layout, "SWE", 1, points), TREVN_ERROR_INTERNAL);
    // Two years now stand against three values, so points cannot be paired.
    put_ints(*swe, 0x78, {1443, 1444});
    EXPECT_EQ(read_statistics(layout, "SWE", 0, points), TREVN_ERROR_INTERNAL);
    // The mismatch above is still in memory, but an undeclared series is reported first.
    WorldLayout absent = layout;
    absent.statistics_series = {};
    EXPECT_EQ(read_statistics(absent, "SWE", 0, points), TREVN_ERROR_NOT_DECLARED);
}

}  // namespace
}  // namespace trevn_game
