#include "manager/install/zip_archive.h"

#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/base/unique_handle.h"
#include "core/tests/temp_folder.h"
#include "manager/install/tests/zip_writer.h"

namespace trevn::manager {
namespace {

using test::make_zip;
using test::zip_file;
using test::ZipItem;
using test::ZipLayout;

ZipItem folder(std::string name) {
    ZipItem item = zip_file(std::move(name), "", 0);
    return item;
}

ZipItem utf8_named(std::string name, std::string data) {
    ZipItem item = zip_file(std::move(name), std::move(data));
    item.flags = 0x0800;
    return item;
}

std::vector<std::string> names_of(const ZipArchive& archive) {
    std::vector<std::string> names;
    for (const ZipEntry& entry : archive.entries()) names.push_back(entry.name);
    return names;
}

TEST(ZipOpen, ArchivesThatOpen) {
    struct Case {
        const char* what;
        std::vector<ZipItem> items;
        std::vector<std::string> names;
    };
    ZipItem dos_folder = folder("dir");
    dos_folder.external = 0x10;
    const ZipItem utf8 = utf8_named("caf\xC3\xA9.txt", "x");
    const Case cases[] = {
        {"only folders", {folder("a/"), folder("a/b/")}, {}},
        {"files in order, folders left out",
         {zip_file("b.txt", "b"), folder("docs/"), zip_file("docs/a.md", "a", 0)},
         {"b.txt", "docs/a.md"}},
        {"a folder entry beside a file of its name",
         {folder("docs/"), zip_file("docs", "x")},
         {"docs"}},
        {"a folder by its DOS attribute", {dos_folder, zip_file("dir/a.txt", "a")}, {"dir/a.txt"}},
        {"backslashes listed as slashes",
         {zip_file("plugins\\x\\a.dll", "x")},
         {"plugins/x/a.dll"}},
        {"a UTF-8 name with its flag", {utf8}, {"caf\xC3\xA9.txt"}},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto archive = ZipArchive::open(make_zip(c.items), error);
        ASSERT_TRUE(archive) << c.what << ": " << error;
        EXPECT_EQ(names_of(*archive), c.names) << c.what;
    }
}

TEST(ZipOpen, Refusals) {
    struct Case {
        const char* what;
        std::vector<ZipItem> items;
        std::string error;
    };
    const auto flagged = [](std::string name, std::uint16_t flags, std::uint16_t method = 8) {
        ZipItem item = zip_file(std::move(name), "data", method);
        item.flags = flags;
        return item;
    };
    const auto sized = [](std::string name, std::uint64_t size, bool zip64 = false) {
        ZipItem item = zip_file(std::move(name), "data", 0);
        item.declared_size = size;
        item.zip64 = zip64;
        return item;
    };
    const Case cases[] = {
        {"zip slip", {zip_file("../x", "x")}, "'../x' in the archive has a '..' part"},
        {"dot-dot inside", {zip_file("a/../b", "x")}, "'a/../b' in the archive has a '..' part"},
        {"dot-dot with backslashes",
         {zip_file("a\\..\\b", "x")},
         "'a\\..\\b' in the archive has a '..' part"},
        {"absolute", {zip_file("/x", "x")}, "'/x' in the archive has an absolute path"},
        {"drive letter",
         {zip_file("C:/x", "x")},
         "'C:/x' in the archive has a drive or stream name (':')"},
        {"device name",
         {zip_file("a/nul.txt", "x")},
         "'a/nul.txt' in the archive has a reserved device name ('nul.txt')"},
        {"folder entry leaving the folder",
         {folder("../")},
         "'../' in the archive has a '..' part"},
        {"file named with a trailing backslash",
         {zip_file("a\\", "x")},
         "'a\\' in the archive has an empty folder name"},
        {"case duplicates name the later",
         {zip_file("a.txt", "1"), zip_file("A.TXT", "2")},
         "'A.TXT' is in the archive twice (names differ only in case)"},
        {"the same name twice",
         {zip_file("a.txt", "1"), zip_file("a.txt", "2")},
         "'a.txt' is in the archive twice (names differ only in case)"},
        {"non-ASCII case duplicates",
         {utf8_named("\xC3\x84.txt", "1"), utf8_named("\xC3\xA4.txt", "2")},
         "'\xC3\xA4.txt' is in the archive twice (names differ only in case)"},
        {"file and folder",
         {zip_file("Docs", "x"), zip_file("docs/readme.md", "y")},
         "'docs' in the archive is both a file and a folder"},
        {"backslash file and folder",
         {zip_file("a\\b\\c", "x"), zip_file("A/B", "y")},
         "'a/b' in the archive is both a file and a folder"},
        {"not UTF-8 with the flag",
         {flagged("caf\xE9", 0x0800)},
         "'caf\xE9' in the archive is not a UTF-8 name"},
        {"not UTF-8 without it",
         {flagged("caf\xE9", 0)},
         "'caf\xE9' in the archive is not a UTF-8 name"},
        {"UTF-8 without the flag",
         {flagged("caf\xC3\xA9", 0)},
         "'caf\xC3\xA9' in the archive is not a UTF-8 name"},
        {"encrypted", {flagged("a\\secret", 0x0001)}, "'a/secret' in the archive is encrypted"},
        {"strongly encrypted", {flagged("secret", 0x0041)}, "'secret' in the archive is encrypted"},
        {"bzip2",
         {flagged("x", 0, 12)},
         "'x' in the archive uses a compression the Manager cannot read"},
        {"lzma",
         {flagged("x", 0, 14)},
         "'x' in the archive uses a compression the Manager cannot read"},
        {"method 99",
         {flagged("x", 0, 99)},
         "'x' in the archive uses a compression the Manager cannot read"},
        {"patch data",
         {flagged("x", 0x0020)},
         "'x' in the archive uses a compression the Manager cannot read"},
        {"entry above 128 MB",
         {sized("big", 134217729)},
         "'big' in the archive is larger than 128 MB"},
        {"zip64 entry above 128 MB",
         {sized("huge", 5000000000ull, true)},
         "'huge' in the archive is larger than 128 MB"},
        {"two entries at the limit and one byte more",
         {sized("a", 134217728), sized("b", 134217728), sized("c", 1)},
         "the archive unpacks to more than 256 MB"},
        {"name too long",
         {zip_file(std::string(241, 'n'), "x")},
         "'" + std::string(241, 'n') + "' in the archive has a name longer than 240 characters"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ZipArchive::open(make_zip(c.items), error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(ZipOpen, SizeLimitsCountDeclaredSizes) {
    std::string error;
    // Two entries of exactly 128 MB pass both limits.
    ZipItem a = zip_file("a", "data", 0);
    ZipItem b = zip_file("b", "data", 0);
    a.declared_size = b.declared_size = 134217728;
    EXPECT_TRUE(ZipArchive::open(make_zip({a, b}), error)) << error;

    // Entries that share one compressed stream count once each: an overlap bomb stops here.
    ZipItem first = zip_file("first", "data", 0);
    first.declared_size = 100000000;
    std::vector<ZipItem> items = {first};
    for (const char* name : {"second", "third"}) {
        ZipItem shared = first;
        shared.name = name;
        shared.shares_data_of = 0;
        items.push_back(shared);
    }
    EXPECT_FALSE(ZipArchive::open(make_zip(items), error));
    EXPECT_EQ(error, "the archive unpacks to more than 256 MB");
}

TEST(ZipOpen, EntryCount) {
    std::vector<ZipItem> items;
    for (int i = 0; i < 4096; ++i) items.push_back(zip_file("f" + std::to_string(i), "", 0));
    std::string error;
    const auto full = ZipArchive::open(make_zip(items), error);
    ASSERT_TRUE(full) << error;
    EXPECT_EQ(full->entries().size(), 4096u);

    items.push_back(zip_file("one-more", "", 0));
    EXPECT_FALSE(ZipArchive::open(make_zip(items), error));
    EXPECT_EQ(error, "the archive has more than 4096 entries");

    // The count is refused before any entry is read: this one would fail on its name.
    ZipLayout forged;
    forged.declared_count = 4097;
    EXPECT_FALSE(ZipArchive::open(make_zip({zip_file("../x", "x")}, forged), error));
    EXPECT_EQ(error, "the archive has more than 4096 entries");
}

TEST(ZipOpen, NotAZip) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string error;
    };
    std::string damaged_end = make_zip({zip_file("a", "x")});
    damaged_end[damaged_end.size() - 22 + 4] = 1;  // "this disk" is not 0
    ZipLayout fewer;
    fewer.declared_count = 2;
    const Case cases[] = {
        {"empty", "", "not a zip archive (failed finding central directory)"},
        {"text", "hello, world", "not a zip archive (failed finding central directory)"},
        {"split archive", damaged_end,
         "not a zip archive (the end of central directory record is damaged)"},
        {"count larger than the directory", make_zip({zip_file("a", "x")}, fewer),
         "entry 1 cannot be read (a central directory record is damaged)"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ZipArchive::open(c.bytes, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(ZipOpen, TakesTheBytesOver) {
    std::string bytes = make_zip({zip_file("a", "x")});
    std::string error;
    auto archive = ZipArchive::open(std::move(bytes), error);
    EXPECT_TRUE(archive);
    EXPECT_TRUE(bytes.empty());  // NOLINT: the buffer was moved from

    // A moved-from archive owns nothing.
    ZipArchive moved = std::move(*archive);
    EXPECT_TRUE(archive->entries().empty());
    EXPECT_EQ(moved.entries().size(), 1u);
}

TEST(ZipFind, ExactNamesOnly) {
    std::string error;
    const auto archive = ZipArchive::open(
        make_zip({zip_file("plugins\\x\\a.dll", "x"), zip_file("B.txt", "b")}), error);
    ASSERT_TRUE(archive) << error;
    EXPECT_NE(archive->find("plugins/x/a.dll"), nullptr);
    EXPECT_EQ(archive->find("plugins\\x\\a.dll"), nullptr);
    EXPECT_EQ(archive->find("b.txt"), nullptr);
    EXPECT_EQ(archive->find("B.txt"), &archive->entries()[1]);
}

TEST(ZipRead, UnpacksStoredAndDeflated) {
    std::string large(300000, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 % 251);
    ZipItem shared = zip_file("deflate2", large);
    shared.shares_data_of = 1;
    const std::vector<ZipItem> items = {zip_file("stored", "plain bytes", 0),
                                        zip_file("deflated", large), zip_file("empty", "", 8),
                                        zip_file("empty-stored", "", 0), shared};
    std::string error;
    const auto archive = ZipArchive::open(make_zip(items), error);
    ASSERT_TRUE(archive) << error;
    ASSERT_EQ(archive->entries().size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto bytes = archive->read(archive->entries()[i], error);
        ASSERT_TRUE(bytes) << items[i].name << ": " << error;
        EXPECT_EQ(*bytes, items[i].data) << items[i].name;
    }
}

TEST(ZipRead, NeverTrustsTheDeclaration) {
    struct Case {
        const char* what;
        ZipItem item;
        std::string error;
    };
    const std::string text(5000, 'z');
    const std::string deflated = test::deflate_raw(text);
    const auto item = [&](std::uint16_t method) { return zip_file("a.txt", text, method); };
    Case cases[] = {
        {"CRC damage", item(8), "cannot unpack 'a.txt' (the data fails its CRC-32 check)"},
        {"deflated data longer than declared", item(8),
         "cannot unpack 'a.txt' (the data is longer than its declared size)"},
        {"deflated data shorter than declared", item(8),
         "cannot unpack 'a.txt' (the data is shorter than its declared size)"},
        {"stored data longer than declared", item(0),
         "cannot unpack 'a.txt' (the data is longer than its declared size)"},
        {"stored data shorter than declared", item(0),
         "cannot unpack 'a.txt' (the data is shorter than its declared size)"},
        {"cut stream", item(8), "cannot unpack 'a.txt' (the compressed data is cut short)"},
        {"damaged stream", item(8), "cannot unpack 'a.txt' (the compressed data is damaged)"},
        {"stored data past the end of the archive", item(0),
         "cannot unpack 'a.txt' (the data is cut short by the end of the archive)"},
    };
    cases[0].item.declared_crc = 12345;
    cases[1].item.declared_size = 4999;
    cases[2].item.declared_size = 5001;
    cases[3].item.declared_size = 4999;
    cases[4].item.declared_size = 5001;
    cases[4].item.declared_compressed = 5000;
    cases[5].item.raw = deflated.substr(0, deflated.size() / 2);
    cases[6].item.raw = std::string("\xFF\xFF\xFF\xFF", 4);
    cases[7].item.declared_size = cases[7].item.declared_compressed = 900000;
    for (const Case& c : cases) {
        std::string error;
        const auto archive = ZipArchive::open(make_zip({c.item}), error);
        ASSERT_TRUE(archive) << c.what << ": " << error;
        EXPECT_FALSE(archive->read(archive->entries()[0], error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(ZipRead, ABombIsStoppedAtItsDeclaredSize) {
    // 16 MB of zeros in about 16 KB, declared as 1 MB: unpacking stops at the first byte
    // past the declaration.
    const std::string zeros(16 << 20, '\0');
    ZipItem bomb = zip_file("bomb", zeros);
    bomb.declared_size = 1 << 20;
    std::string error;
    const auto archive = ZipArchive::open(make_zip({bomb}), error);
    ASSERT_TRUE(archive) << error;
    EXPECT_FALSE(archive->read(archive->entries()[0], error));
    EXPECT_EQ(error, "cannot unpack 'bomb' (the data is longer than its declared size)");
}

class ZipOpenFile : public ::testing::Test {
protected:
    // A file of that size made sparse (nothing is written), so that size tests cost no disk.
    std::filesystem::path sized_file(const wchar_t* name, std::int64_t size) {
        const std::filesystem::path path = temp_ / name;
        const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD returned = 0;
        DeviceIoControl(file.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
        LARGE_INTEGER end{};
        end.QuadPart = size;
        SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN);
        SetEndOfFile(file.get());
        return path;
    }

    test::TempFolder temp_;
};

TEST_F(ZipOpenFile, ReadsAFile) {
    const auto path = temp_.write(L"plugin.zip", make_zip({zip_file("a.txt", "text")}));
    std::string error;
    const auto archive = ZipArchive::open_file(path, error);
    ASSERT_TRUE(archive) << error;
    EXPECT_EQ(archive->read(archive->entries()[0], error).value_or(""), "text");
}

TEST_F(ZipOpenFile, MissingFileNamesItsError) {
    const auto path = temp_ / L"missing.zip";
    std::string error;
    EXPECT_FALSE(ZipArchive::open_file(path, error));
    EXPECT_EQ(error, "cannot open " + utf8_from_wide(path.native()) + " (error 2)");
}

TEST_F(ZipOpenFile, SizeLimit) {
    std::string error;
    // One byte past 256 MB is refused before reading.
    EXPECT_FALSE(ZipArchive::open_file(sized_file(L"too-big.zip", 268435457), error));
    EXPECT_EQ(error, "too-big.zip is larger than 256 MB");
    // Exactly 256 MB is read, and then it is no zip.
    EXPECT_FALSE(ZipArchive::open_file(sized_file(L"zeros.zip", 268435456), error));
    EXPECT_EQ(error, "not a zip archive (failed finding central directory)");
}

}  // namespace
}  // namespace trevn::manager
