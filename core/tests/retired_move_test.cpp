/*
 * Follows retired settings from a player's settings.toml into the module lists of trevn.toml and
 * then out of the values file. resolve_retired_settings works on texts and lists alone and returns
 * a decision, so the table test runs it without files. move_retired_settings carries that decision
 * out on disk, trevn.toml first and the values file second, and the fixture tests break either
 * step to see what is left behind. Pairs recorded after a half-done move link one start to the
 * next, and the last tests check how that record is written, read back and filtered.
 */
#include "core/formats/retired_move.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/base/unique_handle.h"
#include "core/formats/files.h"
#include "core/formats/manifest.h"
#include "core/formats/settings_schema.h"
#include "core/formats/trevn_toml.h"
#include "core/tests/temp_folder.h"

namespace {

using trevn::kNoteInfo;
using trevn::kNoteWarning;
using trevn::ListEdit;
using trevn::LogNote;
using trevn::MovedValue;

// Plugin p: module m on by default, module q off by default.
trevn::Manifest test_manifest() {
    // Ids in the lists of trevn.toml join plugin and module, so these two appear in the cases as
    // p.m and p.q.
    trevn::Manifest manifest;
    manifest.id = "p";
    trevn::ModuleDecl m;
    m.id = "m";
    trevn::ModuleDecl q;
    q.id = "q";
    // The default decides which lists an "on" touches: m only has to leave disabled_modules, while
    // q must also be entered in enabled_modules.
    q.default_on = false;
    manifest.modules = {m, q};
    return manifest;
}

// mode and style both belonged to m; extra belonged to q.
trevn::SettingsSchema retired_test_schema() {
    // speed is a live setting and must survive a move. "both" stands in two lists of mode, so that
    // one value gives two edits. mode and style share module m, which lets the cases set them
    // against each other.
    trevn::SettingsSchema schema = trevn::parse_settings_schema(R"(
[setting.speed]
type = "int"
default = 1
label = "Speed"

[retired.mode]
module = "m"
off = [false]
on = [true]
ironman = ["ironman", "both"]
multiplayer = ["mp", "both"]

[retired.style]
module = "m"
off = ["none"]
on = ["fancy"]

[retired.extra]
module = "q"
off = [0]
on = [1]
)");
    // EXPECT, because the ASSERT macros return without a value and so cannot be used in a function
    // that returns one.
    EXPECT_TRUE(schema.ok) << schema.error;
    return schema;
}

// Flattens the four lists into one line for comparison, in a fixed order, with ";" after each item
// and a space after each list. With p.m disabled it starts "disabled_modules=[p.m;]
// enabled_modules=[] ", and expected strings must keep the trailing space.
std::string lists_text(const trevn::TrevnToml& toml) {
    std::string text;
    auto add = [&](const char* name, const std::vector<std::string>& list) {
        text += std::string(name) + "=[";
        for (const std::string& item : list) text += item + ";";
        text += "] ";
    };
    add("disabled_modules", toml.disabled_modules);
    add("enabled_modules", toml.enabled_modules);
    add("allow_ironman", toml.allow_ironman);
    add("allow_multiplayer", toml.allow_multiplayer);
    return text;
}

// One row holds the inputs of a decision followed by what is expected of it. The initialisers are
// positional, so a new member has to be added at the same place in each row.
struct ResolveCase {
    const char* name;
    // nullopt means that there is no values file, which is not the same as a file with empty text.
    std::optional<std::string> values;
    std::vector<std::string> disabled_modules;  // trevn.toml before
    // False stands for a benchmark start: the modules are switched in memory, but neither edits
    // nor a rewrite may come out.
    bool writes_allowed;
    // Pairs an earlier start recorded as already moved. Key and value must both match to count:
    // {"mode", "false"} holds back mode = false, but mode = true is applied as a new wish.
    std::vector<MovedValue> moved;
    // Each entry is list, item, and true to add or false to take out. It stays empty when
    // trevn.toml already says the same.
    std::vector<ListEdit> edits;
    // The lists of the choices after the call. They can change without edits, as at a benchmark
    // start, where p.m is disabled for that start only.
    std::string lists_after;
    std::vector<std::string> notes;
    bool rewrite;
    // What is left of the file once the retired lines are cut. It is empty both when nothing else
    // was in the file and when no rewrite is wanted, so it has to be read together with rewrite.
    std::string values_text;
    std::string removed_text;
    // The pairs to remember should the values file resist. A value that stands in no list, such as
    // style = "plain", switched nothing and is left out, though it is still removed from the file.
    std::vector<MovedValue> to_record;
    // True only where no retired value is left to retry and writing is allowed. A file that does
    // not parse keeps the record, since its values are unknown.
    bool clear_record;
};

// Within one module, off wins whatever the order: mode = true with style = "none" gives a single
// edit that disables p.m, yet both pairs are recorded and both lines removed. The case with a
// leading UTF-8 byte order mark shows that the mark does not make the file a syntax error.
TEST(RetiredMove, ResolveDecidesEdits) {
    const std::string header = "speed = 3\n";
    const std::vector<ResolveCase> cases = {
        {"off meant in a module on by default",
         "speed = 3\nmode = false\n",
         {},
         true,
         {},
         {{"disabled_modules", "p.m", true}},
         "disabled_modules=[p.m;] enabled_modules=[] allow_ironman=[] allow_multiplayer=[] ",
         {"retired setting mode = false (settings.toml line 2) meant module p.m off: added it to "
          "disabled_modules in trevn.toml, off from this start"},
         true,
         header,
         "mode = false",
         {{"mode", "false"}},
         false},
        {"trevn.toml already has it",
         "mode = false\n",
         {"p.m"},
         true,
         {},
         {},
         "disabled_modules=[p.m;] enabled_modules=[] allow_ironman=[] allow_multiplayer=[] ",
         {"retired setting mode = false (settings.toml line 1) meant module p.m off; trevn.toml "
          "has it so already"},
         true,
         "",
         "mode = false",
         {{"mode", "false"}},
         false},
        {"off beats on within a module, in whatever order",
         "mode = true\nstyle = \"none\"\n",
         {},
         true,
         {},
         {{"disabled_modules", "p.m", true}},
         "disabled_modules=[p.m;] enabled_modules=[] allow_ironman=[] allow_multiplayer=[] ",
         {"retired setting mode = true (settings.toml line 1) meant module p.m on, but another "
          "retired setting of the module meant off, which wins",
          "retired setting style = \"none\" (settings.toml line 2) meant module p.m off: added "
          "it to disabled_modules in trevn.toml, off from this start"},
         true,
         "",
         "mode = true, style = \"none\"",
         {{"mode", "true"}, {"style", "\"none\""}},
         false},
        {"on for a module that is off by default takes it out and lists it",
         "extra = 1\n",
         {"p.q"},
         true,
         {},
         {{"disabled_modules", "p.q", false}, {"enabled_modules", "p.q", true}},
         "disabled_modules=[] enabled_modules=[p.q;] allow_ironman=[] allow_multiplayer=[] ",
         {"retired setting extra = 1 (settings.toml line 1) meant module p.q on: took it out of "
          "disabled_modules and added it to enabled_modules in trevn.toml, on from this start"},
         true,
         "",
         "extra = 1",
         {{"extra", "1"}},
         false},
        {"a value in two lists gives two groups",
         "mode = \"both\"\nmode2 = 1\n",
         {},
         true,
         {},
         {{"allow_ironman", "p.m", true}, {"allow_multiplayer", "p.m", true}},
         "disabled_modules=[] enabled_modules=[] allow_ironman=[p.m;] allow_multiplayer=[p.m;] ",
         {"retired setting mode = \"both\" (settings.toml line 1) meant module p.m allowed in "
          "ironman: added it to allow_ironman in trevn.toml, allowed in ironman from this start",
          "retired setting mode = \"both\" (settings.toml line 1) meant module p.m allowed in "
          "multiplayer: added it to allow_multiplayer in trevn.toml, allowed in multiplayer "
          "from this start"},
         true,
         "mode2 = 1\n",
         "mode = \"both\"",
         {{"mode", "\"both\""}},
         false},
        {"a value in no list is only removed",
         "style = \"plain\"\n",
         {},
         true,
         {},
         {},
         "disabled_modules=[] enabled_modules=[] allow_ironman=[] allow_multiplayer=[] ",
         {},
         true,
         "",
         "style = \"plain\"",
         {},
         false},
        {"moved before: only retried, the player's switch stays",
         "mode = false\n",
         {},
         true,
         {{"mode", "false"}},
         {},
         "disabled_modules=[] enabled_modules=[] allow_ironman=[] allow_multiplayer=[] ",
         {"retired setting mode = false (settings.toml line 1) was moved into trevn.toml "
          "before, when settings.toml could not be written: module p.m stays as trevn.toml has "
          "it"},
         true,
         "",
         "mode = false",
         {{"mode", "false"}},
         false},
        {"moved before with another value applies the new one",
         "mode = true\n",
         {"p.m"},
         true,
         {{"mode", "false"}},
         {{"disabled_modules", "p.m", false}},
         "disabled_modules=[] enabled_modules=[] allow_ironman=[] allow_multiplayer=[] ",
         {"retired setting mode = true (settings.toml line 1) meant module p.m on: took it out "
          "of disabled_modules in trevn.toml, on from this start"},
         true,
         "",
         "mode = true",
         {{"mode", "true"}},
         false},
        {"benchmark start switches for this start only",
         "mode = false\nstyle = \"fancy\"\n",
         {},
         false,
         {{"other", "1"}},
         {},
         "disabled_modules=[p.m;] enabled_modules=[] allow_ironman=[] allow_multiplayer=[] ",
         {"retired setting mode = false (settings.toml line 1) means module p.m off at this "
          "benchmark start; trevn.toml is not written",
          "retired setting style = \"fancy\" (settings.toml line 2) means module p.m on, but "
          "another retired setting of the module means off, which wins",
          "a benchmark start writes neither trevn.toml nor settings.toml: the retired "
          "setting(s) stay for the next start"},
         false,
         "",
         "",
         {},
         false},
        {"no values file drops the record",
         std::nullopt,
         {},
         true,
         {{"mode", "false"}},
         {},
         "disabled_modules=[] enabled_modules=[] allow_ironman=[] allow_multiplayer=[] ",
         {},
         false,
         "",
         "",
         {},
         true},
        {"no values file at a benchmark start keeps the record",
         std::nullopt,
         {},
         false,
         {{"mode", "false"}},
         {},
         "disabled_modules=[] enabled_modules=[] allow_ironman=[] allow_multiplayer=[] ",
         {},
         false,
         "",
         "",
         {},
         false},
        {"no retired value left drops the record",
         "\xEF\xBB\xBFspeed = 3\n",
         {},
         true,
         {{"mode", "false"}},
         {},
         "disabled_modules=[] enabled_modules=[] allow_ironman=[] allow_multiplayer=[] ",
         {},
         false,
         "",
         "",
         {},
         true},
        {"a values file that is not TOML",
         "mode = = false\n",
         {},
         true,
         {{"mode", "false"}},
         {},
         "disabled_modules=[] enabled_modules=[] allow_ironman=[] allow_multiplayer=[] ",
         {"retired settings not moved from settings.toml: "},
         false,
         "",
         "",
         {},
         false},
    };
    const trevn::Manifest manifest = test_manifest();
    const trevn::SettingsSchema schema = retired_test_schema();
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, because the call changes the lists it is given.
        trevn::TrevnToml choices;
        choices.disabled_modules = c.disabled_modules;
        const trevn::RetiredDecision decision = trevn::resolve_retired_settings(
            manifest, schema, c.values, choices, c.writes_allowed, c.moved);
        // ASSERT, because the loop indexes both lists by the expected size. The same goes for the
        // notes below.
        ASSERT_EQ(decision.edits.size(), c.edits.size());
        for (std::size_t i = 0; i < c.edits.size(); ++i) {
            EXPECT_EQ(decision.edits[i].list, c.edits[i].list);
            EXPECT_EQ(decision.edits[i].item, c.edits[i].item);
            EXPECT_EQ(decision.edits[i].add, c.edits[i].add);
        }
        EXPECT_EQ(lists_text(choices), c.lists_after);
        ASSERT_EQ(decision.notes.size(), c.notes.size());
        for (std::size_t i = 0; i < c.notes.size(); ++i) {
            // The parser's own error text follows the fixed beginning.
            EXPECT_EQ(decision.notes[i].text.substr(0, c.notes[i].size()), c.notes[i]);
            // The level follows from the expected text, so the table needs no column for it: of
            // these notes, only the one about a file that does not parse is a warning.
            const bool warning = c.notes[i].starts_with("retired settings not moved");
            EXPECT_EQ(decision.notes[i].level, warning ? kNoteWarning : kNoteInfo);
        }
        EXPECT_EQ(decision.rewrite_values, c.rewrite);
        EXPECT_EQ(decision.values_text, c.values_text);
        EXPECT_EQ(decision.removed_text, c.removed_text);
        EXPECT_EQ(decision.to_record, c.to_record);
        EXPECT_EQ(decision.clear_record, c.clear_record);
    }
}

