/*
 * Checks how plugin folders inside the trevn folder of enabled mods are found, fingerprinted and
 * sorted into approval states. The scan tests write a playset, its descriptors and plugin folders
 * into a temporary user folder, run scan_mod_plugins and compare the records and notes it returns.
 * The discovery tests go through discover_mod_plugins, which also reads trust.toml and looks for
 * approved copies on disk. The classification tests build records in memory and pass them to
 * classify_mod_plugins with a callback that answers for the copies. Many tests address plugins by
 * index, so they rely on the result order: mods as the playset lists them, then folder names
 * sorted, capitals first.
 */
#include "core/plan/mod_plugins.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/base/unique_handle.h"
#include "core/plan/approved_copies.h"
#include "core/plan/held_folder.h"
#include "core/tests/temp_folder.h"
#include "core/tests/thread_time.h"
#include "core/tests/unix_links.h"

namespace {

namespace fs = std::filesystem;
using trevn::ApprovalState;
using trevn::ModPlugin;
using trevn::i18n::coded_message;
using trevn::i18n::coded_with_texts;
using trevn::i18n::literal_message;
using trevn::i18n::Message;
using trevn::test::TempFolder;

// The entry is fixed to plugin.dll, so a folder with this manifest also needs a file of that name
// to be free of problems, and its name has to equal the id given here.
std::string manifest_text(const std::string& id, const std::string& version = "1.2.3") {
    return "id = \"" + id + "\"\nname = \"Plugin " + id + "\"\nversion = \"" + version +
           "\"\napi = 2\nentry = \"plugin.dll\"\naffects_gameplay = false\n";
}

// Forward slashes let an absolute path stand inside a descriptor's quotes without any backslash.
std::string generic(const fs::path& path) {
    std::string text = trevn::utf8_from_wide(path.native());
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    return text;
}

// Opens a file so that nobody else can open it: its folder cannot be fingerprinted.
trevn::UniqueHandle lock_file(const fs::path& path) {
    // The share mode of 0 makes every later open for reading fail for as long as the handle lives,
    // so the caller has to keep the returned handle in a variable.
    return trevn::UniqueHandle(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
}

// A user folder whose playset has mods of every kind, some carrying plugin folders.
struct ModsFixture {
    TempFolder user;
    TempFolder library;  // a Steam library elsewhere
    // Set in the constructor's body because it is built from the path of the library folder.
    fs::path workshop_mod;

    ModsFixture() {
        // The number 2000001 stands both in this folder's name and in the descriptor's name below;
        // the scan test expects it back as the workshop_id.
        workshop_mod = library / L"steamapps\\workshop\\content\\236850\\2000001";
        // Five mods: one with plugin folders, one packed as an archive, one without a path, one
        // without a trevn folder and one outside the user folder. Their order here is the order of
        // the scan's results.
        user.write(L"dlc_load.json",
                   R"({"enabled_mods":["mod/a.mod","mod/zip.mod","mod/nopath.mod",)"
                   R"("mod/plain.mod","mod/ugc_2000001.mod"]})");
        user.write(L"mod/a.mod", "name=\"Mod A\"\npath=\"mod/a\"\n");
        user.write(L"mod/zip.mod", "name=\"Zip\"\narchive=\"mod/zip.zip\"\n");
        user.write(L"mod/nopath.mod", "name=\"No Path\"\n");
        user.write(L"mod/plain.mod", "name=\"Plain\"\npath=\"mod/plain\"\n");
        user.write(L"mod/ugc_2000001.mod",
                   "name=\"From Workshop\"\npath=\"" + generic(workshop_mod) + "\"\n");

        // The map_modes folder lies beside the plugin folders but is no plugin: the scan test's
        // list of expected records has no entry for it.
        user.write(L"mod/a/trevn/map_modes/rules.txt", "rule = {}\n");
        // The one plugin of this mod without any problem. It comes fourth after sorting, which is
        // why later tests take it from plugins[3].
        user.write(L"mod/a/trevn/my-plugin/plugin.toml", manifest_text("my-plugin"));
        user.write(L"mod/a/trevn/my-plugin/plugin.dll", "MZ");
        // Capitals and an underscore make this a bad folder name, although the manifest in it is
        // well formed. Its name differs from my-plugin by more than case, so both folders can
        // exist side by side on Windows.
        user.write(L"mod/a/trevn/My_Plugin/plugin.toml", manifest_text("my-plugin"));
        // The folder is called a but its manifest says b, which gives the id_mismatch problem.
        user.write(L"mod/a/trevn/a/plugin.toml", manifest_text("b"));
        user.write(L"mod/a/trevn/a/plugin.dll", "MZ");
        // No plugin.dll is written here, so the entry that the manifest names is not found.
        user.write(L"mod/a/trevn/no-entry/plugin.toml", manifest_text("no-entry"));
        user.write(L"mod/a/trevn/no-manifest/readme.txt", "hello");
        // The extra key makes an otherwise good manifest fail to parse.
        user.write(L"mod/a/trevn/broken/plugin.toml", manifest_text("broken") + "zeta = 1\n");
        user.write(L"mod/plain/common/x.txt", "x");
        user.write(L"mod/plain/trevn.txt", "not a folder");

        // This plugin lies in the second temporary folder, so it is found only by following the
        // absolute path in the descriptor.
        const fs::path ws = workshop_mod / L"trevn\\ws-plugin";
        fs::create_directories(ws);
        // The error text of these two writes is dropped; a failed write would show up in the scan
        // test as a problem on ws-plugin.
        std::string ignored;
        trevn::write_file_atomic(ws / L"plugin.toml", manifest_text("ws-plugin"), ignored);
        trevn::write_file_atomic(ws / L"plugin.dll", "MZ", ignored);
    }
};

TEST(ModScan, FindsAndChecksThePluginFoldersOfEnabledMods) {
    ModsFixture fixture;
    std::vector<std::string> seen;
    const trevn::ModDiscovery discovery = trevn::scan_mod_plugins(
        fixture.user.path(), [&](const ModPlugin& plugin, const trevn::HeldFolder& held) {
            // The files are still held while the visitor runs.
            EXPECT_EQ(held.folder, plugin.folder);
            // The record's hash is the one taken from the held files, so what the visitor sees and
            // what is later compared with an approval are the same content.
            EXPECT_EQ(held.fingerprint.hash, plugin.hash);
            EXPECT_TRUE(held.fingerprint.problem.empty()) << plugin.id;
            seen.push_back(plugin.id);
        });

    // Every enabled mod is listed in the playset, also the three that yield no plugin.
    EXPECT_EQ(discovery.playset.mods.size(), 5u);
    EXPECT_TRUE(discovery.trust.approvals.empty());
    // Only the mod without a path earns a note. The archive and the mod without a trevn folder are
    // ordinary cases and pass in silence.
    EXPECT_EQ(discovery.notes,
              std::vector<std::string>{"mod mod/nopath.mod: the descriptor has no path"});

    struct Expected {
        std::string id;
        std::string mod_entry;
        Message problem;
        bool has_manifest;
    };
    // A manifest that parses is kept even when its id or entry is wrong. It is absent when the
    // folder's name is bad, whatever plugin.toml says, and when the manifest cannot be read or
    // parsed.
    const Expected expected[] = {
        {"My_Plugin", "mod/a.mod", coded_message("bad_folder_id"), false},
        {"a", "mod/a.mod", coded_with_texts("id_mismatch", {"b", "a"}), true},
        // The file's name stands once, even when the manifest's error already names it.
        {"broken", "mod/a.mod", literal_message("plugin.toml: unknown key 'zeta'"), false},
        {"my-plugin", "mod/a.mod", Message{}, true},
        {"no-entry", "mod/a.mod", coded_with_texts("entry_missing", {"plugin.dll"}), true},
        {"no-manifest", "mod/a.mod", literal_message("plugin.toml: plugin.toml not found"), false},
        {"ws-plugin", "mod/ugc_2000001.mod", Message{}, true},
    };
    ASSERT_EQ(discovery.plugins.size(), std::size(expected));
    // The visitor runs for folders with problems too, not just for the usable ones.
    EXPECT_EQ(seen.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const ModPlugin& plugin = discovery.plugins[i];
        const Expected& want = expected[i];
        EXPECT_EQ(plugin.id, want.id);
        EXPECT_EQ(plugin.mod.entry, want.mod_entry) << want.id;
        EXPECT_EQ(plugin.folder, plugin.mod.folder / L"trevn" / trevn::wide_from_utf8(want.id));
        // A coded message has an empty text and is compared whole. A literal one is compared by
        // its start: for broken, the first 31 characters of the actual text have to be
        // "plugin.toml: unknown key 'zeta'", and what follows is free.
        if (want.problem.text.empty()) {
            EXPECT_EQ(plugin.problem, want.problem) << want.id << ": " << plugin.problem_text;
        } else {
            // Manifest errors carry their line; only the start is fixed here.
            EXPECT_TRUE(plugin.problem.code.empty()) << want.id;
            EXPECT_EQ(plugin.problem.text.substr(0, want.problem.text.size()), want.problem.text)
                << want.id << ": " << plugin.problem_text;
        }
        // The text has to stay the English rendering of the coded problem; a change to one without
        // the other fails here.
        EXPECT_EQ(plugin.problem_text, trevn::i18n::render_english(plugin.problem));
        EXPECT_EQ(plugin.manifest.has_value(), want.has_manifest) << want.id;
        EXPECT_EQ(plugin.hash.size(), 64u) << want.id;  // fingerprinted whatever the name
        // A scan alone never decides a state. Even records with problems stay pending until they
        // are classified.
        EXPECT_EQ(plugin.state, ApprovalState::pending) << want.id;
        // The size of seen was only expected, not asserted, so a short list must not be indexed
        // past its end.
        if (i < seen.size()) {
            EXPECT_EQ(seen[i], want.id);
        }
    }
    // The record's own id is the folder name a, while the kept manifest still shows the id it was
    // written with.
    EXPECT_EQ(discovery.plugins[1].manifest->id, "b");
    EXPECT_EQ(discovery.plugins[6].mod.workshop_id, "2000001");
    EXPECT_EQ(discovery.plugins[6].mod.name, "From Workshop");
}

TEST(ModScan, AFolderNamedForTheLoaderIsRefusedWithItsOwnText) {
    TempFolder user;
    user.write(L"dlc_load.json", R"({"enabled_mods":["mod/m.mod"]})");
    user.write(L"mod/m.mod", "name=\"M\"\npath=\"mod/m\"\n");
    // The name trevn is well formed as a folder name, so the refusal has to come from the
    // manifest's id.
    user.write(L"mod/m/trevn/trevn/plugin.toml", manifest_text("trevn"));
    user.write(L"mod/m/trevn/trevn/plugin.dll", "MZ");
    // A null visitor is allowed; the scan then only returns its records.
    const trevn::ModDiscovery discovery = trevn::scan_mod_plugins(user.path(), nullptr);
    ASSERT_EQ(discovery.plugins.size(), 1u);
    // This message stands alone, without the "plugin.toml: " in front that other manifest errors
    // carry.
    EXPECT_EQ(discovery.plugins[0].problem,
              literal_message("id 'trevn' is reserved for the loader"));
    EXPECT_FALSE(discovery.plugins[0].manifest.has_value());
}

TEST(ModScan, AFolderThatCannotBeFingerprintedHasNoHash) {
    TempFolder user;
    user.write(L"dlc_load.json", R"({"enabled_mods":["mod/m.mod"]})");
    user.write(L"mod/m.mod", "name=\"M\"\npath=\"mod/m\"\n");
    user.write(L"mod/m/trevn/locked/plugin.toml", manifest_text("locked"));
    user.write(L"mod/m/trevn/locked/plugin.dll", "MZ");
    // Only this file gets locked. The manifest and the DLL beside it stay readable, which shows
    // that one unreadable file is enough to leave the whole folder without a fingerprint.
    const fs::path data = user.write(L"mod/m/trevn/locked/data.bin", "x");
    user.write(L"mod/m/trevn/Locked_Bad/data.bin", "x");
    // An id that is a number is a manifest error, so this folder has two problems once its data
    // file is locked.
    user.write(L"mod/m/trevn/locked-bad/plugin.toml", "id = 1\n");
    const fs::path bad_data = user.write(L"mod/m/trevn/locked-bad/data.bin", "x");
    // The locks have to be in place before the scan and last until it ends. Being declared after
    // user, they are closed before user is destroyed.
    const trevn::UniqueHandle lock = lock_file(data);
    const trevn::UniqueHandle lock_bad = lock_file(bad_data);
    const trevn::UniqueHandle lock_bad_name = lock_file(user / L"mod/m/trevn/Locked_Bad/data.bin");
    // Without all three locks the folders could be fingerprinted after all, and the expectations
    // below would say nothing about the locked case.
    ASSERT_TRUE(lock && lock_bad && lock_bad_name);

    int calls = 0;
    const trevn::ModDiscovery discovery =
        trevn::scan_mod_plugins(user.path(), [&](const ModPlugin&, const trevn::HeldFolder& held) {
            EXPECT_FALSE(held.fingerprint.problem.empty());
            // plugin.toml is on disk and readable, yet the held folder does not offer it: after a
            // failed fingerprint a visitor cannot count on any held file.
            EXPECT_FALSE(held.has(L"plugin.toml"));
            ++calls;
        });
    ASSERT_EQ(discovery.plugins.size(), 3u);
    EXPECT_EQ(calls, 3);

    // The first problem that applies wins: the folder name, then the manifest, then the
    // fingerprint.
    const ModPlugin& bad_name = discovery.plugins[0];
    // The capital L sorts before the lower-case names, so this record comes first.
    EXPECT_EQ(bad_name.id, "Locked_Bad");
    EXPECT_EQ(bad_name.problem, coded_message("bad_folder_id"));
    EXPECT_EQ(bad_name.hash, "");

    const ModPlugin& locked = discovery.plugins[1];
    EXPECT_EQ(locked.id, "locked");
    // The hash is left empty rather than computed from the files that could be read.
    EXPECT_EQ(locked.hash, "");
    ASSERT_TRUE(locked.manifest.has_value());  // read from the folder on disk instead
    // The fingerprint's problem is a literal text without a code. It gets its turn here because
    // both the name and the manifest are good.
    EXPECT_TRUE(locked.problem.code.empty());
    EXPECT_TRUE(locked.problem_text.starts_with("cannot read data.bin")) << locked.problem_text;

    const ModPlugin& locked_bad = discovery.plugins[2];
    EXPECT_EQ(locked_bad.id, "locked-bad");
    // The manifest's error is reported although the data file is locked as well, since the
    // manifest comes before the fingerprint.
    EXPECT_TRUE(locked_bad.problem_text.starts_with("plugin.toml: ")) << locked_bad.problem_text;
    EXPECT_FALSE(locked_bad.manifest.has_value());
}

TEST(ModScan, NotesAPlaysetThatCannotBeRead) {
    TempFolder user;
    // This is valid JSON, but an array where an object is needed.
    const fs::path file = user.write(L"dlc_load.json", "[]");
    const trevn::ModDiscovery discovery = trevn::scan_mod_plugins(user.path());
    EXPECT_EQ(discovery.notes,
              std::vector<std::string>{trevn::utf8_from_wide(file.native()) +
                                       ": not a JSON object; no plugins from mods are loaded"});
    EXPECT_TRUE(discovery.plugins.empty());

    // An empty path stands for having no user folder: the result is empty and nothing is noted,
    // unlike a playset that exists but cannot be used.
    const trevn::ModDiscovery none = trevn::scan_mod_plugins(fs::path());
    EXPECT_TRUE(none.notes.empty());
    EXPECT_TRUE(none.plugins.empty());
}

// A big or broken playset: the same mod listed many times is scanned once, and a kind of
// problem that every mod has is noted for a few mods and then summed.
TEST(ModScan, NotesRepeatedEntriesOnceAndSumsProblemsOfAKind) {
    TempFolder user;
    // Three listings of one mod count as one mod and two repeats, the 2 in the first note.
    std::string list = R"("mod/a.mod","mod/a.mod","mod/a.mod")";
    // Eight entries without a descriptor file, three more than get a note of their own.
    for (int i = 0; i < 8; ++i) list += ",\"mod/gone" + std::to_string(i) + ".mod\"";
    list += ",\"mod/nopath.mod\"";
    user.write(L"dlc_load.json", "{\"enabled_mods\":[" + list + "]}");
    user.write(L"mod/a.mod", "name=\"A\"\npath=\"mod/a\"\n");
    user.write(L"mod/nopath.mod", "name=\"No Path\"\n");
    user.write(L"mod/a/trevn/my-plugin/plugin.toml", manifest_text("my-plugin"));
    const trevn::ModDiscovery discovery = trevn::scan_mod_plugins(user.path());
    ASSERT_EQ(discovery.plugins.size(), 1u);
    // One note for the repeats, five for gone0 to gone4, one for the mod without a path and one
    // that sums up the last three gone mods make eight.
    ASSERT_EQ(discovery.notes.size(), 8u);
    EXPECT_EQ(discovery.notes[0],
              "dlc_load.json lists mods again 2 time(s); each mod is looked at once, where it is "
              "first listed");
    EXPECT_EQ(discovery.notes[1],
              "mod mod/gone0.mod: cannot read the descriptor " +
                  trevn::utf8_from_wide((user.path() / L"mod\\gone0.mod").native()));
    EXPECT_TRUE(discovery.notes[5].starts_with("mod mod/gone4.mod: ")) << discovery.notes[5];
    // Each kind of problem is counted by itself: five notes about absent descriptors do not use up
    // the room for this one.
    EXPECT_EQ(discovery.notes[6], "mod mod/nopath.mod: the descriptor has no path");
    // The sum comes after all single notes, and 8 entries less the 5 named ones leave 3.
    EXPECT_EQ(discovery.notes[7], "\u2026 and 3 more mods without a descriptor");
}

// Spellings of one mod, and descriptors of one folder, are one mod: its plugin is found once,
// not once per copy in conflict with every other copy.
TEST(ModScan, CopiesOfOneModAreNoConflict) {
    TempFolder user;
    // The first three entries are spellings of one descriptor. The other two are descriptors of
    // their own whose paths lead to the same folder, so repeats have to be found by folder as well
    // as by entry.
    user.write(L"dlc_load.json",
               R"({"enabled_mods":["mod/a.mod","mod//a.mod","mod/./A.mod","mod/b.mod",)"
               R"("mod/c.mod"]})");
    user.write(L"mod/a.mod", "name=\"A\"\npath=\"mod/a\"\n");
    user.write(L"mod/b.mod", "name=\"B\"\npath=\"mod/A/\"\n");
    // The folder mod/x is never made; the path matches mod/a once its ".." is folded away.
    user.write(L"mod/c.mod", "name=\"C\"\npath=\"" + generic(user / L"mod/x/../a") + "\"\n");
    user.write(L"mod/a/trevn/my-plugin/plugin.toml", manifest_text("my-plugin"));
    user.write(L"mod/a/trevn/my-plugin/plugin.dll", "MZ");
    trevn::ModDiscovery discovery = trevn::scan_mod_plugins(user.path());
    ASSERT_EQ(discovery.plugins.size(), 1u);
    // The first listing gives the record its mod, so an approval is bound to that entry and not to
    // a later spelling.
    EXPECT_EQ(discovery.plugins[0].mod.entry, "mod/a.mod");
    // With no approvals, no local plugins and no copies, a second record of the same id would be
    // the only reason for a conflict.
    trevn::classify_mod_plugins(discovery.plugins, {}, {}, user / L"trevn",
                                [](std::string_view, std::string_view) { return false; });
    EXPECT_EQ(discovery.plugins[0].state, ApprovalState::pending);
    EXPECT_TRUE(discovery.plugins[0].other_mods.empty());
}

// Past the cap of enabled mods, the note names the first mods left out.
TEST(ModScan, TheModsLeftOutAreNamed) {
    TempFolder user;
    std::string list;
    // With a cap of 2048 the entries run from m0 to m2051, so the four left out are m2048 to
    // m2051, of which the note names three.
    for (std::size_t i = 0; i < trevn::kMostEnabledMods + 4; ++i) {
        list += std::string(list.empty() ? "" : ",") + "\"mod/m" + std::to_string(i) + ".mod\"";
    }
    user.write(L"dlc_load.json", "{\"enabled_mods\":[" + list + "]}");
    const trevn::ModDiscovery discovery = trevn::scan_mod_plugins(user.path());
    // None of these mods has a descriptor, so further notes follow; only the one about the cap is
    // compared.
    ASSERT_FALSE(discovery.notes.empty());
    EXPECT_EQ(discovery.notes[0],
              "dlc_load.json enables more than 2048 mods; only the first 2048 are looked at for "
              "plugins, 4 more are left out: 'mod/m2048.mod', 'mod/m2049.mod', 'mod/m2050.mod', "
              "\u2026");
}

// A playset of 100,000 entries (as many short ones as the 1 MiB read of dlc_load.json holds:
// one mod listed twice, the rest without descriptors) holds the game's start, on its main
// thread, well under a second: every entry is keyed, past the cap too, in a pass over it.
TEST(ModScan, AHundredThousandEntriesCostUnderASecond) {
    TempFolder user;
    std::string playset = R"({"enabled_mods":["mod/a.mod","mod/a.mod")";
    // The loop adds 99,998 entries to the two above, 100,000 in all. They come to about 789,000
    // bytes.
    for (int i = 1; i <= 99998; ++i) playset += ",\"" + std::to_string(i) + "\"";
    playset += "]}";
    // Keeps the playset within the size that is read, so that the test measures the entries and
    // not the refusal of a file that is too big.
    ASSERT_LE(playset.size(), 1048576u);
    user.write(L"dlc_load.json", playset);
    user.write(L"mod/a.mod", "name=\"A\"\npath=\"mod/a\"\n");
    user.write(L"mod/a/trevn/my-plugin/plugin.toml", manifest_text("my-plugin"));
    trevn::ModDiscovery discovery;
    const double seconds =
        trevn::test::cpu_seconds_of([&] { discovery = trevn::scan_mod_plugins(user.path()); });
    EXPECT_EQ(discovery.playset.mods.size(), trevn::kMostEnabledMods);
    EXPECT_EQ(discovery.playset.repeated, 1u);
    // Of 100,000 entries one is a repeat, which leaves 99,999 different mods; 2048 are kept and
    // 97,951 are left out. A repeat takes no place under the cap and is not counted as left out.
    EXPECT_EQ(discovery.playset.left_out, 100000u - 1 - trevn::kMostEnabledMods);
    EXPECT_EQ(discovery.plugins.size(), 1u);
    // The limit is on processor time, not on elapsed time, so waiting for the disk or for other
    // processes does not count against it.
    EXPECT_LT(seconds, 1.0);
    std::printf("100,000 entries: %.3f s of processor time\n", seconds);
}

// Waits until the marker exists: the Unix side of Wine works beside this process.
bool wait_for(const fs::path& marker) {
    // At 10 ms a turn this waits about a minute before it gives up and returns false. A marker
    // left over from an earlier step would end the wait at once.
    for (int i = 0; i < 6000; ++i) {
        if (GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
        Sleep(10);
    }
    return false;
}

// Makes the empty folders p00000, p00001, ... in `folder`: on the Unix side under Wine, where
// 20,000 take a fraction of a second rather than minutes; one by one elsewhere. `marker` is
// made when they are all there.
bool make_numbered_folders(const fs::path& folder, std::size_t count, const fs::path& marker) {
    using namespace trevn::test::unix_detail;
    std::filesystem::create_directories(folder);
    const std::string unix_folder = unix_path(folder);
    const std::string unix_marker = unix_path(marker);
    // An empty Unix path for either argument rules out the shell, and small counts are not worth
    // starting one: 69 folders are made below, 20,000 here.
    if (count > 100 && !unix_folder.empty() && !unix_marker.empty()) {
        // The marker is touched only if the steps before it succeed, so a failed mkdir leaves it
        // unmade. The pattern p%05g gives the same names as the loop below, p00000 onwards. The
        // single quotes around the paths hold only while the paths contain none themselves.
        const std::string script = "cd '" + unix_folder + "' && seq -f p%05g 0 " +
                                   std::to_string(count - 1) + " | xargs mkdir && touch '" +
                                   unix_marker + "'";
        // That the shell was started does not mean that the folders are there; the marker tells
        // when the script is done.
        return run_unix(L"/bin/sh -c " + quoted(script)) && wait_for(marker);
    }
    // Here the folders exist by the time the function returns, so no marker is made. A folder that
    // is already there makes CreateDirectoryW fail, so the numbered names must still be free.
    for (std::size_t i = 0; i < count; ++i) {
        wchar_t name[16];
        swprintf(name, 16, L"p%05zu", i);
        if (!CreateDirectoryW((folder / name).c_str(), nullptr)) return false;
    }
    return true;
}

// Removes the folder with all it holds, on the Unix side under Wine when it can.
bool remove_quickly(const fs::path& folder, const fs::path& marker) {
    using namespace trevn::test::unix_detail;
    const std::string unix_folder = unix_path(folder);
    const std::string unix_marker = unix_path(marker);
    // remove_tree returns 0 on success.
    if (unix_folder.empty() || unix_marker.empty()) return trevn::remove_tree(folder) == 0;
    // The marker must lie outside the folder being removed and have another name than the one used
    // when the folders were made, or the wait would end too early.
    return run_unix(L"/bin/sh -c " +
                    quoted("rm -rf '" + unix_folder + "' && touch '" + unix_marker + "'")) &&
           wait_for(marker);
}

// One mod decides how many folders its trevn folder holds, and each plugin folder is
// fingerprinted before the game starts: only the first few are looked at, and the note names
// the mod and the first folders left out.
TEST(ModScan, APluginFolderCapHoldsPerMod) {
    struct Case {
        std::size_t folders;
        std::string note;
    };
    // The first case passes only the cap of 64 plugin folders: p00064 to p00068 are the 5 left
    // out. The second passes the cap of 1024 entries too, after which the total is no longer
    // counted and the note says "more than".
    const Case cases[] = {
        {trevn::kMostPluginsOfAMod + 5,
         "mod mod/many.mod ('Many'): its trevn folder holds 69 plugin folders; only the first "
         "64 are looked at, 5 more are left out: 'p00064', 'p00065', 'p00066', \u2026"},
        // Which 1024 entries come first is the listing's order: only the start is fixed.
        {20000,
         "mod mod/many.mod ('Many'): its trevn folder holds more than 1024 entries; only the "
         "first 64 plugin folders of the first 1024 are looked at, the rest are left out: 'p"},
    };
    for (const Case& c : cases) {
        TempFolder user;
        user.write(L"dlc_load.json", R"({"enabled_mods":["mod/many.mod","mod/other.mod"]})");
        user.write(L"mod/many.mod", "name=\"Many\"\npath=\"mod/many\"\n");
        user.write(L"mod/other.mod", "name=\"Other\"\npath=\"mod/other\"\n");
        // map_modes lies in the same trevn folder but is not counted: the first note speaks of 69
        // plugin folders, not 70.
        user.write(L"mod/many/trevn/map_modes/rules.txt", "");
        // The second mod shows that one mod's excess takes nothing from the next: its plugin is
        // still found after the 64 of the first.
        user.write(L"mod/other/trevn/other-plugin/plugin.toml", manifest_text("other-plugin"));
        ASSERT_TRUE(make_numbered_folders(user / L"mod/many/trevn", c.folders, user / L"made"));
        trevn::ModDiscovery discovery;
        const double seconds = trevn::test::cpu_seconds_of(
            [&] { discovery = trevn::scan_mod_plugins(user.path()); });
        ASSERT_EQ(discovery.plugins.size(), trevn::kMostPluginsOfAMod + 1) << c.folders;
        EXPECT_EQ(discovery.plugins.back().id, "other-plugin");
        ASSERT_EQ(discovery.notes.size(), 1u) << c.folders;
        EXPECT_TRUE(discovery.notes[0].starts_with(c.note)) << discovery.notes[0];
        EXPECT_TRUE(discovery.notes[0].ends_with(", \u2026")) << discovery.notes[0];
        // Below the entry cap the whole listing is read and sorted, so the note and the last
        // folder looked at are certain. Above it they depend on which entries the listing gave
        // first.
        if (c.folders < trevn::kMostTrevnEntries) {
            EXPECT_EQ(discovery.notes[0], c.note);
            EXPECT_EQ(discovery.plugins[trevn::kMostPluginsOfAMod - 1].id, "p00063");
        }
        // 64 empty folders take a small fraction of this; all 20,000 took several seconds.
        EXPECT_LT(seconds, 1.5) << c.folders;
        EXPECT_TRUE(remove_quickly(user / L"mod/many/trevn", user / L"removed"));
    }
}

TEST(ModDiscovery, ClassifiesAgainstTrustTomlAndTheCopiesOnDisk) {
    ModsFixture fixture;
    TempFolder trevn_folder;
    // The approval needs the true fingerprint of my-plugin, which a first scan supplies.
    const std::string hash = trevn::scan_mod_plugins(fixture.user.path()).plugins[3].hash;
    trevn::Approval mine;
    mine.id = "my-plugin";
    mine.version = "1.2.3";
    mine.mod = "mod/a.mod";
    mine.mod_name = "Mod A";
    mine.hash = hash;
    mine.approved = "2026-01-02T03:04:05Z";
    // The copy keeps mod/a.mod as its mod, while ws-plugin comes from the Workshop mod. The
    // approval is therefore bound to another mod and must not count, whatever its hash.
    trevn::Approval other = mine;
    other.id = "ws-plugin";
    other.hash = std::string(64, 'c');
    // Both approvals go through the file's own text form, so the test covers writing and reading
    // trust.toml too.
    trevn_folder.write(L"trust.toml", trevn::trust_toml_text({mine, other}));

    trevn::ModDiscovery discovery =
        trevn::discover_mod_plugins(trevn_folder.path(), fixture.user.path(), {"no-entry"});
    ASSERT_EQ(discovery.plugins.size(), 7u);
    EXPECT_EQ(discovery.trust.approvals.size(), 2u);
    const ModPlugin& approved = discovery.plugins[3];
    EXPECT_EQ(approved.state, ApprovalState::approved);
    // An approval with the right hash stands without a copy on disk; the flag only says that the
    // copy is still to be made.
    EXPECT_TRUE(approved.copy_missing);
    EXPECT_EQ(approved.copy_folder,
              trevn_folder / L"data\\trevn\\approved\\my-plugin" / trevn::wide_from_utf8(hash));
    // no-entry is passed as the id of a local plugin. Being shadowed wins over its own problem,
    // the entry that is not there.
    EXPECT_EQ(discovery.plugins[4].state, ApprovalState::shadowed);
    EXPECT_EQ(discovery.plugins[5].state, ApprovalState::invalid);
    EXPECT_EQ(discovery.plugins[6].state, ApprovalState::pending);
    EXPECT_EQ(discovery.plugins[6].note, coded_with_texts("approved_other_mod", {"Mod A"}));

    // An empty folder at that path is enough for discovery to count the copy as there.
    fs::create_directories(approved.copy_folder);
    // This assignment replaces the vector that the reference approved points into, so approved
    // must not be used from here on; the lines below index the new result.
    discovery = trevn::discover_mod_plugins(trevn_folder.path(), fixture.user.path(), {"no-entry"});
    EXPECT_EQ(discovery.plugins[3].state, ApprovalState::approved);
    EXPECT_FALSE(discovery.plugins[3].copy_missing);

    // A broken trust.toml approves nothing; its note follows the playset's.
    trevn_folder.write(L"trust.toml", "[[plugin]]\nid = \n");
    // Both files are now unreadable at once, which fixes the order of their notes: the playset
    // first, then trust.toml.
    fixture.user.write(L"dlc_load.json", "{");
    discovery = trevn::discover_mod_plugins(trevn_folder.path(), fixture.user.path(), {});
    ASSERT_EQ(discovery.notes.size(), 2u);
    EXPECT_TRUE(discovery.notes[0].ends_with("; no plugins from mods are loaded"));
    EXPECT_TRUE(discovery.notes[1].starts_with("trevn/trust.toml does not parse ("))
        << discovery.notes[1];
    // With a readable playset again, the note about trust.toml comes before the notes on single
    // mods.
    fixture.user.write(L"dlc_load.json", R"({"enabled_mods":["mod/nopath.mod","mod/a.mod"]})");
    discovery = trevn::discover_mod_plugins(trevn_folder.path(), fixture.user.path(), {});
    ASSERT_EQ(discovery.notes.size(), 2u);
    EXPECT_TRUE(discovery.notes[0].starts_with("trevn/trust.toml does not parse ("));
    EXPECT_EQ(discovery.notes[1], "mod mod/nopath.mod: the descriptor has no path");
    // The copy folder is still on disk, but a copy without a readable approval gives no right to
    // load.
    EXPECT_EQ(discovery.plugins[3].state, ApprovalState::pending);
}

// The game writes enabled_mods as it likes; an entry that is not UTF-8 still names its mod
// in trust.toml, which then has to read back for the approval to count.
TEST(ModDiscovery, AModWhoseEntryIsNotUtf8CanBeApproved) {
    TempFolder user;
    TempFolder trevn_folder;
    // The byte E9 followed by a dot is not valid UTF-8, though it is an accented e in Latin-1.
    user.write(L"dlc_load.json", "{\"enabled_mods\":[\"mod/caf\xE9.mod\"]}");
    // The bad byte is read as the replacement character U+FFFD, so the descriptor has to be found
    // under that name.
    user.write(L"mod/caf\uFFFD.mod", "name=\"Caf\xE9\"\npath=\"mod/cafe\"\n");
    user.write(L"mod/cafe/trevn/p/plugin.toml", manifest_text("p"));
    user.write(L"mod/cafe/trevn/p/plugin.dll", "MZ");
    const std::vector<ModPlugin> found = trevn::scan_mod_plugins(user.path()).plugins;
    ASSERT_EQ(found.size(), 1u);
    ASSERT_TRUE(found[0].problem.empty()) << found[0].problem_text;

    trevn::Approval approval;
    approval.id = "p";
    approval.version = "1.2.3";
    // The entry is taken from the scanned record and not from the bytes in dlc_load.json, because
    // the next scan compares the approval with the entry in this same form.
    approval.mod = found[0].mod.entry;
    approval.mod_name = found[0].mod.name;
    approval.hash = found[0].hash;
    approval.approved = "2026-01-02T03:04:05Z";
    trevn_folder.write(L"trust.toml", trevn::trust_toml_text({approval}));

    const trevn::ModDiscovery discovery =
        trevn::discover_mod_plugins(trevn_folder.path(), user.path(), {});
    // An empty error shows that the names with replaced characters were written as text that
    // trust.toml can be parsed from again.
    EXPECT_EQ(discovery.trust.error, "");
    ASSERT_EQ(discovery.plugins.size(), 1u);
    EXPECT_EQ(discovery.plugins[0].state, ApprovalState::approved)
        << discovery.plugins[0].note_text;
}

// --- classification ---

const std::string kHashA(64, 'a');
// Two fingerprints of the usual 64 characters. Notes shorten them to their first eight and an
// ellipsis, so the letter in a note tells which one it means.
const std::string kHashB(64, 'b');
// Used only to build paths; the callback answers for the copies, so nothing has to exist there.
const fs::path kTrevn = L"C:\\Game\\trevn";

ModPlugin record(const std::string& id, const std::string& entry, const std::string& mod_name,
                 const std::string& hash = kHashA) {
    // Stands for a scanned record without a disk. By default its hash equals the one the approvals
    // here use, so a case of changed content has to pass another hash.
    ModPlugin plugin;
    plugin.id = id;
    plugin.mod.entry = entry;
    plugin.mod.name = mod_name;
    plugin.hash = hash;
    trevn::Manifest manifest;
    manifest.id = id;
    // Newer than the 1.0.0 of the approvals, so that a note shows which of the two versions it
    // quotes.
    manifest.version = *trevn::Version::parse("2.0.0");
    plugin.manifest = manifest;
    return plugin;
}

trevn::Approval approval(const std::string& id, const std::string& mod, const std::string& hash) {
    trevn::Approval a;
    a.id = id;
    // The version, mod name and date differ from those in record(), so a note that took its text
    // from the wrong side would not match.
    a.version = "1.0.0";
    a.mod = mod;
    a.mod_name = "Approved Mod";
    a.hash = hash;
    a.approved = "2026-03-04T05:06:07Z";
    return a;
}

struct CopyRecorder {
    std::map<std::string, bool> intact;  // by hash
    // Each question is kept as id/hash, so that a test can tell which copies were asked for, or
    // that none were.
    std::vector<std::string> asked;
    trevn::CopyExists callback() {
        // The callback holds a pointer to this recorder, which therefore has to outlive it.
        return [this](std::string_view id, std::string_view hash) {
            asked.push_back(std::string(id) + "/" + std::string(hash));
            // A hash that no test has set is added as false, so an unknown copy counts as not
            // there.
            return intact[std::string(hash)];
        };
    }
};

TEST(ModClassification, OneRecordAgainstItsApproval) {
    const Message problem = coded_with_texts("entry_missing", {"plugin.dll"});
    const fs::path copy_a = trevn::approved_copy_path(kTrevn, "p", kHashA);
    struct Case {
        const char* label;
        const char* approved_for;  // the approval's mod entry; null: no approval
        std::string own_hash;
        bool copy_intact;  // of the approval's hash (always kHashA)
        bool has_problem;
        ApprovalState state;
        Message note;
        fs::path copy_folder;
        bool copy_missing;
    };
    const Message waiting = coded_with_texts("waiting_approval", {"bbbbbbbb\xE2\x80\xA6"});
    // Without an approval for this mod the record is pending, or invalid if it has a problem. With
    // an equal hash it is approved, even if a problem was found later, and the copy only sets
    // copy_missing. With another hash the copy decides: if it is there the old version goes on
    // loading as update_pending, if it is gone the record falls back to pending or invalid. An
    // empty hash counts as different.
    const Case cases[] = {
        {"never approved",
         nullptr,
         kHashB,
         false,
         false,
         ApprovalState::pending,
         waiting,
         {},
         false},
        {"never approved, with a problem",
         nullptr,
         kHashB,
         false,
         true,
         ApprovalState::invalid,
         problem,
         {},
         false},
        {"approved for another mod",
         "mod/other.mod",
         kHashA,
         true,
         false,
         ApprovalState::pending,
         coded_with_texts("approved_other_mod", {"Approved Mod"}),
         {},
         false},
        {"approved for another mod, with a problem",
         "mod/other.mod",
         kHashA,
         true,
         true,
         ApprovalState::invalid,
         problem,
         {},
         false},
        {"approved, copy there", "mod/p.mod", kHashA, true, false, ApprovalState::approved,
         coded_with_texts("approved_on", {"2026-03-04", "aaaaaaaa\xE2\x80\xA6"}), copy_a, false},
        {"approved, copy to be made", "mod/p.mod", kHashA, false, false, ApprovalState::approved,
         coded_with_texts("approved_on", {"2026-03-04", "aaaaaaaa\xE2\x80\xA6"}), copy_a, true},
        {"approved, problem found later", "mod/p.mod", kHashA, true, true, ApprovalState::approved,
         coded_with_texts("approved_on", {"2026-03-04", "aaaaaaaa\xE2\x80\xA6"}), copy_a, false},
        {"changed, copy there", "mod/p.mod", kHashB, true, false, ApprovalState::update_pending,
         coded_with_texts("update_waits", {"2.0.0", "bbbbbbbb\xE2\x80\xA6", "1.0.0"}), copy_a,
         false},
        {"changed into something broken, copy there", "mod/p.mod", kHashB, true, true,
         ApprovalState::update_pending,
         coded_message("update_invalid", {problem, literal_message("1.0.0")}), copy_a, false},
        {"changed into something broken, copy gone",
         "mod/p.mod",
         kHashB,
         false,
         true,
         ApprovalState::invalid,
         coded_message("approved_gone", {problem, literal_message("1.0.0")}),
         {},
         false},
        {"changed, copy gone",
         "mod/p.mod",
         kHashB,
         false,
         false,
         ApprovalState::pending,
         coded_with_texts("changed_copy_missing", {"1.0.0", "bbbbbbbb\xE2\x80\xA6"}),
         {},
         false},
        {"no fingerprint never equals",
         "mod/p.mod",
         "",
         false,
         true,
         ApprovalState::invalid,
         coded_message("approved_gone", {problem, literal_message("1.0.0")}),
         {},
         false},
    };
    for (const Case& c : cases) {
        std::vector<ModPlugin> plugins{record("p", "mod/p.mod", "P", c.own_hash)};
        if (c.has_problem) plugins[0].set_problem(problem);
        trevn::TrustToml trust;
        // A null entry leaves trust empty, which is not the same as an approval bound to another
        // mod.
        if (c.approved_for != nullptr)
            trust.approvals.push_back(approval("p", c.approved_for, kHashA));
        CopyRecorder copies;
        copies.intact[kHashA] = c.copy_intact;

        trevn::classify_mod_plugins(plugins, trust, {}, kTrevn, copies.callback());
        const ModPlugin& plugin = plugins[0];
        EXPECT_EQ(plugin.state, c.state) << c.label;
        EXPECT_EQ(plugin.note, c.note) << c.label << ": " << plugin.note_text;
        EXPECT_EQ(plugin.note_text, trevn::i18n::render_english(c.note)) << c.label;
        EXPECT_EQ(plugin.copy_folder, c.copy_folder) << c.label;
        EXPECT_EQ(plugin.copy_missing, c.copy_missing) << c.label;
        // The approval is attached to the record even when it belongs to another mod; only
        // approved_here tells whether it is for this one.
        EXPECT_EQ(plugin.approval.has_value(), c.approved_for != nullptr) << c.label;
        EXPECT_EQ(plugin.approved_here,
                  c.approved_for != nullptr && std::string(c.approved_for) == "mod/p.mod")
            << c.label;
        // Just these two states load, and in both of them the expected copy_folder is that of the
        // approved hash, never of the mod's present content.
        EXPECT_EQ(plugin.loads(),
                  c.state == ApprovalState::approved || c.state == ApprovalState::update_pending)
            << c.label;
        // A record with kHashB may only ask for kHashA, the approved content. In cases without a
        // question the loop has nothing to compare.
        for (const std::string& asked : copies.asked) EXPECT_EQ(asked, "p/" + kHashA) << c.label;
        // Classification writes its verdict to note and state and leaves the scan's problem as it
        // was.
        EXPECT_EQ(plugin.problem, c.has_problem ? problem : Message{}) << c.label;
    }
}

TEST(ModClassification, SameIdInSeveralMods) {
    CopyRecorder copies;
    copies.intact[kHashA] = true;

    // Approved for the second of two mods: it is classified alone, the other gives way.
    std::vector<ModPlugin> two{record("p", "mod/one.mod", "One"),
                               record("p", "mod/two.mod", "Two")};
    // The approval goes to the second mod on purpose: were the first one listed simply to win, the
    // states below would be swapped.
    trevn::TrustToml trust;
    trust.approvals.push_back(approval("p", "mod/two.mod", kHashA));
    trevn::classify_mod_plugins(two, trust, {}, kTrevn, copies.callback());
    EXPECT_EQ(two[0].state, ApprovalState::conflict);
    EXPECT_EQ(two[0].note, coded_with_texts("conflict_bound", {"Two"}));
    EXPECT_EQ(two[0].other_mods, std::vector<std::string>{"Two"});
    // The losing record carries the approval as well, since it has the same id, but is not
    // approved here.
    EXPECT_TRUE(two[0].approval.has_value());
    EXPECT_FALSE(two[0].approved_here);
    EXPECT_EQ(two[1].state, ApprovalState::approved);
    EXPECT_EQ(two[1].other_mods, std::vector<std::string>{"One"});
    EXPECT_TRUE(two[1].approved_here);

    // None approved: every one is in conflict and names all of them.
    std::vector<ModPlugin> three{record("p", "mod/a.mod", "A"), record("p", "mod/b.mod", "B"),
                                 record("p", "mod/c.mod", "C")};
    // Without an approval the order of the playset does not settle anything, so none of the three
    // loads.
    trevn::classify_mod_plugins(three, trevn::TrustToml{}, {}, kTrevn, copies.callback());
    for (const ModPlugin& plugin : three) {
        EXPECT_EQ(plugin.state, ApprovalState::conflict);
        // The texts are the number of mods, the plugin's id and the quoted list, which includes
        // the record's own mod, unlike other_mods below.
        EXPECT_EQ(plugin.note, coded_with_texts("conflict_none", {"3", "p", "'A', 'B', 'C'"}));
        EXPECT_EQ(plugin.other_mods.size(), 2u);
    }
    // The middle record leaves out only itself and keeps the others in playset order.
    EXPECT_EQ(three[1].other_mods, (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(three[0].note_text,
              "3 enabled mods have a plugin 'p' ('A', 'B', 'C') and none is approved for it, so "
              "none loads; approve the one to use");
}

TEST(ModClassification, LocalPluginShadowsEvenAnApprovedOne) {
    CopyRecorder copies;
    copies.intact[kHashA] = true;
    std::vector<ModPlugin> plugins{record("p", "mod/one.mod", "One"),
                                   record("p", "mod/two.mod", "Two"),
                                   record("q", "mod/one.mod", "One")};
    trevn::TrustToml trust;
    trust.approvals.push_back(approval("p", "mod/one.mod", kHashA));
    // The id p is given as a local plugin, which takes precedence over the approval and over the
    // conflict between the two mods.
    trevn::classify_mod_plugins(plugins, trust, {"p"}, kTrevn, copies.callback());
    EXPECT_EQ(plugins[0].state, ApprovalState::shadowed);
    EXPECT_EQ(plugins[0].note, coded_message("shadowed"));
    EXPECT_EQ(plugins[0].other_mods, std::vector<std::string>{"Two"});
    // The approval stays visible on a shadowed record, but no copy folder is set and it does not
    // load.
    EXPECT_TRUE(plugins[0].approved_here);
    EXPECT_TRUE(plugins[0].copy_folder.empty());
    EXPECT_FALSE(plugins[0].loads());
    EXPECT_EQ(plugins[1].state, ApprovalState::shadowed);
    EXPECT_EQ(plugins[1].other_mods, std::vector<std::string>{"One"});
    EXPECT_EQ(plugins[2].state, ApprovalState::pending);  // other ids are not touched
}

TEST(ModClassification, BadFolderNamesTakePartInNothing) {
    CopyRecorder copies;
    std::vector<ModPlugin> plugins{record("P", "mod/one.mod", "One"),
                                   record("P", "mod/two.mod", "Two")};
    // This problem keeps the records out of the matching by id; without it the two would share
    // one.
    for (ModPlugin& plugin : plugins) plugin.set_problem(coded_message("bad_folder_id"));
    trevn::TrustToml trust;
    // An approval and a local plugin of the same name are both supplied, so that either one would
    // show if the bad name were matched after all.
    trust.approvals.push_back(approval("P", "mod/one.mod", kHashA));
    trevn::classify_mod_plugins(plugins, trust, {"P"}, kTrevn, copies.callback());
    for (const ModPlugin& plugin : plugins) {
        EXPECT_EQ(plugin.state, ApprovalState::invalid);
        EXPECT_EQ(plugin.note, coded_message("bad_folder_id"));
        EXPECT_TRUE(plugin.other_mods.empty());
        EXPECT_FALSE(plugin.approval.has_value());
    }
    // No copy is even looked for, since no approval was matched.
    EXPECT_TRUE(copies.asked.empty());
}

TEST(ModClassification, RunningAgainStartsFromAClearRecord) {
    CopyRecorder copies;
    copies.intact[kHashA] = true;
    std::vector<ModPlugin> plugins{record("p", "mod/one.mod", "One"),
                                   record("p", "mod/two.mod", "Two")};
    trevn::TrustToml trust;
    trust.approvals.push_back(approval("p", "mod/one.mod", kHashA));
    trevn::classify_mod_plugins(plugins, trust, {}, kTrevn, copies.callback());
    // The first run has to leave approval, copy folder and other mods behind, or the second would
    // have nothing to clear.
    ASSERT_EQ(plugins[0].state, ApprovalState::approved);

    // The approval was revoked and the second mod left the playset.
    plugins.pop_back();
    // Runs on the same records, not on fresh ones, so anything that the first run set and this one
    // did not reset would remain.
    trevn::classify_mod_plugins(plugins, trevn::TrustToml{}, {}, kTrevn, copies.callback());
    EXPECT_EQ(plugins[0].state, ApprovalState::pending);
    EXPECT_EQ(plugins[0].note, coded_with_texts("waiting_approval", {"aaaaaaaa\xE2\x80\xA6"}));
    EXPECT_FALSE(plugins[0].approval.has_value());
    EXPECT_FALSE(plugins[0].approved_here);
    EXPECT_TRUE(plugins[0].copy_folder.empty());
    EXPECT_TRUE(plugins[0].other_mods.empty());
    // What the scan found, the hash and the manifest, survives; only the results of classification
    // are cleared.
    EXPECT_EQ(plugins[0].hash, kHashA);
    EXPECT_TRUE(plugins[0].manifest.has_value());
}

TEST(ModPlugin, NamesAndTexts) {
    // The numbers of the states are fixed here along with their names, so reordering the
    // enumeration fails this test. 6 lies one past the last state and gives a question mark.
    const std::pair<std::uint32_t, const char*> names[] = {
        {0, "approved"}, {1, "update-pending"}, {2, "pending"}, {3, "conflict"},
        {4, "shadowed"}, {5, "invalid"},        {6, "?"},
    };
    for (const auto& [value, name] : names) {
        EXPECT_STREQ(trevn::approval_state_name(static_cast<ApprovalState>(value)), name);
    }
    // A record without a manifest has no version to show, and it starts as pending, the state that
    // loads nothing.
    ModPlugin bare;
    EXPECT_EQ(bare.version_text(), "?");
    EXPECT_EQ(bare.state, ApprovalState::pending);
    EXPECT_EQ(record("p", "e", "n").version_text(), "2.0.0");
    const std::vector<ModPlugin> plugins{record("p", "a", "A"), record("p", "b", "B")};
    EXPECT_EQ(trevn::mod_names_list(plugins), "'A', 'B'");
    // An empty list gives an empty text, with no quotes.
    EXPECT_EQ(trevn::mod_names_list(std::vector<ModPlugin>{}), "");
}

}  // namespace
