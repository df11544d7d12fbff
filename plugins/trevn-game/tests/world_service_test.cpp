/*
 * Two fixtures check the plugin's world table from both ends. The first points the plugin's global
 * layout at a synthetic in-memory world and calls the table's slots, looking at argument checks,
 * the gate, copy limits and the values read back. The second makes a fake host declare symbols,
 * runs the registration and looks at the layout, services and log lines that result. Both work on
 * the one global plugin object, so a reset has to come before anything is published in it. Most
 * reads need an OpenGate alive on the calling thread, and several tests call slots before creating
 * it to show which answer comes first.
 */
#include "world_service.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "fake_game_host.h"
#include "game_plugin.h"
#include "game_symbols.hpp"
#include "synthetic_world.h"

namespace trevn_game {
namespace {

using testing::Block;
using testing::FakeGameHost;
using testing::OpenGate;
using testing::SyntheticWorld;
using testing::tag_value;

const TrevnGameWorldApi& api() {
    return world_api();
}

// The world of the readers' tests, published as the plugin's layout.
class WorldTable : public ::testing::Test {
protected:
    FakeGameHost host;
    SyntheticWorld world;
    Block* swe = nullptr;
    // The country block stores the address of this array, not its contents, so it has to live as
    // long as the fixture does.
    int32_t owned[3] = {1, 2, 3};

