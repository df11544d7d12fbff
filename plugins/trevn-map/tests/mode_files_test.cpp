// The playset's rule files from temporary user folders: the strict dlc_load.json reader, mod
// descriptors, listing order and shadowing, the 1 MiB cap, stamps, first definitions winning
// and matching a new reading against registered modes.
#include "mode_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/unique_handle.h"
#include "core/tests/playset_spellings.h"
#include "plugins/trevn-log-throttle/tests/playset_fixture.h"

namespace trevn_map::files {
namespace {

using log_throttle::testing::TempTree;

// The part of a mode definition after its name, so "first " + kMode defines a mode called first.
// It ends in a line break, which the line numbers expected in ReadsFilesFirstDefinitionWinning
// depend on.
const std::string kMode = "= { label = L rule = { always = yes color = { 1 2 3 } label = R } }\n";

// Keeps the listing's order, so a single comparison checks both which files were taken and where
// they stand.
std::vector<std::string> display_names(const std::vector<ModeFile>& files) {
    std::vector<std::string> names;
    for (const ModeFile& file : files) names.push_back(file.display_name);
    return names;
}

TEST(ModeFiles, ScansEnabledModsStrictly) {
    // Pairs of a dlc_load.json text and the entries expected from it. A fault makes the whole
    // result empty, even when good entries came before it: ["a", 1] gives nothing, not "a". A
    // UTF-8 byte order mark is passed over, unknown keys may hold nested values, and a repeated
    // enabled_mods replaces the earlier list. The last row is well-formed JSON, but its 100 nested
    // arrays are deeper than the reader follows, so it too comes out empty.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"{\"enabled_mods\":[\"mod/a.mod\",\"mod/b.mod\"],\"disabled_dlcs\":[]}",
         {"mod/a.mod", "mod/b.mod"}},
        {"\xEF\xBB\xBF { \"x\" : {\"y\":[1,true,null]} , \"enabled_mods\" : [ ] }", {}},
        {"{\"enabled_mods\":[\"a\"],\"enabled_mods\":[\"b\"]}", {"b"}},
        {"{\"enabled_mods\":[\"a\\u00e9\"]}", {"a\xC3\xA9"}},
        {"", {}},
        {"{\"enabled_mods\":[\"a\"],}", {}},
        {"{\"enabled_mods\":[\"a\",]}", {}},
        {"// c\n{\"enabled_mods\":[\"a\"]}", {}},
        {"{\"enabled_mods\":[\"a\"]} x", {}},
        {"{\"enabled_mods\":[\"a\", 1]}", {}},
        {"{\"enabled_mods\":\"a\"}", {}},
        {"{\"enabled_mods\" [\"a\"]}", {}},
        {"{\"enabled_mods\":[\"a\"]", {}},
        {"[\"enabled_mods\"]", {}},
        {"{\"x\":" + std::string(100, '[') + std::string(100, ']') + ",\"enabled_mods\":[\"a\"]}",
         {}},
    };
    for (const auto& [text, mods] : cases) EXPECT_EQ(scan_enabled_mods(text), mods) << text;
}

TEST(ModeFiles, DescriptorValues) {
    // The last assignment at the top level wins, and one inside braces does not count. Surplus
    // closing braces do not hide what follows them. A backslash is an escape only before a quote
    // or another backslash, so a\"b\\c\d is read as a"b\c\d. An unclosed quote empties the result
    // although an earlier path was complete. In "path path =" the first word has no equals sign
    // after it, so the second one is the key.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"name=\"A\" path=\"mod/a\"", "mod/a"},
        {"\xEF\xBB\xBFpath = mod/a # c\n", "mod/a"},
        {"path=\"one\"\npath=\"two\"", "two"},
        {"tags={ path=\"inner\" }", ""},
        {"tags={ x } path=\"outer\" }} path = \"last\"", "last"},
        {"path = { x }", ""},
        {"path=\"a\\\"b\\\\c\\d\"", "a\"b\\c\\d"},
        {"path=\"a\" path=\"open", ""},
        {"\"path\" = \"quoted key\"", "quoted key"},
        {"pathx=\"no\" # path=\"no\"", ""},
        {"path path = \"second\"", "second"},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(descriptor_value(text, "path"), value) << text;
}

