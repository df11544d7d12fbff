// The inspector window's rows from snapshots: the whole window for the main cases, the
// collapsed sections, the limits, failed reads in place, the numbers and dates as text, and
// the texts in the overlay's language.
#include "inspector_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_world.h"
#include "plugins/common/plugin_texts.h"
#include "plugins/common/tests/fake_tables.h"
#include "trevn/trevn_overlay.h"

namespace inspector {
namespace {

using testing::FakeWorld;

// build_rows and status_text take the language as an index like these two. An index the inspector
// has no texts for falls back to English, which the last test checks with Italian.
constexpr int kEnglish = 0;
constexpr int kJapanese = 6;

// The rows as the overlay's stand-in writes them: "<kind> <id>: <text>[ | <value>]".
std::string render(const RowList& list) {
    std::string out;
    for (const Row& row : list.rows()) {
        // A kind that is neither text nor button prints as "separator", so a wrong kind in a row
        // shows up here as a separator line.
        const char* kind = row.kind == TREVN_PANEL_ROW_TEXT     ? "text"
                           : row.kind == TREVN_PANEL_ROW_BUTTON ? "button"
                                                                : "separator";
        out += std::string(kind) + " " + std::to_string(row.id) + ": " + row.text;
        // The bar depends on whether there is a value, not on its content: a row with an empty
        // value still ends in " | ", and a row without one has no bar.
        if (row.value) out += " | " + *row.value;
        out += "\n";
    }
    return out;
}

struct Campaign {
    trevn::kit::testing::FakeGameTable game;
    FakeWorld world;
    Campaign() {
        game.session_running = true;
        // kHead's first row repeats this date, so changing the day here breaks each comparison
        // that uses kHead.
        game.date = {sizeof(TrevnGameDate), 1444, 11, 12, 1};
        world.fill_campaign();
    }
    // Province 0 stands for no open view. The snapshot is read during this call, so a test must
    // make its changes to world or game before calling view.
    Snapshot view(std::int32_t province) {
        world.view_result = province == 0 ? TREVN_ERROR_NOT_FOUND : TREVN_OK;
        world.viewed = province;
        return read_snapshot(game.table, &world.table);
    }
};

// These rows stand first whenever a session runs, with or without the world service. The id of
// Refresh is 2 << 32 and those of section headers start at 1 << 32, so the upper half of an id
// tells the two kinds of button apart.
const std::string kHead =
    "text 0: Date | 1444.11.12\n"
    "button 8589934592: Refresh\n"
    "text 0: Read when the window opens, at a new date (at most once a second), at another "
    "province view and with Refresh.\n";

// The country's header line is left out because its text depends on the role. Each level is
// indented by four spaces: section headers at 4, entries at 8, and the ruler's own flags at 12,
// directly under the ruler.
const std::string kSweden =
    "    v Flags (2)\n"
    "        union_of_kalmar | set 1444.11.1\n"
    "        bonde_claim | set 1444.11.11\n"
    "    v Variables (2)\n"
    "        treasury_goal | 250\n"
    "        reforme_progress | 1.5\n"
    "    v Timed modifiers (2)\n"
    "        stockholm_bloodbath (hidden) | until 1445.11.11\n"
    "        divine_right (ruler modifier) | no end date\n"
    "    v Ruler, heir and consort\n"
    "        Ruler | Karl Knutsson Bonde (3/4/5)\n"
    "            bonde_claim | set 1444.11.8\n"
    "        Heir | none\n"
    "        Consort | Katarina Bielke (2/3/2)\n";

// The rows without kinds and ids, for the parts where only the texts matter.
std::string texts(const RowList& list) {
    std::string out;
    for (const Row& row : list.rows()) {
        // A separator becomes a fixed mark, so a test can search for "---\nv ..." and know that
        // the header it finds starts a new block.
        if (row.kind == TREVN_PANEL_ROW_SEPARATOR) {
            out += "---\n";
            continue;
        }
        out += row.text;
        if (row.value) out += " | " + *row.value;
        out += "\n";
    }
    return out;
}

TEST(InspectorRows, WithoutAGameOneRow) {
    // A default snapshot has no running session. The list then ends after its one row, without
    // even the Refresh button.
    const Snapshot snapshot;
    EXPECT_EQ(render(build_rows(snapshot, {}, kEnglish)), "text 0: No game is running.\n");
    EXPECT_EQ(render(build_rows(snapshot, {}, kJapanese)),
              "text 0: ゲームが実行されていません。\n");
}

TEST(InspectorRows, WithoutTheWorldServiceTheDateAndTheNote) {
    Campaign c;
    // The date comes from the game table, so it is read without a world table. The player's
    // country comes from the world, and here one note takes the place of all entities.
    const Snapshot snapshot = read_snapshot(c.game.table, nullptr);
    EXPECT_EQ(render(build_rows(snapshot, {}, kEnglish)),
              kHead + "text 0: The province view needs a newer trevn-game.\n");
}

TEST(InspectorRows, WithoutAViewThePlayersCountry) {
    Campaign c;
    const RowList rows = build_rows(c.view(0), {}, kEnglish);
    EXPECT_EQ(render(rows).substr(0, kHead.size()), kHead);
    // "Open" with a capital first occurs in the fourth row, as the row above it has only "opens".
    // If the row were missing, substr would throw and fail the test.
    EXPECT_EQ(texts(rows).substr(texts(rows).find("Open")),
              "Open a province's view to see it and its owner here.\n"
              "---\n"
              "v Your country: SWE\n" +
                  kSweden);
    // The ids of the country's headers: role 2 × 16 + section.
    std::vector<std::uint64_t> ids;
    for (const Row& row : rows.rows()) {
        if (row.kind == TREVN_PANEL_ROW_BUTTON) ids.push_back(row.id);
    }
    // The lower half of a header's id is role × 16 + section. For role 2 that gives 32 for the
    // country itself, then 33 flags, 34 variables, 35 timed modifiers and 36 rulers, in the order
    // the rows are built.
    const std::uint64_t header = std::uint64_t{1} << 32;
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{kRefreshId, header | 32, header | 33, header | 34,
                                               header | 35, header | 36}));
}

