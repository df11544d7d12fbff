#include "watched_mods.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "changed_files.h"
#include "core/base/text.h"
#include "core/base/unique_handle.h"
#include "core/tests/playset_spellings.h"
#include "mod_fixture.h"

namespace model_reload {
namespace {

using test::Playset;
using test::write_file;

// dlc_load.json is read as every reader of the playset reads it (JSON, escapes decoded), and
// what kept it from giving mods is told apart: a file that is not there from one that is there
// and cannot be read. Neither counts as a mod that cannot be watched.
TEST(PlaysetFile, WhatKeptThePlaysetFromGivingModsIsToldApart) {
    enum class Make { nothing, no_user_folder, bytes, held_open, folder };
    using Entries = std::vector<std::string>;
    struct Case {
        const char* what;
        Make make;
        std::string bytes;
        Entries entries;
        PlaysetProblem problem;
        std::string note;
    };
    const std::string absent = "no dlc_load.json in the user folder: no mods to watch";
    const std::string held_open =
        "dlc_load.json cannot be read: another program holds it open: no mods to watch";
    const std::string large = "dlc_load.json is larger than 1 MiB: no mods to watch";
    const auto not_json = [](const std::string& what) {
        return "dlc_load.json cannot be read: " + what + ": no mods to watch";
    };
    const Case cases[] = {
        {"read", Make::bytes, R"({"enabled_mods":["q\"x","a\\b","c\/d","\u00e9"],"x":[]})",
         Entries{"q\"x", "a\\b", "c/d", "\xC3\xA9"}, PlaysetProblem::none, ""},
        {"a byte-order mark", Make::bytes, "\xEF\xBB\xBF{\"enabled_mods\":[\"a\"]}", Entries{"a"},
         PlaysetProblem::none, ""},
        {"no enabled_mods", Make::bytes, R"({"disabled_dlcs":["x"]})", Entries{},
         PlaysetProblem::none, ""},
        {"absent", Make::nothing, "", Entries{}, PlaysetProblem::absent, absent},
        {"no user folder", Make::no_user_folder, "", Entries{}, PlaysetProblem::absent, absent},
        {"a folder in its place", Make::folder, "", Entries{}, PlaysetProblem::folder,
         "dlc_load.json in the user folder is a folder: no mods to watch"},
        {"held open by another program", Make::held_open, R"({"enabled_mods":["a"]})", Entries{},
         PlaysetProblem::held_open, held_open},
        {"over 1 MiB", Make::bytes, R"({"enabled_mods":["a"]})" + std::string(1048576, ' '),
         Entries{}, PlaysetProblem::too_large, large},
        {"a trailing comma", Make::bytes, R"({"enabled_mods":["a"],})", Entries{},
         PlaysetProblem::not_json, not_json("not a JSON object")},
        {"text after the object", Make::bytes, R"({"enabled_mods":["a"]} x)", Entries{},
         PlaysetProblem::not_json, not_json("not valid JSON")},
        {"empty", Make::bytes, "", Entries{}, PlaysetProblem::not_json,
         not_json("not a JSON object")},
        {"not strings", Make::bytes, R"({"enabled_mods":["a",1]})", Entries{},
         PlaysetProblem::not_json, not_json("enabled_mods holds something other than strings")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Playset playset;
        const std::filesystem::path file = playset.user() / L"dlc_load.json";
        if (c.make != Make::no_user_folder) std::filesystem::create_directories(playset.user());
        if (c.make == Make::bytes || c.make == Make::held_open) write_file(file, c.bytes);
        if (c.make == Make::folder) std::filesystem::create_directories(file);
        trevn::UniqueHandle held;
        if (c.make == Make::held_open) {
            held = test::hold_without_sharing(file);
            ASSERT_TRUE(held) << GetLastError();
        }

        const PlaysetFile read = read_playset_file(playset.user());
        EXPECT_EQ(read.problem, c.problem);
        EXPECT_EQ(read.entries, c.entries);
        EXPECT_EQ(playset_note(read), c.note);
        const WatchedMods watched = watched_mods(playset.user());
        EXPECT_EQ(watched.playset, c.problem);
        if (c.problem == PlaysetProblem::none) {
            // No entry names a descriptor there is: each one is a mod that cannot be watched.
            EXPECT_EQ(watched.note_count, c.entries.size());
        } else {
            EXPECT_EQ(watched.notes, std::vector<std::string>{c.note});
            EXPECT_EQ(watched.note_count, 0u);
        }
    }
}