// With no retired tables in the schema, neither the value of a in the file nor the recorded pair
// leads to anything. In particular clear_record stays false, whereas a schema with retired
// settings drops the record once their values are gone.
TEST(RetiredMove, NoRetiredSettingsDecidesNothing) {
    trevn::SettingsSchema schema = trevn::parse_settings_schema(
        "[setting.a]\ntype = \"bool\"\n"
        "default = true\nlabel = \"A\"\n");
    ASSERT_TRUE(schema.ok) << schema.error;
    trevn::TrevnToml choices;
    const trevn::RetiredDecision decision = trevn::resolve_retired_settings(
        test_manifest(), schema, std::string("a = false\n"), choices, true, {{"a", "false"}});
    EXPECT_TRUE(decision.edits.empty());
    EXPECT_TRUE(decision.notes.empty());
    EXPECT_FALSE(decision.rewrite_values);
    EXPECT_FALSE(decision.clear_record);
}

class RetiredMoveFiles : public ::testing::Test {
protected:
    // Must stay the first member: the two paths below are built from it, and members are
    // initialised in the order of their declaration.
    trevn::test::TempFolder temp;
    std::filesystem::path trevn_toml = temp / L"trevn.toml";
    std::filesystem::path values = temp / L"data" / L"p" / L"settings.toml";

