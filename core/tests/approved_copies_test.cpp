/*
 * Tests how approved plugin folders are copied, kept, pruned and revoked, against real files in
 * temporary folders. A copy lives at data/trevn/approved/<id>/<hash> below the trevn folder, and
 * trust.toml beside it records which hash is approved for an id. The helpers build both halves of
 * that state, then a test calls one operation and compares folder listings, file contents and
 * error texts with what it expects. Refusals are checked for what they leave untouched as much as
 * for their message. Several tests run a table of cases, with SCOPED_TRACE naming the one that
 * failed.
 */
#include "core/plan/approved_copies.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/base/file_lock.h"
#include "core/base/text.h"
#include "core/formats/manifest.h"
#include "core/formats/version.h"
#include "core/plan/folder_fingerprint.h"
#include "core/tests/temp_folder.h"
#include "core/tests/wine_fs_probe.h"

namespace {

using trevn::Approval;
using trevn::TrustToml;
using trevn::test::TempFolder;

// Three well-formed folder hashes of 64 lower-case hex digits. They serve as names only and do not
// match the contents of the folders that carry them. Their order as text, kH1 before kH2 before
// kH3, is the order names_in returns them in.
const std::string kH1(64, '1');
const std::string kH2(64, '2');
const std::string kH3(64, '3');

// A plugin folder as a mod ships it; the case of names must survive the copy.
std::filesystem::path write_plugin(const TempFolder& temp, const std::wstring& where) {
    // Files at two depths with mixed-case names, so a copy that stayed at the top level or changed
    // the case would show in the listings.
    temp.write(where + L"/plugin.toml", "id = \"map-tools\"\n");
    temp.write(where + L"/MapTools.dll", "MZ fake dll");
    temp.write(where + L"/Data/Rules.TXT", "rules");
    return temp / where;
}

// Reduces a folder to one string, so that a source and its copy can be compared by content in a
// single check.
std::string hash_of(const std::filesystem::path& folder) {
    return trevn::hash_plugin_folder(folder).hash;
}

// The names in a folder, sorted; empty when it is missing.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    // The error_code overloads keep a missing folder from throwing: the constructor sets the error
    // and the loop body does not run. Subfolders are listed by name but not entered.
    for (std::filesystem::directory_iterator it(folder, ignored), end; !ignored && it != end;
         it.increment(ignored)) {
        names.push_back(trevn::utf8_from_wide(it->path().filename().native()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The parameter hides the namespace trevn for plain use, but a name before :: is looked up among
// namespaces and types only, so trevn::approved_root still resolves.
std::filesystem::path id_folder(const TempFolder& trevn, const std::string& id) {
    return trevn::approved_root(trevn.path()) / trevn::wide_from_utf8(id);
}

// An id folder holding copies named by the given hashes (each with one file).
void make_entries(const TempFolder& trevn, const std::string& id,
                  const std::vector<std::string>& names) {
    // The names are written as given, without a check, so a test can also plant a staging folder
    // or a hash in capitals.
    for (const std::string& name : names) {
        trevn.write(L"data/trevn/approved/" + trevn::wide_from_utf8(id) + L"/" +
                        trevn::wide_from_utf8(name) + L"/x.dll",
                    "x");
    }
}

// Values are given by position and so depend on the member order of Approval. Just the id and the
// hash vary; the line is 0 because the record was made in memory.
Approval approval(const std::string& id, const std::string& hash) {
    return Approval{id, "1.0.0", "mod/ugc_1.mod", "Mod", "1", hash, "2026-12-13T10:00:00Z", 0};
}

// Goes through save_trust_toml, so the tests start from a file in the loader's own format. A
// failed ASSERT_TRUE leaves this helper and marks the test as failed, but the calling test runs
// on.
void write_trust_at(const std::filesystem::path& trevn, const std::vector<Approval>& approvals) {
    TrustToml trust;
    trust.approvals = approvals;
    std::string error;
    ASSERT_TRUE(trevn::save_trust_toml(trevn / L"trust.toml", trust, error)) << error;
}

void write_trust(const TempFolder& trevn, const std::vector<Approval>& approvals) {
    write_trust_at(trevn.path(), approvals);
}

// A path is built only from a valid id and a valid hash; anything else gives an empty path. The
// cases cover ways out of the folder, capitals, the loader's own id and hashes one digit short or
// long. The one ending in "/." has 62 + 2 = 64 characters, so a length check alone would let it
// through.
TEST(ApprovedCopies, PathOnlyForAPluginIdAndAFolderHash) {
    struct Case {
        std::string id;
        std::string hash;
        bool valid;
    };
    const Case cases[] = {
        {"map-tools", kH1, true},
        {"", kH1, false},
        {"..", kH1, false},
        {".", kH1, false},
        {"a/../..", kH1, false},
        {"a\\b", kH1, false},
        {"Map-Tools", kH1, false},
        {"trevn", kH1, false},
        {"map-tools", "", false},
        {"map-tools", std::string(64, 'A'), false},
        {"map-tools", std::string(63, 'a'), false},
        {"map-tools", std::string(65, 'a'), false},
        {"map-tools", std::string(62, 'a') + "/.", false},
        {"map-tools", "..", false},
    };
    const std::filesystem::path root = L"C:\\games\\trevn";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id + " " + c.hash);
        const std::filesystem::path path = trevn::approved_copy_path(root, c.id, c.hash);
        if (c.valid) {
            EXPECT_EQ(path, root / L"data" / L"trevn" / L"approved" / trevn::wide_from_utf8(c.id) /
                                trevn::wide_from_utf8(c.hash));
        } else {
            EXPECT_TRUE(path.empty());
        }
    }
}

// The trevn folder does not exist beforehand, so the call has to create the whole chain of folders
// down to the copy.
TEST(ApprovedCopies, MakesAVerifiedCopyByRenamingItsStagingFolder) {
    TempFolder temp;
    const auto source = write_plugin(temp, L"mod/trevn/map-tools");
    const std::string hash = hash_of(source);
    std::string error;
    ASSERT_TRUE(trevn::make_approved_copy(temp / L"trevn", "map-tools", source, hash, error))
        << error;
    const auto copy = trevn::approved_copy_path(temp / L"trevn", "map-tools", hash);
    EXPECT_EQ(hash_of(copy), hash);
    // The sort compares bytes, which puts capitals before small letters: "Data", "MapTools.dll",
    // then "plugin.toml".
    EXPECT_EQ(names_in(copy), (std::vector<std::string>{"Data", "MapTools.dll", "plugin.toml"}));
    EXPECT_EQ(names_in(copy / L"Data"), std::vector<std::string>{"Rules.TXT"});
    // Nothing but the copy is left beside it: the staging folder became the copy.
    EXPECT_EQ(names_in(copy.parent_path()), std::vector<std::string>{hash});
}

// A second call for a copy that already matches its hash must succeed without writing. The open
// handle turns any attempt to replace it into a failure that the test can see.
TEST(ApprovedCopies, LeavesAnIntactCopyAlone) {
    TempFolder temp;
    const auto source = write_plugin(temp, L"mod/trevn/map-tools");
    const std::string hash = hash_of(source);
    std::string error;
    ASSERT_TRUE(trevn::make_approved_copy(temp / L"trevn", "map-tools", source, hash, error));
    const auto copy = trevn::approved_copy_path(temp / L"trevn", "map-tools", hash);
    // Held open as a running game holds its DLL: any replacement would fail.
    HANDLE dll = CreateFileW((copy / L"MapTools.dll").c_str(), GENERIC_READ, FILE_SHARE_READ,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(dll, INVALID_HANDLE_VALUE);
    // The handle shares reading but not deletion, so the files can still be hashed while the
    // folder cannot be removed or renamed away.
    EXPECT_TRUE(trevn::make_approved_copy(temp / L"trevn", "map-tools", source, hash, error))
        << error;
    CloseHandle(dll);
    EXPECT_EQ(names_in(copy.parent_path()), std::vector<std::string>{hash});
}

// The folder carries the right hash as its name, but its contents do not match. The name alone
// must not be accepted as proof that the copy is intact.
TEST(ApprovedCopies, ReplacesADamagedCopy) {
    TempFolder temp;
    const auto source = write_plugin(temp, L"mod/trevn/map-tools");
    const std::string hash = hash_of(source);
    const auto copy = trevn::approved_copy_path(temp / L"trevn", "map-tools", hash);
    temp.write(copy / L"MapTools.dll", "edited after approval");
    // An added file counts as damage just as an edited one does. The copy has to be replaced as a
    // whole, since writing the source's files over it would leave this one behind.
    temp.write(copy / L"extra.dll", "added");
    std::string error;
    ASSERT_TRUE(trevn::make_approved_copy(temp / L"trevn", "map-tools", source, hash, error))
        << error;
    EXPECT_EQ(hash_of(copy), hash);
    EXPECT_EQ(TempFolder::read(copy / L"MapTools.dll"), "MZ fake dll");
    EXPECT_FALSE(TempFolder::exists(copy / L"extra.dll"));
}

TEST(ApprovedCopies, DamagedCopyThatCannotBeRemoved) {
    TempFolder temp;
    const auto source = write_plugin(temp, L"mod/trevn/map-tools");
    const std::string hash = hash_of(source);
    const auto copy = trevn::approved_copy_path(temp / L"trevn", "map-tools", hash);
    // The damaged copy holds this single file. It is opened below without FILE_SHARE_DELETE, so
    // deleting it fails as long as the handle is open.
    const auto locked = temp.write(copy / L"locked.dll", "open elsewhere");
    HANDLE open = CreateFileW(locked.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    std::string error;
    // The result is stored so that the handle can be closed before any check runs.
    const bool made = trevn::make_approved_copy(temp / L"trevn", "map-tools", source, hash, error);
    CloseHandle(open);
    EXPECT_FALSE(made);
    // rfind with position 0 can match only at the start, so comparing with 0 is a prefix test. The
    // text is cut at "(error " because the number after it comes from the system.
    EXPECT_EQ(error.rfind("cannot replace the damaged copy " +
                              trevn::utf8_from_wide(copy.native()) + " (error ",
                          0),
              0u)
        << error;
    // The damaged folder keeps its name and no staging folder stands beside it.
    EXPECT_EQ(names_in(copy.parent_path()), std::vector<std::string>{hash});
}

// The cases share one temporary folder and run in order, each starting from what the one before it
// left. Moving or removing a case can therefore change what a later one meets, unless its setup
// clears the id folder itself.
TEST(ApprovedCopies, FailuresLeaveNoStagingFolderAndNoDestination) {
    TempFolder temp;
    const auto source = write_plugin(temp, L"mod/trevn/map-tools");
    const std::string hash = hash_of(source);
    const auto trevn = temp / L"trevn";
    // This local variable hides the helper function of the same name for the rest of the test. The
    // setup lambdas capture it by reference.
    const auto id_folder = trevn::approved_root(trevn) / L"map-tools";
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::string id;
        std::filesystem::path source;
        std::string hash;
        std::string error_start;
        std::vector<std::string> left;  // in the id folder afterwards
    };
    const Case cases[] = {
        {"a file where the copy goes: the rename fails",
         [&] { temp.write(id_folder / trevn::wide_from_utf8(hash), "in the way"); },
         "map-tools",
         source,
         hash,
         "cannot move the copy to " +
             trevn::utf8_from_wide((id_folder / trevn::wide_from_utf8(hash)).native()) + " (error ",
         {hash}},
        {"a file where the id folder goes",
         [&] {
             // The case before left id_folder as a folder with a file in it, so it has to go
             // before a plain file can take its name.
             std::filesystem::remove_all(id_folder);
             temp.write(id_folder, "a file");
         },
         "map-tools",
         source,
         hash,
         "cannot create " + trevn::utf8_from_wide(id_folder.native()),
         {}},
        {"the files changed since they were shown",
         [&] { std::filesystem::remove_all(id_folder); },
         "map-tools",
         source,
         kH1,
         "the plugin's files changed (hash " + trevn::short_hash(hash) + ", not " +
             trevn::short_hash(kH1) + "); look at it again",
         {}},
        {"the source is gone", [] {}, "map-tools", temp / L"mod/trevn/missing", hash, "", {}},
        {"an empty id", [] {}, "", source, hash, "'' is not a plugin id", {}},
        {"a parent id", [] {}, "..", source, hash, "'..' is not a plugin id", {}},
        {"the loader's id",
         [] {},
         "trevn",
         source,
         hash,
         "id 'trevn' is reserved for the loader",
         {}},
        {"an upper-case hash",
         [] {},
         "map-tools",
         source,
         std::string(64, 'A'),
         "'" + std::string(64, 'A') + "' is not a folder hash",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        std::string error;
        EXPECT_FALSE(trevn::make_approved_copy(trevn, c.id, c.source, c.hash, error));
        // The case with the missing source expects an empty prefix, which any text satisfies; this
        // check still demands that some reason is given.
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << error;
        // In the case where a file stands in place of the id folder there is nothing to list. The
        // same holds when the folder does not exist.
        if (std::filesystem::is_directory(id_folder)) {
            EXPECT_EQ(names_in(id_folder), c.left);
        }
    }
    EXPECT_EQ(hash_of(source), hash) << "the source is never touched";
}

// Pruning removes each entry of one id folder that is not named in the keep list, and leaves the
// folders of other ids alone.
TEST(ApprovedCopies, PruneKeepsTheCopyInUse) {
    TempFolder trevn;
    make_entries(trevn, "map-tools", {kH1, kH2, kH3, ".new-12-345"});
    // A plain file among the copies is removed as well, not only folders.
    trevn.write(L"data/trevn/approved/map-tools/stray.txt", "x");
    make_entries(trevn, "other", {kH1});
    const std::string upper_a(64, 'A');
    make_entries(trevn, "map-tools", {upper_a});
    // Keep entries match without regard to case: 64 times 'a' saves the folder named with 64 times
    // 'A'. The empty string stands for no copy and is skipped. Of the six entries, kH1, kH3, the
    // staging folder and the stray file go, while kH2 and the capital one stay.
    trevn::prune_approved_copies(trevn.path(), "map-tools", {kH2, "", std::string(64, 'a')});
    EXPECT_EQ(names_in(id_folder(trevn, "map-tools")), (std::vector<std::string>{kH2, upper_a}));
    EXPECT_EQ(names_in(id_folder(trevn, "other")), std::vector<std::string>{kH1});

    // With nothing kept, the id folder goes too.
    trevn::prune_approved_copies(trevn.path(), "map-tools", {""});
    EXPECT_FALSE(TempFolder::exists(id_folder(trevn, "map-tools")));
    EXPECT_EQ(names_in(trevn::approved_root(trevn.path())), std::vector<std::string>{"other"});
    trevn::prune_approved_copies(trevn.path(), "missing", {});  // nothing to do, no failure
}

// One bad value cancels the whole call. In the last case kH1 is a valid entry, yet the ".." beside
// it means that kH2 is not removed either.
TEST(ApprovedCopies, PruneRefusesBadIdsAndHashesRemovingNothing) {
    struct Case {
        std::string id;
        std::vector<std::string> keep;
    };
    const Case cases[] = {
        {"", {}},    // would have listed the approved root itself
        {"..", {}},  // the loader's data folder
        {".", {}},
        {"../../..", {}},  // the trevn folder
        {"map-tools/..", {}},
        {"Map-Tools", {}},
        {"map-tools", {std::string(64, 'A')}},
        {"map-tools", {kH1, ".."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // A fresh tree for each case, so that a removal in one case cannot affect the checks of
        // the next.
        TempFolder trevn;
        make_entries(trevn, "map-tools", {kH1, kH2});
        // These two files lie above the approved root, where the ids made of dots would lead.
        trevn.write(L"data/trevn/last-start.toml", "x");
        trevn.write(L"trevn.toml", "x");
        trevn::prune_approved_copies(trevn.path(), c.id, c.keep);
        EXPECT_EQ(names_in(id_folder(trevn, "map-tools")), (std::vector<std::string>{kH1, kH2}));
        EXPECT_TRUE(TempFolder::exists(trevn / L"data/trevn/last-start.toml"));
        EXPECT_TRUE(TempFolder::exists(trevn / L"trevn.toml"));
    }
}

TEST(ApprovedCopies, PruneDoesNotFollowAnIdFolderThatIsALink) {
    if (!trevn::test::fs_probe().under_wine) GTEST_SKIP() << "Unix links exist only under Wine";
    TempFolder temp;
    // The linked folder looks just like an id folder with one copy, so code that followed the link
    // would find something to remove.
    const auto kept = temp.write(L"elsewhere/" + trevn::wide_from_utf8(kH1) + L"/x.dll", "x");
    std::filesystem::create_directories(trevn::approved_root(temp / L"trevn"));
    const auto link = trevn::approved_root(temp / L"trevn") / L"map-tools";
    ASSERT_TRUE(trevn::test::make_unix_symlink(link, temp / L"elsewhere"));
    trevn::prune_approved_copies(temp / L"trevn", "map-tools", {});
    // The two calls take different ways: with an empty list the id folder itself is due to go,
    // while with kH2 only the entry kH1 would be.
    trevn::prune_approved_copies(temp / L"trevn", "map-tools", {kH2});
    EXPECT_EQ(TempFolder::read(kept), "x");
    trevn::test::remove_unix_symlink(link);
}

// Start-up's removal of stale copies touches only a copy or an id folder directly below the
// approved root, named for a fingerprint and a plugin id (without case, as the file system
// matches them).
TEST(ApprovedCopies, StaleRemovalTouchesOnlyCopiesBelowTheRoot) {
    struct Case {
        const char* name;
        // Joined to the trevn folder without being normalized, so the ".." parts reach
        // remove_stale_copy as written.
        std::wstring stale;  // below the trevn folder
        bool removed;
    };
    const std::wstring h1 = trevn::wide_from_utf8(kH1);
    const Case cases[] = {
        {"a copy", L"data/trevn/approved/map-tools/" + h1, true},
        {"a copy of a folder spelled in capitals", L"data/trevn/approved/Map-Tools/" + h1, true},
        {"a copy named in capitals", L"data/trevn/approved/map-tools/" + std::wstring(64, L'A'),
         true},
        {"an id folder", L"data/trevn/approved/map-tools", true},
        {"a name that is no fingerprint", L"data/trevn/approved/map-tools/notes", false},
        {"a folder that is no plugin id", L"data/trevn/approved/My Plugins", false},
        {"the approved root", L"data/trevn/approved", false},
        {"a way out", L"data/trevn/approved/../../trevn", false},
        {"a way out below an id", L"data/trevn/approved/map-tools/../../last-start.toml", false},
        {"deeper inside a copy", L"data/trevn/approved/map-tools/" + h1 + L"/" + h1, false},
        {"outside the root", L"plugins/" + h1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder trevn;
        // Each case's path exists once the files below are written, otherwise a refusal could not
        // be told from a path with nothing there. The ways out have real targets too:
        // approved/../../trevn goes up to data and back down to data/trevn, and
        // map-tools/../../last-start.toml arrives at data/trevn/last-start.toml.
        const std::filesystem::path stale = trevn / c.stale;
        for (const std::wstring& file : std::vector<std::wstring>{
                 L"data/trevn/approved/map-tools/" + h1 + L"/x.dll",
                 L"data/trevn/approved/map-tools/" + std::wstring(64, L'A') + L"/x.dll",
                 L"data/trevn/approved/map-tools/notes/x.txt",
                 L"data/trevn/approved/map-tools/" + h1 + L"/" + h1 + L"/x.dll",
                 L"data/trevn/approved/My Plugins/x.txt", L"data/trevn/last-start.toml",
                 L"plugins/" + h1 + L"/x.dll", L"trevn.toml"}) {
            trevn.write(file, "x");
        }
        // An empty string means that the path was removed; otherwise it holds the reason for the
        // refusal.
        const std::string refused = trevn::remove_stale_copy(trevn.path(), stale);
        EXPECT_EQ(refused.empty(), c.removed) << refused;
        EXPECT_EQ(TempFolder::exists(stale), !c.removed);
        // Checked after the permitted removals too: taking out a copy or an id folder must not
        // reach its neighbours or anything above it.
        EXPECT_TRUE(TempFolder::exists(trevn / L"data/trevn/last-start.toml"));
        EXPECT_TRUE(TempFolder::exists(trevn / L"trevn.toml"));
        EXPECT_TRUE(TempFolder::exists(trevn / (L"plugins/" + h1 + L"/x.dll")));
        EXPECT_TRUE(TempFolder::exists(trevn / L"data/trevn/approved/My Plugins/x.txt"));
    }
}

// A link anywhere from the data folder down leads out of the approved root: nothing behind
// it is removed. (Wine makes such links as Unix symbolic links.)
TEST(ApprovedCopies, StaleRemovalDoesNotFollowLinksOnTheWay) {
    if (!trevn::test::fs_probe().under_wine) GTEST_SKIP() << "Unix links exist only under Wine";
    const std::wstring h1 = trevn::wide_from_utf8(kH1);
    // Each level is made a link in turn, from the data folder down to the id folder, since
    // checking the last folder alone would miss a link higher up.
    for (const std::wstring linked : std::vector<std::wstring>{
             L"data", L"data/trevn", L"data/trevn/approved", L"data/trevn/approved/map-tools"}) {
        SCOPED_TRACE(trevn::utf8_from_wide(linked));
        TempFolder temp;
        // The tree the link points into, laid out as the approved tree would be below it.
        const std::wstring below =
            std::wstring(L"data/trevn/approved/map-tools/").substr(linked.size() + 1);
        // The part of the path below the link is what remains after cutting off linked and its
        // slash. For "data" that is "trevn/approved/map-tools/"; for the full 29 characters the
        // cut is at 30, the end of the text, and nothing remains. Followed through the link, the
        // stale path would thus end at this very file.
        const auto kept = temp.write(L"elsewhere/" + below + h1 + L"/x.dll", "x");
        const std::filesystem::path trevn = temp / L"trevn";
        const std::filesystem::path link = trevn / linked;
        // Only the folders above the link are made, because the link itself has to take the next
        // name.
        std::filesystem::create_directories(link.parent_path());
        ASSERT_TRUE(trevn::test::make_unix_symlink(link, temp / L"elsewhere"));
        // Both shapes that may otherwise be removed are tried, a copy and a whole id folder, so
        // the link is the sole ground for refusing.
        for (const std::filesystem::path& stale :
             std::vector<std::filesystem::path>{trevn / L"data/trevn/approved/map-tools" / h1,
                                                trevn / L"data/trevn/approved/map-tools"}) {
            const std::string refused = trevn::remove_stale_copy(trevn, stale);
            // The message has other text before this part, so it is searched for instead of
            // compared as a prefix.
            EXPECT_NE(refused.find(" is a link; approved copies behind it are left alone"),
                      std::string::npos)
                << refused;
        }
        EXPECT_EQ(TempFolder::read(kept), "x");
        trevn::test::remove_unix_symlink(link);
    }
}

// The hash passed in is that of the copy in use, which need not be the approved one. Here kH1 is
// approved and kH2 is in use, so the approval goes, kH1 and kH3 are removed and kH2 stays.
TEST(ApprovedCopies, RevokeRemovesTheApprovalAndTheCopiesNotInUse) {
    TempFolder trevn;
    write_trust(trevn, {approval("map-tools", kH1), approval("other", kH2)});
    make_entries(trevn, "map-tools", {kH1, kH2, kH3});
    make_entries(trevn, "other", {kH2});
    std::string error;
    ASSERT_TRUE(trevn::revoke_approval(trevn.path(), "map-tools", kH2, error)) << error;
    const TrustToml after = trevn::read_trust_toml(trevn / L"trust.toml");
    ASSERT_EQ(after.approvals.size(), 1u);
    EXPECT_EQ(after.approvals[0].id, "other");
    EXPECT_EQ(names_in(id_folder(trevn, "map-tools")), std::vector<std::string>{kH2});
    // The other id has a copy with the same hash as its name; pruning works within one id folder
    // and leaves it.
    EXPECT_EQ(names_in(id_folder(trevn, "other")), std::vector<std::string>{kH2});

    // Revoking an id that has no approval still prunes, and writes nothing.
    const auto before = TempFolder::read(trevn / L"trust.toml");
    // An empty hash means that no copy is in use, so the last copy goes and the id folder with it.
    ASSERT_TRUE(trevn::revoke_approval(trevn.path(), "map-tools", "", error)) << error;
    EXPECT_FALSE(TempFolder::exists(id_folder(trevn, "map-tools")));
    EXPECT_EQ(TempFolder::read(trevn / L"trust.toml"), before);
}

// Both the trust file and the copies must be as before after a refusal. That holds only if the id,
// the hash in use and the trust file are checked before the first change.
TEST(ApprovedCopies, RevokeRefusesChangingNothing) {
    struct Case {
        const char* name;
        std::string trust_text;  // empty: a valid file with the approval
        std::string id;
        std::string in_use;
        std::string error;
    };
    const Case cases[] = {
        {"trust.toml does not parse", "[[plugin]\n", "map-tools", "",
         "trevn/trust.toml does not parse ("},
        {"an empty id", "", "", "", "'' is not a plugin id"},
        {"a parent id", "", "..", "", "'..' is not a plugin id"},
        {"a hash in use that is not a hash", "", "map-tools", "..",
         "'..' is not a folder hash (64 lower-case hex digits)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder trevn;
        // An empty text selects a valid file with an approval for map-tools, so that a wrongly
        // accepted call would have something to remove.
        if (c.trust_text.empty()) {
            write_trust(trevn, {approval("map-tools", kH1)});
        } else {
            trevn.write(L"trust.toml", c.trust_text);
        }
        make_entries(trevn, "map-tools", {kH1, kH2});
        // The text is compared as a whole, which also catches a rewrite that keeps the same
        // approvals.
        const auto before = TempFolder::read(trevn / L"trust.toml");
        std::string error;
        EXPECT_FALSE(trevn::revoke_approval(trevn.path(), c.id, c.in_use, error));
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(TempFolder::read(trevn / L"trust.toml"), before);
        EXPECT_EQ(names_in(id_folder(trevn, "map-tools")), (std::vector<std::string>{kH1, kH2}));
    }
}

TEST(ApprovedCopies, NoteAboutABrokenTrustFile) {
    struct Case {
        std::string error;
        uint32_t line;
        std::string note;
    };
    const Case cases[] = {
        {"", 0, ""},
        {"unknown key 'x'", 4,
         "trevn/trust.toml does not parse (unknown key 'x', line 4): no plugin from a mod is "
         "approved until it is fixed or removed"},
        {"cannot read C:/t/trust.toml", 0,
         "trevn/trust.toml does not parse (cannot read C:/t/trust.toml): no plugin from a mod "
         "is approved until it is fixed or removed"},
    };
    for (const Case& c : cases) {
        TrustToml trust;
        trust.error = c.error;
        trust.line = c.line;
        trust.present = true;
        EXPECT_EQ(trevn::trust_problem_note(trust), c.note);
    }
}

// --- approving ---

trevn::ModPlugin mod_plugin(const std::filesystem::path& folder, const std::string& hash) {
    trevn::ModPlugin plugin;
    plugin.id = "map-tools";
    plugin.mod.entry = "mod/ugc_77.mod";
    plugin.mod.name = "Better Maps";
    plugin.mod.workshop_id = "77";
    // The plugin lies at <mod>/trevn/map-tools, so two steps up lead to the mod's own folder.
    plugin.mod.folder = folder.parent_path().parent_path();
    plugin.folder = folder;
    plugin.hash = hash;
    trevn::Manifest manifest;
    manifest.id = "map-tools";
    // The parse result is used unchecked, so this text has to be a valid version. The approval
    // test expects the same text in trust.toml.
    manifest.version = *trevn::Version::parse("1.4.0-beta.2");
    plugin.manifest = manifest;
    return plugin;
}

// Most cases carry the faults of later checks as well, so the message shows which check came
// first. The first has a problem, no manifest, an old hash, a bad hash in use and a broken trust
// file, and must report the problem.
TEST(ApprovedCopies, ApproveRefusesInOrderWritingNothing) {
    struct Case {
        const char* name;
        std::function<void(trevn::ModPlugin&)> change;
        // The mark is needed because the record's hash is computed from files written inside the
        // loop, after this table is built.
        std::string hash;  // "=": the record's own
        std::string in_use;
        std::string trust_text;  // empty: no trust.toml
        std::string error_start;
    };
    // Gives the key plugin a number where approvals are written as [[plugin]] tables, so reading
    // it as trust.toml fails.
    const std::string broken_trust = "plugin = 3\n";
    const Case cases[] = {
        {"a problem comes first",
         [](trevn::ModPlugin& p) {
             p.problem_text = "plugin.toml: line 1: bad";
             p.manifest.reset();
         },
         kH1, "..", broken_trust, "cannot be approved: plugin.toml: line 1: bad"},
        {"then a missing manifest", [](trevn::ModPlugin& p) { p.manifest.reset(); }, kH1, "..",
         broken_trust, "cannot be approved: no plugin.toml"},
        {"then a hash the record no longer has", [](trevn::ModPlugin&) {}, kH1, "..", broken_trust,
         "the plugin changed since it was shown; look at it again"},
        {"an empty hash, also when the record's is empty",
         [](trevn::ModPlugin& p) { p.hash.clear(); }, "", "", "",
         "the plugin changed since it was shown; look at it again"},
        {"then a hash in use that is not a hash", [](trevn::ModPlugin&) {}, "=", "..", broken_trust,
         "'..' is not a folder hash"},
        {"then a trust.toml that does not parse", [](trevn::ModPlugin&) {}, "=", "", broken_trust,
         "trevn/trust.toml does not parse ("},
        {"then files that changed on disk", [](trevn::ModPlugin& p) { p.hash = kH2; }, kH2, "", "",
         "the plugin's files changed (hash "},
        {"an id that is not a plugin id", [](trevn::ModPlugin& p) { p.id = ".."; }, "=", "", "",
         "'..' is not a plugin id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const auto source = write_plugin(temp, L"mod/trevn/map-tools");
        trevn::ModPlugin plugin = mod_plugin(source, hash_of(source));
        // The change is made before "=" is resolved below, so that mark stands for the hash the
        // record has after the change.
        c.change(plugin);
        const auto trevn = temp / L"trevn";
        if (!c.trust_text.empty()) temp.write(L"trevn/trust.toml", c.trust_text);
        const auto before = TempFolder::read(trevn / L"trust.toml");
        std::string error;
        EXPECT_FALSE(trevn::approve_mod_plugin(trevn, plugin, c.hash == "=" ? plugin.hash : c.hash,
                                               c.in_use, error));
        EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << error;
        EXPECT_EQ(TempFolder::read(trevn / L"trust.toml"), before);
        // This covers the case of files changed on disk too, although its mismatch shows only once
        // the folder itself has been hashed.
        EXPECT_FALSE(TempFolder::exists(trevn / L"data")) << "no copy and no staging folder";
    }
}

// Follows an approval from start to end: the new copy is made, the entry for the id is replaced
// rather than doubled, and copies that are neither new nor in use are pruned.
TEST(ApprovedCopies, ApproveRecordsTheApprovalAfterTheCopyAndPrunes) {
    TempFolder temp;
    const auto source = write_plugin(temp, L"mod/trevn/map-tools");
    const std::string hash = hash_of(source);
    const auto trevn = temp / L"trevn";
    Approval old = approval("map-tools", kH1);
    old.mod = "mod/other.mod";  // approved for another mod: replaced, an approval is per id
    write_trust_at(trevn, {approval("other", kH2), old});
    // Two older copies: kH1 is passed below as the one in use and has to stay, kH3 is not and has
    // to go.
    for (const std::string& name : {kH1, kH3}) {
        temp.write(
            L"trevn/data/trevn/approved/map-tools/" + trevn::wide_from_utf8(name) + L"/x.dll", "x");
    }
    std::string error;
    ASSERT_TRUE(trevn::approve_mod_plugin(trevn, mod_plugin(source, hash), hash, kH1, error))
        << error;

    const TrustToml trust = trevn::read_trust_toml(trevn / L"trust.toml");
    ASSERT_EQ(trust.approvals.size(), 2u) << trust.error;
    // The file is written sorted by id, so "map-tools" comes first although "other" was given
    // first above.
    EXPECT_EQ(trust.approvals[1].id, "other");
    const Approval& a = trust.approvals[0];
    EXPECT_EQ(a.id, "map-tools");
    EXPECT_EQ(a.version, "1.4.0-beta.2");
    EXPECT_EQ(a.mod, "mod/ugc_77.mod");
    EXPECT_EQ(a.mod_name, "Better Maps");
    EXPECT_EQ(a.workshop_id, "77");
    EXPECT_EQ(a.hash, hash);
    // YYYY-MM-DDTHH:MM:SSZ has 14 digits and 6 other characters, 20 in all. The time itself
    // varies, so only the length is compared.
    EXPECT_EQ(a.approved.size(), 20u);
    // The new copy and the one the running game loaded stay; the old one goes.
    std::vector<std::string> expected = {hash, kH1};
    // The real hash can sort before or after kH1, while names_in returns its names in order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(trevn::approved_root(trevn) / L"map-tools"), expected);
    EXPECT_EQ(hash_of(trevn::approved_copy_path(trevn, "map-tools", hash)), hash);
}

// The copy is made before trust.toml's lock is taken, and the approvals are read only under that
// lock. The test holds the lock, waits for the copy to appear, changes the file and then lets the
// approval go on. A list read before the lock would bring "other" back.
TEST(ApprovedCopies, ApproveDoesNotUndoARevokeMadeWhileItCopied) {
    TempFolder temp;
    const auto source = write_plugin(temp, L"mod/trevn/map-tools");
    const std::string hash = hash_of(source);
    const auto trevn = temp / L"trevn";
    write_trust_at(trevn, {approval("other", kH2)});

    bool approved = false;
    std::string error;
    // Declared outside the block because the lock has to be released before the join. Joining
    // inside it would wait for a thread that is itself waiting for the lock.
    std::thread approver;
    {
        // The other program holds trust.toml's lock: the approval waits for it.
        const trevn::FileLock lock(trevn / L"trust.toml");
        // A fatal check can return from the test here because the thread has not started yet.
        ASSERT_TRUE(lock.held());
        approver = std::thread([&] {
            approved = trevn::approve_mod_plugin(trevn, mod_plugin(source, hash), hash, "", error);
        });
        const auto copy = trevn::approved_copy_path(trevn, "map-tools", hash);
        // Waits in steps of 5 ms, up to 12000 of them or about a minute, and stops as soon as the
        // copy is there.
        for (int i = 0; i < 12000 && !TempFolder::exists(copy); ++i) Sleep(5);
        // Not a fatal check: returning now would destroy a thread that has not been joined, and
        // that ends the whole process.
        EXPECT_TRUE(TempFolder::exists(copy));
        // Meanwhile the other program revokes "other".
        write_trust_at(trevn, {});
    }
    // approved and error are written by the other thread, so they may be read only after the join.
    approver.join();
    ASSERT_TRUE(approved) << error;
    const TrustToml trust = trevn::read_trust_toml(trevn / L"trust.toml");
    // One entry shows both effects: the revoke of "other" has held and the new approval was added
    // to the list as it stood then.
    ASSERT_EQ(trust.approvals.size(), 1u) << trust.error;
    EXPECT_EQ(trust.approvals[0].id, "map-tools");
}

}  // namespace