TEST(DescriptorValue, OnlyAKeyAtTheStartOfALineAtDepthZeroCounts) {
    struct Case {
        const char* text;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"name=\"A\"\npath=\"p\"", "name", "A"},
        {"  \tname = \"Spaced\"  \r\n", "name", "Spaced"},
        {"name=\"K\"\r\npath=\"L\"\r\n", "path", "L"},
        {"replace_path=\"x\"\npath=\"y\"", "path", "y"},
        {"tags={\n\tname=\"Inner\"\n}\nname=\"Outer\"", "name", "Outer"},
        {"tags={\n\tname=\"Inner\"\n}", "name", ""},
        {"#name=\"C\"\nname=\"D\"", "name", "D"},
        {"name=\"E\" # a comment", "name", "E"},
        {"name=\"\"\nname=\"F\"", "name", ""},
        {"name=\"G\nname=\"H\"", "name", "H"},
        {"name=\n\"I\"", "name", ""},
        {"names=\"J\"", "name", ""},
        {"dependencies={ \"x\" }\nname=\"L\"", "name", "L"},
        {"list={ # }\n}\nname=\"M\"", "name", "M"},
        {"name=N", "name", ""},
        {"", "name", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(descriptor_value(c.text, c.key), c.expected) << c.text;
    }
}

TEST(WatchedMods, WithoutAPlaysetThereIsANoteAndNoMod) {
    Playset playset;
    std::filesystem::create_directories(playset.user());
    const WatchedMods watched = watched_mods(playset.user());
    EXPECT_TRUE(watched.mods.empty());
    EXPECT_EQ(watched.notes,
              std::vector<std::string>{"no dlc_load.json in the user folder: no mods to watch"});
    // No user folder at all: the same, even with a playset in the current folder.
    std::filesystem::create_directories(playset.root() / L"game");
    test::write_file(playset.root() / L"game" / L"dlc_load.json", R"({"enabled_mods":["a"]})");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(playset.root() / L"game");
    const WatchedMods without = watched_mods({});
    std::filesystem::current_path(before);
    EXPECT_EQ(without.notes, watched.notes);

    // The refresh logs it and the empty list.
    std::mutex mutex;
    WatchState state;
    std::vector<std::pair<TrevnLogLevel, std::string>> log;
    const RefreshHost host{
        [&] { return playset.user(); },
        [&](TrevnLogLevel level, const std::string& line) { log.emplace_back(level, line); }};
    refresh(mutex, state, host);
    const std::vector<std::pair<TrevnLogLevel, std::string>> expected = {
        {TREVN_LOG_WARNING, "no dlc_load.json in the user folder: no mods to watch"},
        {TREVN_LOG_INFO, "watching 0 mods: none"}};
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(state.mods_known);
    EXPECT_TRUE(state.baseline_taken);
    // The playset is not an enabled mod: the window says why there is none, not that one
    // cannot be watched.
    EXPECT_EQ(state.note_count, 0u);
    EXPECT_EQ(state.watched.playset, PlaysetProblem::absent);
}

