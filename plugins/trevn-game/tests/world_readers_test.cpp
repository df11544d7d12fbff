/*
 * Checks the functions that turn world memory into province, country and player records, names,
 * keys and lists. The Readers fixture writes values at the offsets of a known layout, a test then
 * changes one field or pointer, and the reader is called with that layout. Viewing adds the chain
 * from the session to the selected province and the open province window. Much of the work lies in
 * telling the results apart: nothing there, memory that cannot be right, and a value the layout
 * does not declare.
 */
#include "world_readers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "synthetic_world.h"

namespace trevn_game {
namespace {

using testing::Block;
using testing::NoAccessPage;
using testing::SyntheticWorld;
using testing::tag_value;

// Both overloads give four bytes with the zero padding kept, one from a record's text field and
// one from a tag packed in a word.
std::string tag(const char (&text)[4]) {
    return std::string(text, 4);
}

std::string tag(uint32_t text) {
    return std::string(reinterpret_cast<const char*>(&text), 4);
}

// Five provinces and two countries: SWE owns 1 and 2 (capital 1), FRA owns 3.
class Readers : public ::testing::Test {
protected:
    SyntheticWorld world;
    // Refers to world.layout, so a test that clears a part there changes what the readers receive
    // through this name.
    const WorldLayout& layout = world.layout;
    Block* swe = nullptr;
    Block* fra = nullptr;
    // The owned list that the country points to. It is a member so that it outlives the reads in a
    // test.
    int32_t swe_owned[2] = {1, 2};

    template <class T>
    void put_in(int32_t province, size_t offset, T value) {
        std::memcpy(world.entry(province) + offset, &value, sizeof value);
    }

