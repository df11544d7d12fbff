// The world view over a trevn-game.world table of the tests' own: short tables of older game
// plugins, lists asked again when longer than the first room, the overlord's not-found answer,
// valid bits, wastelands and key lengths.
#include "game_world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugins/common/tests/fake_tables.h"

namespace trevn_map::files {
namespace {

using trevn::kit::testing::FakeWorldTable;

// The answers of the fake table's functions. They are read at the moment of each call, so a test
// can change a member between two calls and the world gives the new answer.
struct WorldState {
    TrevnGameProvince province{};
    TrevnGameCountry country{};
    // With 70 flags listed as 1 to 70, flag 70 is the last, so a reader that stops at a smaller
    // first room misses it.
    int flag_count = 70;
    int flag_asks = 0;
    TrevnResult overlord_result = TREVN_OK;
    uint32_t key_length = 8;
};
// The lambdas in fill_world capture nothing, so they reach their state through this global. It
// outlives a test, which is why each test that uses it begins with reset_state.
WorldState g_world;

// Fills the table in place. GameWorld is given the table's address, so a slot or a size changed
// later in the test takes effect on the world already made.
void fill_world(FakeWorldTable& fake) {
    TrevnGameWorldApi& t = fake.table;
    t.province_count = [] { return 5u; };
    t.flag_id = [](const char*, int32_t* out) {
        *out = 70;
        return TrevnResult{TREVN_OK};
    };
    t.modifier_id = [](const char*, int32_t* out) {
        *out = 3;
        return TrevnResult{TREVN_OK};
    };
    t.province = [](int32_t, TrevnGameProvince* out) {
        // The caller has to put the record's size in before it asks. A GameWorld that forgot would
        // get an error here, and the owner and value checks would fail.
        if (out->size != 48) return TrevnResult{TREVN_ERROR_INVALID_ARGUMENT};
        *out = g_world.province;
        return TrevnResult{TREVN_OK};
    };
    t.country = [](const char*, TrevnGameCountry* out) {
        if (out->size != 44) return TrevnResult{TREVN_ERROR_INVALID_ARGUMENT};
        *out = g_world.country;
        return TrevnResult{TREVN_OK};
    };
    t.province_flags = [](int32_t, TrevnGameFlag* items, uint32_t room, uint32_t* count) {
        ++g_world.flag_asks;
        *count = static_cast<uint32_t>(g_world.flag_count);
        for (uint32_t i = 0; i < room && i < *count; ++i)
            items[i].flag = static_cast<int32_t>(i + 1);
        return TrevnResult{TREVN_OK};
    };
    t.country_flags = [](const char*, TrevnGameFlag* items, uint32_t room, uint32_t* count) {
        *count = 1;
        // A room of 0 may come with no array to write to, so the count is given and the items are
        // left alone.
        if (room > 0) items[0].flag = 70;
        return TrevnResult{TREVN_OK};
    };
    t.province_variable = [](int32_t, const char*, int32_t* out) {
        *out = 1500;
        return TrevnResult{TREVN_OK};
    };
    t.province_modifier = [](int32_t, int32_t, int32_t* out) {
        *out = 250;
        return TrevnResult{TREVN_OK};
    };
    t.province_cores = [](int32_t, char(*items)[4], uint32_t room, uint32_t* count) {
        *count = 20;  // the last one, beyond the first room, is SWE
        // SWE stands at index 19 alone and the others are ABC, so finding SWE proves that the
        // whole list was read. Four bytes are copied: three letters and the closing NUL.
        for (uint32_t i = 0; i < room && i < 20; ++i)
            std::memcpy(items[i], i == 19 ? "SWE" : "ABC", 4);
        return TrevnResult{TREVN_OK};
    };
    // The tag is written even when the result is an error, so a reader that looks at the buffer
    // without checking the result would wrongly answer SWE.
    t.country_overlord = [](const char*, char out[4]) {
        std::memcpy(out, "SWE", 4);
        return g_world.overlord_result;
    };
    t.province_key = [](int32_t, uint32_t kind, char* buffer, uint32_t room, uint32_t* length) {
        *length = g_world.key_length;
        // The letter shows which kind was asked for: 'r' for religion, 'x' for the rest. No NUL is
        // written, so the reader must go by the length, which is reported in full even when the
        // room is smaller.
        std::memset(buffer, kind == TREVN_GAME_KEY_RELIGION ? 'r' : 'x', std::min(room, *length));
        return TrevnResult{TREVN_OK};
    };
    t.country_key = [](const char*, uint32_t, char* buffer, uint32_t room, uint32_t* length) {
        *length = 3;
        std::memcpy(buffer, "cat", std::min(room, 3u));
        return TrevnResult{TREVN_OK};
    };
}

// Puts back the defaults and one province and one country to read. Amounts are in thousandths: a
// base tax of 3000 is 3.
void reset_state() {
    g_world = WorldState{};
    // The province function copies this whole record over the caller's, size included, so the size
    // has to be right here too.
    g_world.province.size = 48;
    std::memcpy(g_world.province.owner, "NOR", 4);
    std::memcpy(g_world.province.controller, "SWE", 4);
    g_world.province.base_tax = 3000;
    g_world.province.base_production = 2500;
    g_world.province.base_manpower = 1000;
    g_world.province.properties = TREVN_GAME_PROVINCE_LAND | TREVN_GAME_PROVINCE_COASTAL |
                                  TREVN_GAME_PROVINCE_EMPIRE | TREVN_GAME_PROVINCE_STATE;
    // Only the autonomy bit is set, so devastation has to come back as absent and not as a zero
    // that was read.
    g_world.province.valid = TREVN_GAME_PROVINCE_HAS_AUTONOMY;
    g_world.province.local_autonomy = 25000;
    g_world.country.size = 44;
    g_world.country.capital = 4;
    g_world.country.province_count = 7;
    g_world.country.valid = TREVN_GAME_COUNTRY_HAS_TREASURY;
    g_world.country.treasury = -1500;
}

TEST(GameWorld, AnswersFromTheService) {
    reset_state();
    FakeWorldTable fake;
    fill_world(fake);
    GameWorld world(&fake.table);
    EXPECT_EQ(world.province_count(), 5);
    EXPECT_EQ(world.owner_tag(1), "NOR");
    EXPECT_EQ(world.controller_tag(1), "SWE");
    // Seventy flags: asked again with room for all, the seventieth found.
    EXPECT_TRUE(world.province_has_flag(1, 70));
    // One ask with the first room and one with room for all 70. This must stand before the next
    // lookup, which asks again and raises the counter.
    EXPECT_EQ(g_world.flag_asks, 2);
    EXPECT_FALSE(world.province_has_flag(1, 71));
    EXPECT_TRUE(world.country_has_flag("NOR", 70));
    EXPECT_TRUE(world.province_has_core(1, "SWE"));
    EXPECT_FALSE(world.province_has_core(1, "DAN"));
    EXPECT_EQ(world.province_variable(1, "v"), 1500);
    EXPECT_EQ(world.province_modifier(1, 3), 250);
    // Each pair is the value and whether it is present. Development is the sum of tax, production
    // and manpower: 3000 + 2500 + 1000 = 6500. Treasury belongs to a country, so a province has
    // none, and an absent value reads 0.
    const std::vector<std::pair<ValueKind, RuleResult>> values = {
        {ValueKind::development, {6500, true}},     {ValueKind::base_production, {2500, true}},
        {ValueKind::local_autonomy, {25000, true}}, {ValueKind::devastation, {0, false}},
        {ValueKind::trade_power, {0, false}},       {ValueKind::treasury, {0, false}}};
    for (const auto& [kind, want] : values) {
        const RuleResult got = world.province_value(1, kind);
        EXPECT_EQ(got.present, want.present) << static_cast<int>(kind);
        EXPECT_EQ(got.value, want.value) << static_cast<int>(kind);
    }
    EXPECT_EQ(world.country_value("NOR", ValueKind::treasury).value, -1500);
    EXPECT_FALSE(world.country_value("NOR", ValueKind::stability).present);
    // A plain count is scaled to thousandths like the other values: 7 provinces give 7000.
    EXPECT_EQ(world.country_value("NOR", ValueKind::provinces).value, 7000);
    EXPECT_FALSE(world.country_value("NOR", ValueKind::development).present);
    EXPECT_EQ(world.capital_province("NOR"), 4);
    EXPECT_EQ(world.overlord_tag("NOR"), std::optional<std::string>("SWE"));
    // Not found is a real answer, a country without an overlord, and gives an empty tag. Another
    // error means that nothing is known and gives no value at all.
    g_world.overlord_result = TREVN_ERROR_NOT_FOUND;
    EXPECT_EQ(world.overlord_tag("NOR"), std::optional<std::string>(""));
    g_world.overlord_result = TREVN_ERROR_INVALID_ARGUMENT;
    EXPECT_EQ(world.overlord_tag("NOR"), std::nullopt);
    EXPECT_EQ(world.province_flag(1, RuleKind::coastal), std::optional(true));
    EXPECT_EQ(world.province_flag(1, RuleKind::hre), std::optional(true));
    EXPECT_EQ(world.province_flag(1, RuleKind::state), std::optional(true));
    // The city bit is not set in a record that was read, so the answer is a known false and not an
    // unknown.
    EXPECT_EQ(world.province_flag(1, RuleKind::city), std::optional(false));
    EXPECT_EQ(world.province_key(1, RuleKind::religion), "rrrrrrrr");
    EXPECT_EQ(world.province_key(1, RuleKind::trade_goods), "xxxxxxxx");
    EXPECT_EQ(world.country_key("NOR", RuleKind::culture), "cat");
}

TEST(GameWorld, EdgesOfRecordsAndKeys) {
    reset_state();
    FakeWorldTable fake;
    fill_world(fake);
    GameWorld world(&fake.table);
    // 131 bytes is the longest key handed back. One more gives an empty key, not one cut short
    // that could match a wrong name.
    g_world.key_length = 131;
    EXPECT_EQ(world.province_key(1, RuleKind::area), std::string(131, 'x'));
    g_world.key_length = 132;
    EXPECT_EQ(world.province_key(1, RuleKind::area), "");
    // A wasteland has no coast; valid bits 0 leave autonomy and state unknown.
    g_world.province.properties |= TREVN_GAME_PROVINCE_WASTELAND;
    g_world.province.valid = 0;
    EXPECT_EQ(world.province_flag(1, RuleKind::coastal), std::nullopt);
    EXPECT_EQ(world.province_flag(1, RuleKind::state), std::nullopt);
    EXPECT_FALSE(world.province_value(1, ValueKind::local_autonomy).present);
    // A failed record answers nothing.
    fake.table.province = [](int32_t, TrevnGameProvince*) {
        return TrevnResult{TREVN_ERROR_NOT_FOUND};
    };
    EXPECT_EQ(world.owner_tag(1), "");
    EXPECT_FALSE(world.province_value(1, ValueKind::base_tax).present);
    EXPECT_EQ(world.province_flag(1, RuleKind::hre), std::nullopt);
}

TEST(GameWorld, OlderShortTable) {
    reset_state();
    FakeWorldTable fake;
    fill_world(fake);
    // The slots past byte 200 are still filled with working functions. The empty answers below
    // therefore come from the table's stated size, which has to be checked before a slot is used.
    fake.table.size = 200;
    GameWorld world(&fake.table);
    EXPECT_FALSE(world.province_has_flag(1, 70));
    EXPECT_FALSE(world.country_has_flag("NOR", 70));
    EXPECT_EQ(world.province_variable(1, "v"), 0);
    EXPECT_EQ(world.overlord_tag("NOR"), std::nullopt);
    EXPECT_EQ(world.province_key(1, RuleKind::religion), "");
    EXPECT_EQ(world.country_key("NOR", RuleKind::religion), "");
    // Both bits are set in the record, yet a table of this size leaves them unknown, while the
    // state bit of the same record is still answered below.
    EXPECT_EQ(world.province_flag(1, RuleKind::hre), std::nullopt);
    EXPECT_EQ(world.province_flag(1, RuleKind::coastal), std::nullopt);
    // Still answered.
    EXPECT_EQ(world.flag_id("f"), std::optional(70));
    EXPECT_EQ(world.modifier_id("m"), std::optional(3));
    EXPECT_EQ(world.province_modifier(1, 3), 250);
    EXPECT_EQ(world.province_value(1, ValueKind::base_tax).value, 3000);
    EXPECT_EQ(world.owner_tag(1), "NOR");
    EXPECT_EQ(world.controller_tag(1), "SWE");
    EXPECT_TRUE(world.province_has_core(1, "SWE"));
    EXPECT_EQ(world.capital_province("NOR"), 4);
    EXPECT_EQ(world.province_flag(1, RuleKind::state), std::optional(true));
    // A table too short for anything, and none at all.
    fake.table.size = 8;
    // The size was lowered after the world was made, so it is looked at on each call and not once
    // in the constructor.
    EXPECT_EQ(world.province_count(), 0);
    EXPECT_EQ(world.owner_tag(1), "");
    GameWorld none(nullptr);
    EXPECT_EQ(none.province_count(), 0);
    EXPECT_EQ(none.province_flag(1, RuleKind::state), std::nullopt);
}

TEST(GameWorld, KeyKinds) {
    EXPECT_EQ(key_kind(RuleKind::religion), TREVN_GAME_KEY_RELIGION);
    EXPECT_EQ(key_kind(RuleKind::culture_group), TREVN_GAME_KEY_CULTURE_GROUP);
    EXPECT_EQ(key_kind(RuleKind::trade_node), TREVN_GAME_KEY_TRADE_NODE);
    EXPECT_EQ(key_kind(RuleKind::trade_goods), TREVN_GAME_KEY_TRADE_GOODS);
    // A kind without a key of its own falls to trade goods, so a caller cannot tell from the
    // answer that it asked with a wrong kind.
    EXPECT_EQ(key_kind(RuleKind::flag), TREVN_GAME_KEY_TRADE_GOODS);
}

}  // namespace
}  // namespace trevn_map::files