    // Reads both files at the moment of the call, so a test has to write them first. The changed
    // choices are dropped on return; what matters for the move is the decision, which carries the
    // edits and the text that was read.
    trevn::RetiredDecision decide(std::vector<MovedValue> moved = {}) {
        const std::optional<std::string> text = trevn::test::TempFolder::read(values);
        trevn::TrevnToml choices = trevn::read_trevn_toml(trevn_toml);
        EXPECT_TRUE(choices.error.empty()) << choices.error;
        return trevn::resolve_retired_settings(test_manifest(), retired_test_schema(), text,
                                               choices, true, moved);
    }
};

// The plain case, in which both files can be written: the switch arrives in trevn.toml, the
// retired value goes, and no record is needed.
TEST_F(RetiredMoveFiles, MoveWritesTheSwitchAndRemovesTheValues) {
    temp.write(L"trevn.toml", "enabled = true\ndisabled_modules = []\n");
    temp.write(L"data/p/settings.toml", "mode = false\n");
    const trevn::RetiredDecision decision = decide();

    // Starts with an old pair, so that an empty list afterwards shows the record was cleared and
    // not merely left alone.
    std::vector<MovedValue> pairs = {{"stale", "1"}};
    bool toml_written = true;
    bool values_written = true;
    const std::vector<LogNote> notes = trevn::move_retired_settings(
        decision, values, trevn_toml, &toml_written, &pairs, &values_written);
    EXPECT_TRUE(toml_written);
    EXPECT_TRUE(values_written);
    EXPECT_TRUE(pairs.empty());
    // The enabled line comes through unchanged: only the list that the edit names is altered.
    EXPECT_EQ(trevn::test::TempFolder::read(trevn_toml).value_or("?"),
              "enabled = true\ndisabled_modules = [\"p.m\"]\n");
    // mode = false was the whole content, so the file is removed instead of being left empty.
    EXPECT_FALSE(trevn::test::TempFolder::exists(values));
    // The notes of the decision come first and the outcome on disk last, which is why other tests
    // look at notes.back().
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], decision.notes[0]);
    EXPECT_EQ(notes[1], (LogNote{kNoteInfo,
                                 "removed the retired setting(s) mode = false from settings.toml "
                                 "(nothing else was in it: the file is removed)"}));
}