    void SetUp() override {
        // Makes entries 0 to 5. Entry 0 is no province, which leaves ids 1 to 5.
        world.make_provinces(6);
        swe = &world.add_country("SWE");
        fra = &world.add_country("FRA");
        put_in(1, 0x468, tag_value("SWE", 0));
        put_in(1, 0x470, tag_value("FRA", 1));
        put_in<int32_t>(1, 0x3E4, 5000);
        put_in<int32_t>(1, 0x3E8, 4000);
        put_in<int32_t>(1, 0x3E0, 3000);
        put_in<uint8_t>(1, 0x958, 0x30);  // city and in the empire
        // A pointer that is not null is what makes the province a state; the block behind it holds
        // nothing.
        put_in<uintptr_t>(1, 0x2E0, world.make(8).address());
        // Deliberately above the maximum of 100,000 written on the next line, to show that the
        // reader limits it.
        put_in<int32_t>(1, 0x428, 120000);
        put_in<int32_t>(1, 0x2DF4, 100000);
        put_in<int32_t>(1, 0x42C, 250);
        put_in<int32_t>(1, 0x890, 12500);
        world.map_part(1).put<uint8_t>(0x228, 0x48);  // land and coastal
        world.map_part(2).put<uint8_t>(0x229, 0x08);  // wasteland
        swe->put<int32_t>(0x14B8, 1);
        swe->put(0x1338, reinterpret_cast<uintptr_t>(swe_owned));
        // The count goes with the list pointer at 0x1338; the two have to agree.
        swe->put<int32_t>(0x1344, 2);
        swe->put<int32_t>(0xBB0, 150);
        swe->put<int32_t>(0xBD8, -1);
        swe->put<int32_t>(0xE38, 8);
        world.root.put(0x1E60, tag_value("SWE", 0));
    }
};

TEST_F(Readers, AProvinceRecord) {
    TrevnGameProvince p{};
    ASSERT_EQ(read_province(layout, 1, p), TREVN_OK);
    EXPECT_EQ(p.id, 1);
    EXPECT_EQ(tag(p.owner), std::string("SWE\0", 4));
    EXPECT_EQ(tag(p.controller), std::string("FRA\0", 4));
    EXPECT_EQ(p.base_tax, 5000);
    EXPECT_EQ(p.base_production, 4000);
    EXPECT_EQ(p.base_manpower, 3000);
    EXPECT_EQ(p.properties, TREVN_GAME_PROVINCE_LAND | TREVN_GAME_PROVINCE_COASTAL |
                                TREVN_GAME_PROVINCE_CITY | TREVN_GAME_PROVINCE_EMPIRE |
                                TREVN_GAME_PROVINCE_STATE);
    // Three bits, one each for local autonomy, devastation and trade power.
    EXPECT_EQ(p.valid, 7u);
    EXPECT_EQ(p.local_autonomy, 100000);  // 120,000 held within the maximum
    EXPECT_EQ(p.devastation, 250);
    EXPECT_EQ(p.trade_power, 12500);
    TrevnGameProvince waste{};
    ASSERT_EQ(read_province(layout, 2, waste), TREVN_OK);
    EXPECT_EQ(waste.properties, TREVN_GAME_PROVINCE_LAND | TREVN_GAME_PROVINCE_WASTELAND);
    EXPECT_EQ(tag(waste.owner), std::string(4, '\0'));
}

TEST_F(Readers, OptionalValuesAbsentOnTheBuildStayUnread) {
    // The values are still in memory from SetUp. Without their place in the layout they read as
    // zero and their valid bits stay clear, so zero can be told from absent.
    world.layout.province_local_autonomy = {};
    world.layout.province_trade_power = {};
    TrevnGameProvince p{};
    ASSERT_EQ(read_province(layout, 1, p), TREVN_OK);
    EXPECT_EQ(p.valid, TREVN_GAME_PROVINCE_HAS_DEVASTATION);
    EXPECT_EQ(p.local_autonomy, 0);
    EXPECT_EQ(p.trade_power, 0);
}

TEST_F(Readers, IdsOutsideTheEntriesAreNotFound) {
    TrevnGameProvince p{};
    std::string name;
    std::vector<uint32_t> cores;
    // Zero is no province, -1 is below the range and 6 is the first id past entries 0 to 5.
    for (const int32_t id : {0, -1, 6}) {
        EXPECT_EQ(read_province(layout, id, p), TREVN_ERROR_NOT_FOUND) << id;
        EXPECT_EQ(read_province_name(layout, id, name), TREVN_ERROR_NOT_FOUND) << id;
        EXPECT_EQ(read_province_cores(layout, id, cores), TREVN_ERROR_NOT_FOUND) << id;
        EXPECT_EQ(read_province_key(layout, id, 0, name), TREVN_ERROR_NOT_FOUND) << id;
    }
    // The count takes in entry 0, so it is one more than the highest id.
    EXPECT_EQ(count_provinces(layout), 6u);
}

TEST_F(Readers, ANullMapPartIsInternalForRecordAndNameAndNotFoundForAreaAndRegion) {
    // The pointer at 0x28 leads to the province's map part. A record and a name need it, so null
    // there is an error; an area or region is merely missing.
    put_in<uintptr_t>(3, 0x28, 0);
    TrevnGameProvince p{};
    std::string text;
    EXPECT_EQ(read_province(layout, 3, p), TREVN_ERROR_INTERNAL);
    EXPECT_EQ(read_province_name(layout, 3, text), TREVN_ERROR_INTERNAL);
    EXPECT_EQ(read_province_key(layout, 3, TREVN_GAME_KEY_AREA, text), TREVN_ERROR_NOT_FOUND);
    EXPECT_EQ(read_province_key(layout, 3, TREVN_GAME_KEY_REGION, text), TREVN_ERROR_NOT_FOUND);
    // A pointer that faults is different from null: now the region is an internal error as well.
    NoAccessPage page;
    put_in<uintptr_t>(3, 0x28, page.address());
    EXPECT_EQ(read_province(layout, 3, p), TREVN_ERROR_INTERNAL);
    EXPECT_EQ(read_province_key(layout, 3, TREVN_GAME_KEY_REGION, text), TREVN_ERROR_INTERNAL);
}

TEST_F(Readers, NamesInUtf8) {
    // The name is wrapped in formatting marks, the byte A7 and the character after it. Both marks
    // are dropped, and the single byte E9 becomes the two bytes C3 A9.
    world.put_string(world.map_part(4).data(), 0x10,
                     "\xA7YOrl\xE9"
                     "ans\xA7!");
    std::string name;
    ASSERT_EQ(read_province_name(layout, 4, name), TREVN_OK);
    EXPECT_EQ(name,
              "Orl\xC3\xA9"
              "ans");
}

TEST_F(Readers, CoresAndTheirShapes) {
    // The third tag is not valid. It stays in the result as zero, so the list keeps its length of
    // three.
    uint64_t values[3] = {tag_value("SWE", 0), tag_value("FRA", 1), tag_value("XXX", 9, 0, 0)};
    const auto begin = reinterpret_cast<uintptr_t>(values);
    put_in(1, 0x490, begin);
    put_in(1, 0x498, begin + sizeof values);
    std::vector<uint32_t> cores;
    ASSERT_EQ(read_province_cores(layout, 1, cores), TREVN_OK);
    ASSERT_EQ(cores.size(), 3u);
    EXPECT_EQ(tag(cores[1]), std::string("FRA\0", 4));
    EXPECT_EQ(cores[2], 0u);
    struct Case {
        uintptr_t end;
        const char* why;
    };
    // The begin stays put and just the end moves. 12 bytes are one and a half tags, and 8,200
    // bytes are 1,025 tags of eight bytes, one too many.
    for (const Case& c : {Case{begin - 8, "end before begin"}, Case{begin + 12, "not whole tags"},
                          Case{begin + 8200, "above 1,024 cores"}}) {
        put_in(1, 0x498, c.end);
        EXPECT_EQ(read_province_cores(layout, 1, cores), TREVN_ERROR_INTERNAL) << c.why;
    }
}

// Keys are reached through chains of pointers, so each object is built with its key at the offset
// its kind uses. Religion leads to its group, area to its region and the trade node to its
// definition. Culture gets no group and region no superregion, so those kinds run into a null link
// and are not found.
TEST_F(Readers, ProvinceAndCountryKeys) {
    Block& group = world.keyed(0x40, 0x18, "christian");
    Block& religion = world.keyed(0x100, 0x90, "protestant");
    religion.put(0xD8, group.address());
    Block& culture = world.keyed(0x90, 0x48, "swedish");
    Block& region = world.keyed(0x40, 0x10, "scandinavia_region");
    Block& area = world.keyed(0x70, 0x48, "svealand_area");
    area.put(0x18, region.address());
    Block& definition = world.keyed(0x40, 0x10, "baltic_sea");
    Block& node = world.make(0xB0);
    // The node has no key of its own here; the key lies in the definition it points to.
    node.put(0xA8, definition.address());
    put_in(1, 0x448, religion.address());
    put_in(1, 0x440, culture.address());
    put_in(1, 0xE8, node.address());
    world.map_part(1).put(0x30, area.address());
    // The country shares the province's religion object, so its group can be read as well.
    swe->put(0xF30, religion.address());
    struct Case {
        uint32_t kind;
        TrevnResult result;
        const char* key;
    };
    const Case cases[] = {
        {TREVN_GAME_KEY_RELIGION, TREVN_OK, "protestant"},
        {TREVN_GAME_KEY_CULTURE, TREVN_OK, "swedish"},
        {TREVN_GAME_KEY_TRADE_GOODS, TREVN_ERROR_NOT_FOUND, ""},  // none
        {TREVN_GAME_KEY_RELIGION_GROUP, TREVN_OK, "christian"},
        {TREVN_GAME_KEY_CULTURE_GROUP, TREVN_ERROR_NOT_FOUND, ""},
        {TREVN_GAME_KEY_AREA, TREVN_OK, "svealand_area"},
        {TREVN_GAME_KEY_REGION, TREVN_OK, "scandinavia_region"},
        {TREVN_GAME_KEY_SUPERREGION, TREVN_ERROR_NOT_FOUND, ""},
        {TREVN_GAME_KEY_TRADE_NODE, TREVN_OK, "baltic_sea"},
        {10, TREVN_ERROR_INVALID_ARGUMENT, ""},
    };
    for (const Case& c : cases) {
        std::string key;
        EXPECT_EQ(read_province_key(layout, 1, c.kind, key), c.result) << c.kind;
        // The text is compared after a success only; the failing cases do not say what it should
        // hold.
        if (c.result == TREVN_OK) EXPECT_EQ(key, c.key);
    }
    std::string key;
    ASSERT_EQ(read_country_key(layout, "swe", TREVN_GAME_KEY_RELIGION_GROUP, key), TREVN_OK);
    EXPECT_EQ(key, "christian");
    // Valid for a province but not for a country, so the kind is refused instead of being reported
    // as missing.
    EXPECT_EQ(read_country_key(layout, "SWE", TREVN_GAME_KEY_TRADE_GOODS, key),
              TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(read_country_key(layout, "SWE", 5, key), TREVN_ERROR_INVALID_ARGUMENT);
    // The kind is fine for a country, but SWE was given no culture pointer.
    EXPECT_EQ(read_country_key(layout, "SWE", TREVN_GAME_KEY_CULTURE, key), TREVN_ERROR_NOT_FOUND);
    // A build without the groups: 2 after the kind check, before the lookup.
    world.layout.religion_group_key = {};
    EXPECT_EQ(read_country_key(layout, "???", TREVN_GAME_KEY_RELIGION_GROUP, key),
              TREVN_ERROR_NOT_DECLARED);
    // The culture group was declared a moment ago and merely not found. Clearing the religion
    // group alone is enough to make both group kinds undeclared, even for province 0.
    EXPECT_EQ(read_province_key(layout, 0, TREVN_GAME_KEY_CULTURE_GROUP, key),
              TREVN_ERROR_NOT_DECLARED);
    // The trade node key was read with success in the table above, so the layout alone changes the
    // answer.
    world.layout.trade_node_key = {};
    EXPECT_EQ(read_province_key(layout, 1, TREVN_GAME_KEY_TRADE_NODE, key),
              TREVN_ERROR_NOT_DECLARED);
}

TEST_F(Readers, ACountryRecordAndItsProvinces) {
    TrevnGameCountry c{};
    ASSERT_EQ(read_country(layout, "swe", c), TREVN_OK);
    EXPECT_EQ(tag(c.tag), std::string("SWE\0", 4));
    EXPECT_EQ(c.capital, 1);
    EXPECT_EQ(c.province_count, 2);
    EXPECT_EQ(c.observer, 0u);
    EXPECT_EQ(c.valid, 31u);
    EXPECT_EQ(c.treasury, 150);
    EXPECT_EQ(c.stability, -1);
    EXPECT_EQ(c.monthly_income, 8);
    std::vector<int32_t> ids;
    ASSERT_EQ(read_country_provinces(layout, "SWE", ids), TREVN_OK);
    // The ids come from the country's own list. Province 2 is in it although its entry names no
    // owner.
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2}));
    // FRA was given no list, and a count of zero is a success with an empty result.
    ASSERT_EQ(read_country_provinces(layout, "FRA", ids), TREVN_OK);
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(read_country(layout, "DAN", c), TREVN_ERROR_NOT_FOUND);
}