TEST(InspectorRows, TheViewedProvinceItsOwnerAndThePlayer) {
    Campaign c;
    const std::string paris = texts(build_rows(c.view(3), {}, kEnglish));
    EXPECT_EQ(paris.substr(paris.find("---")),
              "---\n"
              "v Province: Paris (3)\n"
              "    v Flags (1)\n"
              "        paris_fortified | set 1444.1.1\n"
              "    v Variables (0)\n"
              "    v Timed modifiers (0)\n"
              "---\n"
              "v Owner: FRA\n"
              "    v Flags (1)\n"
              "        reformation_started | set 1444.10.1\n"
              "    v Variables (0)\n"
              "    v Timed modifiers (0)\n"
              "    v Ruler, heir and consort\n"
              "        Ruler | Louis de Bourbon (3/4/2)\n"
              "        Heir | Charles (1/1/2)\n"
              "        Consort | none\n"
              "---\n"
              "v Your country: SWE\n" +
                  kSweden);

    // The player's own province: one country, both owner and the player's.
    const std::string own = texts(build_rows(c.view(1), {}, kEnglish));
    // When the owner is also the player, the two blocks merge into one with a role of its own,
    // whose entity header has the key 48 (3 × 16). A section collapsed under "Owner" (16 and up)
    // or "Your country" (32 and up) therefore has a different key here.
    EXPECT_NE(own.find("v Province: Stockholm (1)\n"
                       "    v Flags (1)\n"
                       "        reformation_started | set 1444.11.10\n"
                       "    v Variables (1)\n"
                       "        fortification | 2\n"
                       "    v Timed modifiers (1)\n"
                       "        city_rights | until 1454.11.9\n"
                       "---\n"
                       "v Owner and your country: SWE\n"),
              std::string::npos)
        << own;
    // The search is case-sensitive: the merged header has a small "your country", so only a
    // second, separate block for the player could match.
    EXPECT_EQ(own.find("Your country: SWE"), std::string::npos);
}

