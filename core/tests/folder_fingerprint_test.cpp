/*
 * Builds folders on disk and checks what hash_plugin_folder makes of them: one SHA-256 over a line
 * per file, in byte order of the lowercased names, or a problem text with no files. Expected
 * fingerprints are put together again with sha256_of from the bytes each test wrote, next to one
 * fixed value. Links are either made for real through FolderLink or reported by a substitute
 * attribute reader passed as the third argument, while a vector passed as the second collects the
 * file handles kept open. Tests share no state: one that needs files makes its own TempFolder, and
 * one that needs a link or name the system cannot make is skipped. The last tests cover the
 * helpers for relative paths, names and shortened hashes.
 */
#include "core/plan/folder_fingerprint.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/sha256.h"
#include "core/base/text.h"
#include "core/tests/temp_folder.h"
#include "core/tests/thread_time.h"
#include "core/tests/wine_fs_probe.h"

namespace {

namespace fs = std::filesystem;
using trevn::test::TempFolder;

// The digest of zero bytes, which is what a folder without files must give, since no file adds a
// line to the hash.
constexpr const char* kEmptySha256 =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
// The digest of the three bytes "abc", the content of the one file in the golden value test.
constexpr const char* kAbcSha256 =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

std::string utf8(const fs::path& path) {
    return trevn::utf8_from_wide(path.native());
}

// Hashes the bytes in one go, so a test can work out a file's hash or the whole fingerprint
// without going through hash_plugin_folder.
std::string sha256_of(std::string_view bytes) {
    trevn::Sha256 hash;
    hash.add(bytes);
    return hash.hex();
}

// Makes a file of the given size quickly: the file is extended, so it reads as zeros.
bool make_sized_file(const fs::path& path, std::uint64_t size) {
    // Share mode 0 keeps everyone else out while the handle lives. It closes on return, so the
    // file can be opened for hashing afterwards.
    trevn::UniqueHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file) return false;
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    // SetEndOfFile puts the end wherever the file pointer stands, so the pointer has to be moved
    // first; if the move fails, the size is left alone and the answer is false.
    return SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) && SetEndOfFile(file.get());
}