TEST_F(Readers, CapitalsOutsideTheProvincesAreZeroAndImpossibleCountsInternal) {
    TrevnGameCountry c{};
    // A capital that is no province is replaced by 0 and the record still succeeds, unlike the
    // counts below.
    for (const int32_t capital : {0, 6, -3}) {
        swe->put(0x14B8, capital);
        ASSERT_EQ(read_country(layout, "SWE", c), TREVN_OK);
        EXPECT_EQ(c.capital, 0) << capital;
    }
    std::vector<int32_t> ids;
    // There are 6 entries, so no country can own 7 provinces, nor can it own -1.
    for (const int32_t count : {7, -1}) {
        swe->put(0x1344, count);
        EXPECT_EQ(read_country(layout, "SWE", c), TREVN_ERROR_INTERNAL) << count;
        EXPECT_EQ(read_country_provinces(layout, "SWE", ids), TREVN_ERROR_INTERNAL) << count;
    }
    // A believable count with a null list is still an error; null alone would be fine with a count
    // of zero.
    swe->put<int32_t>(0x1344, 1);
    swe->put<uintptr_t>(0x1338, 0);
    EXPECT_EQ(read_country_provinces(layout, "SWE", ids), TREVN_ERROR_INTERNAL);
}

TEST_F(Readers, ThePlayerAndAnObserver) {
    TrevnGamePlayer p{};
    ASSERT_EQ(read_player(layout, p), TREVN_OK);
    EXPECT_EQ(tag(p.country), std::string("SWE\0", 4));
    EXPECT_EQ(p.observer, 0u);
    uint32_t text = 0;
    ASSERT_EQ(read_player_tag(layout, text), TREVN_OK);
    EXPECT_EQ(tag(text), std::string("SWE\0", 4));

    // The tag "---" at 0x1E60 marks an observer, and 0x1E68 holds the country being watched.
    world.root.put(0x1E60, tag_value("---", 0, 7));
    world.root.put(0x1E68, tag_value("FRA", 1));
    ASSERT_EQ(read_player(layout, p), TREVN_OK);
    EXPECT_EQ(p.observer, 1u);
    EXPECT_EQ(tag(p.country), std::string("FRA\0", 4));
    EXPECT_EQ(tag(p.observed), std::string("FRA\0", 4));
    // The two readers part here: read_player_country follows the observer to the watched country,
    // while read_player_tag accepts a played country alone.
    ASSERT_EQ(read_player_country(layout, text), TREVN_OK);
    EXPECT_EQ(tag(text), std::string("FRA\0", 4));
    EXPECT_EQ(read_player_tag(layout, text), TREVN_ERROR_NOT_FOUND);
    // An observer whose observed tag is not valid stays on the played tag.
    world.root.put(0x1E68, tag_value("FRA", 1, 0, 0));
    ASSERT_EQ(read_player(layout, p), TREVN_OK);
    EXPECT_EQ(tag(p.country), std::string("---\0", 4));

    NoAccessPage page;
    // The readers reach the root through this address, so now the root itself cannot be read.
    world.root_global = page.address();
    EXPECT_EQ(read_player(layout, p), TREVN_ERROR_INTERNAL);
}