TEST_F(RetiredMoveFiles, TrevnTomlThatCannotBeWrittenLeavesTheValues) {
    // A folder in place of trevn.toml: the editor can neither read nor replace it.
    std::filesystem::create_directories(trevn_toml);
    temp.write(L"data/p/settings.toml", "mode = false\n");
    // The decision is made from empty choices and a literal text, because decide would first read
    // trevn.toml, which is a folder here.
    trevn::TrevnToml choices;
    const trevn::RetiredDecision decision = trevn::resolve_retired_settings(
        test_manifest(), retired_test_schema(), std::string("mode = false\n"), choices, true, {});
    // Without an edit there would be no write to trevn.toml that could fail.
    ASSERT_FALSE(decision.edits.empty());

    // The pair differs from the mode = false of the decision, so the check below can tell an
    // untouched record from one that was written anew.
    std::vector<MovedValue> pairs = {{"mode", "true"}};
    // Both flags start as true, so the false expected below has to come from the call.
    bool toml_written = true;
    bool values_written = true;
    const std::vector<LogNote> notes = trevn::move_retired_settings(
        decision, values, trevn_toml, &toml_written, &pairs, &values_written);
    EXPECT_FALSE(toml_written);
    EXPECT_FALSE(values_written);
    EXPECT_EQ(pairs, (std::vector<MovedValue>{{"mode", "true"}}));
    // The value must stay while trevn.toml lacks the switch; removing it now would lose the
    // player's choice for good.
    EXPECT_EQ(trevn::test::TempFolder::read(values).value_or("?"), "mode = false\n");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].level, kNoteWarning);
    // Only the beginning and the end are compared; the reason between the brackets is left open.
    EXPECT_TRUE(notes[0].text.starts_with("retired settings not moved: cannot write trevn.toml ("))
        << notes[0].text;
    EXPECT_TRUE(notes[0].text.ends_with(
        "); their modules are switched as they say at this start only, and the values stay for "
        "the next start"))
        << notes[0].text;
}