TEST(WatchedMods, EachEnabledModIsWatchedOrNoted) {
    Playset playset;
    const auto user = playset.user();
    const auto named = playset.add_mod("named", "Named mod");
    // No name: watched under its entry, in the folder its relative path names.
    write_file(user / L"mod" / L"noname.mod", "path=\"mod/noname\"\n");
    std::filesystem::create_directories(user / L"mod" / L"noname");
    // An absolute path outside the user folder, and an entry spelled with escapes.
    const auto elsewhere = playset.root() / L"elsewhere";
    std::filesystem::create_directories(elsewhere);
    write_file(
        user / L"mod" / L"slash.mod",
        "name=\"Far away\"\npath=\"" + trevn::utf8_from_wide(elsewhere.generic_wstring()) + "\"\n");
    write_file(user / L"mod" / L"archive.mod",
               "name=\"Zipped\"\narchive=\"C:/workshop/123/mod.zip\"\n");
    write_file(user / L"mod" / L"gone.mod", "name=\"Gone\"\npath=\"mod/gone\"\n");
    write_file(user / L"mod" / L"badpath.mod", "name=\"Bad\"\npath=\"mod/\xFE\"\n");
    playset.write_enabled({"mod/named.mod", "mod/missing.mod", "mod\\\\noname.mod",
                           "mod\\/slash.mod", "mod/archive.mod", "mod/\xFF.mod", "mod/gone.mod",
                           "mod/badpath.mod"});

    const WatchedMods watched = watched_mods(user);
    ASSERT_EQ(watched.mods.size(), 3u);
    EXPECT_EQ(watched.mods[0].name, "Named mod");
    EXPECT_EQ(watched.mods[0].folder, named);
    EXPECT_EQ(watched.mods[1].name, "mod\\noname.mod");
    EXPECT_EQ(std::filesystem::canonical(watched.mods[1].folder),
              std::filesystem::canonical(user / L"mod" / L"noname"));
    EXPECT_EQ(watched.mods[2].name, "Far away");
    EXPECT_EQ(std::filesystem::canonical(watched.mods[2].folder),
              std::filesystem::canonical(elsewhere));
    const std::string gone = path_text((user / L"mod" / L"gone").native());
    const std::vector<std::string> notes = {
        "the descriptor mod/missing.mod cannot be read",
        "Zipped is an archive (mod/archive.mod): it cannot be watched",
        "the descriptor mod/\xEF\xBF\xBD.mod is not a UTF-8 path: it cannot be watched",
        "the folder of Gone does not exist: " + gone,
        "the descriptor mod/badpath.mod is not a UTF-8 path: it cannot be watched"};
    EXPECT_EQ(watched.notes, notes);
    EXPECT_EQ(gone.find('\\'), std::string::npos) << gone;
    EXPECT_NE(gone.find("\xC3\xA9"), std::string::npos) << "the user folder's letter as UTF-8";
}

// A playset of thousands of broken entries: a few notes of each kind are logged, the rest
// summed in one line per kind; the window still counts every mod that cannot be watched.
TEST(WatchedMods, RepeatedNotesAreSummedAfterAFew) {
    Playset playset;
    std::vector<std::string> entries;
    for (int i = 0; i < 2000; ++i) entries.push_back("mod/missing_" + std::to_string(i) + ".mod");
    write_file(playset.user() / L"mod" / L"archive.mod", "name=\"Zipped\"\narchive=\"a.zip\"\n");
    entries.push_back("mod/archive.mod");
    playset.write_enabled(entries);

    std::mutex mutex;
    WatchState state;
    std::vector<std::string> warnings;
    const RefreshHost host{[&] { return playset.user(); },
                           [&](TrevnLogLevel level, const std::string& line) {
                               if (level == TREVN_LOG_WARNING) warnings.push_back(line);
                           }};
    refresh(mutex, state, host);
    ASSERT_EQ(warnings.size(), kNotesPerKind + 2);
    EXPECT_EQ(warnings[0], "the descriptor mod/missing_0.mod cannot be read");
    EXPECT_EQ(warnings[kNotesPerKind], "Zipped is an archive (mod/archive.mod): it cannot be watched");
    EXPECT_EQ(warnings.back(), "... and 1995 more mods without a readable descriptor");
    EXPECT_EQ(state.note_count, 2001u);
}