TEST(InspectorRows, AProvinceWithoutANameShowsItsId) {
    Campaign c;
    // Without a name the header drops the colon and the brackets too: "Province 5" instead of
    // "Province: Baltic Sea (5)".
    c.world.provinces[5].name.clear();
    EXPECT_NE(texts(build_rows(c.view(5), {}, kEnglish)).find("---\nv Province 5\n"),
              std::string::npos);
}

TEST(InspectorRows, CollapsedSectionsHoldForTheRole) {
    Campaign c;
    CollapsedSet collapsed;
    const std::uint64_t owner_flags = section_id(section_key(kOwnerRole, kFlagsSection));
    EXPECT_TRUE(toggle_section(collapsed, owner_flags));
    // toggle_section returns whether the id was a section header. Both ids here are refused for
    // their upper half; the second has the same lower half, 17, as the owner's flags and would
    // otherwise expand them again.
    EXPECT_FALSE(toggle_section(collapsed, kRefreshId));
    EXPECT_FALSE(toggle_section(collapsed, (std::uint64_t{3} << 32) | 17));
    // The set holds the bare key without the upper half of the id: owner role 1 × 16 + flags
    // section 1 = 17.
    EXPECT_EQ(collapsed, CollapsedSet{17});

    const std::string paris = texts(build_rows(c.view(3), collapsed, kEnglish));
    EXPECT_NE(paris.find("v Owner: FRA\n"
                         "    > Flags (1)\n"
                         "    v Variables (0)\n"),
              std::string::npos)
        << paris;
    // The province's flags and the player's stay expanded.
    EXPECT_NE(paris.find("        paris_fortified"), std::string::npos);
    // The player's flags have the key 33, so the 17 in the set does not touch them.
    EXPECT_NE(paris.find("        union_of_kalmar"), std::string::npos);

    // Another province of another owner: the owner's flags stay collapsed.
    c.world.countries["NOR"].flags = {testing::flag(0, 1444, 1, 1)};
    // The set names a role and a section but no tag or province, so the same 17 must apply to
    // Norway once it is the owner.
    c.world.provinces[7].name = "Bergen";
    std::memcpy(c.world.provinces[7].owner, "NOR", 3);
    const std::string bergen = texts(build_rows(c.view(7), collapsed, kEnglish));
    EXPECT_NE(bergen.find("v Owner: NOR\n    > Flags (1)\n"), std::string::npos) << bergen;

    // Pressed again, it expands.
    EXPECT_TRUE(toggle_section(collapsed, owner_flags));
    EXPECT_NE(texts(build_rows(c.view(7), collapsed, kEnglish)).find("    v Flags (1)\n"),
              std::string::npos);

    // A collapsed entity shows its header alone; its rulers' section can collapse too.
    collapsed = {section_key(kYourCountryRole, kEntitySection)};
    // The entity section has the number 0, so its key is the role's base, 32 for the player's
    // country. The assignment replaced the whole set, so the owner's flags are expanded again.
    EXPECT_TRUE(
        texts(build_rows(c.view(3), collapsed, kEnglish)).ends_with("---\n> Your country: SWE\n"));
    collapsed = {section_key(kYourCountryRole, kRulersSection)};
    EXPECT_TRUE(texts(build_rows(c.view(0), collapsed, kEnglish))
                    .ends_with("    > Ruler, heir and consort\n"));
}

TEST(InspectorRows, SixtyEntriesASection) {
    struct Case {
        int flags;
        std::size_t flag_rows;
        const char* more;  // the last row of the section, or null
    };
    // Sixty entries just fit and need no closing row. With 61 the last row counts the 1 left out,
    // and with 100 it counts 100 - 60 = 40.
    const Case cases[] = {
        {60, 60, nullptr}, {61, 60, "        1 more\n"}, {100, 60, "        40 more\n"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.flags);
        Campaign c;
        c.world.many_flags(c.world.countries["SWE"], k.flags);
        // The ruler gets the same flags, so one run checks the limit both for the country's
        // section and for the list nested under a person.
        c.world.countries["SWE"].people[0].flags = c.world.countries["SWE"].flags;
        const std::string rows = texts(build_rows(c.view(0), {}, kEnglish));
        // The header counts the flags the country has, not the rows shown: 100 flags give "Flags
        // (100)" above 60 rows.
        EXPECT_NE(rows.find("    v Flags (" + std::to_string(k.flags) + ")\n"), std::string::npos);
        EXPECT_NE(rows.find("        flag_59 | set 1444.11.11\n"), std::string::npos);
        EXPECT_EQ(rows.find("flag_60 "), std::string::npos);
        // Cutting the text at the next header makes the end of the flags section the end of the
        // string, so the ruler's own "more" row cannot satisfy the check.
        const std::string section = rows.substr(0, rows.find("    v Variables"));
        if (k.more != nullptr) {
            EXPECT_TRUE(section.ends_with(k.more)) << section;
            // The ruler's flags are limited at twelve spaces.
            EXPECT_NE(rows.find("    " + std::string(k.more)), std::string::npos);
        } else {
            EXPECT_EQ(rows.find(" more\n"), std::string::npos);
        }
    }
}