// The values file cannot be rewritten: trevn.toml already holds the switch, so the values
// are recorded; the next start only retries the removal and leaves the switch as the player
// set it since.
TEST_F(RetiredMoveFiles, HalfDoneMoveIsRecordedAndOnlyRetried) {
    temp.write(L"trevn.toml", "disabled_modules = []\n");
    temp.write(L"data/p/settings.toml", "speed = 2\nmode = false\n");

    trevn::RetiredMovedRecords records;
    {
        // Another program holds the values file without sharing deletion, so it cannot be
        // replaced.
        const HANDLE holder = CreateFileW(values.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Reading stays shared, so decide and the move can still read the file; it is only
        // replacing it that fails.
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        // Closes the handle at the end of the block, even when an ASSERT leaves the test early.
        // The second half depends on it, since there the same file has to be rewritten.
        struct Closer {
            HANDLE handle;
            ~Closer() { CloseHandle(handle); }
        } closer{holder};
        const trevn::RetiredDecision decision = decide();
        // Indexing creates the entry for p, and the move fills it through the reference, so
        // records is ready to be saved after the block.
        std::vector<MovedValue>& pairs = records["p"];
        bool values_written = true;
        // Null is passed for the flag this test does not look at.
        const std::vector<LogNote> notes = trevn::move_retired_settings(
            decision, values, trevn_toml, nullptr, &pairs, &values_written);
        EXPECT_FALSE(values_written);
        EXPECT_EQ(pairs, (std::vector<MovedValue>{{"mode", "false"}}));
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_EQ(notes[1].level, kNoteWarning);
        EXPECT_TRUE(notes[1].text.ends_with(
            "; recorded in data/trevn/retired-moved.toml, so a later start only tries again to "
            "remove them and keeps the switches trevn.toml has"))
            << notes[1].text;
        // The first half of the move is done and is not taken back when the second fails; the
        // record exists for this state.
        EXPECT_EQ(trevn::test::TempFolder::read(trevn_toml).value_or("?"),
                  "disabled_modules = [\"p.m\"]\n");
    }
    const std::filesystem::path moved_path = trevn::retired_moved_path(temp.path());
    std::string error;
    ASSERT_TRUE(trevn::save_retired_moved(moved_path, records, error)) << error;

    // The player turns the module back on before the next start.
    temp.write(L"trevn.toml", "disabled_modules = []\n");

    trevn::RetiredMovedRecords next = trevn::read_retired_moved(moved_path);
    // ASSERT, because the rest plays the next start and means nothing unless the record came back
    // from the file unchanged.
    ASSERT_EQ(next, records);
    // The recorded pair equals the mode = false still in the file, so no edit is made, although
    // the player has emptied disabled_modules in the meantime.
    const trevn::RetiredDecision decision = decide(next["p"]);
    EXPECT_TRUE(decision.edits.empty());
    ASSERT_EQ(decision.notes.size(), 1u);
    EXPECT_TRUE(decision.notes[0].text.ends_with(" stays as trevn.toml has it"));

    const std::vector<LogNote> notes =
        trevn::move_retired_settings(decision, values, trevn_toml, nullptr, &next["p"], nullptr);
    // Once the value is gone from the file the pair has done its work. Were it kept, a later mode
    // = false would be taken for one already moved.
    EXPECT_TRUE(next["p"].empty());
    // No mention of a removed file this time, because speed = 2 is still in it.
    EXPECT_EQ(notes.back().text, "removed the retired setting(s) mode = false from settings.toml");
    EXPECT_EQ(trevn::test::TempFolder::read(values).value_or("?"), "speed = 2\n");
    EXPECT_EQ(trevn::test::TempFolder::read(trevn_toml).value_or("?"), "disabled_modules = []\n");

    // next still has an entry for p, but without pairs. Saving such records leaves no file behind,
    // so a finished move cleans up after itself.
    ASSERT_TRUE(trevn::save_retired_moved(moved_path, next, error)) << error;
    EXPECT_FALSE(trevn::test::TempFolder::exists(moved_path));
}

// The values file is rewritten from the text the decision read, so it must still hold that
// text: a value the player stored since (which carried the retired values over) stays, and
// the move is recorded as half done, as for a file that cannot be written.
TEST_F(RetiredMoveFiles, AValuesFileThatChangedOrCannotBeReadIsNotRewritten) {
    struct Case {
        const char* name;
        // For the held case this equals the text the decision read, so the open handle is the only
        // obstacle.
        std::string now;  // the file after the decision
        // Opened with share mode 0, the file cannot even be read by others; Windows reports that
        // as error 32, a sharing violation.
        bool held;
        std::string error;
    };
    const Case cases[] = {
        {"a value stored since", "speed = 5\nmode = false\n", false,
         "it changed since this start read it"},
        {"held by another program", "mode = false\n", true,
         "cannot read " + trevn::generic_path_text(values) + " (error 32)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are written afresh in each round, because the move of the round before has
        // already put p.m into trevn.toml.
        temp.write(L"trevn.toml", "disabled_modules = []\n");
        temp.write(L"data/p/settings.toml", "mode = false\n");
        // Has to come before the next write: the decision keeps mode = false as the text it read,
        // and the move compares the file with that.
        const trevn::RetiredDecision decision = decide();
        ASSERT_TRUE(decision.rewrite_values);
        temp.write(L"data/p/settings.toml", c.now);
        std::vector<MovedValue> pairs;
        bool values_written = true;
        std::vector<LogNote> notes;
        {
            // Lives in its own block so that the handle is closed before the file is read again
            // below; with it open, that read would fail too.
            trevn::UniqueHandle holder;
            if (c.held) {
                holder.reset(CreateFileW(values.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
                ASSERT_TRUE(holder.valid());
            }
            notes = trevn::move_retired_settings(decision, values, trevn_toml, nullptr, &pairs,
                                                 &values_written);
        }
        EXPECT_FALSE(values_written);
        // Whatever the file held when the move began is still there, including the newer speed =
        // 5.
        EXPECT_EQ(trevn::test::TempFolder::read(values).value_or("?"), c.now);
        EXPECT_EQ(pairs, (std::vector<MovedValue>{{"mode", "false"}}));
        ASSERT_FALSE(notes.empty());
        // Both causes end in the same sentence and the same record; only the reason in the middle
        // differs.
        EXPECT_EQ(notes.back().text,
                  "cannot remove the retired settings from settings.toml: " + c.error +
                      "; recorded in data/trevn/retired-moved.toml, so a later start only tries "
                      "again to remove them and keeps the switches trevn.toml has");
    }
}

// Plugin ids and the keys within each come out sorted, and an id without pairs is left out, so the
// same records give the same text whatever order they were collected in.
TEST(RetiredMovedFile, TextIsSortedAndReadsBack) {
    trevn::RetiredMovedRecords records;
    // The recorded value is TOML text with its own quotes and backslash. Writing it as a string
    // escapes these once more, which explains the long run of backslashes expected for b.
    records["zeta"] = {{"b", "\"x\\\"y\""}, {"a", "true"}};
    records["alpha"] = {{"only", "1.5"}};
    records["empty"] = {};
    const std::string text = trevn::retired_moved_text(records);
    EXPECT_EQ(text,
              "# Retired settings (ADR 0013, point 4) whose move into trevn.toml was written "
              "while the player's\n"
              "# data/<id>/settings.toml could not be: the next start only removes these values "
              "from it again, and\n"
              "# leaves the module's switch as trevn.toml has it. Trevn writes this file; do not "
              "edit it.\n"
              "format = 1\n"
              "\n"
              "[moved.\"alpha\"]\n"
              "\"only\" = \"1.5\"\n"
              "\n"
              "[moved.\"zeta\"]\n"
              "\"a\" = \"true\"\n"
              "\"b\" = \"\\\"x\\\\\\\"y\\\"\"\n");
    // Reading back gives what was written, not what was put in: the empty entry is gone and a
    // stands before b. The pairs are a list, so their order counts in the comparison.
    trevn::RetiredMovedRecords expected = records;
    expected.erase("empty");
    expected["zeta"] = {{"a", "true"}, {"b", "\"x\\\"y\""}};
    EXPECT_EQ(trevn::parse_retired_moved(text), expected);
    // With nothing to record the text is empty, without even the heading or the format line.
    EXPECT_EQ(trevn::retired_moved_text({{"empty", {}}}), "");
}

// Reading never fails loudly: a wrong or missing format, or a syntax error, gives no records at
// all, while a single unsuitable value is merely skipped.
TEST(RetiredMovedFile, ParseKeepsOnlyWhatIsSound) {
    struct Case {
        const char* name;
        const char* text;
        trevn::RetiredMovedRecords expected;
    };
    // 1.0 and true pass as format 1. In the mixed case n = 2 is dropped while z stays before a,
    // since reading does not sort, and q, which has nothing but a number, gets no entry.
    const std::vector<Case> cases = {
        {"format 2 is ignored", "format = 2\n[moved.p]\na = \"1\"\n", {}},
        {"no format", "[moved.p]\na = \"1\"\n", {}},
        {"syntax error", "format = 1\n[moved.p\n", {}},
        {"format as float and bool", "format = 1.0\n[moved.p]\na = \"1\"\n", {{"p", {{"a", "1"}}}}},
        {"format true", "format = true\n[moved.p]\na = \"1\"\n", {{"p", {{"a", "1"}}}}},
        {"non-strings skipped, key order kept",
         "format = 1\nother = 5\n[moved.p]\nz = \"1\"\nn = 2\na = \"x\"\n[moved.q]\nn = 3\n",
         {{"p", {{"z", "1"}, {"a", "x"}}}}},
        {"moved not a table", "format = 1\nmoved = 3\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trevn::parse_retired_moved(c.text), c.expected);
    }
}

// A missing file is the normal state, as no half-done move is waiting, and reads as an empty set
// without an error.
TEST(RetiredMovedFile, MissingFileGivesNoRecords) {
    trevn::test::TempFolder temp;
    EXPECT_TRUE(trevn::read_retired_moved(trevn::retired_moved_path(temp.path())).empty());
    EXPECT_EQ(trevn::retired_moved_path(L"C:\\g\\trevn"),
              std::filesystem::path(L"C:\\g\\trevn\\data\\trevn\\retired-moved.toml"));
}

}  // namespace