// A network share or a device, as an entry or as a descriptor's path, is refused as the
// loader refuses it, before anything is opened: a read would have given "cannot be read" or
// an archive note instead. The long-path form of a local folder is watched.
TEST(WatchedMods, NetworkAndDevicePathsAreRefusedInTheLog) {
    Playset playset;
    const auto user = playset.user();
    // Quoted texts of descriptors take \\ for a backslash, as the loader reads them.
    write_file(user / L"mod" / L"share.mod",
               "name=\"Share\"\n"
               R"(path="\\\\host\\share\\m")");
    write_file(user / L"mod" / L"unc.mod",
               "name=\"Unc\"\n"
               R"(path="\\\\?\\UNC\\host\\share\\m")");
    write_file(user / L"mod" / L"device.mod",
               "name=\"Device\"\n"
               R"(path="\\\\.\\PhysicalDrive0")");
    const auto far_away = playset.root() / L"far";
    std::filesystem::create_directories(far_away);
    std::string long_path;
    for (const char c : trevn::utf8_from_wide(L"\\\\?\\" + far_away.native())) {
        if (c == '\\') long_path += '\\';
        long_path += c;
    }
    write_file(user / L"mod" / L"long.mod", "name=\"Long\"\npath=\"" + long_path + "\"\n");
    // Entries as JSON text, whose plain scan takes a backslash's next character as it is.
    playset.write_enabled({R"(\\\\192.0.2.1\\share\\x.mod)", "//./nul", "mod/share.mod",
                           "mod/unc.mod", "mod/device.mod", "mod/long.mod"});

    std::mutex mutex;
    WatchState state;
    std::vector<std::string> log;
    const RefreshHost host{[&] { return playset.user(); },
                           [&](TrevnLogLevel, const std::string& line) { log.push_back(line); }};
    refresh(mutex, state, host);
    const std::string entry = "a network or device path; mods are read only from this machine's "
                              "folders";
    const std::string path = "its path is a network or device path; mods are read only from "
                             "this machine's folders";
    EXPECT_EQ(log, (std::vector<std::string>{
                       R"(mod \\192.0.2.1\share\x.mod: )" + entry, "mod //./nul: " + entry,
                       "mod mod/share.mod: " + path, "mod mod/unc.mod: " + path,
                       "mod mod/device.mod: " + path, "watching 1 mods: Long"}));
    EXPECT_EQ(state.note_count, 5u);
}

// Each enabled mod once, however it is spelled and however many descriptors name its folder,
// and no more mods than the loader looks at; the first left out are named.
TEST(WatchedMods, EachModOnceUpToTheLoadersCap) {
    Playset playset;
    const auto user = playset.user();
    std::filesystem::create_directories(user / L"a");
    write_file(user / L"a.mod", "name=\"A\"\npath=\"a\"\n");
    write_file(user / L"b.mod", "name=\"B\"\npath=\"./A/\"\n");
    std::vector<std::string> entries = {"a.mod", "b.mod"};
    const char* spellings[] = {"A.mod", "./a.mod", "a.MOD", ".//a.mod"};
    for (int i = 0; i < 100000; ++i) entries.push_back(spellings[i % 4]);
    for (int i = 0; i < 2050; ++i) entries.push_back("m/" + std::to_string(i) + ".mod");
    playset.write_enabled(entries);

    const WatchedMods watched = watched_mods(user);
    ASSERT_EQ(watched.mods.size(), 1u);
    EXPECT_EQ(watched.mods[0].name, "A");
    EXPECT_EQ(watched.repeated, 100001u);
    EXPECT_EQ(watched.left_out, 3u);
    EXPECT_EQ(watched.note_count, 2050u);
    ASSERT_FALSE(watched.notes.empty());
    EXPECT_EQ(watched.notes.back(),
              "dlc_load.json enables more than 2048 mods; only the first 2048 are watched, 3 more "
              "are left out: 'm/2047.mod', 'm/2048.mod', 'm/2049.mod'");
}

// The model reload's reader of the table that every reader of the playset reads alike.
TEST(WatchedMods, EverySpellingIsReadAsEveryReaderReadsIt) {
    const trevn::test::PlaysetSpellings spellings;
    for (const trevn::test::SpellingRow& row : spellings.rows()) {
        const WatchedMods watched = watched_mods(spellings.prepare(row));
        trevn::test::SpellingReading reading;
        for (const WatchedMod& mod : watched.mods)
            spellings.add_folder(reading, mod.folder.native());
        for (const std::string& note : watched.notes) {
            if (trevn::test::is_refusal_text(note)) ++reading.refused;
        }
        // Beyond the first few of a kind, notes are only counted.
        reading.refused += watched.more[static_cast<std::size_t>(NoteKind::network)];
        EXPECT_EQ(reading, row.expected) << row.what << ": " << trevn::test::spelling_text(reading);
    }
}

// Past the cap, a mod taken before and listed again in another spelling is a repeat, not a
// mod left out.
TEST(WatchedMods, ARepeatPastTheCapIsNotLeftOut) {
    const trevn::test::PlaysetSpellings spellings;
    const WatchedMods watched = watched_mods(spellings.prepare_past_the_cap(2048));
    EXPECT_EQ(watched.repeated, 3u);
    EXPECT_EQ(watched.left_out, 1u);
    ASSERT_FALSE(watched.notes.empty());
    EXPECT_EQ(watched.notes.back(),
              "dlc_load.json enables more than 2048 mods; only the first 2048 are watched, 1 more "
              "are left out: 'm/left.mod'");
}