TEST(InspectorRows, FailedReadsShowInPlace) {
    Campaign c;
    FakeWorld& w = c.world;
    w.countries["SWE"].flags_result = TREVN_ERROR_WRONG_PHASE;
    w.countries["SWE"].names_result = TREVN_ERROR_NOT_DECLARED;
    w.countries["SWE"].people[0].result = TREVN_ERROR_OUT_OF_MEMORY;
    w.table.size = 320;  // no province view, and below the consort's flags nothing is missing
    // This has no effect on the first rows, since France only enters the snapshot when view(3)
    // makes it the owner.
    w.countries["FRA"].result = TREVN_ERROR_NOT_FOUND;
    std::string rows = texts(build_rows(c.view(0), {}, kEnglish));
    EXPECT_NE(rows.find("The province view needs a newer trevn-game.\n"), std::string::npos);
    // A failed list shows "-" for its count and a status line in place of its entries, and the
    // sections after it still follow. The number in brackets is the result code, here 8 for
    // TREVN_ERROR_WRONG_PHASE.
    EXPECT_NE(rows.find("    v Flags (-)\n"
                        "        Could not be read (8).\n"
                        "    v Variables (-)\n"
                        "        Not available on this game build.\n"),
              std::string::npos)
        << rows;
    // One person's failure stays in that person's row: the heir is still read and shown.
    EXPECT_NE(rows.find("        Ruler | Could not be read (7).\n"
                        "        Heir | none\n"),
              std::string::npos)
        << rows;

    // A country whose record failed: its header and one status line.
    w.table.size = sizeof(TrevnGameWorldApi);
    rows = texts(build_rows(c.view(3), {}, kEnglish));
    EXPECT_NE(rows.find("v Owner: FRA\n    Could not be read (11).\n---\n"), std::string::npos)
        << rows;
    // A piece the world does not offer.
    w.table.country_variable = nullptr;
    // Sweden's names_result is still TREVN_ERROR_NOT_DECLARED, but the null function decides the
    // text: "Needs a newer trevn-game" instead of "Not available on this game build".
    rows = texts(build_rows(c.view(0), {}, kEnglish));
    EXPECT_NE(rows.find("    v Variables (-)\n        Needs a newer trevn-game.\n"),
              std::string::npos)
        << rows;
}

TEST(InspectorRows, TimedModifierMarksAndValues) {
    Campaign c;
    // With the no-end flag the empty end date is never printed. A missing start adds no mark, so
    // the second entry shows only its end.
    c.world.countries["SWE"].timed = {
        testing::timed_modifier(
            TREVN_GAME_TIMED_HIDDEN | TREVN_GAME_TIMED_RULER | TREVN_GAME_TIMED_NO_END,
            testing::date(1440, 1, 1), {}),
        testing::timed_modifier(TREVN_GAME_TIMED_NO_START, {}, testing::date(1445, 1, 1))};
    // Names belong to the modifiers by position, so the order must match the list above.
    c.world.countries["SWE"].timed_keys = {"secret_ruler_bonus", "plain"};
    EXPECT_NE(texts(build_rows(c.view(0), {}, kEnglish))
                  .find("    v Timed modifiers (2)\n"
                        "        secret_ruler_bonus (hidden) (ruler modifier) | no end date\n"
                        "        plain | until 1445.1.1\n"),
              std::string::npos);
}