TEST(ModeFiles, ListsFilesInPlaysetOrderWithShadowing) {
    TempTree tree;
    // Seven entries with different outcomes. The descriptors one, two and noname lead to files;
    // zip and the entry with the byte FF, which is not valid UTF-8, lead to messages; nothing
    // (neither path nor archive) and missing (no descriptor on disk) are passed over without a
    // message.
    tree.write("dlc_load.json",
               "{\"enabled_mods\":[\"mod/one.mod\",\"mod/zip.mod\",\"mod/nothing.mod\","
               "\"mod/missing.mod\",\"mod/two.mod\",\"mod/noname.mod\",\"mod/\xFF.mod\"]}");
    // Has both a path and an archive. The path decides: the folder's files are listed and no
    // message calls the mod zipped.
    tree.write("mod/one.mod", "name=\"One\"\npath=\"mod/one\"\narchive=\"x.zip\"\n");
    tree.write("mod/zip.mod", "name=\"Zip\"\narchive=\"mod/zip.zip\"\n");
    tree.write("mod/nothing.mod", "name=\"Nothing\"\n");
    // A full path outside mod/ instead of one relative to the user folder. Its single backslashes
    // need no doubling here, because a backslash before an ordinary character is kept as it is.
    tree.write("mod/two.mod",
               "name=\"Two\"\npath=\"" + trevn::utf8_from_wide(tree.path("elsewhere/two")) + "\"");
    // The name inside tags is not the mod's own, so the display names fall back to the playset
    // entry, mod/noname.mod.
    tree.write("mod/noname.mod", "tags = { name = \"inner\" }\npath=\"mod/noname\"");
    // Of these six, b.txt and X.TXT are listed. The extension matches in any case, but a.txt.bak,
    // a bare .txt and a file in a subfolder are not rule files. Religion.txt qualifies too and is
    // then shadowed by the next write.
    for (const char* file : {"Religion.txt", "b.txt", "a.txt.bak", ".txt", "sub/c.txt", "X.TXT"})
        tree.write(std::string("mod/one/trevn/map_modes/") + file, "");
    // Differs from One's Religion.txt only in case and so shadows it. The surviving file stands
    // among Two's files, not at the place where One's would have been.
    tree.write("elsewhere/two/trevn/map_modes/religion.TXT", "later mod");
    tree.write("elsewhere/two/trevn/map_modes/a.txt", "");
    tree.write("mod/noname/trevn/map_modes/n.txt", "");
    std::vector<std::string> messages;
    const std::vector<ModeFile> files = list_mode_files(tree.path(), messages);
    // Within a mod the names sort without regard to case: b.txt comes before X.TXT, while a byte
    // comparison would put the capital X first.
    EXPECT_EQ(
        display_names(files),
        (std::vector<std::string>{"One/trevn/map_modes/b.txt", "One/trevn/map_modes/X.TXT",
                                  "Two/trevn/map_modes/a.txt", "Two/trevn/map_modes/religion.TXT",
                                  "mod/noname.mod/trevn/map_modes/n.txt"}));
    // Index 3 is religion.TXT, and its content shows that the path leads to the later mod's file
    // and not just that the name was kept.
    EXPECT_EQ(read_file_text(files[3].path).bytes, "later mod");
    // An entry that cannot be printed is named by its place in the playset, counted from 1, so the
    // seventh entry is mod 7.
    EXPECT_EQ(messages,
              (std::vector<std::string>{
                  "Zip: a zipped mod; its trevn/map_modes files are not read",
                  "dlc_load.json: mod 7 is not a UTF-8 file name; its trevn/map_modes files are "
                  "not read"}));
}