// The session's selection and province view.
class Viewing : public Readers {
protected:
    Block* selection = nullptr;
    Block* view = nullptr;
    Block* window = nullptr;
    // Builds the chain from the root to the session, the selection, the view and its window. The
    // base SetUp has to run first because it makes the provinces whose entries a test points to.
    void SetUp() override {
        Readers::SetUp();
        Block& session = world.make(0x100);
        selection = &world.make(0x20);
        view = &world.make(0xA00);
        window = &world.make(0x200);
        session.put(0x60, selection->address());
        world.root.put(0x1E00, session.address());
        selection->put(0x10, view->address());
        view->put(0xA0, window->address());
    }
    // Sets the province the view points to and, separately, whether its window is open. Closing
    // leaves the pointer as it was, so a reader must look at the flag.
    void show(int32_t id, bool open) {
        view->put(0x958, reinterpret_cast<uintptr_t>(world.entry(id)));
        window->put<uint8_t>(0x40 + 0xC5, open ? 1 : 0);
    }
};

TEST_F(Viewing, TheOpenViewsProvinceAndAClosedViewNotFound) {
    int32_t id = -1;
    EXPECT_EQ(read_viewed_province(layout, id), TREVN_ERROR_NOT_FOUND);  // nothing shown yet
    show(3, true);
    ASSERT_EQ(read_viewed_province(layout, id), TREVN_OK);
    EXPECT_EQ(id, 3);
    show(3, false);
    EXPECT_EQ(read_viewed_province(layout, id), TREVN_ERROR_NOT_FOUND);
    // A pointer that is not the entry of its own id.
    view->put(0x958, reinterpret_cast<uintptr_t>(world.entry(3)) + 8);
    window->put<uint8_t>(0x40 + 0xC5, 1);
    EXPECT_EQ(read_viewed_province(layout, id), TREVN_ERROR_INTERNAL);
    world.layout.selection_holder = {};
    EXPECT_EQ(read_viewed_province(layout, id), TREVN_ERROR_NOT_DECLARED);
}