TEST(InspectorRows, PeopleWithAndWithoutNames) {
    struct Case {
        const char* name;
        const char* dynasty;
        const char* shown;
    };
    // The space between name and dynasty appears only when both are there. The one before the
    // skills is always added, so a person without either starts with a space.
    const Case cases[] = {
        {"Louis", "de Bourbon", "Louis de Bourbon (3/4/2)"},
        {"Louis", "", "Louis (3/4/2)"},
        {"", "de Bourbon", "de Bourbon (3/4/2)"},
        {"", "", " (3/4/2)"},
    };
    for (const Case& k : cases) {
        Campaign c;
        c.world.countries["SWE"].people[0] = {TREVN_OK, 3, 4, 2, k.name, k.dynasty, TREVN_OK, {}};
        EXPECT_NE(texts(build_rows(c.view(0), {}, kEnglish))
                      .find(std::string("        Ruler | ") + k.shown + "\n"),
                  std::string::npos)
            << k.shown;
    }
    // A name that cannot be read leaves the person shown with the dynasty.
    Campaign c;
    // The error code is not shown: the row drops "Karl Knutsson" and keeps the dynasty and the
    // skills.
    c.world.countries["SWE"].people[0].name_result = TREVN_ERROR_WRONG_PHASE;
    EXPECT_NE(texts(build_rows(c.view(0), {}, kEnglish)).find("        Ruler | Bonde (3/4/5)\n"),
              std::string::npos);
}

TEST(InspectorRows, LongTextsAreCutAtACharacter) {
    // A three-byte character starting at byte 998 (index 997) is left out whole.
    std::string text(997, 'a');
    // A text over 1000 bytes keeps at most 997 so that the dots fit. This character takes up
    // indexes 997 to 999, just past that point, so all 997 letters stay.
    text += "\xE2\x82\xAC";
    text += std::string(1500 - text.size(), 'b');
    ASSERT_EQ(text.size(), 1500u);
    EXPECT_EQ(cut_text(text), std::string(997, 'a') + "...");
    // Starting at byte 997 (index 996), it is cut before it too.
    std::string earlier(996, 'a');
    // Here the character covers indexes 996 to 998, and a cut at 997 would split it and leave
    // invalid UTF-8. The cut moves back to 996, and the result is 999 bytes long.
    earlier += "\xE2\x82\xAC" + std::string(600, 'b');
    EXPECT_EQ(cut_text(earlier), std::string(996, 'a') + "...");
    // The limit is inclusive: 1000 bytes pass unchanged and 1001 are cut to 997 plus the dots.
    EXPECT_EQ(cut_text(std::string(1000, 'x')), std::string(1000, 'x'));
    EXPECT_EQ(cut_text(std::string(1001, 'x')), std::string(997, 'x') + "...");

    // In a row: a variable named with 1500 bytes.
    Campaign c;
    c.world.countries["SWE"].variable_order = {text};
    c.world.countries["SWE"].variables = {{text, {TREVN_OK, 1}}};
    const RowList rows = build_rows(c.view(0), {}, kEnglish);
    bool found = false;
    for (const Row& row : rows.rows()) {
        if (row.text.ends_with("a...")) {
            found = true;
            // The cut counts the indentation: 8 spaces + 989 letters + 3 dots = 1000 bytes.
            EXPECT_EQ(row.text, "        " + std::string(989, 'a') + "...");
        }
    }
    // Without this check the test would pass even if no row had been cut, since the comparison
    // sits inside the condition.
    EXPECT_TRUE(found);
}