// A playset beyond its caps is read up to them, each cap named once with what it left out;
// an entry that comes again counts once, at its first place.
TEST(ModeFiles, CapsAndDuplicateEntries) {
    TempTree tree;
    // Eleven entries that come down to five mods. Case, the direction of slashes, doubled slashes
    // and the . and .. parts are evened out before comparing, which leaves a, b, b2, c, d and e;
    // b2 then falls to b because both lead to the same folder.
    tree.write("dlc_load.json",
               "{\"enabled_mods\":[\"mod/a.mod\",\"mod/b.mod\",\"MOD\\\\A.mod\",\"mod/a.mod\","
               "\"mod//b.mod\",\"mod/./A.MOD\",\"mod/sub/../b.mod\",\"mod/b2.mod\","
               "\"mod/c.mod\",\"mod/d.mod\",\"mod/e.mod\"]}");
    for (const char* mod : {"a", "b", "c", "d", "e"}) {
        tree.write(std::string("mod/") + mod + ".mod",
                   std::string("name=\"") + mod + "\"\npath=\"mod/" + mod + "\"\n");
    }
    // Another descriptor of b's folder: b once more, not a mod of its own.
    tree.write("mod/b2.mod", "name=\"b2\"\npath=\"mod//B/\"\n");
    // Written in reverse name order, so that taking w.txt and x.txt shows the cap works on sorted
    // names and not on the order of writing.
    for (const char* file : {"z.txt", "y.txt", "x.txt", "w.txt"})
        tree.write(std::string("mod/a/trevn/map_modes/") + file, "");
    tree.write("mod/b/trevn/map_modes/b.txt", "");
    tree.write("mod/c/trevn/map_modes/c.txt", "");
    tree.write("mod/d/trevn/map_modes/d.txt", "");
    tree.write("mod/e/trevn/map_modes/e.txt", "");
    ListingCaps caps;
    // The three caps act together. Of the five mods a, b and c are taken, leaving out d and e.
    // Folder a gives two of its four files and b gives one, which makes three, so c.txt is the one
    // file left out by the total. The files of d and e are not in that count, since their mods
    // were dropped before.
    caps.mods = 3;
    caps.files_per_mod = 2;
    caps.files = 3;
    std::vector<std::string> messages;
    const std::vector<ModeFile> files = list_mode_files(tree.path(), messages, caps);
    EXPECT_EQ(display_names(files),
              (std::vector<std::string>{"a/trevn/map_modes/w.txt", "a/trevn/map_modes/x.txt",
                                        "b/trevn/map_modes/b.txt"}));
    EXPECT_EQ(messages,
              (std::vector<std::string>{
                  "a/trevn/map_modes: only the first 2 rule files by name are read; 2 more are "
                  "left out",
                  "dlc_load.json: only the first 3 enabled mods are read; 2 more are left out: "
                  "'mod/d.mod', 'mod/e.mod'",
                  "only the first 3 rule files of the playset in load order are read; 1 more are "
                  "left out, from c/trevn/map_modes/c.txt on"}));

    // A folder's entries are looked at up to their cap ("." and ".." among them).
    caps = ListingCaps{};
    // With the two dot entries a's folder has six entries, so the cap leaves room for one of its
    // four rule files.
    caps.folder_entries = 3;
    messages.clear();
    list_mode_files(tree.path(), messages, caps);
    EXPECT_EQ(messages.at(0), "a/trevn/map_modes: more than 3 entries; the rest are not looked at");

    // The caps of a real game start.
    const ListingCaps real;
    EXPECT_EQ(real.mods, 2048u);
    EXPECT_EQ(real.files_per_mod, 256u);
    EXPECT_EQ(real.files, 1024u);
}

// A mod's path that names a network share or a device is refused, never opened.
TEST(ModeFiles, NetworkAndDevicePathsAreRefused) {
    // As written in the descriptor, whose quoted texts take \\ for one backslash.
    for (const char* path : {R"(\\\\192.0.2.1\\share\\remote)", "//192.0.2.1/share/remote",
                             R"(\\\\?\\UNC\\192.0.2.1\\share\\remote)",
                             R"(\\\\?\\GLOBALROOT\\Device\\Mup\\remote)",
                             R"(\\\\.\\PhysicalDrive0)",
                             R"(\\??\\C:\\mods)", R"(/\192.0.2.1\share)"}) {
        TempTree tree;
        tree.write("dlc_load.json", "{\"enabled_mods\":[\"mod/remote.mod\"]}");
        tree.write("mod/remote.mod", std::string("name=\"Remote\"\npath=\"") + path + "\"\n");
        std::vector<std::string> messages;
        EXPECT_TRUE(list_mode_files(tree.path(), messages).empty()) << path;
        // The message uses the name from the descriptor: the descriptor is read, and it is the
        // folder it points to that is refused.
        EXPECT_EQ(messages, std::vector<std::string>{"Remote: its path is a network or device "
                                                     "path; its trevn/map_modes files are not "
                                                     "read"})
            << path;
    }
    // So is a playset entry that names one for its descriptor.
    TempTree tree;
    // Inside the raw string these are JSON escapes, so the first entry starts with two backslashes
    // once read. No descriptor is opened for either entry, and the messages can therefore only
    // give their places, mod 1 and mod 2.
    tree.write("dlc_load.json",
               R"({"enabled_mods":["\\\\192.0.2.1\\share\\remote.mod", "//./nul"]})");
    std::vector<std::string> messages;
    EXPECT_TRUE(list_mode_files(tree.path(), messages).empty());
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "dlc_load.json: mod 1 is a network or device path; its "
                            "trevn/map_modes files are not read",
                            "dlc_load.json: mod 2 is a network or device path; its "
                            "trevn/map_modes files are not read"}));
}