bool is_link(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the reparse bit included, so without the first
    // test a missing path would count as a link.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// --- Making what Windows programs cannot make under Wine -------------------------------------

// A link to a folder, made whichever way this system allows: a symbolic link, a junction, or
// under Wine (which makes neither) a Unix symbolic link, which Wine shows as a reparse point.
// Removed when the object goes, before the temporary folder is.
class FolderLink {
public:
    // A failure is not reported here: the object then stands for no link, and callers must ask
    // made() before they rely on it.
    FolderLink(fs::path link, const fs::path& target) : link_(std::move(link)) {
        using namespace trevn::test;
        // A call that reports success is not enough; the entry must also show as a reparse point,
        // or the next way is tried. Returning here leaves unix_ false, which selects the Windows
        // removal in the destructor.
        if (make_directory_symlink(link_, target) == 0 && made()) return;
        if (make_junction(link_, target) == 0 && made()) return;
        unix_ = fs_probe().under_wine && make_unix_symlink(link_, target) && made();
    }
    ~FolderLink() {
        // Wine's own removal would act on a Unix link's target.
        if (unix_) {
            trevn::test::remove_unix_symlink(link_);
        } else if (made()) {
            // Removing a folder link this way takes away the link itself and leaves the target
            // folder and its files in place.
            RemoveDirectoryW(link_.c_str());
        }
    }
    // A copy would remove the same link a second time when it goes.
    FolderLink(const FolderLink&) = delete;
    FolderLink& operator=(const FolderLink&) = delete;

    // Looks at the disk on each call, so it also turns false once the link has been removed by
    // other means.
    bool made() const { return is_link(link_); }

private:
    fs::path link_;
    // True when the link came from the Unix side; the destructor picks the way of removal by it.
    bool unix_ = false;
};

// Goes through the parent's listing and compares names exactly, because opening the path could
// find "a.dll" when asked for "A.DLL". A parent that cannot be listed counts as not having the
// name.
bool listed(const fs::path& path) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((path.parent_path() / L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    bool seen = false;
    do {
        seen = seen || path.filename().native() == found.cFileName;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return seen;
}

// Two files whose names differ only in case need a case-sensitive folder: under Wine, a file
// made on the Unix side is one.
bool make_unix_file(const fs::path& path) {
    using namespace trevn::test::unix_detail;
    if (!trevn::test::fs_probe().under_wine) return false;
    // An empty answer means there is no Unix path to work with, and touch would otherwise be run
    // on "/" plus the name.
    const std::string folder = unix_path(path.parent_path());
    if (folder.empty()) return false;
    const std::string name = trevn::utf8_from_wide(path.filename().native());
    if (!run_unix(L"/usr/bin/touch " + quoted(folder + "/" + name))) return false;
    // The Unix program's handle cannot be waited for.
    for (int i = 0; i < 3000 && !listed(path); ++i) Sleep(20);
    // The wait above sleeps at most 3000 times for 20 ms, about a minute in all. This last look
    // decides the answer, so a file that did not turn up gives false and the caller skips its
    // test.
    return listed(path);
}

// --- The fingerprint ----------------------------------------------------------------------

TEST(FolderFingerprint, SingleFileGoldenValueIgnoresCaseAndEmptyFolders) {
    TempFolder temp;
    temp.write(L"Sub\\X.TXT", "abc");
    // A fixed value catches a change of the fingerprint's format even if the expected lines built
    // in these tests were changed along with it.
    const std::string golden = "e6d76cb148c5b7c3022e9081067c272b36cf836b0b2bd6a2575c4b17d0658d0d";

    const trevn::FolderFingerprint first = trevn::hash_plugin_folder(temp.path());
    ASSERT_EQ(first.problem, "");
    EXPECT_EQ(first.hash, golden);
    ASSERT_EQ(first.files.size(), 1u);
    EXPECT_EQ(first.files[0].name, "sub/x.txt");
    // The path keeps the case found on disk, so the file can be opened by it, while the name above
    // is the lowercased form with forward slashes that enters the hash.
    EXPECT_EQ(first.files[0].path, temp / L"Sub" / L"X.TXT");
    EXPECT_EQ(first.files[0].size, 3u);
    EXPECT_EQ(first.files[0].hash, kAbcSha256);
    EXPECT_EQ(first.total_size, 3u);
    // The explicit length keeps the NULs: 9 bytes for "sub/x.txt", a NUL, "3" and a NUL make 12.
    // The literal is split because "\03" would be read as one octal escape instead of a NUL and a
    // digit.
    EXPECT_EQ(first.hash, sha256_of(std::string("sub/x.txt\0"
                                                "3\0",
                                                12) +
                                    kAbcSha256 + "\n"));

    // Renames that change nothing but case, first the file and then its folder; both parts of the
    // name are lowercased before hashing, so the fingerprint stays the same.
    ASSERT_TRUE(MoveFileW((temp / L"Sub\\X.TXT").c_str(), (temp / L"Sub\\x.txt").c_str()));
    ASSERT_TRUE(MoveFileW((temp / L"Sub").c_str(), (temp / L"sub").c_str()));
    EXPECT_EQ(trevn::hash_plugin_folder(temp.path()).hash, golden);

    // One empty folder at the top and one below a folder that holds a file: neither adds a line.
    ASSERT_TRUE(CreateDirectoryW((temp / L"Empty").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((temp / L"sub\\Deeper").c_str(), nullptr));
    EXPECT_EQ(trevn::hash_plugin_folder(temp.path()).hash, golden);
}

TEST(FolderFingerprint, EmptyFolderIsTheHashOfNoBytes) {
    TempFolder temp;
    const trevn::FolderFingerprint result = trevn::hash_plugin_folder(temp.path());
    EXPECT_EQ(result.problem, "");
    EXPECT_EQ(result.hash, kEmptySha256);
    EXPECT_TRUE(result.files.empty());
    EXPECT_EQ(result.total_size, 0u);
}

TEST(FolderFingerprint, FilesEnterInByteOrderOfTheirNames) {
    struct Entry {
        const wchar_t* path;
        std::string bytes;
    };
    // Listed out of order on purpose. '-' < '.' < '/' and a UTF-8 lead byte sorts after every
    // ASCII byte, so a signed or locale-aware comparison would order these differently.
    const Entry entries[] = {
        {L"b.txt", "2"},
        {L"\u00e9.txt", "x"},
        {L"a\\Z.txt", ""},
        {L"a.txt", "1"},
        {L"A-b.txt", std::string(2 * 1048576 + 7, 'q')},  // more than one read piece
    };
    const char* expected_order[] = {"a-b.txt", "a.txt", "a/z.txt", "b.txt", "\xC3\xA9.txt"};
    // Which of the entries above belongs at each place of the expected order: first comes entry 4,
    // "A-b.txt", then 3, "a.txt", then 2, "a\Z.txt", then 0 and 1.
    const std::size_t expected_entry[] = {4, 3, 2, 0, 1};

    TempFolder temp;
    for (const Entry& entry : entries) temp.write(entry.path, entry.bytes);
    const trevn::FolderFingerprint result = trevn::hash_plugin_folder(temp.path());
    ASSERT_EQ(result.problem, "");
    // Stops the test on a wrong count, since the loop below indexes result.files by the expected
    // places.
    ASSERT_EQ(result.files.size(), std::size(entries));

    std::string lines;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < std::size(expected_order); ++i) {
        const Entry& entry = entries[expected_entry[i]];
        EXPECT_EQ(result.files[i].name, expected_order[i]);
        EXPECT_EQ(result.files[i].size, entry.bytes.size());
        EXPECT_EQ(result.files[i].hash, sha256_of(entry.bytes));
        // One line of the fingerprint: name, NUL, size in decimal, NUL, hash in hex, newline. The
        // NULs are added as single characters, because a string literal "\0" would add nothing.
        lines += std::string(expected_order[i]) + '\0' + std::to_string(entry.bytes.size()) + '\0' +
                 sha256_of(entry.bytes) + '\n';
        total += entry.bytes.size();
    }
    EXPECT_EQ(result.hash, sha256_of(lines));
    // The sizes are 2097159 for the file of two mebibytes and 7 bytes, 0 for the empty one and 1
    // for each of the other three, so the total is 2097162.
    EXPECT_EQ(result.total_size, total);
}

TEST(FolderFingerprint, FolderThatIsNoFolder) {
    TempFolder temp;
    const fs::path file = temp.write(L"plugin.toml", "x");
    const fs::path missing = temp / L"missing";
    for (const fs::path& folder : {file, missing}) {
        SCOPED_TRACE(utf8(folder));
        const trevn::FolderFingerprint result = trevn::hash_plugin_folder(folder);
        // The root is named by its full path here, unlike files inside it, which problems name
        // relative to the root.
        EXPECT_EQ(result.problem, utf8(folder) + " is not a folder");
        EXPECT_EQ(result.hash, "");
        EXPECT_TRUE(result.files.empty());
    }
}

TEST(FolderFingerprint, FileCountLimitHoldsAcrossSubfolders) {
    TempFolder temp;
    for (std::size_t i = 0; i < trevn::kFolderFileLimit; ++i) {
        // Even numbers go into the root and odd ones into "deep", so each folder holds half of the
        // limit and a count kept per folder would not notice the file added later. The number
        // keeps the names apart.
        const fs::path name = (i % 2 ? L"deep\\f" : L"f") + std::to_wstring(i);
        temp.write(name, "");
    }
    const trevn::FolderFingerprint full = trevn::hash_plugin_folder(temp.path());
    EXPECT_EQ(full.problem, "");
    // Exactly the limit is still accepted; one more file, a level further down, is what tips it
    // over.
    EXPECT_EQ(full.files.size(), trevn::kFolderFileLimit);

    temp.write(L"deep\\deeper\\one-more", "");
    const trevn::FolderFingerprint over = trevn::hash_plugin_folder(temp.path());
    EXPECT_EQ(over.problem, "more than 4096 files");
    // A refused folder gives neither a hash nor a partial list of files, so a caller cannot take
    // what was counted so far for a result.
    EXPECT_EQ(over.hash, "");
    EXPECT_TRUE(over.files.empty());
}

TEST(FolderFingerprint, ByteLimitCountsAllFiles) {
    TempFolder temp;
    // Each file alone is well below the limit and the two together meet it exactly, which must
    // still pass; a limit applied to single files would let the extra byte below through as well.
    ASSERT_TRUE(make_sized_file(temp / L"a.bin", trevn::kFolderByteLimit / 2));
    ASSERT_TRUE(make_sized_file(temp / L"b.bin", trevn::kFolderByteLimit / 2));
    const trevn::FolderFingerprint full = trevn::hash_plugin_folder(temp.path());
    EXPECT_EQ(full.problem, "");
    EXPECT_EQ(full.total_size, trevn::kFolderByteLimit);

    // The extra byte sorts first, so the limit is passed in the last piece of the last file.
    temp.write(L"0.bin", "!");
    const trevn::FolderFingerprint over = trevn::hash_plugin_folder(temp.path());
    EXPECT_EQ(over.problem, "more than 256 MB");
    EXPECT_EQ(over.hash, "");
    EXPECT_TRUE(over.files.empty());
}

// The listing gives every file's size: a folder over the limit is refused before any file is
// opened. The large file is held open for nobody else, so reading it would fail otherwise.
TEST(FolderFingerprint, ALargeFolderIsRefusedBeforeAByteIsRead) {
    TempFolder temp;
    temp.write(L"plugin.toml", "id = \"big\"\n");
    const fs::path big = temp / L"big.bin";
    // 300 MiB is 314572800 bytes, against the 268435456 of 256 MiB, so this one file is enough for
    // the refusal.
    ASSERT_TRUE(make_sized_file(big, 300ull << 20));
    {
        // Share mode 0 makes any other attempt to open the file's data fail with a sharing
        // violation, but the folder's listing still gives its size.
        const trevn::UniqueHandle locked(CreateFileW(big.c_str(), GENERIC_READ, 0, nullptr,
                                                     OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(locked);
        const trevn::FolderFingerprint over = trevn::hash_plugin_folder(temp.path());
        EXPECT_EQ(over.problem, "more than 256 MB");
        EXPECT_EQ(over.total_size, 0u);
        std::vector<trevn::UniqueHandle> held;
        EXPECT_EQ(trevn::hash_plugin_folder(temp.path(), &held).problem, "more than 256 MB");
        // No handle is handed back, so the small plugin.toml was not opened and kept either.
        EXPECT_TRUE(held.empty());
    }
    // Unlocked, the refusal costs no reading either: hashing 256 MB takes seconds.
    double seconds = 0;
    // The inner lambda stores the result while cpu_seconds_of returns the time, so one run gives
    // both the problem and its cost.
    const trevn::FolderFingerprint over = [&] {
        trevn::FolderFingerprint result;
        seconds = trevn::test::cpu_seconds_of(
            [&] { result = trevn::hash_plugin_folder(temp.path()); });
        return result;
    }();
    EXPECT_EQ(over.problem, "more than 256 MB");
    EXPECT_LT(seconds, 0.25);
}

TEST(FolderFingerprint, NamesThatDifferOnlyInAsciiCaseClash) {
    TempFolder temp;
    temp.write(L"plugin.toml", "");
    // The second file is tried only if the first was made. Both must show in the listing under
    // their exact case, or there would be no clash to find.
    if (!make_unix_file(temp / L"a.dll") || !make_unix_file(temp / L"A.DLL")) {
        GTEST_SKIP() << "needs a case-sensitive folder; made on the Unix side under Wine only";
    }
    const trevn::FolderFingerprint result = trevn::hash_plugin_folder(temp.path());
    // The problem gives the lowercased name, which is the same for both files, so the text does
    // not depend on which one the walk meets first.
    EXPECT_EQ(result.problem, "two files differ only in case: a.dll");
    EXPECT_TRUE(result.files.empty());
    EXPECT_EQ(result.hash, "");
}

TEST(FolderFingerprint, NamesThatDifferInNonAsciiCaseAreTwoFiles) {
    TempFolder temp;
    if (!make_unix_file(temp / L"\u00e9.txt") || !make_unix_file(temp / L"\u00c9.txt")) {
        GTEST_SKIP() << "needs a case-sensitive folder; made on the Unix side under Wine only";
    }
    const trevn::FolderFingerprint result = trevn::hash_plugin_folder(temp.path());
    EXPECT_EQ(result.problem, "");
    ASSERT_EQ(result.files.size(), 2u);
    // Neither letter is lowercased, so the names stay different and sort by their bytes: C3 89
    // comes before C3 A9, although the files were made the other way round.
    EXPECT_EQ(result.files[0].name, "\xC3\x89.txt");
    EXPECT_EQ(result.files[1].name, "\xC3\xA9.txt");
}

TEST(FolderFingerprint, FileOpenForWritingElsewhereCannotBeRead) {
    TempFolder temp;
    temp.write(L"a.txt", "first");
    const fs::path busy = temp.write(L"b.txt", "second");
    // Even a writer that shares everything keeps both kinds of reader out.
    trevn::UniqueHandle writer(CreateFileW(busy.c_str(), GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer);

    const trevn::FolderFingerprint plain = trevn::hash_plugin_folder(temp.path());
    // Error 32 is a sharing violation: the writer shares everything, but the hashing opens the
    // file without sharing writing, which clashes with a handle that already has write access.
    EXPECT_EQ(plain.problem, "cannot read b.txt (error 32)");
    EXPECT_TRUE(plain.files.empty());

    std::vector<trevn::UniqueHandle> held;
    const trevn::FolderFingerprint holding = trevn::hash_plugin_folder(temp.path(), &held);
    EXPECT_EQ(holding.problem, "cannot read b.txt (error 32)");
    EXPECT_TRUE(holding.files.empty());
    // The file hashed before the failure stays held until the caller lets it go.
    ASSERT_EQ(held.size(), 1u);
    // This attempt shares reading, so the held reader is no obstacle on its side; it is refused
    // because the held handle does not share writing. That is how a held file keeps its hashed
    // content.
    EXPECT_EQ(CreateFileW((temp / L"a.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
}

TEST(FolderFingerprint, NameThatIsNotValidUnicodeIsRefused) {
    TempFolder temp;
    temp.write(L"plugin.toml", "");
    // 0xD800 is the first half of a surrogate pair, and the "." after it cannot be the second
    // half, so the name has no valid UTF-8 form.
    const std::wstring bad = std::wstring(L"Sub\\Bad") + wchar_t{0xD800} + L".dll";
    const fs::path made = temp.write(bad, "MZ");
    if (!TempFolder::exists(made)) {
        GTEST_SKIP() << "this file system cannot hold a name with an unpaired surrogate (Wine "
                        "cannot); runs on Windows";
    }
    const trevn::FolderFingerprint result = trevn::hash_plugin_folder(temp.path());
    // The lone surrogate shows as U+FFFD, the bytes EF BF BD, so the problem text itself is still
    // valid UTF-8.
    EXPECT_EQ(result.problem,
              "sub/bad\xEF\xBF\xBD.dll has a name that is not valid Unicode; a plugin folder may "
              "not have one");
    EXPECT_TRUE(result.files.empty());
}

// --- Links --------------------------------------------------------------------------------

// Presents every entry named "link" (file or folder) as a reparse point.
std::uint32_t attributes_with_links(const fs::path& path) {
    const std::uint32_t attributes = trevn::read_attributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return attributes;
    const std::wstring name = path.filename().native();
    // Tests how the name begins, so "link.dll" counts as well as "link". The bit is added to the
    // real attributes, so a folder still shows as a folder.
    return name.rfind(L"link", 0) == 0 ? attributes | FILE_ATTRIBUTE_REPARSE_POINT : attributes;
}

TEST(FolderFingerprint, LinksAreRefusedWherever) {
    struct Case {
        const wchar_t* file;  // written below the plugin folder
        const wchar_t* root;  // the folder fingerprinted, below the temporary folder
        std::string problem;  // with "<root>" for the folder's full path
    };
    const Case cases[] = {
        {L"p\\link\\x.dll", L"p",
         "link is a link (junction or symbolic link); a plugin folder "
         "may not have one"},
        {L"p\\Sub\\link.dll", L"p",
         "sub/link.dll is a link (junction or symbolic link); a plugin "
         "folder may not have one"},
        {L"link\\x.dll", L"link", "<root> is a link (junction or symbolic link)"},
    };
    for (const Case& c : cases) {
        TempFolder temp;
        temp.write(c.file, "x");
        const fs::path root = temp / c.root;
        std::string expected = c.problem;
        // The temporary folder's path is not known when the table is written, so the 6 characters
        // of "<root>" are replaced by it here.
        if (expected.rfind("<root>", 0) == 0) expected = utf8(root) + expected.substr(6);
        SCOPED_TRACE(utf8(c.file));
        // With the substitute reader these cases run even where the system can make no links at
        // all.
        const trevn::FolderFingerprint result =
            trevn::hash_plugin_folder(root, nullptr, attributes_with_links);
        EXPECT_EQ(result.problem, expected);
        EXPECT_TRUE(result.files.empty());
        EXPECT_EQ(result.hash, "");
    }
}

TEST(FolderFingerprint, RealFolderLinksAreRefused) {
    TempFolder temp;
    temp.write(L"elsewhere\\x.dll", "x");
    temp.write(L"plugin\\plugin.toml", "");
    ASSERT_TRUE(CreateDirectoryW((temp / L"plugin\\Sub").c_str(), nullptr));
    FolderLink inside(temp / L"plugin\\Sub\\Linked", temp / L"elsewhere");
    FolderLink whole(temp / L"whole", temp / L"plugin");
    // Needs both links: one lies below the plugin folder, the other leads to the plugin folder as
    // a whole.
    if (!inside.made() || !whole.made()) {
        GTEST_SKIP() << "this system cannot make folder links: "
                     << trevn::test::lacks_directory_symlinks() << "; "
                     << trevn::test::lacks_junctions();
    }
    EXPECT_EQ(trevn::hash_plugin_folder(temp / L"plugin").problem,
              "sub/linked is a link (junction or symbolic link); a plugin folder may not have "
              "one");
    // The folder behind this link still holds the inner link, so a problem that names the root
    // shows that the root is checked before its content.
    EXPECT_EQ(trevn::hash_plugin_folder(temp / L"whole").problem,
              utf8(temp / L"whole") + " is a link (junction or symbolic link)");
}

// Presents every entry as a plain one, as the walk saw the folder before a file was swapped
// for a link.
std::uint32_t attributes_without_links(const fs::path& path) {
    const std::uint32_t attributes = trevn::read_attributes(path);
    // A failed read must pass through unchanged: taking the reparse bit out of
    // INVALID_FILE_ATTRIBUTES would give a value that no longer compares as a failure.
    if (attributes == INVALID_FILE_ATTRIBUTES) return attributes;
    return attributes & ~static_cast<std::uint32_t>(FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST(FolderFingerprint, FileSwappedForALinkAfterTheWalkIsRefused) {
    TempFolder temp;
    const fs::path outside = temp.write(L"outside.dll", "MZ elsewhere");
    temp.write(L"plugin\\plugin.toml", "");
    const fs::path link = temp / L"plugin\\entry.dll";
    // The call can report success without the entry showing as a link, so is_link has the last
    // word; otherwise the test would run on something else.
    if (!CreateSymbolicLinkW(link.c_str(), outside.c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
        !is_link(link)) {
        GTEST_SKIP() << "this system cannot make file links (Windows needs developer mode or the "
                        "privilege; Wine shows none)";
    }
    for (const bool holding : {false, true}) {
        SCOPED_TRACE(holding);
        std::vector<trevn::UniqueHandle> held;
        // The walk is told that entry.dll is a plain file, so the refusal has to come from a later
        // look at the file itself, whether or not handles are kept.
        const trevn::FolderFingerprint result = trevn::hash_plugin_folder(
            temp / L"plugin", holding ? &held : nullptr, attributes_without_links);
        EXPECT_EQ(result.problem,
                  "entry.dll is a link (junction or symbolic link); a plugin folder may not have "
                  "one");
        EXPECT_TRUE(result.files.empty());
    }
    // Deletes the link, not the file it points to.
    DeleteFileW(link.c_str());
}

// --- Names and paths ----------------------------------------------------------------------

TEST(FolderFingerprint, RelativePaths) {
    struct Case {
        const wchar_t* path;
        const wchar_t* base;
        const wchar_t* expected;
    };
    // A trailing backslash on the base makes no difference, and equal paths give ".". From
    // C:\a\b\c to C:\a\x the common part is C:\a, so two steps lead up, past c and b, before x.
    // Another drive, or a relative path against an absolute base, has no relative form and gives
    // an empty path.
    const Case cases[] = {
        {L"C:\\p\\Sub\\x.dll", L"C:\\p", L"Sub\\x.dll"},
        {L"C:\\p\\Sub\\x.dll", L"C:\\p\\", L"Sub\\x.dll"},
        {L"\\\\?\\C:\\p\\x.dll", L"\\\\?\\C:\\p", L"x.dll"},
        {L"C:\\p", L"C:\\p", L"."},
        {L"C:\\a\\x", L"C:\\a\\b\\c", L"..\\..\\x"},
        {L"D:\\p\\x", L"C:\\p", L""},
        {L"p\\x", L"C:\\p", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.path) + " from " + utf8(c.base));
        EXPECT_EQ(trevn::relative_to(c.path, c.base).native(), c.expected);
    }
}

TEST(FolderFingerprint, NamesLowerOnlyAsciiLetters) {
    // The A with grave accent keeps its capital form, C3 80, while "B.TXT" is lowered. The
    // expected literal is split because "\x80b" would take the b as another hex digit.
    EXPECT_EQ(trevn::fingerprint_name(L"C:\\P", L"C:\\P\\Sub\\\u00c0B.TXT"),
              "sub/\xC3\x80"
              "b.txt");
    EXPECT_EQ(trevn::fingerprint_name(L"\\\\?\\C:\\P", L"\\\\?\\C:\\P\\A\\B"), "a/b");
}

TEST(FolderFingerprint, ShortHash) {
    struct Case {
        std::string hash;
        std::string shown;
    };
    // Up to 8 characters are shown whole; from the ninth on, the first 8 are followed by an
    // ellipsis, the bytes E2 80 A6, so "abcdef123" loses its 3.
    const Case cases[] = {
        {"", ""},
        {"abcdef12", "abcdef12"},
        {"abcdef123", "abcdef12\xE2\x80\xA6"},
        {kEmptySha256, "e3b0c442\xE2\x80\xA6"},
    };
    for (const Case& c : cases) EXPECT_EQ(trevn::short_hash(c.hash), c.shown) << c.hash;
}

}  // namespace