TEST_F(Viewing, TheSelectedProvinceOrZero) {
    // Starts at -1, so the 0 below must have been written by the reader. No selection is a success
    // with 0, whereas a closed view is "not found".
    int32_t id = -1;
    ASSERT_EQ(read_selected_province(layout, id), TREVN_OK);
    EXPECT_EQ(id, 0);
    // The selection holds the chosen province's entry in its first word and does not need an open
    // view.
    selection->put(0, reinterpret_cast<uintptr_t>(world.entry(2)));
    ASSERT_EQ(read_selected_province(layout, id), TREVN_OK);
    EXPECT_EQ(id, 2);
    world.layout.has_selected_province = 0;
    EXPECT_EQ(read_selected_province(layout, id), TREVN_ERROR_NOT_DECLARED);
}

// The word at 0x500 of the entry leads to first, and the word at 0x18 of first is the result. A
// null result is "not found", but a null first step is an internal error, since there is nothing
// to read the second step from.
TEST_F(Readers, AProvincePointerTwoStepsAway) {
    Block& first = world.make(0x40);
    Block& second = world.make(0x10);
    first.put(0x18, second.address());
    put_in(2, 0x500, first.address());
    uint64_t out = 0;
    ASSERT_EQ(province_pointer(layout, 2, 0x500, 0x18, out), TREVN_OK);
    EXPECT_EQ(out, second.address());
    first.put<uintptr_t>(0x18, 0);
    EXPECT_EQ(province_pointer(layout, 2, 0x500, 0x18, out), TREVN_ERROR_NOT_FOUND);
    put_in<uintptr_t>(2, 0x500, 0);
    EXPECT_EQ(province_pointer(layout, 2, 0x500, 0x18, out), TREVN_ERROR_INTERNAL);
}

}  // namespace
}  // namespace trevn_game