    void SetUp() override {
        // The plugin object is global and outlives a test, so it is reset before the new layout
        // goes in at the end of this method.
        reset_game_plugin();
        world.make_provinces(5);
        swe = &world.add_country("SWE");
        // Offsets agree with those declared in world_symbols(): 0x1338 is the owned list, 0x1344
        // its count, 0x14B8 the capital and 0xBB0 the treasury. The 2 at 0xBD8 is what the country
        // record returns as stability. Changing a number here means changing the expectations of
        // the record and list tests.
        swe->put(0x1338, reinterpret_cast<uintptr_t>(owned));
        swe->put<int32_t>(0x1344, 3);
        swe->put<int32_t>(0x14B8, 1);
        swe->put<int32_t>(0xBB0, 150);
        swe->put<int32_t>(0xBD8, 2);
        world.root.put(0x1E60, tag_value("SWE", 0));
        // One byte for a, two for the accented letter and one for z. The two-byte letter in the
        // middle is what gives the truncation test a place where a cut could split a character.
        world.put_string(world.map_part(1).data(), 0x10, "a\xC3\xA9z");  // 4 bytes
        // A test may still add blocks to the synthetic world after this assignment, as the war
        // test does, because reads follow the layout into the blocks when a slot is called.
        game_plugin().world = world.layout;
    }
};

TEST_F(WorldTable, TheTableIsItsSizeAndFiftyEightSlots) {
    // 0x1D8 is 472 bytes: 8 for the size field with its padding, then 58 pointers of 8 bytes (58 *
    // 8 = 464). Adding a slot changes this number and the loop bound below together.
    EXPECT_EQ(api().size, 0x1D8u);
    // Reads the slots as one array starting at player_country, which therefore has to stay the
    // first slot, with nothing but pointers after it.
    const auto* slots = reinterpret_cast<void* const*>(&api().player_country);
    for (int i = 0; i < 58; ++i) EXPECT_NE(slots[i], nullptr) << i;
}

TEST_F(WorldTable, RecordsCopyAtMostTheCallersSizeAndKeepItsTail) {
    OpenGate gate;
    TrevnGameCountry short_record{};
    // Three bytes cannot even hold the four-byte size field, so the record is refused before any
    // country is looked up.
    short_record.size = 3;
    EXPECT_EQ(api().country("SWE", &short_record), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(api().country("SWE", nullptr), TREVN_ERROR_INVALID_ARGUMENT);
    // 28 bytes: size, tag, capital, count, observer, valid and treasury; stability untouched.
    TrevnGameCountry part{};
    // The pattern makes an unwritten field recognisable: stability must still read 0x5A5A5A5A
    // afterwards. The size is set after the fill, which would otherwise overwrite it.
    std::memset(&part, 0x5A, sizeof part);
    part.size = 28;
    // The tag is given in lower case and comes back as SWE, so lookup ignores case and the record
    // carries the stored spelling.
    ASSERT_EQ(api().country("swe", &part), TREVN_OK);
    EXPECT_EQ(part.size, 28u);
    // Comparing four bytes rather than a C string also checks the terminator after the three
    // letters.
    EXPECT_EQ(std::string(part.tag, 4), std::string("SWE\0", 4));
    EXPECT_EQ(part.province_count, 3);
    EXPECT_EQ(part.treasury, 150);
    EXPECT_EQ(part.stability, 0x5A5A5A5A);
    // Larger than the record: the full record, the rest of the caller's bytes as they were.
    struct Larger {
        TrevnGameCountry country;
        uint32_t tail;
    } larger{};
    // The size covers the tail as well, so it is larger than the record the plugin knows. The call
    // must stop at the end of its own record and leave the caller's size as given, not shrink it
    // to what was copied.
    larger.country.size = sizeof larger;
    larger.tail = 0xABCD;
    ASSERT_EQ(api().country("SWE", &larger.country), TREVN_OK);
    EXPECT_EQ(larger.country.size, sizeof larger);
    EXPECT_EQ(larger.country.stability, 2);
    EXPECT_EQ(larger.tail, 0xABCDu);
    // Nothing is copied on an error.
    TrevnGameCountry untouched{};
    std::memset(&untouched, 0x11, sizeof untouched);
    // A valid size rules out the size check as the reason for the refusal; the only thing wrong
    // with this call is that DAN was never added to the world.
    untouched.size = sizeof untouched;
    EXPECT_EQ(api().country("DAN", &untouched), TREVN_ERROR_NOT_FOUND);
    EXPECT_EQ(untouched.capital, 0x11111111);
}

TEST_F(WorldTable, ListsReportTheFullCountAndCopyWhatFits) {
    OpenGate gate;
    uint32_t count = 0;
    // A null buffer with capacity 0 is the way to ask for the count alone; a null buffer with a
    // capacity above 0 is refused further down.
    ASSERT_EQ(api().country_provinces("SWE", nullptr, 0, &count), TREVN_OK);
    EXPECT_EQ(count, 3u);
    int32_t ids[3] = {};
    ASSERT_EQ(api().country_provinces("SWE", ids, 3, &count), TREVN_OK);
    EXPECT_EQ(ids[2], 3);
    // With room for 2 of 3 ids the call still succeeds, writes 1 and 2, and leaves the third
    // element at -1. A caller detects the cut by comparing the count, 3, with its capacity.
    int32_t two[3] = {-1, -1, -1};
    // Cleared because the previous call already left 3 here, which would hide a call that did not
    // write the count.
    count = 0;
    ASSERT_EQ(api().country_provinces("SWE", two, 2, &count), TREVN_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(two[1], 2);
    EXPECT_EQ(two[2], -1);
    EXPECT_EQ(api().country_provinces("SWE", nullptr, 2, &count), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(api().country_provinces(nullptr, ids, 3, &count), TREVN_ERROR_INVALID_ARGUMENT);
    // The marker shows that a refused call does not write the count, so callers must not read it
    // after an error. The tag itself is at fault here: a malformed one is an invalid argument,
    // while a well-formed unknown one is not found.
    count = 77;
    EXPECT_EQ(api().country_provinces("S!E", ids, 3, &count), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(count, 77u);
}

TEST_F(WorldTable, TextsCutAtWholeCharactersAndReportTheFullLength) {
    OpenGate gate;
    struct Case {
        uint32_t capacity;
        std::string copied;
    };
    // Capacity includes the terminator. With 3 there is room for two bytes, which would be a and
    // half of the accented letter, so the copy falls back to a alone. With 4 the whole letter
    // fits, and with 9 the full text does.
    const Case cases[] = {{1, ""}, {2, "a"}, {3, "a"}, {4, "a\xC3\xA9"}, {9, "a\xC3\xA9z"}};
    for (const Case& c : cases) {
        char buffer[10];
        // Filling the buffer first means the comparison holds only if the call wrote the
        // terminator itself, also for capacity 1, where the terminator is all that fits.
        std::memset(buffer, '#', sizeof buffer);
        uint32_t length = 0;
        ASSERT_EQ(api().province_name(1, buffer, c.capacity, &length), TREVN_OK);
        // The length is that of the full text in bytes without the terminator, the same for each
        // capacity, so a caller can allocate length + 1 and ask again.
        EXPECT_EQ(length, 4u);
        EXPECT_EQ(std::string(buffer), c.copied) << c.capacity;
    }
    uint32_t length = 0;
    EXPECT_EQ(api().province_name(1, nullptr, 0, &length), TREVN_OK);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(api().province_name(1, nullptr, 4, &length), TREVN_ERROR_INVALID_ARGUMENT);
    char buffer[4] = "xy";
    length = 9;
    // Province 0 has no name to give. On this error both the text and the length keep what the
    // caller had in them.
    EXPECT_EQ(api().province_name(0, buffer, 4, &length), TREVN_ERROR_NOT_FOUND);
    EXPECT_EQ(std::string(buffer), "xy");
    EXPECT_EQ(length, 9u);
}

TEST_F(WorldTable, ArgumentChecksComeBeforeTheGate) {
    // No gate: every call with a bad argument still answers 1.
    TrevnGameUnitRef army{};
    army.kind = 0;
    int32_t regions[2];
    EXPECT_EQ(api().monarch("SWE", 3, nullptr), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(api().monarch_name("SWE", 3, nullptr, 0, nullptr), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(api().monarch_flags("SWE", 3, nullptr, 0, nullptr), TREVN_ERROR_INVALID_ARGUMENT);
    // Relation kinds run from 0 to 7 and 8 is the first one past them; statistics kind 4 below is
    // likewise one past its four series. The war test repeats both with a valid count pointer,
    // which shows that the kind alone is enough for a refusal.
    EXPECT_EQ(api().relations("SWE", 8, nullptr, 0, nullptr), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(api().statistics("SWE", 4, nullptr, 0, nullptr), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(api().exploration_regions(&army, 2, regions, 2, nullptr),
              TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(api().modifier_id("", nullptr), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(api().player_country(nullptr), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(api().viewed_province(nullptr), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(api().country_key(nullptr, 0, nullptr, 0, nullptr), TREVN_ERROR_INVALID_ARGUMENT);
    int32_t id = 0;
    // This call has a good argument and gets the gate's answer, which proves the gate was closed
    // for all the calls above and that their checks ran before it.
    EXPECT_EQ(api().selected_province(&id), TREVN_ERROR_WRONG_PHASE);
}

TEST_F(WorldTable, ReadsThatComeLaterAnswerNotDeclaredBehindTheGate) {
    // A build without the wars and the pending events.
    game_plugin().world.war_list = {};
    game_plugin().world.pending_events = {};
    uint64_t wars[2];
    uint32_t count = 0;
    // The wars are already cleared here, yet the closed gate answers first. The order of the
    // checks is therefore arguments, then gate, then whether the group is declared.
    EXPECT_EQ(api().wars(wars, 2, &count), TREVN_ERROR_WRONG_PHASE);
    OpenGate gate;
    int32_t value = 0;
    EXPECT_EQ(api().wars(wars, 2, &count), TREVN_ERROR_NOT_DECLARED);
    EXPECT_EQ(api().country_variable("SWE", "x", &value), TREVN_ERROR_NOT_DECLARED);
    // A null tag is accepted by this slot: it gets past the argument checks and fails only on the
    // missing group, unlike country_provinces, which refuses null.
    EXPECT_EQ(api().pending_events(nullptr, nullptr, 0, &count), TREVN_ERROR_NOT_DECLARED);
    EXPECT_EQ(api().pending_events("SWE", nullptr, 0, &count), TREVN_ERROR_NOT_DECLARED);
    TrevnGameUnitRef unit{};
    EXPECT_EQ(api().unit_at(10, 10, &unit), TREVN_ERROR_NOT_DECLARED);
}

// The war, diplomacy and statistics slots: their checks, the gate, and what they copy.
TEST_F(WorldTable, TheWarDiplomacyAndStatisticsSlots) {
    Block& fra = world.add_country("FRA");
    Block& war = world.make(0x160);
    world.put_string(war.data(), 0x28, "Nordic War");
    // The second argument of tag_value follows the order in which the countries were added: SWE
    // from SetUp is 0 and FRA is 1.
    war.put(0x150, tag_value("SWE", 0));
    war.put(0x158, tag_value("FRA", 1));
    // The list in the root points at this local array, so it must stay in scope for all the reads
    // below. Its element is also the handle that the wars slot gives out.
    uintptr_t running[1] = {war.address()};
    world.root.put(0x1E30, reinterpret_cast<uintptr_t>(running));
    world.root.put<int32_t>(0x1E3C, 1);
    Block& alliance = world.make(0x48);
    alliance.put(0x10, tag_value("SWE", 0));
    alliance.put(0x18, tag_value("FRA", 1));
    // The same number is declared as the unset value in event_symbols(), and the entry read below
    // must turn it into an all-zero date.
    alliance.put<int32_t>(0x20, 43808760);  // no start
    alliance.put<int32_t>(0x24, 43900000);
    Block& data = world.make(16);
    // The pointer goes into the second eight-byte slot although the size set below is 1, and the
    // read finds its one entry there. Moving it to offset 0 would change what the relations slot
    // sees.
    data.put(8, alliance.address());
    // Two offsets add up: 0x14F8 is where the diplomacy starts inside the country, and 0x80 and
    // 0x8C are the alliance list's data and size within it.
    swe->put(0x14F8 + 0x80, data.address());
    swe->put<int32_t>(0x14F8 + 0x8C, 1);
    fra.put(0x18F0, tag_value("SWE", 0));

    char tags[2][4] = {};
    uint32_t count = 0;
    // Called with good arguments before the gate exists, so it answers wrong phase, while the
    // three calls after it fail on their arguments first.
    EXPECT_EQ(api().war_side(running[0], 0, tags, 2, &count), TREVN_ERROR_WRONG_PHASE);
    EXPECT_EQ(api().relations("SWE", 8, nullptr, 0, &count), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(api().statistics("SWE", 4, nullptr, 0, &count), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(api().country_overlord("FRA", nullptr), TREVN_ERROR_INVALID_ARGUMENT);
    OpenGate gate;
    uint64_t handles[2] = {};
    ASSERT_EQ(api().wars(handles, 2, &count), TREVN_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(handles[0], running[0]);
    TrevnGameWar record{};
    record.size = sizeof record;
    ASSERT_EQ(api().war(running[0], &record), TREVN_OK);
    EXPECT_EQ(std::string(record.defender, 3), "FRA");
    char name[6];
    uint32_t length = 0;
    // Six bytes leave room for five characters of Nordic War and the terminator. The reported
    // length is still the full 10.
    ASSERT_EQ(api().war_name(running[0], name, sizeof name, &length), TREVN_OK);
    EXPECT_EQ(std::string(name), "Nordi");
    EXPECT_EQ(length, 10u);
    EXPECT_EQ(api().war_side(running[0], 2, tags, 2, &count), TREVN_ERROR_INVALID_ARGUMENT);
    // A handle has to match a war in the running list. An address 8 bytes further on matches none
    // and is answered with not found.
    EXPECT_EQ(api().war(running[0] + 8, &record), TREVN_ERROR_NOT_FOUND);

    TrevnGameRelationEntry entries[2] = {};
    ASSERT_EQ(api().relations("swe", 0, entries, 2, &count), TREVN_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(std::string(entries[0].second, 3), "FRA");
    EXPECT_EQ(entries[0].start.size, 0u);  // unset: all zero
    EXPECT_EQ(entries[0].start.year, 0);
    EXPECT_NE(entries[0].end.year, 0);
    // A date that is set carries the number of the session it was read in, in contrast to the
    // unset start, whose fields stay zero.
    EXPECT_EQ(entries[0].end.session, current_session_number());
    char overlord[4] = {'x', 'x', 'x', 'x'};
    ASSERT_EQ(api().country_overlord("FRA", overlord), TREVN_OK);
    EXPECT_EQ(std::string(overlord, 4), std::string("SWE\0", 4));
    // Having no overlord is an answer of its own, not an empty tag with success.
    EXPECT_EQ(api().country_overlord("SWE", overlord), TREVN_ERROR_NOT_FOUND);
    // FRA names SWE as its overlord, yet SWE has no subjects: the subjects come from the country's
    // own list and are not worked out from the overlords of others. An empty list is a success
    // with count 0.
    EXPECT_EQ(api().country_subjects("SWE", tags, 2, &count), TREVN_OK);
    EXPECT_EQ(count, 0u);
}

TEST_F(WorldTable, EachGateConditionClosesTheWorld) {
    struct Case {
        const char* why;
        // A plain function pointer is enough because the lambdas capture nothing; each of them
        // changes only the global plugin state.
        void (*spoil)();
    };
    const Case cases[] = {
        {"another thread is the main thread",
         [] { game_plugin().frame.main_thread_id.store(GetCurrentThreadId() + 1); }},
        {"outside the frame work", [] { game_plugin().frame.in_frame = false; }},
        {"the tracker has no session open",
         [] {
             GameSnapshot none;
             // The snapshot counts as readable but holds no session, so it is the missing session
             // that closes the gate and not a failed read.
             none.readable = true;
             game_plugin().tracker.update(none);
         }},
        {"the last change delivered was an end",
         [] {
             TrevnGameSession end{sizeof(TrevnGameSession), TREVN_GAME_SESSION_ENDED, 0, 0, 1};
             game_plugin().shared.store_change(end, TrevnGameDate{}, 0, 0);
         }},
        {"a save loaded during the frame", [] { game_plugin().frame.session_swaps.fetch_add(1); }},
    };
    for (const Case& c : cases) {
        // The previous case left the state spoiled, so each round starts with a reset, publishes
        // the layout again and opens a new gate, in that order.
        reset_game_plugin();
        game_plugin().world = world.layout;
        OpenGate gate;
        // Without this check a gate that never opened would make all the cases below pass for the
        // wrong reason.
        ASSERT_TRUE(world_readable()) << c.why;
        EXPECT_EQ(api().province_count(), 5u);
        c.spoil();
        EXPECT_FALSE(world_readable()) << c.why;
        // This slot returns a plain number and has no room for an error, so a closed world reads
        // as 0 provinces. Slots that return a result code answer wrong phase instead.
        EXPECT_EQ(api().province_count(), 0u) << c.why;
        TrevnGamePlayer player{};
        player.size = sizeof player;
        EXPECT_EQ(api().player(&player), TREVN_ERROR_WRONG_PHASE) << c.why;
    }
}

TEST_F(WorldTable, AnotherThreadIsRefused) {
    OpenGate gate;
    TrevnResult answer = 0;
    // The gate stays open on the test's thread while the other one calls, so the thread is the
    // only difference from the successful call below.
    std::thread other([&] {
        char tag[4];
        answer = api().player_country(tag);
    });
    // The join also orders the write to answer before the read that follows; without it the two
    // would race.
    other.join();
    EXPECT_EQ(answer, TREVN_ERROR_WRONG_PHASE);
    char tag[4] = {};
    ASSERT_EQ(api().player_country(tag), TREVN_OK);
    EXPECT_EQ(std::string(tag, 4), std::string("SWE\0", 4));
}

TEST_F(WorldTable, TheCurrentSessionNumber) {
    // 0 stands for no session; the gate opens the first one, which gets number 1.
    EXPECT_EQ(current_session_number(), 0u);
    OpenGate gate;
    EXPECT_EQ(current_session_number(), 1u);
}

// ---- Registration ----

// The world symbols as the known builds declare them; rip-relative values as RVAs.
struct Declared {
    // Keys the host's address table and, together with a value's name, its value table. A symbol
    // with an empty list declares an address only.
    TrevnSymbol id;
    std::vector<std::pair<const char*, uint64_t>> values;
};

std::vector<Declared> world_symbols() {
    // Several symbols repeat these two bases, and registration compares the copies, so each use
    // must go through the constants to stay in agreement.
    const uint64_t root = 0x2C010;
    const uint64_t db = 0x2C030;
    return {
        {sym::root_and_date.id, {{"root", root}}},
        {sym::province_count.id,
         {{"root", root}, {"provinces", 0x1C90}, {"provinces_end", 0x1C98}, {"pointer_shift", 3}}},
        {sym::province_is_sea.id,
         {{"root", root},
          {"province_array", 0x1CA8},
          {"province_size", 0x2E10},
          {"static_part", 0x28},
          {"land_flags", 0x228},
          {"land_bit", 3}}},
        {sym::province_is_wasteland.id,
         {{"root", root}, {"wasteland_flags", 0x229}, {"wasteland_bit", 3}}},
        {sym::province_base_tax.id,
         {{"countries_db", db},
          {"province_id", 0x20},
          {"owner", 0x468},
          {"base_tax", 0x3E4},
          {"country_index_shift", 0x20},
          {"capital", 0x14B8}}},
        {sym::province_base_production.id, {{"base_production", 0x3E8}}},
        {sym::province_base_manpower.id, {{"base_manpower", 0x3E0}}},
        {sym::province_controller.id, {{"controller", 0x470}}},
        {sym::province_cores.id, {{"cores", 0x490}, {"cores_end", 8}}},
        {sym::province_name.id, {{"name", 0x10}}},
        {sym::player_country.id,
         {{"countries_db", db},
          {"player", 0x1E60},
          {"observed", 0x1E68},
          {"player_kind", 0x1E66},
          {"observed_valid", 0x1E6F},
          {"observer_kind", 7},
          {"countries", 0x118}}},
        {sym::tag_buckets.id,
         {{"buckets", 0x148},
          {"bucket_count", 0x154},
          {"bucket_mask", 0x3F},
          {"compared", 3},
          {"stride", 0x18}}},
        {sym::country_exists.id, {{"countries_db", db}, {"kind", 0x26}}},
        {sym::country_provinces.id, {{"owned", 0x1338}, {"owned_count", 0x1344}}},
        {sym::province_is_city.id, {{"city_flags", 0x958}, {"city_bit", 4}}},
        {sym::province_in_empire.id, {{"empire_flags", 0x958}, {"empire_bit", 5}}},
        {sym::province_coastal.id, {{"coastal_flags", 0x228}, {"coastal_mask", 0x40}}},
        {sym::province_state.id, {{"country_state", 0x2E0}}},
        {sym::province_trade_power.id, {{"trade_power", 0x890}}},
        {sym::country_treasury.id, {{"treasury", 0xBB0}}},
        {sym::religion_of.id, {{"province", 0x448}, {"country", 0xF30}}},
        {sym::culture_of.id, {{"province", 0x440}, {"country", 0x1228}}},
        {sym::trade_goods_of.id, {{"province", 0x458}}},
        {sym::religion_key.id, {{"key", 0x90}}},
        {sym::culture_key.id, {{"key", 0x48}}},
        {sym::trade_goods_key.id, {{"key", 0x18}}},
        {sym::map_of_session.id, {{"graphical_map", 0x70}, {"map", 0x18}}},
        {sym::graphical_map_vtable.id, {}},
        {sym::province_from_point.id, {}},
    };
}

class Registration : public ::testing::Test {
protected:
    FakeGameHost host;
    void SetUp() override {
        reset_game_plugin();
        // Gives the end of the image checked later: 0x140000000 + 0x100000 = 0x140100000.
        host.game.image_size = 0x100000;
        for (const Declared& symbol : world_symbols()) {
            // Each symbol gets its own address, 16 bytes apart by id, so a test can tell from an
            // address in the layout which symbol it came from.
            host.addresses[symbol.id] = reinterpret_cast<void*>(0x140001000 + 0x10 * symbol.id);
            for (const auto& [name, value] : symbol.values) {
                host.values[{symbol.id, name}] = value;
            }
        }
    }
    // Runs the registration as a plugin load would see it: a trevn::Error becomes its result code,
    // and any other exception passes through and fails the test.
    TrevnResult run() {
        struct Load {
            static TrevnResult call() {
                try {
                    trevn::Host host{};
                    register_world(host);
                    return TREVN_OK;
                } catch (const trevn::Error& error) {
                    return static_cast<TrevnResult>(error.code);
                }
            }
        };
        return Load::call();
    }
};

TEST_F(Registration, FillsTheLayoutFromTheDeclaredGroupsAndRegisters) {
    ASSERT_EQ(run(), TREVN_OK);
    ASSERT_EQ(host.services.size(), 1u);
    EXPECT_EQ(host.services[0], (std::pair<std::string, uint32_t>{"trevn-game.world", 1}));
    // The host receives the address of the very table that world_api() returns, not a copy.
    EXPECT_EQ(host.service_table, &world_api());
    EXPECT_EQ(host.lines(),
              std::vector<std::string>{"info  service trevn-game.world v1; events trevn-game.day, "
                                       "trevn-game.month, trevn-game.year, trevn-game.player, "
                                       "trevn-game.war"});
    const GamePlugin& plugin = game_plugin();
    EXPECT_TRUE(plugin.world_registered);
    const WorldLayout& w = plugin.world;
    // Declared bases are relative to the image and become absolute here, while field offsets such
    // as the treasury's 0xBB0 are stored unchanged.
    EXPECT_EQ(w.root, 0x140000000u + 0x2C010);
    EXPECT_EQ(w.countries_db, 0x140000000u + 0x2C030);
    EXPECT_EQ(w.image_end, 0x140100000u);
    // Derived by subtraction: the player tag is at 0x1E60 and its kind at 0x1E66, which gives 6.
    // The observed tag is at 0x1E68 and its valid byte at 0x1E6F, which gives 7.
    EXPECT_EQ(w.tag_kind_byte, 6u);
    EXPECT_EQ(w.tag_valid_byte, 7u);
    // The country's kind byte is declared at 0x26. Taking off the 6 from above leaves 0x20 as the
    // start of the tag.
    EXPECT_EQ(w.country_tag, 0x20u);
    EXPECT_EQ(w.bucket_stride, 0x18u);
    EXPECT_EQ(w.province_is_sea.province_size, 0x2E10u);
    // Single values and groups: what is declared, and nothing else.
    EXPECT_EQ(w.province_trade_power.trade_power, 0x890u);
    EXPECT_EQ(w.province_local_autonomy.local_autonomy, 0u);
    EXPECT_EQ(w.country_treasury.treasury, 0xBB0u);
    EXPECT_EQ(w.country_stability.stability, 0u);
    EXPECT_EQ(w.religion_key.key, 0x90u);
    EXPECT_EQ(w.religion_group_key.key, 0u);  // its extension is not declared
    EXPECT_EQ(w.area_key.key, 0u);            // geography is not declared
    EXPECT_EQ(w.selection_holder.holder, 0u);
    EXPECT_EQ(w.session_of_root.session, 0x1E00u);
    EXPECT_EQ(w.map_of_session.graphical_map, 0x70u);
    // For a symbol without values the address itself is what the layout keeps.
    EXPECT_EQ(w.province_from_point, 0x140001000u + 0x10 * sym::province_from_point.id);
    // Registration fills a second, smaller view next to the layout, and the two must agree on the
    // root and the province size.
    EXPECT_EQ(plugin.province_view.root, w.root);
    EXPECT_EQ(plugin.province_view.province_size, 0x2E10u);
}

TEST_F(Registration, NoWorldSymbolsGivesOneInfoLineAndNoService) {
    // Removing a single required symbol is enough to count the whole world as absent. The load
    // still succeeds, so the rest of the plugin is not affected.
    host.addresses.erase(sym::province_state.id);
    ASSERT_EQ(run(), TREVN_OK);
    EXPECT_TRUE(host.services.empty());
    EXPECT_FALSE(game_plugin().world_registered);
    EXPECT_EQ(game_plugin().province_view.root, 0u);
    EXPECT_EQ(host.lines(), std::vector<std::string>{
                                "info  the world's symbols are absent on this build: no service "
                                "trevn-game.world"});
}

TEST_F(Registration, SymbolsDisagreeingOnTheRootGiveAWarningAndNoService) {
    struct Case {
        TrevnSymbol id;
        const char* value;
    };
    for (const Case& c :
         {Case{sym::province_is_wasteland.id, "root"}, Case{sym::province_count.id, "root"},
          Case{sym::country_exists.id, "countries_db"},
          Case{sym::player_country.id, "countries_db"}}) {
        // Writes the unshifted values back after the previous case. It does not touch the recorded
        // lines and services, so those are cleared separately.
        SetUp();
        host.clear_records();
        host.services.clear();
        // Shifts one copy of a base by 8 while the other symbols keep theirs. Both the root and
        // the countries base are covered, and both end in the same warning.
        host.values[{c.id, c.value}] += 8;
        ASSERT_EQ(run(), TREVN_OK);
        EXPECT_TRUE(host.services.empty()) << c.value;
        EXPECT_EQ(host.lines(), std::vector<std::string>{
                                    "WARN  the world's symbols disagree on the game root: no "
                                    "service trevn-game.world"});
    }
}

TEST_F(Registration, AGroupWithOneSymbolMissingStaysOff) {
    // The two missing symbols belong to different groups. The first takes the religion and culture
    // reads down with it, the second the map and the province lookup; neither stops the service.
    host.addresses.erase(sym::trade_goods_key.id);
    host.addresses.erase(sym::graphical_map_vtable.id);
    ASSERT_EQ(run(), TREVN_OK);
    const WorldLayout& w = game_plugin().world;
    EXPECT_EQ(w.religion_key.key, 0u);
    EXPECT_EQ(w.culture_of.country, 0u);
    EXPECT_EQ(w.province_from_point, 0u);
    EXPECT_EQ(w.map_of_session.map, 0u);
    EXPECT_EQ(host.services.size(), 1u);
}

TEST_F(Registration, ADeclaredValueThatCannotBeReadFailsTheLoad) {
    // The symbol is still present and only its value is gone. That is an error that fails the
    // load, whereas a missing symbol just switches something off.
    host.values.erase({sym::province_name.id, "name"});
    EXPECT_EQ(run(), TREVN_ERROR_NOT_DECLARED);
    EXPECT_TRUE(host.services.empty());
}

// The wars without their history, the pending events, the statistics and the diplomacy as the
// known builds declare them.
std::vector<Declared> event_symbols() {
    // These come on top of world_symbols(): a test writes them into the host after SetUp has
    // declared the base set.
    return {
        {sym::war_list.id, {{"wars", 0x1E30}, {"war_count", 0x1E3C}, {"name", 0x28}}},
        {sym::war_attacker.id, {{"attacker", 0x150}}},
        {sym::war_defender.id, {{"defender", 0x158}}},
        {sym::war_attackers.id, {{"begin", 0x48}, {"end", 0x50}}},
        {sym::war_defenders.id, {{"begin", 0x78}, {"end", 0x80}}},
        {sym::pending_events.id,
         {{"entries", 0x1EA0}, {"count", 0x1EAC}, {"entry_size", 0x28}, {"entry_id", 0x24}}},
        {sym::pending_entry.id, {{"scope", 0x18}, {"auto_select", 0x20}}},
        {sym::pending_event.id, {{"event", 0x10}}},
        {sym::event_scope_country.id,
         {{"province", 0x28}, {"country", 0x2C}, {"override", 0x44}, {"override_valid", 0x4B}}},
        {sym::event_options.id, {{"options", 0x790}, {"options_end", 0x798}}},
        {sym::event_hidden.id, {{"hidden", 0xA61}}},
        {sym::event_title.id, {{"title", 0x7E0}}},
        {sym::event_key.id, {{"key", 0x20}}},
        {sym::statistics_series.id, {{"head", 0x18}, {"values", 0x60}, {"years", 0x78}}},
        {sym::statistics_item.id, {{"key", 0x10}}},
        {sym::statistics_income.id, {{"series", 0x1ED8}}},
        {sym::statistics_score.id, {{"series", 0x1F60}}},
        {sym::statistics_nation_size.id, {{"series", 0x1FE8}}},
        {sym::statistics_inflation.id, {{"series", 0x2070}}},
        {sym::opinion_cache.id, {{"cache", 0x2380}, {"cache_end", 0x2388}}},
        {sym::country_diplomacy.id, {{"diplomacy", 0x14F8}}},
        {sym::diplomacy_statuses.id,
         {{"first", 0x10}, {"second", 0x18}, {"statuses", 0x1510}, {"stride", 0x48}}},
        {sym::relation_start.id, {{"start", 0x20}, {"unset", 43808760}}},
        {sym::relation_end.id, {{"end", 0x24}}},
        {sym::status_cached_sum.id, {{"cached_sum", 0x1A}}},
        {sym::status_trust.id, {{"trust", 0x1E}}},
        {sym::status_favors.id, {{"favors", 0x20}}},
        {sym::status_truce.id, {{"truce", 0x45}, {"bit", 1}}},
        {sym::relations_alliance.id, {{"data", 0x80}, {"size", 0x8C}}},
        {sym::relations_marriage.id, {{"data", 0x68}, {"size", 0x74}}},
        {sym::relations_guarantee.id, {{"data", 0x1A0}, {"size", 0x1AC}}},
        {sym::relations_military_access.id, {{"data", 0xB0}, {"size", 0xBC}}},
        {sym::relations_giving_military_access.id,
         {{"data", 0xC8}, {"size", 0xD4}, {"target", 0x10}}},
        {sym::relations_subsidies.id, {{"data", 0x110}, {"size", 0x11C}}},
        {sym::relations_dependency.id, {{"data", 0x128}, {"size", 0x134}}},
        {sym::relations_warning.id, {{"data", 0x1B8}, {"size", 0x1C4}}},
        {sym::subject_type.id, {{"type", 0x40}, {"key", 0x10}}},
        {sym::country_rivals.id, {{"rivals", 0x2248}, {"tag", 0x10}, {"next", 0x28}}},
        {sym::country_overlord.id, {{"overlord", 0x18F0}}},
        {sym::country_subjects.id, {{"subjects", 0x1A18}}},
    };
}

// A build with the wars but without war_start registers the service with every war read; only
// the start that the war events ask for answers 2. With the pending events their event is named.
TEST_F(Registration, TheEventGroupsWarsWithoutTheirStartAndThePendingEvents) {
    for (const Declared& symbol : event_symbols()) {
        host.addresses[symbol.id] = reinterpret_cast<void*>(0x140001000 + 0x10 * symbol.id);
        for (const auto& [name, value] : symbol.values) host.values[{symbol.id, name}] = value;
    }
    ASSERT_EQ(run(), TREVN_OK);
    EXPECT_EQ(host.services.size(), 1u);
    EXPECT_EQ(host.lines(),
              std::vector<std::string>{"info  service trevn-game.world v1; events trevn-game.day, "
                                       "trevn-game.month, trevn-game.year, trevn-game.player, "
                                       "trevn-game.war, trevn-game.pending_event"});
    const WorldLayout& w = game_plugin().world;
    EXPECT_EQ(w.war_list.wars, 0x1E30u);
    EXPECT_EQ(w.war_defenders.end, 0x80u);
    // Zero marks the group as off, although the war list and the defenders next to it are filled.
    EXPECT_EQ(w.war_start.history, 0u);
    EXPECT_EQ(w.pending_events.entry_size, 0x28u);
    EXPECT_EQ(w.event_scope_country.override_valid, 0x4Bu);
    EXPECT_EQ(w.statistics_key, 0x10u);
    EXPECT_EQ(w.statistics_inflation.series, 0x2070u);
    // The index is the relation kind passed to the relations slot: 0 is alliance, 4 is giving
    // military access (data 0xC8) and 7 is warning (size 0x1C4). Reordering the kinds breaks
    // callers.
    EXPECT_EQ(w.relation_data[4], 0xC8u);
    EXPECT_EQ(w.relation_size[7], 0x1C4u);
    EXPECT_EQ(w.status_size, 0x48u);
    EXPECT_EQ(w.relations_giving_military_access.target, 0x10u);
    EXPECT_EQ(w.relation_start.unset, 43808760u);
    EXPECT_EQ(w.country_subjects.subjects, 0x1A18u);

    // One symbol of the diplomacy missing: that group alone stays off.
    SetUp();
    host.clear_records();
    host.addresses.erase(sym::relations_warning.id);
    ASSERT_EQ(run(), TREVN_OK);
    EXPECT_EQ(game_plugin().world.country_diplomacy.diplomacy, 0u);
    EXPECT_EQ(game_plugin().world.relation_data[0], 0u);
    EXPECT_EQ(game_plugin().world.war_list.wars, 0x1E30u);
}

}  // namespace
}  // namespace trevn_game

namespace trevn_game {
namespace {

// The groups of units, rulers, flags, variables, modifiers and regions as the known builds
// declare them.
void declare_script_groups(testing::FakeGameHost& host, uint64_t flags_root) {
    // The flags_root parameter is the root that the global flags claim. Passing 0x2C010 agrees
    // with world_symbols(), and any other value provokes the disagreement tested last.
    const std::vector<Declared> groups = {
        {sym::modifier_value.id, {}},
        {sym::modifier_definitions.id,
         {{"definitions", 0x3000}, {"definitions_end", 0x3008}, {"definition_size", 0x60}}},
        {sym::country_modifiers.id, {{"modifiers", 0x28C0}, {"calculating", 1}}},
        {sym::country_modifier_total.id, {{"cached", 8}, {"total", 8}}},
        {sym::province_modifier.id, {{"modifier", 0x998}}},
        {sym::flag_dates.id, {{"begin", 0x10}, {"end", 0x18}, {"dates", 0x28}}},
        {sym::flag_names.id, {{"names", 0x3100}}},
        {sym::country_flags.id, {{"flags", 0x270}}},
        {sym::province_flags.id, {{"flags_begin", 0x1C8}, {"permanent_begin", 0x208}}},
        {sym::global_flags.id, {{"root", flags_root}, {"begin", 0xB48}}},
        {sym::monarch_flags.id, {{"flags", 0xA0}}},
        {sym::country_variables.id, {{"variables", 0x330}}},
        {sym::province_variables.id, {{"variables", 0x238}}},
        {sym::variable_list.id, {{"head", 0x18}, {"fixed_point", 0x30}}},
    };
    for (const Declared& symbol : groups) {
        host.addresses[symbol.id] = reinterpret_cast<void*>(0x140001000 + 0x10 * symbol.id);
        for (const auto& [name, value] : symbol.values) host.values[{symbol.id, name}] = value;
    }
}

TEST_F(Registration, TheScriptGroupsFillTheirFields) {
    declare_script_groups(host, 0x2C010);
    ASSERT_EQ(run(), TREVN_OK);
    const WorldLayout& w = game_plugin().world;
    EXPECT_EQ(w.modifier_value, 0x140001000u + 0x10 * sym::modifier_value.id);
    // The definitions and the flag names sit at image addresses, so the base is added: 0x140000000
    // + 0x3008. The offsets around them are relative to an object and get no base.
    EXPECT_EQ(w.modifier_definitions.definitions_end, 0x140003008u);
    // The modifiers' offset plus the 8 declared for the total: 0x28C0 + 8.
    EXPECT_EQ(w.country_modifier_set, 0x28C8u);
    EXPECT_EQ(w.flag_names.names, 0x140003100u);
    // The symbol declares where the list begins, but the layout keeps the start of the object
    // holding it. With begin at 0x10 in flag_dates, 0x1C8 - 0x10 = 0x1B8; in the same way 0x208
    // gives 0x1F8 and 0xB48 gives 0xB38.
    EXPECT_EQ(w.province_flags_object, 0x1B8u);
    EXPECT_EQ(w.province_permanent_flags_object, 0x1F8u);
    EXPECT_EQ(w.global_flags_object, 0xB38u);
    EXPECT_EQ(w.variable_list.fixed_point, 0x30u);
    EXPECT_EQ(w.unit_list.units, 0u);  // units are not declared
}

TEST_F(Registration, FlagsOnAnotherRootAreOffAndEverythingElseWorks) {
    // Eight bytes off the root that the other symbols declare. Unlike a disagreement among the
    // required symbols, this costs only the flag reads and leaves the service registered.
    declare_script_groups(host, 0x2C018);
    ASSERT_EQ(run(), TREVN_OK);
    EXPECT_EQ(host.services.size(), 1u);
    const std::vector<std::string> lines = host.lines();
    // The warning comes first and the usual service line second, since the registration carries on
    // after switching the flags off.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "WARN  the flag symbols disagree on the game root: no flag reads");
    const WorldLayout& w = game_plugin().world;
    EXPECT_EQ(w.flag_names.names, 0u);
    EXPECT_EQ(w.country_flags.flags, 0u);
    EXPECT_EQ(w.variable_list.head, 0x18u);
    EXPECT_NE(w.modifier_value, 0u);
    // Opened so that the calls get past the phase check; with the gate closed they would answer
    // wrong phase and show nothing about the missing group.
    testing::OpenGate gate;
    TrevnGameFlag flag{};
    uint32_t count = 0;
    EXPECT_EQ(world_api().global_flags(&flag, 1, &count), TREVN_ERROR_NOT_DECLARED);
    int32_t index = 0;
    EXPECT_EQ(world_api().flag_id("x", &index), TREVN_ERROR_NOT_DECLARED);
}

}  // namespace
}  // namespace trevn_game
