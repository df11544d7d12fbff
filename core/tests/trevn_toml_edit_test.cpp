/*
 * Checks edits of the plugin and module lists in trevn.toml that must leave the rest of the file
 * as it was written, including comments, line ends and a byte-order mark. edit_toml_list works on
 * text and is covered by a table of cases; scan_list_items and remove_list_item_text are tested
 * below it. edit_trevn_toml and disable_plugin_next_start carry edits to a file, and their tests
 * look at the disk: what is created, what is left alone and what is refused. The last tests edit
 * one file from several threads and from two processes, and count the ids to find lost edits.
 */
#include "core/formats/trevn_toml_edit.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/base/text.h"
#include "core/base/unique_handle.h"
#include "core/formats/trevn_toml.h"
#include "core/tests/child_test.h"
#include "core/tests/temp_folder.h"
#include "core/tests/thread_time.h"

namespace {

using trevn::ListEdit;
using trevn::test::TempFolder;

// One edit of a text in memory. Either expected or error is compared, depending on whether error
// is empty.
struct EditCase {
    const char* name;
    std::string text;
    // The key of the list at the top level of the file; a list of the same name inside a table
    // does not count.
    const char* list;
    // The item as plain text, without the quotes it has in the file.
    const char* item;
    // True adds the item, false removes it.
    bool add;
    std::string expected;  // the edited text, when error is empty
    std::string error;     // a refusal: the whole text, or its start when it ends in "..."
};

const EditCase kEdits[] = {
    {"add to an empty array", "disabled_plugins = []\n", "disabled_plugins", "x", true,
     "disabled_plugins = [\"x\"]\n", ""},
    {"add to a one-line array", "disabled_plugins = [\"a\", \"b\"]  # off\n", "disabled_plugins",
     "c", true, "disabled_plugins = [\"a\", \"b\", \"c\"]  # off\n", ""},
    {"add after a trailing comma",
     "allow_ironman = [\n    \"a\",\n    \"b\", # keep [this] \"comment\"\n]\n", "allow_ironman",
     "c", true, "allow_ironman = [\n    \"a\",\n    \"b\", \"c\" # keep [this] \"comment\"\n]\n",
     ""},
    {"add after the last element of a multi-line array",
     "enabled_modules = [ # on\n  'p.a',\n  \"p.b\"  # last\n]\n", "enabled_modules", "p.c", true,
     "enabled_modules = [ # on\n  'p.a',\n  \"p.b\", \"p.c\"  # last\n]\n", ""},
    {"add to an empty multi-line array", "disabled_plugins = [\n  # none yet\n]\n",
     "disabled_plugins", "x", true, "disabled_plugins = [\"x\"\n  # none yet\n]\n", ""},
    {"add skips brackets inside strings", "disabled_plugins = [\"a]\", '[b' ]\n",
     "disabled_plugins", "c", true, "disabled_plugins = [\"a]\", '[b', \"c\" ]\n", ""},
    {"add a missing key at the end", "enabled = true", "disabled_plugins", "x", true,
     "enabled = true\ndisabled_plugins = [\"x\"]\n", ""},
    {"add a missing key to an empty text", "", "disabled_plugins", "trevn-map", true,
     "disabled_plugins = [\"trevn-map\"]\n", ""},
    {"a missing key goes before the first table, CRLF kept",
     "# choices\r\nenabled = true\r\n\r\n[section]\r\nkey = 1\r\n", "disabled_modules", "p.m", true,
     "# choices\r\nenabled = true\r\n\r\ndisabled_modules = [\"p.m\"]\r\n\r\n[section]\r\nkey = "
     "1\r\n",
     ""},
    {"a list of the same name inside a table is another list",
     "[other]\ndisabled_plugins = [\"x\"]\n", "disabled_plugins", "x", true,
     "disabled_plugins = [\"x\"]\n\n[other]\ndisabled_plugins = [\"x\"]\n", ""},
    {"a missing key goes before an array of tables", "a = 1\n[[t]]\nb = 2\n[[t]]\n",
     "allow_multiplayer", "p", true, "a = 1\nallow_multiplayer = [\"p\"]\n\n[[t]]\nb = 2\n[[t]]\n",
     ""},
    {"the byte-order mark is kept",
     "\xEF\xBB\xBF"
     "disabled_plugins = []\n",
     "disabled_plugins", "x", true,
     "\xEF\xBB\xBF"
     "disabled_plugins = [\"x\"]\n",
     ""},
    {"adding an item already there changes nothing", "disabled_plugins = ['x']  \n",
     "disabled_plugins", "x", true, "disabled_plugins = ['x']  \n", ""},
    {"removing an item not there changes nothing",
     "\xEF\xBB\xBF"
     "x = 1\r\n",
     "disabled_plugins", "x", false,
     "\xEF\xBB\xBF"
     "x = 1\r\n",
     ""},
    {"remove the middle of a one-line array", "disabled_plugins = [\"a\", \"b\", \"c\"]\n",
     "disabled_plugins", "b", false, "disabled_plugins = [\"a\", \"c\"]\n", ""},
    {"remove the last of a one-line array with its comma", "disabled_plugins = [\"a\", \"c\"]\n",
     "disabled_plugins", "c", false, "disabled_plugins = [\"a\"]\n", ""},
    {"remove the only item", "disabled_plugins = [ \"a\" ]\n", "disabled_plugins", "a", false,
     "disabled_plugins = [  ]\n", ""},
    {"remove the middle line of a multi-line array",
     "disabled_plugins = [\n    \"a\",\n    \"b\",\n    \"c\",\n]\n", "disabled_plugins", "b",
     false, "disabled_plugins = [\n    \"a\",\n    \"c\",\n]\n", ""},
    {"remove the middle line, CRLF kept",
     "disabled_plugins = [\r\n\t\"a\",\r\n\t\"b\",\r\n\t\"c\"\r\n]\r\n", "disabled_plugins", "b",
     false, "disabled_plugins = [\r\n\t\"a\",\r\n\t\"c\"\r\n]\r\n", ""},
    {"remove the last line of a multi-line array with the comma before it",
     "disabled_plugins = [\n    \"a\",\n    \"b\"\n]\n", "disabled_plugins", "b", false,
     "disabled_plugins = [\n    \"a\"\n]\n", ""},
    {"remove keeps a comment on the element's line",
     "disabled_plugins = [\n  \"a\", # why\n  \"b\",\n]\n", "disabled_plugins", "a", false,
     "disabled_plugins = [\n  # why\n  \"b\",\n]\n", ""},
    {"remove every occurrence", "disabled_plugins = [\"x\", \"a\", 'x']\n", "disabled_plugins", "x",
     false, "disabled_plugins = [\"a\"]\n", ""},
    {"remove every occurrence at the end", "disabled_plugins = [\"a\", \"x\", \"x\"]\n",
     "disabled_plugins", "x", false, "disabled_plugins = [\"a\"]\n", ""},
    {"remove every element of a multi-line array", "disabled_plugins = [\n  \"x\",\n  \"x\",\n]\n",
     "disabled_plugins", "x", false, "disabled_plugins = [\n]\n", ""},
    // A comment about the plugin that stays off must not go with the comma before the last
    // element.
    {"remove the last element, keeping a comment after the comma before it",
     "disabled_plugins = [\n  \"trevn-map\", # crashes since 1.37\n  \"ledger\"\n]\n",
     "disabled_plugins", "ledger", false,
     "disabled_plugins = [\n  \"trevn-map\" # crashes since 1.37\n]\n", ""},
    {"remove an element whose comma stands on a later line, keeping the comment between",
     "disabled_plugins = [\n  \"a\" # keep me\n  , \"b\"\n]\n", "disabled_plugins", "a", false,
     "disabled_plugins = [\n   # keep me\n  \"b\"\n]\n", ""},
    {"remove every element, keeping the comment between them",
     "disabled_plugins = [\n  \"x\", # one\n  \"x\"\n]\n", "disabled_plugins", "x", false,
     "disabled_plugins = [\n   # one\n]\n", ""},
    {"remove keeps the byte-order mark",
     "\xEF\xBB\xBF"
     "enabled_modules = [\"p.m\", \"p.n\"]\n",
     "enabled_modules", "p.n", false,
     "\xEF\xBB\xBF"
     "enabled_modules = [\"p.m\"]\n",
     ""},
    {"a wrongly typed key elsewhere does not stop an edit",
     "enabled = \"no\"\ndisabled_plugins = []\nlog_level = 3\n", "disabled_plugins", "x", true,
     "enabled = \"no\"\ndisabled_plugins = [\"x\"]\nlog_level = 3\n", ""},
    {"allow lists take a plugin or a module", "allow_ironman = [\"a\"]\n", "allow_ironman", "a.m_1",
     true, "allow_ironman = [\"a\", \"a.m_1\"]\n", ""},

    {"an unknown list", "", "plugins", "x", true, "",
     "'plugins' is not a list of plugin ids in trevn.toml"},
    {"an upper-case plugin id", "", "disabled_plugins", "Trevn", true, "",
     "'Trevn' is not a plugin id"},
    {"a module key where a plugin id belongs", "", "disabled_plugins", "p.m", true, "",
     "'p.m' is not a plugin id"},
    {"a module key with two full stops", "", "enabled_modules", "a.b.c", false, "",
     "'a.b.c' is not a module (<plugin>.<module>)"},
    {"a plugin id where a module key belongs", "", "disabled_modules", "a", true, "",
     "'a' is not a module (<plugin>.<module>)"},
    {"a module id starting with a digit", "", "allow_multiplayer", "a.1m", true, "",
     "'a.1m' is not a plugin id"},
    {"a file that does not parse", "enabled = true\nenabled = false\n", "disabled_plugins", "x",
     true, "", "trevn.toml does not parse (line 2): ..."},
    {"a list written as a string", "disabled_plugins = \"x\"\n", "disabled_plugins", "x", false, "",
     "disabled_plugins in trevn.toml is not a list"},
    {"an escaped item alone cannot be found", "disabled_plugins = [\"\\u0078\"]\n",
     "disabled_plugins", "x", false, "",
     "cannot find 'x' in the list of disabled_plugins in trevn.toml"},
    {"an escaped item beside a plain one would not read back",
     "disabled_plugins = [\"\\u0078\", \"x\"]\n", "disabled_plugins", "x", false, "",
     "the edited trevn.toml would not read back as expected; not written"},
    {"a multi-line string item cannot be found", "disabled_plugins = [\"\"\"x\"\"\"]\n",
     "disabled_plugins", "x", false, "",
     "cannot find 'x' in the list of disabled_plugins in trevn.toml"},
};

TEST(TrevnTomlEdit, EditsOnlyTheItem) {
    for (const EditCase& c : kEdits) {
        SCOPED_TRACE(c.name);
        std::string error;
        // The result is empty when the edit is refused, and error then holds the reason.
        const auto edited = trevn::edit_toml_list(c.text, c.list, c.item, c.add, error);
        if (c.error.empty()) {
            // Also covers edits that change nothing: they succeed and return the text as it was.
            ASSERT_TRUE(edited.has_value()) << error;
            EXPECT_EQ(*edited, c.expected);
        } else {
            EXPECT_FALSE(edited.has_value());
            // The dots stand for wording that comes from the TOML parser, so just the part before
            // them is compared. The size check keeps the subtraction below from going under zero.
            if (c.error.size() > 3 && c.error.ends_with("...")) {
                EXPECT_EQ(error.substr(0, c.error.size() - 3),
                          c.error.substr(0, c.error.size() - 3));
                // The expected text is the prefix and three dots, so this asks for at least four
                // characters of detail after the prefix.
                EXPECT_GT(error.size(), c.error.size());
            } else {
                EXPECT_EQ(error, c.error);
            }
        }
    }
}

TEST(TrevnTomlEdit, RemoveListItemTextSpans) {
    // Four elements with blanks before commas, a comma with no blank after it, a nested array, a
    // line break and a comment after the last element.
    const std::string text = "x = [\"a\" , 'b',[1, [2]] ,\n  true # c\n]";
    // The scan starts at the opening bracket itself, here at index 4.
    const size_t bracket = text.find('[');
    const trevn::ListItemScan scan = trevn::scan_list_items(text, bracket);
    // The nested array is one element, whatever it holds.
    ASSERT_EQ(scan.items.size(), 4u);
    const std::vector<std::string> tokens = {"\"a\"", "'b'", "[1, [2]]", "true"};
    for (size_t i = 0; i < tokens.size(); ++i) {
        // begin and end are offsets into the whole text, with end one past the element, and they
        // leave out the blanks around it.
        EXPECT_EQ(text.substr(scan.items[i].begin, scan.items[i].end - scan.items[i].begin),
                  tokens[i]);
    }
    // Just the commas between the outer elements; the one inside [1, [2]] is not listed.
    EXPECT_EQ(scan.commas.size(), 3u);
    // The element goes with the comma after it and the blanks on both sides of that comma, so 'b'
    // moves up to the bracket.
    EXPECT_EQ(trevn::remove_list_item_text(text, scan, 0), "x = ['b',[1, [2]] ,\n  true # c\n]");
    // Here a line break follows the comma. It stays with its indentation, so true keeps its own
    // line.
    EXPECT_EQ(trevn::remove_list_item_text(text, scan, 2), "x = [\"a\" , 'b',\n  true # c\n]");
    // The last element goes with the comma before it.
    EXPECT_EQ(trevn::remove_list_item_text(text, scan, 3), "x = [\"a\" , 'b',[1, [2]]  # c\n]");
}

// Removal scans the array once and copies the text once, whatever the array's length and
// however many of its elements go.
TEST(TrevnTomlEdit, RemovalFromLongListsTakesOnePass) {
    std::string many = "disabled_plugins = [\n";
    std::string same = "disabled_plugins = [\n";
    for (int i = 0; i < 10000; ++i) {
        // A comment on each line gives the scan something to skip between the elements.
        many += "  \"p" + std::to_string(i) + "\", # plugin " + std::to_string(i) + "\n";
        same += "  \"x\",\n";
    }
    many += "]\n";
    same += "]\n";
    struct Case {
        const char* name;
        // A reference, so the long texts are not copied; many and same outlive the cases.
        const std::string& text;
        const char* item;
    };
    // The first case removes a single element from a long list, the second removes 10,000 in one
    // call, where work per removal would add up.
    const Case cases[] = {
        {"one element of 10,000", many, "p0"},
        {"10,000 occurrences of one element", same, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // Declared outside the lambda so that the result can be checked after the timing.
        std::optional<std::string> edited;
        // Processor time, so that a busy machine does not fail it; a pass per removal would
        // take seconds.
        const double seconds = trevn::test::cpu_seconds_of([&] {
            edited = trevn::edit_toml_list(c.text, "disabled_plugins", c.item, false, error);
        });
        ASSERT_TRUE(edited.has_value()) << error;
        EXPECT_LT(seconds, 0.5) << "took " << seconds << " s";
        // Searched with its quotes, so the match is a whole item and not part of another word.
        EXPECT_EQ(edited->find("\"" + std::string(c.item) + "\""), std::string::npos);
    }
}

// The temporary file is made afresh: a file linked at its name is not written through.
TEST(TrevnTomlEdit, TemporaryNameTakenByALinkLeavesItsTargetAlone) {
    TempFolder folder;
    const auto path = folder.write("trevn.toml", "disabled_plugins = []\n");
    const auto target = folder.write("elsewhere.txt", "precious");
    // The name of the temporary file becomes a second name for elsewhere.txt. Opening it and
    // writing to it would change the contents of both.
    ASSERT_TRUE(CreateHardLinkW((folder / "trevn.toml.tmp").c_str(), target.c_str(), nullptr))
        << GetLastError();
    std::string error;
    ASSERT_TRUE(trevn::disable_plugin_next_start(path, "x", error)) << error;
    // The edit must still succeed although the temporary name was taken.
    EXPECT_EQ(TempFolder::read(path), "disabled_plugins = [\"x\"]\n");
    EXPECT_EQ(TempFolder::read(target), "precious");
}

TEST(TrevnTomlEdit, MissingFileIsCreatedOnAddOnly) {
    TempFolder folder;
    // The folder trevn does not exist either, so the first add has to create it along with the
    // file.
    const auto path = folder / "trevn" / "trevn.toml";
    std::string error;
    // Removing from a file that does not exist is already done: it succeeds, and no empty file is
    // left behind.
    EXPECT_TRUE(trevn::edit_trevn_toml(path, {{"disabled_plugins", "x", false}}, error)) << error;
    EXPECT_FALSE(TempFolder::exists(path));

    EXPECT_TRUE(trevn::disable_plugin_next_start(path, "trevn-map", error)) << error;
    EXPECT_EQ(TempFolder::read(path), "disabled_plugins = [\"trevn-map\"]\n");
    // The temporary file must be gone once the edit has succeeded.
    EXPECT_FALSE(TempFolder::exists(folder / "trevn" / "trevn.toml.tmp"));
}

// A file the edit would not change is not written at all: here a write would fail.
TEST(TrevnTomlEdit, NoWriteWhenNothingChanges) {
    TempFolder folder;
    // Single quotes and CRLF differ from what an added item or a plain rewrite would contain, so a
    // change of form would show in the comparison.
    const std::string text = "# mine\r\ndisabled_plugins = ['a']\r\n";
    const auto path = folder.write("trevn.toml", text);
    // Makes replacing or writing the file fail, which turns an unneeded write into an error.
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    std::string error;
    // Both kinds of edit without effect: adding an item that is there and removing one from a list
    // that is not.
    EXPECT_TRUE(trevn::edit_trevn_toml(
        path, {{"disabled_plugins", "a", true}, {"enabled_modules", "a.m", false}}, error))
        << error;
    EXPECT_EQ(TempFolder::read(path), text);
    // DeleteFileW refuses a read-only file, so the attribute comes off before the folder goes out
    // of scope.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(TrevnTomlEdit, OneRefusedEditRefusesAllAndWritesNothing) {
    TempFolder folder;
    // The escaped and the plain spelling of x together, which makes removing x fail the check that
    // reads the result back.
    const std::string text = "disabled_plugins = [\"\\u0078\", \"x\"]\n";
    const auto path = folder.write("trevn.toml", text);
    struct Case {
        std::vector<ListEdit> edits;
        std::string error;
    };
    // In both cases the first edit is valid and would add allow_ironman; the second is refused,
    // once after the text was edited and once for its id.
    const Case cases[] = {
        {{{"allow_ironman", "a", true}, {"disabled_plugins", "x", false}},
         "the edited trevn.toml would not read back as expected; not written"},
        {{{"allow_ironman", "a", true}, {"disabled_plugins", "Bad", true}},
         "'Bad' is not a plugin id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        std::string error;
        EXPECT_FALSE(trevn::edit_trevn_toml(path, c.edits, error));
        EXPECT_EQ(error, c.error);
        // The comparison with the starting text shows that the valid first edit was not written by
        // itself.
        EXPECT_EQ(TempFolder::read(path), text);
        // Nor may a refused set of edits leave its temporary file behind.
        EXPECT_FALSE(TempFolder::exists(folder / "trevn.toml.tmp"));
    }
}

TEST(TrevnTomlEdit, AFileThatCannotBeOpenedIsNotEdited) {
    TempFolder folder;
    const auto path = folder / "trevn.toml";
    // Makes a folder with the name of the file. Windows answers an attempt to open it as a file
    // with error 5, access denied.
    std::filesystem::create_directories(path);
    std::string error;
    EXPECT_FALSE(trevn::disable_plugin_next_start(path, "x", error));
    // The message holds the full path as UTF-8 and the system's error number.
    EXPECT_EQ(error, "cannot open " + trevn::utf8_from_wide(path.wstring()) + " (error 5)");
}

TEST(TrevnTomlEdit, EditsApplyInOrderToTheFile) {
    TempFolder folder;
    const auto path = folder.write("trevn.toml",
                                   "\xEF\xBB\xBF# choices\r\nenabled = true\r\n"
                                   "disabled_plugins = [\r\n  \"a\",\r\n  \"b\",\r\n]\r\n");
    std::string error;
    // Each edit works on the result of the one before. Removing "a" leaves "b" with its trailing
    // comma, "c" then follows that comma on the same line, and allow_ironman, which is missing,
    // goes to the end because the file has no table. The new line takes the CRLF of the file.
    ASSERT_TRUE(trevn::edit_trevn_toml(path,
                                       {{"disabled_plugins", "a", false},
                                        {"disabled_plugins", "c", true},
                                        {"allow_ironman", "c", true}},
                                       error))
        << error;
    EXPECT_EQ(TempFolder::read(path),
              "\xEF\xBB\xBF# choices\r\nenabled = true\r\n"
              "disabled_plugins = [\r\n  \"b\", \"c\"\r\n]\r\n"
              "allow_ironman = [\"c\"]\r\n");
}

TEST(TrevnTomlEdit, FilesOfSixteenMebibytesAreRefused) {
    TempFolder folder;
    const std::string key = "disabled_plugins = []\n#";
    // The spaces continue the comment, so the file is valid TOML of exactly 16777216 bytes and is
    // refused for its size alone.
    const std::string text = key + std::string(16777216 - key.size(), ' ');
    const auto path = folder.write("trevn.toml", text);
    std::string error;
    EXPECT_FALSE(trevn::disable_plugin_next_start(path, "x", error));
    EXPECT_EQ(error, "cannot read " + trevn::utf8_from_wide(path.wstring()));

    // Without its first byte the file is one under the limit. Its key now reads isabled_plugins,
    // which is another key, so the edit adds the missing list.
    folder.write("trevn.toml", text.substr(1));
    error.clear();
    EXPECT_TRUE(trevn::disable_plugin_next_start(path, "x", error)) << error;
}

// Every starting state of the two module lists, every wanted switch and default: after the
// edits the reader sees the wanted switch.
TEST(TrevnTomlEdit, ModuleSwitchesGiveTheWantedState) {
    const std::string key = "p.m";
    // The key in neither list, in one of them, or in both at once.
    const std::string starts[] = {
        "",
        "enabled_modules = [\"p.m\"]\n",
        "disabled_modules = [\"p.m\"]\n",
        "enabled_modules = [\"p.m\"]\ndisabled_modules = [\"p.m\"]\n",
    };
    TempFolder folder;
    // Four starting texts, two wanted states and two defaults make 16 combinations, each starting
    // from a freshly written file.
    for (const std::string& start : starts) {
        for (const bool on : {true, false}) {
            for (const bool default_on : {true, false}) {
                SCOPED_TRACE(start + (on ? " on" : " off") + (default_on ? " default on" : ""));
                const auto path = folder.write("trevn.toml", start);
                std::string error;
                // set_module_switches gives the edits and edit_trevn_toml applies them, so this
                // tests the two together.
                ASSERT_TRUE(trevn::edit_trevn_toml(
                    path, trevn::set_module_switches(key, on, default_on), error))
                    << error;
                const trevn::TrevnToml toml = trevn::read_trevn_toml(path);
                EXPECT_EQ(toml.error, "");
                // module_on falls back to the default it is given when the lists do not decide, so
                // the same default goes to both calls.
                EXPECT_EQ(toml.module_on(key, default_on), on);
                // When the wanted state is the default and nothing was listed, no entry is needed
                // and both lists must stay empty.
                if (start.empty() && on == default_on) {
                    EXPECT_TRUE(toml.enabled_modules.empty());
                    EXPECT_TRUE(toml.disabled_modules.empty());
                }
            }
        }
    }
}

// Several editors at once, each with its own lock object: every edit lands.
TEST(TrevnTomlEdit, ConcurrentEditsAllLand) {
    TempFolder folder;
    const auto path = folder.write("trevn.toml", "# shared\ndisabled_plugins = []\n");
    constexpr int kThreads = 4;
    // Hides the table of the same name inside this test.
    constexpr int kEdits = 10;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // path is captured by reference, which holds because the threads are joined before it goes
        // out of scope. t is copied, since the loop goes on changing it.
        threads.emplace_back([&path, t] {
            for (int i = 0; i < kEdits; ++i) {
                std::string error;
                // Ids from t0-0 to t3-9, with no repeats, as an id already in the list would add
                // nothing.
                const std::string id = "t" + std::to_string(t) + "-" + std::to_string(i);
                EXPECT_TRUE(trevn::disable_plugin_next_start(path, id, error)) << error;
            }
        });
    }
    // The file is read after the last thread has ended, so the count below is final.
    for (std::thread& thread : threads) thread.join();
    const trevn::TrevnToml toml = trevn::read_trevn_toml(path);
    EXPECT_EQ(toml.error, "");
    // 4 threads with 10 edits each make 40 ids. Two edits that started from the same text would
    // overwrite one another and leave fewer.
    EXPECT_EQ(toml.disabled_plugins.size(), size_t{kThreads * kEdits});
}

// Shared by the child test, which adds this many ids, and its parent, which looks for the same
// numbers.
constexpr int kChildEdits = 25;

// Reads an environment variable, giving an empty string when it is not set.
std::wstring environment(const wchar_t* name) {
    wchar_t value[1024] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    // On success the length leaves out the final null, so at most 1023 characters fit. For a
    // longer value the call returns the size it needs, which is 1024 or more, and the value is
    // treated as not set.
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

// The work of one program in TwoProgramsEditingAtOnceBothLand, which runs this test in two
// child processes. Run on its own, it makes its edits in a file of its own and checks them.
TEST(TrevnTomlEditChild, AddsItsOwnIds) {
    TempFolder folder;
    const std::wstring file = environment(L"TREVN_TEST_EDIT_FILE");
    const std::wstring prefix = environment(L"TREVN_TEST_EDIT_PREFIX");
    // The parent names the shared file. Without that variable the test works in its own folder.
    const std::filesystem::path path =
        file.empty() ? folder / "trevn.toml" : std::filesystem::path(file);
    // The parent passes the name of the event; the semaphore has the same name with "-ready"
    // added. A run without a parent skips the wait.
    if (const std::wstring go = environment(L"TREVN_TEST_EDIT_GO"); !go.empty()) {
        // Both programs start editing at the same moment.
        const trevn::UniqueHandle ready(
            OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, (go + L"-ready").c_str()));
        ASSERT_TRUE(ready.valid());
        // Tells the parent that this process has started; the parent waits for one such signal
        // from each child.
        ReleaseSemaphore(ready.get(), 1, nullptr);
        const trevn::UniqueHandle event(OpenEventW(SYNCHRONIZE, FALSE, go.c_str()));
        ASSERT_TRUE(event.valid());
        // The time limit makes the child fail instead of hanging when the parent stops before it
        // sets the event.
        ASSERT_EQ(WaitForSingleObject(event.get(), 60000), WAIT_OBJECT_0);
    }
    // The prefix keeps the ids of the two children apart, such as first-0 and second-0.
    const std::string id_prefix = prefix.empty() ? "solo" : trevn::utf8_from_wide(prefix);
    for (int i = 0; i < kChildEdits; ++i) {
        std::string error;
        ASSERT_TRUE(
            trevn::disable_plugin_next_start(path, id_prefix + "-" + std::to_string(i), error))
            << error;
    }
    // With a shared file the other child may still be writing, so the count is left to the parent.
    if (file.empty()) {
        EXPECT_EQ(trevn::read_trevn_toml(path).disabled_plugins.size(), size_t{kChildEdits});
    }
}

TEST(TrevnTomlEdit, TwoProgramsEditingAtOnceBothLand) {
    TempFolder folder;
    const auto path = folder.write("trevn.toml", "disabled_plugins = []\n");
    // The process id keeps two runs of the tests at the same time from sharing these objects.
    const std::wstring go_name =
        L"Local\\trevn-test-edit-go-" + std::to_wstring(GetCurrentProcessId());
    // Manual reset and not yet set: a single SetEvent releases both children, even one that begins
    // to wait after the call.
    const trevn::UniqueHandle go(CreateEventW(nullptr, TRUE, FALSE, go_name.c_str()));
    ASSERT_TRUE(go.valid());
    // Starts at 0 and goes up to 2, one for each child.
    const trevn::UniqueHandle ready(CreateSemaphoreW(nullptr, 0, 2, (go_name + L"-ready").c_str()));
    ASSERT_TRUE(ready.valid());

    // The children read these variables with environment(), so they have to be set before the
    // children start.
    SetEnvironmentVariableW(L"TREVN_TEST_EDIT_FILE", path.c_str());
    SetEnvironmentVariableW(L"TREVN_TEST_EDIT_GO", go_name.c_str());
    std::vector<trevn::UniqueHandle> children;
    for (const wchar_t* prefix : {L"first", L"second"}) {
        // Changed between the two starts, so each child gets a prefix of its own.
        SetEnvironmentVariableW(L"TREVN_TEST_EDIT_PREFIX", prefix);
        trevn::UniqueHandle child =
            trevn::test::start_child_test(L"TrevnTomlEditChild.AddsItsOwnIds");
        // A failed start is not checked at once, because the variables must be cleared first; the
        // count is checked after that.
        if (child.valid()) children.push_back(std::move(child));
    }
    // Cleared before the first assertion that could end the test. Left set, they would send
    // AddsItsOwnIds, run later in this process, to a file and an event that are gone.
    for (const wchar_t* name :
         {L"TREVN_TEST_EDIT_FILE", L"TREVN_TEST_EDIT_GO", L"TREVN_TEST_EDIT_PREFIX"}) {
        SetEnvironmentVariableW(name, nullptr);
    }
    ASSERT_EQ(children.size(), 2u);
    // Each wait takes one count from the semaphore, so two waits need a signal from both children.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(WaitForSingleObject(ready.get(), 60000), WAIT_OBJECT_0);
    SetEvent(go.get());
    for (const trevn::UniqueHandle& child : children) {
        // A process handle is signalled when the process ends, so its exit code is final
        // afterwards.
        ASSERT_EQ(WaitForSingleObject(child.get(), 60000), WAIT_OBJECT_0);
        // Starts as a failure, so the check below also fails if the exit code cannot be read.
        DWORD code = 1;
        GetExitCodeProcess(child.get(), &code);
        EXPECT_EQ(code, 0u);
    }

    const trevn::TrevnToml toml = trevn::read_trevn_toml(path);
    EXPECT_EQ(toml.error, "");
    // Looks for the 50 ids one by one, so a failure names the edit that was lost.
    for (const char* prefix : {"first", "second"}) {
        for (int i = 0; i < kChildEdits; ++i) {
            const std::string id = std::string(prefix) + "-" + std::to_string(i);
            EXPECT_NE(std::find(toml.disabled_plugins.begin(), toml.disabled_plugins.end(), id),
                      toml.disabled_plugins.end())
                << id;
        }
    }
}

}  // namespace