// A mod folder in long form (\\?\C:\...) takes no "/" for a separator: a file of the mod,
// named with "/" as the scan and the reload steps name it, is opened with "\".
TEST(WatchedMods, AFileOfALongFormModFolderIsOpened) {
    Playset playset;
    const std::filesystem::path folder = playset.root() / L"long";
    write_file(folder / L"interface" / L"units.gfx", "spriteTypes = { }\n");
    const std::filesystem::path long_folder(L"\\\\?\\" + folder.native());
    EXPECT_EQ(test::read_file(file_in_mod(long_folder, "interface/units.gfx")),
              "spriteTypes = { }\n");
}

TEST(WatchedMods, RefreshFindsTheModsOnceAndComparesWithTheFirstScan) {
    Playset playset;
    const auto a = playset.add_mod("a", "A");
    const auto b = playset.add_mod("b", "B");
    playset.write_enabled({"mod/a.mod", "mod/b.mod"});
    write_file(a / L"gfx" / L"models" / L"old.dds", "DDS old");
    std::mutex mutex;
    WatchState state;
    std::vector<std::string> log;
    const RefreshHost host{[&] { return playset.user(); },
                           [&](TrevnLogLevel, const std::string& line) { log.push_back(line); }};
    refresh(mutex, state, host);
    EXPECT_EQ(log, std::vector<std::string>{"watching 2 mods: A, B"});
    EXPECT_EQ(state.mod_names, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(state.changed.empty()) << "a file saved before the first scan is the baseline";

    // Later refreshes neither read the playset again nor log.
    std::filesystem::remove(playset.user() / L"dlc_load.json");
    write_file(b / L"gfx" / L"models" / L"new.dds", "DDS new");
    refresh(mutex, state, host);
    EXPECT_EQ(log.size(), 1u);
    ASSERT_EQ(state.watched.mods.size(), 2u);
    EXPECT_EQ(state.changed,
              (std::vector<ChangedFile>{{1, "gfx/models/new.dds", FileKind::model_texture}}));
    EXPECT_FALSE(state.over_limit);

    RefreshHost small = host;
    small.limit = 1;
    refresh(mutex, state, small);
    EXPECT_TRUE(state.over_limit);
    EXPECT_EQ(state.current.size(), 1u);
}

// The game's main thread takes the state mutex to end a reload: a refresh holds it only for
// short copies and swaps, never while it compares a scan with the baseline or lets the last
// scan go, however large they are.
TEST(WatchedMods, RefreshComparesAndFreesWithTheStateMutexFree) {
    Playset playset;
    const auto a = playset.add_mod("a", "A");
    playset.write_enabled({"mod/a.mod"});
    write_file(a / L"gfx" / L"models" / L"old.dds", "DDS old");
    std::mutex mutex;
    WatchState state;
    std::vector<std::string> moments;
    std::vector<std::string> held;  // the moments at which another thread found the mutex taken
    RefreshHost host{[&] { return playset.user(); }, {}};
    host.probe = [&](const char* moment) {
        moments.emplace_back(moment);
        // Tried from another thread, as the main thread would take it: the refresh's own
        // thread may not try a mutex it might hold.
        bool free = false;
        std::thread main_thread([&] {
            if (mutex.try_lock()) {
                free = true;
                mutex.unlock();
            }
        });
        main_thread.join();
        if (!free) held.emplace_back(moment);
    };
    refresh(mutex, state, host);  // the first scan, taken as the baseline
    write_file(a / L"gfx" / L"models" / L"new.dds", "DDS new");
    refresh(mutex, state, host);  // compared with the baseline, and the first scan let go

    EXPECT_EQ(state.changed,
              (std::vector<ChangedFile>{{0, "gfx/models/new.dds", FileKind::model_texture}}));
    EXPECT_EQ(std::count(moments.begin(), moments.end(), "compare"), 2) << trevn::joined(moments);
    EXPECT_EQ(std::count(moments.begin(), moments.end(), "free"), 2) << trevn::joined(moments);
    EXPECT_TRUE(held.empty()) << "the mutex was held at: " << trevn::joined(held);
}

}  // namespace
}  // namespace model_reload