TEST(InspectorRows, TheListEndsAtRow1024) {
    Campaign c;
    // Flags of 60 rows a section: with many countries' worth of sections in one snapshot.
    Snapshot snapshot = c.view(0);
    Entity country = snapshot.entities[0];
    country.flags.rows.assign(60, FlagRow{"f", testing::date(1444, 1, 1)});
    // The full list would have 4 + 20 × 74 = 1484 rows, well over the limit.
    snapshot.entities.assign(20, country);
    snapshot.entities.back().tag = "LST";
    const RowList rows = build_rows(snapshot, {}, kEnglish);
    ASSERT_EQ(rows.rows().size(), kMaxRows);
    // The 1024th row is the one the full list would have there: the head's 4 rows, then the
    // same rows for every country.
    Snapshot one = snapshot;
    one.entities.resize(1);
    const RowList reference = build_rows(one, {}, kEnglish);
    // The 74 rows are a separator and the header, 1 + 60 for flags, 1 + 2 each for variables and
    // timed modifiers, and 5 for the rulers with the ruler's one flag.
    const std::size_t per_country = reference.rows().size() - 4;
    ASSERT_EQ(per_country, 74u);
    // Index 1023 less the 4 head rows is 1019, and 1019 % 74 = 57: a flag row in the fourteenth
    // country. The list simply stops there, with no closing row to say that more was left out.
    EXPECT_EQ(rows.rows().back(), reference.rows()[4 + (kMaxRows - 1 - 4) % per_country]);
    EXPECT_EQ(rows.rows()[kMaxRows - 2], reference.rows()[4 + (kMaxRows - 2 - 4) % per_country]);
}

TEST(InspectorRows, NumbersAndDates) {
    struct Case {
        std::int32_t value;
        const char* text;
    };
    // Values are thousandths. The fraction is padded to three digits and then loses its trailing
    // zeros, so 1 gives "0.001" and 10 gives "0.01". -250 must keep its sign although its whole
    // part is 0, and INT32_MIN has no positive counterpart in 32 bits.
    const Case cases[] = {{1500, "1.5"},
                          {3000, "3"},
                          {-250, "-0.25"},
                          {1, "0.001"},
                          {-1000, "-1"},
                          {0, "0"},
                          {10, "0.01"},
                          {1234567, "1234.567"},
                          {INT32_MIN, "-2147483.648"},
                          {INT32_MAX, "2147483.647"}};
    for (const Case& c : cases) EXPECT_EQ(format_fixed(c.value), c.text) << c.value;
    // Months and days are not padded with zeros, and a negative year keeps its sign.
    EXPECT_EQ(format_date(testing::date(1445, 1, 1)), "1445.1.1");
    EXPECT_EQ(format_date(testing::date(1444, 11, 11)), "1444.11.11");
    EXPECT_EQ(format_date(testing::date(-5, 1, 1)), "-5.1.1");
}

TEST(InspectorRows, StatusTexts) {
    // Success gives an empty text. Codes 2 and 9 have sentences of their own; the other codes
    // tried here, the negative one included, are shown as a number.
    EXPECT_EQ(status_text(0, kEnglish), "");
    EXPECT_EQ(status_text(2, kEnglish), "Not available on this game build.");
    EXPECT_EQ(status_text(9, kEnglish), "Needs a newer trevn-game.");
    EXPECT_EQ(status_text(10, kEnglish), "Could not be read (10).");
    EXPECT_EQ(status_text(-1, kEnglish), "Could not be read (-1).");
    EXPECT_EQ(status_text(8, kJapanese), "読み取れませんでした（8）。");
}

TEST(InspectorTexts, TheOverlaysLanguage) {
    Campaign c;
    // The added flag raises the count to 3, so the header below cannot match by way of kSweden's
    // usual 2.
    c.world.countries["SWE"].flags.push_back(testing::flag(1, 1444, 1, 1));
    const std::string japanese = texts(build_rows(c.view(0), {}, kJapanese));
    EXPECT_NE(japanese.find("v あなたの国：SWE\n    v フラグ（3）\n"), std::string::npos)
        << japanese;
    // The date comes before the words here and after "set" in English, so each language needs a
    // whole pattern with a place for the date, not a translated prefix.
    EXPECT_NE(japanese.find("union_of_kalmar | 1444.11.1 に設定\n"), std::string::npos);
    CollapsedSet collapsed{section_key(kYourCountryRole, kFlagsSection)};
    EXPECT_NE(texts(build_rows(c.view(0), collapsed, kJapanese)).find("    > フラグ（3）\n"),
              std::string::npos);

    // An unknown language (Italian) shows English.
    const int italian = trevn::i18n::language_index("it");
    EXPECT_EQ(texts(build_rows(c.view(0), {}, italian)),
              texts(build_rows(c.view(0), {}, kEnglish)));
}

}  // namespace
}  // namespace inspector
