/*
 * Pins down what read_pdxmesh_entries and parse_script_number return for short texts written into
 * the tests. Most tests pass a text to the reader and compare the entries field by field, going
 * through only_entry where a single one is expected. Two kinds of failure are kept apart:
 * unbalanced or too deep braces make the whole text malformed and leave no entries, while a bad
 * value only marks the entry it stands in. The tests share no state, so their order does not
 * matter.
 */
#include "pdxmesh_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace model_reload {
namespace {

// Reports a wrong count without stopping the test, then returns a default entry if there is none,
// so that front() is not called on an empty vector and the caller's checks fail normally.
MeshEntry only_entry(std::string_view text) {
    const MeshEntries read = read_pdxmesh_entries(text);
    EXPECT_FALSE(read.malformed) << text;
    EXPECT_EQ(read.entries.size(), 1u) << text;
    return read.entries.empty() ? MeshEntry{} : read.entries.front();
}

TEST(PdxmeshReader, ABareEntryTakesItsNameAndFileWithTheDefaults) {
    // The text opens with a UTF-8 byte order mark, which must not stick to the first word. The
    // scale of 1 and cull distance of 430 checked below are what an entry has when its keys are
    // absent.
    const MeshEntry entry = only_entry(
        "\xEF\xBB\xBFobjectTypes = {\n\tpdxmesh = {\n\t\tname = \"ship_mesh\"\n"
        "\t\tfile = \"gfx\\models\\ships\\ship.mesh\"\n\t}\n}\n");
    EXPECT_EQ(entry.name, "ship_mesh");
    EXPECT_EQ(entry.file, "gfx/models/ships/ship.mesh");
    EXPECT_TRUE(entry.has_file);
    EXPECT_EQ(entry.scale, 1.0f);
    EXPECT_EQ(entry.cull_distance, 430.0f);
    EXPECT_TRUE(entry.animations.empty());
    EXPECT_TRUE(entry.other_keys.empty());
    EXPECT_FALSE(entry.value_unreadable);
}

TEST(PdxmeshReader, KeysInAnyCaseAnimationsAndOtherKeys) {
    const MeshEntry entry = only_entry(R"(PDXMESH = {
        Name = ship  FILE = "a.mesh"  Scale = 2  CULL_DISTANCE = 100
        animation = { id = "idle" type = "ship_idle" }
        ANIMATION = { ID = move TYPE = ship_move }
        meshsettings = { index = 0 texture_diffuse = "x.dds" }
        shader = standard
        MeshSettings = { }
    })");
    EXPECT_EQ(entry.name, "ship");
    EXPECT_EQ(entry.file, "a.mesh");
    EXPECT_EQ(entry.scale, 2.0f);
    EXPECT_EQ(entry.cull_distance, 100.0f);
    ASSERT_EQ(entry.animations.size(), 2u);
    EXPECT_EQ(entry.animations[0].id, "idle");
    EXPECT_EQ(entry.animations[0].type, "ship_idle");
    EXPECT_EQ(entry.animations[1].id, "move");
    EXPECT_EQ(entry.animations[1].type, "ship_move");
    // Unknown keys are stored in lower case, in order of first appearance and once each: the later
    // MeshSettings adds nothing to meshsettings.
    EXPECT_EQ(entry.other_keys, (std::vector<std::string>{"meshsettings", "shader"}));
    EXPECT_FALSE(entry.value_unreadable);
}

TEST(PdxmeshReader, EntriesAreFoundInOtherBlocksButNotInsideAnEntrysValues) {
    // An entry is found at any of these depths, even in a block without a key, but "hidden"
    // belongs to the value of extra and is skipped with it. A pdxmesh whose value is a word makes
    // no entry, and the stray equals sign does not stop the reader from reaching "last".
    const MeshEntries read = read_pdxmesh_entries(R"(
        objectTypes = {
            group = { { pdxmesh = { name = "nested" } } }
            pdxmesh = { name = "outer" extra = { pdxmesh = { name = "hidden" } } }
            pdxmesh = word_value
            list = { a b c = d }
        }
        = stray_equals
        pdxmesh = { name = "last" })");
    ASSERT_FALSE(read.malformed);
    ASSERT_EQ(read.entries.size(), 3u);
    EXPECT_EQ(read.entries[0].name, "nested");
    EXPECT_EQ(read.entries[1].name, "outer");
    EXPECT_EQ(read.entries[1].other_keys, std::vector<std::string>{"extra"});
    EXPECT_EQ(read.entries[2].name, "last");
}

TEST(PdxmeshReader, QuotedWordsKeepCommentAndBraceCharacters) {
    // Both comments hold an opening brace. If either were counted, the text would be malformed and
    // only_entry would fail.
    const MeshEntry entry = only_entry(
        "# pdxmesh = { name = \"commented\" }\n"
        "pdxmesh = { name = \"a#b{c}\" file = \"x\ny.mesh\" } # pdxmesh = {\n");
    EXPECT_EQ(entry.name, "a#b{c}");
    EXPECT_EQ(entry.file, "x\ny.mesh");
}

