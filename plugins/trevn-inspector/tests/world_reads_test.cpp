// The inspector's reads over a fake trevn-game.world: the list and text conventions, the key,
// the entities of a snapshot by what is in view, and the pieces that fail in place.
#include "world_reads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_world.h"
#include "plugins/common/tests/fake_tables.h"

namespace inspector {
namespace {

using testing::FakeWorld;

// A list of `sizes[i]` entries at call i (the count call is call 0); calls counted.
struct GrowingList {
    // Must hold at least one entry: calls beyond the last one repeat it, so {100001} answers
    // 100001 however often it is asked.
    std::vector<std::uint32_t> sizes;
    int calls = 0;
    TrevnResult operator()(TrevnGameFlag* items, std::uint32_t capacity, std::uint32_t* count) {
        const std::uint32_t size = sizes[std::min<std::size_t>(calls, sizes.size() - 1)];
        ++calls;
        // Writes only what fits but reports the full size, so a reader with room for 3 learns from
        // a count of 5 that it has to try again.
        for (std::uint32_t i = 0; i < std::min(size, capacity); ++i) items[i] = {int32_t(i), 0, {}};
        *count = size;
        return TREVN_OK;
    }
};

// The expected calls are one count plus up to three tries at the contents. {3, 4, 5, 6} uses all
// four: the count says 3, the tries report 4, 5 and 6, and the read ends in kTooLarge. A size
// above 100000 ends the read at the call that reports it.
TEST(InspectorListConvention, CountThenContentsUpToThreeTries) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> sizes;
        std::int32_t status;
        std::size_t rows;
        int calls;
    };
    const Case cases[] = {
        {"steady: count, then contents", {3, 3}, TREVN_OK, 3, 2},
        {"shrinks between the calls", {3, 2}, TREVN_OK, 2, 2},
        {"empty", {0, 0}, TREVN_OK, 0, 2},
        {"grows once, then holds", {3, 5, 5}, TREVN_OK, 5, 3},
        {"grows at each of three tries", {3, 4, 5, 6}, kTooLarge, 0, 4},
        {"says it holds 100001 entries", {100001}, kTooLarge, 0, 1},
        {"holds 100000 entries", {100000, 100000}, TREVN_OK, 100000, 2},
        {"grows past the bound", {10, 100001}, kTooLarge, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GrowingList list{c.sizes};
        // Starts with a stale row, so the cases that expect 0 rows also show that read_list clears
        // what the caller passed in.
        std::vector<TrevnGameFlag> rows{TrevnGameFlag{}};
        // std::ref lets the calls be counted in this list; a copy would leave list.calls at 0.
        EXPECT_EQ(read_list<TrevnGameFlag>(std::ref(list), rows), c.status);
        EXPECT_EQ(rows.size(), c.rows);
        EXPECT_EQ(list.calls, c.calls);
    }
}

TEST(InspectorListConvention, AFailureIsTheStatus) {
    // Call 0 asks for the count and call 1 for the contents; a failure of either must come back
    // unchanged and leave no rows.
    for (const int failing_call : {0, 1}) {
        int calls = 0;
        std::vector<TrevnGameFlag> rows;
        // The count of 2 is set even on the failing call, so it is the status that has to keep the
        // rows empty.
        const auto call = [&](TrevnGameFlag*, std::uint32_t, std::uint32_t* count) {
            *count = 2;
            return calls++ == failing_call ? TREVN_ERROR_WRONG_PHASE : TREVN_OK;
        };
        EXPECT_EQ(read_list<TrevnGameFlag>(call, rows), TREVN_ERROR_WRONG_PHASE);
        EXPECT_TRUE(rows.empty());
    }
}

// The bound is inclusive: 1048576 bytes are read in two calls, while 1048577 is refused after the
// length call alone. 0xFFFFFFFF is the length to which a byte for the NUL cannot be added in 32
// bits without wrapping to 0.
TEST(InspectorTextConvention, LengthThenBytesBoundedAt1MiB) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> lengths;  // the full length the world reports, by call
        std::int32_t status;
        std::size_t bytes;
        int calls;
    };
    const Case cases[] = {
        {"steady", {5, 5}, TREVN_OK, 5, 2},
        {"empty", {0, 0}, TREVN_OK, 0, 2},
        {"grows once", {5, 9, 9}, TREVN_OK, 9, 3},
        {"grows at every try", {5, 6, 7, 8}, kTooLarge, 0, 4},
        {"1 MiB", {1u << 20, 1u << 20}, TREVN_OK, 1u << 20, 2},
        {"one byte more than 1 MiB: not allocated", {(1u << 20) + 1}, kTooLarge, 0, 1},
        {"the largest length", {0xFFFFFFFFu}, kTooLarge, 0, 1},
        {"grows past 1 MiB", {5, (1u << 20) + 1}, kTooLarge, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int calls = 0;
        const auto call = [&](char* buffer, std::uint32_t capacity, std::uint32_t* length) {
            const std::uint32_t full =
                c.lengths[std::min<std::size_t>(calls, c.lengths.size() - 1)];
            ++calls;
            // A capacity of 0 is the length call: the buffer is not touched, since not even the
            // NUL has room.
            if (capacity != 0) {
                // One byte is kept for the NUL. With capacity 6 and a full length of 9, five bytes
                // and the NUL are written, and the reported length of 9 tells the reader that the
                // text was cut.
                const std::uint32_t written = std::min(full, capacity - 1);
                std::fill(buffer, buffer + written, 'x');
                buffer[written] = '\0';
            }
            *length = full;
            return TREVN_OK;
        };
        // Old content that must be gone afterwards, also when the read fails and 0 bytes are
        // expected.
        std::string text = "old";
        EXPECT_EQ(read_text(call, text), c.status);
        EXPECT_EQ(text.size(), c.bytes);
        EXPECT_EQ(calls, c.calls);
    }
}