// The long-path form of a local folder is this machine's folder: its files are read.
TEST(ModeFiles, ALongPathToALocalFolderIsRead) {
    TempTree tree;
    tree.write("dlc_load.json", "{\"enabled_mods\":[\"mod/long.mod\"]}");
    // A path with this prefix is taken literally by Windows, without turning forward slashes
    // round, so the last part is joined with a backslash.
    std::string path = trevn::utf8_from_wide(L"\\\\?\\" + tree.path("far") + L"\\long");
    std::string escaped;
    for (const char c : path) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    tree.write("mod/long.mod", "name=\"Long\"\npath=\"" + escaped + "\"\n");
    tree.write("far/long/trevn/map_modes/a.txt", "");
    std::vector<std::string> messages;
    EXPECT_EQ(display_names(list_mode_files(tree.path(), messages)),
              std::vector<std::string>{"Long/trevn/map_modes/a.txt"});
    // front() is evaluated only when the expectation fails, and then there is a message to take,
    // so an empty list is no danger here.
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// The map plugin's reader of the table that every reader of the playset reads alike: a mod's
// rule files are read where the loader would look for its plugins, in the loader's order.
TEST(ModeFiles, EverySpellingIsReadAsEveryReaderReadsIt) {
    const trevn::test::PlaysetSpellings spellings;
    for (const trevn::test::SpellingRow& row : spellings.rows()) {
        std::vector<std::string> messages;
        // prepare lays out the row's playset and returns the user folder to list from.
        const std::vector<ModeFile> files = list_mode_files(spellings.prepare(row), messages);
        trevn::test::SpellingReading reading;
        for (const ModeFile& file : files) {
            // Each of the fixture's mods has one rule file: <folder>\trevn\map_modes\<name>.
            const std::filesystem::path folder =
                std::filesystem::path(file.path).parent_path().parent_path().parent_path();
            // The folders are collected in listing order, so the comparison with the row also
            // covers the load order.
            spellings.add_folder(reading, folder.native());
        }
        // Messages that are not refusals do not count towards the reading.
        for (const std::string& message : messages) {
            if (trevn::test::is_refusal_text(message)) ++reading.refused;
        }
        EXPECT_EQ(reading, row.expected) << row.what << ": " << trevn::test::spelling_text(reading);
    }
}

// Past the cap, a mod taken before and listed again in another spelling is a repeat, not a
// mod left out.
TEST(ModeFiles, ARepeatPastTheCapIsNotLeftOut) {
    const trevn::test::PlaysetSpellings spellings;
    std::vector<std::string> messages;
    // The playset is built from the default cap, while the expected text spells out 2048. A change
    // of the default has to be carried into that text and into the cap checks of
    // CapsAndDuplicateEntries.
    list_mode_files(spellings.prepare_past_the_cap(ListingCaps{}.mods), messages);
    EXPECT_EQ(messages, std::vector<std::string>{"dlc_load.json: only the first 2048 enabled mods "
                                                 "are read; 1 more are left out: 'm/left.mod'"});
}

TEST(ModeFiles, NoPlaysetNoFiles) {
    // Three ways to have no playset: no file, no enabled_mods key, and a trailing comma that the
    // strict reader rejects. A mod with a rule file is on disk each time, which shows that mods
    // are found through the playset and not by searching the mod folder.
    for (const char* playset : {"", "{}", "{\"enabled_mods\":[\"mod/one.mod\",]}"}) {
        TempTree tree;
        // The first case leaves the file out altogether instead of writing an empty one.
        if (*playset) tree.write("dlc_load.json", playset);
        tree.write("mod/one.mod", "path=\"mod/one\"");
        tree.write("mod/one/trevn/map_modes/a.txt", "");
        std::vector<std::string> messages;
        EXPECT_TRUE(list_mode_files(tree.path(), messages).empty()) << playset;
        EXPECT_TRUE(messages.empty());
    }
}

TEST(ModeFiles, ReadsFilesFirstDefinitionWinning) {
    TempTree tree;
    std::string many;
    for (int i = 0; i < 25; ++i) many += "\nfirst " + kMode;
    tree.write("one/b.txt", "first " + kMode + "second " + kMode);
    tree.write("two/a.txt", "\nsecond " + kMode + "third " + kMode);
    tree.write("two/many.txt", many);
    // "fourth " is 7 bytes, so the spaces bring the file to exactly 1,048,576 bytes, the largest
    // size that is still read. The next file, with the 6 bytes of "fifth ", comes to one byte more
    // and is refused.
    tree.write("two/exact.txt", "fourth " + kMode + std::string(1048576 - 7 - kMode.size(), ' '));
    tree.write("two/big.txt", "fifth " + kMode + std::string(1048577 - 6 - kMode.size(), ' '));
    // The order of this list decides which definition wins. The last file does not exist and adds
    // neither a mode nor a message.
    const std::vector<ModeFile> files = {{tree.path("one/b.txt"), "One/b.txt"},
                                         {tree.path("two/a.txt"), "Two/a.txt"},
                                         {tree.path("two/many.txt"), "Two/many.txt"},
                                         {tree.path("two/exact.txt"), "Two/exact.txt"},
                                         {tree.path("two/big.txt"), "Two/big.txt"},
                                         {tree.path("two/absent.txt"), "Two/absent.txt"}};
    std::vector<std::string> messages;
    const std::vector<Mode> modes = read_mode_files(files, messages);
    std::vector<std::string> names;
    for (const Mode& mode : modes) names.push_back(mode.name + "@" + mode.file);
    EXPECT_EQ(names, (std::vector<std::string>{"first@One/b.txt", "second@One/b.txt",
                                               "third@Two/a.txt", "fourth@Two/exact.txt"}));
    // One message for second in Two/a.txt, twenty for the first of the 25 repeats in Two/many.txt,
    // one that sums up the other five, and one for the file that is too large: 1 + 20 + 1 + 1 =
    // 23.
    ASSERT_EQ(messages.size(), 23u);
    EXPECT_EQ(messages[0], "Two/a.txt:2: second is defined earlier; this one is left out");
    EXPECT_EQ(messages[1], "Two/many.txt:2: first is defined earlier; this one is left out");
    EXPECT_EQ(messages[21], "Two/many.txt: 5 more modes defined earlier, left out");
    EXPECT_EQ(messages[22], "Two/big.txt: larger than 1 MiB, not read");
}

TEST(ModeFiles, StampsFollowWrites) {
    TempTree tree;
    tree.write("a.txt", "abc");
    const std::vector<ModeFile> files = {{tree.path("a.txt"), "a"}, {tree.path("gone.txt"), "g"}};
    const std::vector<FileStamp> first = file_stamps(files);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].size, 3);
    EXPECT_NE(first[0].write_time, 0);
    // A missing file still gets a stamp, with its path and zeros. The stamps stay in step with the
    // files, and a file that appears later shows up as a change.
    EXPECT_EQ(first[1], (FileStamp{tree.path("gone.txt"), 0, 0}));
    EXPECT_EQ(file_stamps(files), first);
    // The same bytes with a later write time are a change.
    const trevn::UniqueHandle file(CreateFileW(files[0].path.c_str(), FILE_WRITE_ATTRIBUTES, 0,
                                               nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file);
    FILETIME later{};
    // A FILETIME counts units of 100 nanoseconds split into two 32-bit halves, so 20,000,000 is
    // two seconds. The sum is formed in 64 bits before it is split, which carries an overflow of
    // the low half into the high one.
    later.dwHighDateTime = static_cast<DWORD>((first[0].write_time + 20000000) >> 32);
    later.dwLowDateTime = static_cast<DWORD>(first[0].write_time + 20000000);
    ASSERT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &later));
    EXPECT_NE(file_stamps(files), first);
}

TEST(ModeFiles, MatchesANewReading) {
    Mode a, b, b_new, c;
    a.name = "a";
    b.name = b_new.name = "b";
    b.label = "B";
    b_new.label = "B2";
    c.name = "c";
    const ModeMatch match = match_modes({&a, &b}, {b_new, c});
    // One element for each registered mode, holding its place in the new reading or -1: a is gone,
    // and b is found at place 0. The new mode c has no element here and appears in added.
    EXPECT_EQ(match.index, (std::vector<int32_t>{-1, 0}));
    EXPECT_EQ(match.gone, std::vector<std::string>{"a"});
    EXPECT_EQ(match.changed, std::vector<std::string>{"b"});
    EXPECT_EQ(match.added, std::vector<std::string>{"c"});
    // A different tab alone makes a mode changed, just as a different label does, while an equal
    // one is not reported.
    Mode tab = b;
    tab.tab = 2;
    EXPECT_EQ(match_modes({&b}, {tab}).changed, std::vector<std::string>{"b"});
    EXPECT_TRUE(match_modes({&b}, {b}).changed.empty());
}

}  // namespace
}  // namespace trevn_map::files