TEST(PdxmeshReader, NumbersTakeALeadingPlusAndIgnoreWhatFollows) {
    struct Case {
        const char* word;
        bool parsed;
        float value;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Reading stops at the first character that cannot continue the number, so "2x" gives 2 and
    // "0x10" gives 0. Values outside the range of float still parse: 1e39 becomes infinity and
    // 1e-999 becomes 0.
    const Case cases[] = {
        {"+1.5", true, 1.5f},    {"2x", true, 2.0f},     {"x2", false, 7.0f},
        {"-0.25", true, -0.25f}, {".5", true, 0.5f},     {"1e3", true, 1000.0f},
        {"1E-2f", true, 0.01f},  {"inf", true, inf},     {"-Infinity", true, -inf},
        {"1e999", true, inf},    {"1e-999", true, 0.0f}, {"1e39", true, inf},
        {"++1", false, 7.0f},    {"+", false, 7.0f},     {"", false, 7.0f},
        {"e5", false, 7.0f},     {"0x10", true, 0.0f},
    };
    for (const Case& c : cases) {
        // A starting value that no parsed case yields, so the rejected words also prove that a
        // failed parse leaves the output untouched.
        float value = 7.0f;
        EXPECT_EQ(parse_script_number(c.word, value), c.parsed) << c.word;
        EXPECT_EQ(value, c.value) << c.word;
    }
    // NaN is unequal even to itself, so it cannot be a row in the table above.
    float nan = 0;
    EXPECT_TRUE(parse_script_number("NaN", nan));
    EXPECT_TRUE(std::isnan(nan));
}

TEST(PdxmeshReader, ABadValueMarksOnlyItsEntry) {
    struct Case {
        const char* block;
        bool unreadable;
    };
    // Besides bad numbers, these rows cover an unknown key or a block inside an animation, a
    // missing equals sign, a missing value and a second equals sign. The braces balance in each
    // row, so none is malformed.
    const Case cases[] = {
        {"name = a scale = x2", true},
        {"name = a cull_distance = big", true},
        {"name = a scale = +1.5", false},
        {"name = a animation = { id = i type = t blend = 1 }", true},
        {"name = a animation = { id = { } }", true},
        {"name = a animation = { id }", true},
        {"name = a animation = { = }", true},
        {"name a", true},
        {"name = a { }", true},
        {"name = a = b", true},
        {"name =", true},
    };
    for (const Case& c : cases) {
        // For the last row this gives "pdxmesh = { name = }": the closing brace comes where a
        // value is due and must still close the entry.
        const std::string text = std::string("pdxmesh = { ") + c.block + " }";
        const MeshEntries read = read_pdxmesh_entries(text);
        ASSERT_FALSE(read.malformed) << text;
        ASSERT_FALSE(read.entries.empty()) << text;
        EXPECT_EQ(read.entries.front().value_unreadable, c.unreadable) << text;
    }
    // The mark must not carry over: the second entry is read in full after the first one failed.
    const MeshEntries two = read_pdxmesh_entries(
        "pdxmesh = { name = bad scale = oops } pdxmesh = { name = good scale = 3 }");
    ASSERT_EQ(two.entries.size(), 2u);
    EXPECT_TRUE(two.entries[0].value_unreadable);
    EXPECT_EQ(two.entries[0].scale, 1.0f) << "the field keeps its earlier value";
    EXPECT_FALSE(two.entries[1].value_unreadable);
    EXPECT_EQ(two.entries[1].scale, 3.0f);
}

TEST(PdxmeshReader, BracesThatDoNotCloseMakeTheTextMalformed) {
    struct Case {
        std::string text;
        bool malformed;
    };
    // Depth is limited to 64 open braces: 64 pass and 65 do not. In the "deep" rows the entry's
    // own brace counts too, so 63 around it make 64 and are accepted, while 64 make 65.
    const Case cases[] = {
        {"pdxmesh = { name = a } }", true},
        {"pdxmesh = { name = a", true},
        {"a = { pdxmesh = { name = a }", true},
        {"pdxmesh = { animation = { id = x", true},
        {"}", true},
        {"", false},
        {"# only a comment", false},
        {std::string(64, '{') + std::string(64, '}'), false},
        {std::string(65, '{') + std::string(65, '}'), true},
        {"a = " + std::string(63, '{') + "pdxmesh = { name = deep }" + std::string(63, '}'), false},
        {"a = " + std::string(64, '{') + "pdxmesh = { name = deep }" + std::string(64, '}'), true},
        {std::string(200000, '{'), true},
    };
    for (const Case& c : cases) {
        const MeshEntries read = read_pdxmesh_entries(c.text);
        EXPECT_EQ(read.malformed, c.malformed) << c.text.substr(0, 80);
        // Entries completed before the error are dropped as well: in the first row "a" is closed
        // properly, yet the extra brace discards it.
        if (read.malformed) {
            EXPECT_TRUE(read.entries.empty());
        }
    }
    // At the deepest accepted level the entry is really returned; the table alone would also pass
    // if it were silently skipped.
    EXPECT_EQ(read_pdxmesh_entries("a = " + std::string(63, '{') + "pdxmesh = { name = deep }" +
                                   std::string(63, '}'))
                  .entries.size(),
              1u);
}

}  // namespace
}  // namespace model_reload