// A NUL ends a name rather than separating two, so an unfinished tail is dropped and text without
// a NUL gives no names. Two NULs in a row give an empty name, which is kept.
TEST(InspectorTextConvention, NamesSplitAtEachNul) {
    struct Case {
        // Cases with NULs pass the length explicitly, because a std::string made from a bare
        // literal ends at the first NUL.
        std::string text;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {std::string("a\0bc\0", 5), {"a", "bc"}},
        {std::string("a\0\0b\0", 5), {"a", "", "b"}},
        {std::string("a\0tail", 6), {"a"}},
        {"no nul at all", {}},
        {"", {}},
        {std::string("\0", 1), {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(split_names(c.text), c.names) << c.text;
}

// The starting point of the key and snapshot tests: a running session and the fake campaign, which
// a test then changes before it reads.
struct Tables {
    trevn::kit::testing::FakeGameTable game;
    FakeWorld world;
    Tables() {
        game.session_running = true;
        // The first value is the struct's own size; the final 7 is the number that read_key is
        // expected to put first in the ViewKey.
        game.date = {sizeof(TrevnGameDate), 1444, 11, 12, 7};
        world.fill_campaign();
    }
    // Reads the fakes as they stand at the call, so a test can alter them and call again for a
    // second read.
    Snapshot snapshot() const { return read_snapshot(game.table, &world.table); }
};

std::vector<std::int32_t> roles(const Snapshot& snapshot) {
    std::vector<std::int32_t> out;
    for (const Entity& entity : snapshot.entities) out.push_back(entity.role);
    return out;
}

// The date comes from the game table, the view and the tag from the world table. When the world is
// missing or refuses, the key keeps its date and has view 0 and an empty tag.
TEST(InspectorKey, AllZeroWithoutASessionElseDateViewAndPlayer) {
    Tables t;
    t.world.view_result = TREVN_OK;
    t.world.viewed = 3;
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(read_key(t.game.table, &t.world.table), (ViewKey{7, 1444, 11, 12, 3, "SWE"}));
    EXPECT_EQ(read_key(t.game.table, nullptr), (ViewKey{7, 1444, 11, 12, 0, ""}));
    t.world.gate = TREVN_ERROR_WRONG_PHASE;
    EXPECT_EQ(read_key(t.game.table, &t.world.table), (ViewKey{7, 1444, 11, 12, 0, ""}));

    t.game.session_running = false;
    // Drops the calls counted by the reads above, so the 0 below speaks for this read alone.
    t.world.calls.clear();
    EXPECT_EQ(read_key(t.game.table, &t.world.table), ViewKey{});
    EXPECT_EQ(t.world.total_calls(), 0);
}

TEST(InspectorSnapshot, NoSessionReadsNothing) {
    Tables t;
    t.game.session_running = false;
    const Snapshot snapshot = t.snapshot();
    EXPECT_FALSE(snapshot.game_running);
    EXPECT_TRUE(snapshot.entities.empty());
    EXPECT_EQ(t.world.total_calls(), 0);
}

// The province comes first, then its owner, then the player's country. When the player owns the
// province, the two countries become one entity with kOwnerAndYoursRole.
TEST(InspectorSnapshot, TheEntitiesFollowTheView) {
    struct Case {
        const char* what;
        TrevnResult view;
        std::int32_t province;
        std::uint64_t world_size;
        // Not the raw result in each case: TREVN_ERROR_NOT_FOUND from the view is expected here as
        // kNone.
        std::int32_t view_status;
        std::vector<std::int32_t> roles;
        std::vector<std::string> tags;  // of the countries, in order
    };
    const Case cases[] = {
        {"no view",
         TREVN_ERROR_NOT_FOUND,
         0,
         sizeof(TrevnGameWorldApi),
         kNone,
         {kYourCountryRole},
         {"SWE"}},
        {"another country's province",
         TREVN_OK,
         3,
         sizeof(TrevnGameWorldApi),
         TREVN_OK,
         {kProvinceRole, kOwnerRole, kYourCountryRole},
         {"FRA", "SWE"}},
        {"the player's own province",
         TREVN_OK,
         1,
         sizeof(TrevnGameWorldApi),
         TREVN_OK,
         {kProvinceRole, kOwnerAndYoursRole},
         {"SWE"}},
        {"an unowned province",
         TREVN_OK,
         5,
         sizeof(TrevnGameWorldApi),
         TREVN_OK,
         {kProvinceRole, kYourCountryRole},
         {"SWE"}},
        {"a table of 344 bytes offers the view",
         TREVN_OK,
         3,
         344,
         TREVN_OK,
         {kProvinceRole, kOwnerRole, kYourCountryRole},
         {"FRA", "SWE"}},
        {"a table of 336 bytes does not",
         TREVN_OK,
         3,
         336,
         kNotOffered,
         {kYourCountryRole},
         {"SWE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tables t;
        t.world.view_result = c.view;
        t.world.viewed = c.province;
        t.world.table.size = c.world_size;
        const Snapshot snapshot = t.snapshot();
        EXPECT_TRUE(snapshot.game_running);
        EXPECT_EQ(snapshot.date.year, 1444);
        EXPECT_EQ(snapshot.date.day, 12);
        EXPECT_EQ(snapshot.view_status, c.view_status);
        EXPECT_EQ(roles(snapshot), c.roles);
        std::vector<std::string> tags;
        for (const Entity& entity : snapshot.entities) {
            if (entity.role != kProvinceRole) tags.push_back(entity.tag);
        }
        EXPECT_EQ(tags, c.tags);
    }
}

TEST(InspectorSnapshot, AShortTableReadsWhatItsSizeAllows) {
    Tables t;
    t.world.view_result = TREVN_OK;
    t.world.viewed = 1;
    t.world.table.size = 336;  // no view: only the player's country
    Snapshot snapshot = t.snapshot();
    ASSERT_EQ(snapshot.entities.size(), 1u);
    // Refers into snapshot, so it must not be used once snapshot is assigned again below.
    const Entity& swe = snapshot.entities[0];
    EXPECT_EQ(swe.status, TREVN_OK);
    EXPECT_EQ(swe.flags.rows.size(), 2u);
    EXPECT_EQ(swe.timed_modifiers.rows.size(), 2u);
    EXPECT_EQ(t.world.calls.count("viewed_province"), 0u);

    // 312 bytes: the timed modifiers' keys (320) are missing, so the pair is not offered.
    t.world.table.size = 312;
    t.world.calls.clear();
    snapshot = t.snapshot();
    EXPECT_EQ(snapshot.entities[0].timed_modifiers.status, kNotOffered);
    EXPECT_EQ(t.world.calls.count("country_timed_modifiers"), 0u);
    // Each section is judged by its own slots: those of the variables still fit in 312 bytes.
    EXPECT_EQ(snapshot.entities[0].variables.status, TREVN_OK);

    // A null slot in a long table counts as not offered, without a call.
    t.world.table.size = sizeof(TrevnGameWorldApi);
    t.world.table.country_flags = nullptr;
    t.world.calls.clear();
    snapshot = t.snapshot();
    // At full size the view counts again and province 1 comes first, so the country is now the
    // last entity and no longer entities[0].
    EXPECT_EQ(snapshot.entities.back().flags.status, kNotOffered);
    EXPECT_EQ(snapshot.entities.back().variables.status, TREVN_OK);
    EXPECT_EQ(t.world.calls.count("country_flags"), 0u);

    // Below the country record's slot, the country shows only its tag.
    t.world.table.size = 48;
    t.world.view_result = TREVN_ERROR_NOT_FOUND;
    snapshot = t.snapshot();
    ASSERT_EQ(snapshot.entities.size(), 1u);
    EXPECT_EQ(snapshot.entities[0].tag, "SWE");
    EXPECT_EQ(snapshot.entities[0].status, kNotOffered);
    EXPECT_EQ(snapshot.entities[0].monarchs[0].status, kNotOffered);
}

TEST(InspectorSnapshot, CountryPiecesAndPeople) {
    Tables t;
    // Nothing is in view, so the player's country is the only entity. The values expected below
    // come from fill_campaign and have to change with it.
    const Snapshot snapshot = t.snapshot();
    ASSERT_EQ(snapshot.entities.size(), 1u);
    const Entity& swe = snapshot.entities[0];
    ASSERT_EQ(swe.flags.rows.size(), 2u);
    EXPECT_EQ(swe.flags.rows[0].name, "union_of_kalmar");
    EXPECT_EQ(swe.flags.rows[0].date.month, 11);
    EXPECT_EQ(swe.flags.rows[0].date.day, 1);
    ASSERT_EQ(swe.variables.rows.size(), 2u);
    EXPECT_EQ(swe.variables.rows[1].name, "reforme_progress");
    EXPECT_EQ(swe.variables.rows[1].value, 1500);
    ASSERT_EQ(swe.timed_modifiers.rows.size(), 2u);
    EXPECT_EQ(swe.timed_modifiers.rows[1].key, "divine_right");
    EXPECT_EQ(swe.timed_modifiers.rows[1].entry.flags,
              TREVN_GAME_TIMED_RULER | TREVN_GAME_TIMED_NO_END);
    const MonarchEntry& karl = swe.monarchs[0];
    EXPECT_EQ(karl.status, TREVN_OK);
    EXPECT_EQ(karl.name, "Karl Knutsson");
    EXPECT_EQ(karl.dynasty, "Bonde");
    EXPECT_EQ((std::vector<int>{karl.adm, karl.dip, karl.mil}), (std::vector<int>{3, 4, 5}));
    ASSERT_EQ(karl.flags.rows.size(), 1u);
    EXPECT_EQ(karl.flags.rows[0].name, "bonde_claim");
    // No heir: the entry keeps 11 and no name.
    EXPECT_EQ(swe.monarchs[1].status, kNone);
    EXPECT_EQ(swe.monarchs[1].name, "");
    EXPECT_EQ(swe.monarchs[1].flags.status, kNotOffered);
    // The gap at index 1 does not end the read: the person after it is still filled in.
    EXPECT_EQ(swe.monarchs[2].name, "Katarina");
}

TEST(InspectorSnapshot, AFlagWithoutANameIsItsIndexAskedOncePerRead) {
    Tables t;
    t.world.countries["SWE"].flags = {testing::flag(57, 1444, 1, 1), testing::flag(-3, 1444, 1, 1),
                                      testing::flag(57, 1444, 2, 2)};
    t.world.countries["SWE"].people[0].flags = {testing::flag(57, 1440, 1, 1)};
    Snapshot snapshot = t.snapshot();
    const Entity& swe = snapshot.entities[0];
    ASSERT_EQ(swe.flags.rows.size(), 3u);
    EXPECT_EQ(swe.flags.rows[0].name, "#57");
    EXPECT_EQ(swe.flags.rows[1].name, "#-3");
    EXPECT_EQ(swe.flags.rows[2].name, "#57");
    EXPECT_EQ(swe.monarchs[0].flags.rows[0].name, "#57");
    // Index 57 stands three times in this read, twice on the country and once on a person, yet its
    // name is asked once. The answer is thus shared across sections, even when there is no name.
    EXPECT_EQ(t.world.flag_name_calls[57], 1);
    // The next read asks again.
    snapshot = t.snapshot();
    // The counter was not cleared, so 2 means one call per read: what was learned does not outlive
    // a snapshot.
    EXPECT_EQ(t.world.flag_name_calls[57], 2);

    // Without the slot no name is asked: every flag shows its index.
    t.world.table.flag_name = nullptr;
    t.world.calls.clear();
    snapshot = t.snapshot();
    EXPECT_EQ(t.world.calls.count("flag_name"), 0u);
    EXPECT_EQ(snapshot.entities[0].monarchs[0].flags.rows[0].name, "#57");
}

TEST(InspectorSnapshot, VariablesSkipTheGoneAndStopAtAnError) {
    Tables t;
    FakeWorld& w = t.world;
    // "gone" is listed among the names but has no value; its row is skipped and the section still
    // ends in TREVN_OK.
    w.countries["SWE"].variable_order = {"a", "gone", "b"};
    w.countries["SWE"].variables = {{"a", {TREVN_OK, 1}}, {"b", {TREVN_OK, 2}}};
    Snapshot snapshot = t.snapshot();
    ASSERT_EQ(snapshot.entities[0].variables.status, TREVN_OK);
    ASSERT_EQ(snapshot.entities[0].variables.rows.size(), 2u);
    EXPECT_EQ(snapshot.entities[0].variables.rows[1].name, "b");

    w.countries["SWE"].variables["gone"] = {TREVN_ERROR_WRONG_PHASE, 0};
    w.calls.clear();
    snapshot = t.snapshot();
    EXPECT_EQ(snapshot.entities[0].variables.status, TREVN_ERROR_WRONG_PHASE);
    // "a" had already been read when "gone" failed; its row is dropped too, so the failed section
    // does not show a partial list.
    EXPECT_TRUE(snapshot.entities[0].variables.rows.empty());
    EXPECT_EQ(w.calls["country_variable"], 2);  // "b" is not asked

    // The list of names is read before the values: its own error is expected here although "gone"
    // would still fail with TREVN_ERROR_WRONG_PHASE.
    w.countries["SWE"].names_result = TREVN_ERROR_NOT_DECLARED;
    snapshot = t.snapshot();
    EXPECT_EQ(snapshot.entities[0].variables.status, TREVN_ERROR_NOT_DECLARED);
    // The other sections stand.
    EXPECT_EQ(snapshot.entities[0].flags.status, TREVN_OK);
}

TEST(InspectorSnapshot, TimedModifiersPairWithTheirKeys) {
    Tables t;
    // Three keys now stand against two modifiers, so the pairs can't be trusted and the whole
    // section is given up.
    t.world.countries["SWE"].timed_keys.push_back("one_too_many");
    Snapshot snapshot = t.snapshot();
    EXPECT_EQ(snapshot.entities[0].timed_modifiers.status, kTooLarge);
    EXPECT_TRUE(snapshot.entities[0].timed_modifiers.rows.empty());

    t.world.view_result = TREVN_OK;
    t.world.viewed = 1;
    snapshot = t.snapshot();
    // The viewed province comes first, ahead of the player's country, whose keys still don't
    // match; that mismatch leaves the province's section alone.
    const Entity& stockholm = snapshot.entities[0];
    EXPECT_EQ(stockholm.name, "Stockholm");
    ASSERT_EQ(stockholm.timed_modifiers.rows.size(), 1u);
    EXPECT_EQ(stockholm.timed_modifiers.rows[0].key, "city_rights");
    EXPECT_EQ(stockholm.timed_modifiers.rows[0].entry.end.year, 1454);
}

TEST(InspectorSnapshot, AFailedFirstReadHidesTheEntitysSections) {
    Tables t;
    t.world.view_result = TREVN_OK;
    t.world.viewed = 3;
    t.world.provinces[3].result = TREVN_ERROR_NOT_DECLARED;
    t.world.countries["FRA"].result = TREVN_ERROR_WRONG_PHASE;
    const Snapshot snapshot = t.snapshot();
    // The failed province read removes nothing from the list: the owner and the player's country
    // keep their places.
    ASSERT_EQ(snapshot.entities.size(), 3u);
    EXPECT_EQ(snapshot.entities[0].status, TREVN_ERROR_NOT_DECLARED);
    EXPECT_EQ(snapshot.entities[0].flags.status, kNotOffered);
    EXPECT_EQ(snapshot.entities[1].status, TREVN_ERROR_WRONG_PHASE);
    EXPECT_EQ(snapshot.entities[1].monarchs[0].status, kNotOffered);
    // The section is not merely hidden: once the province's first read has failed, its flags are
    // not asked for.
    EXPECT_EQ(t.world.calls["province_flags"], 0);
    EXPECT_EQ(snapshot.entities[2].status, TREVN_OK);
}

}  // namespace
}  // namespace inspector
