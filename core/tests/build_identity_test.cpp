/*
 * Checks how an executable is recognised as a known build. The lookup tests feed hand-made
 * identities and digests to small tables or to the built-in one and compare the id of the row
 * found. The reader tests go from PE bytes, on disk or in memory, to an ImageIdentity, and expect
 * valid to be false for input whose headers cannot be read as PE32+. Some tests join both halves,
 * reading a written executable and then looking it up. The last tests derive the supported GOG
 * version from row ids and build the message for an unknown build.
 */
#include "core/image/build_identity.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <cstring>

#include "core/image/image_reader.h"
#include "core/image/le_bytes.h"
#include "core/tests/pe_builder.h"
#include "core/tests/temp_folder.h"

namespace trevn {
namespace {

using test::PeBuilder;

// Takes the four fields in the order a KnownBuild row lists them after its id, so identity(2, 20,
// 200, 2000) fits the row {"b", 2, 20, 200, 2000, ""}. The base is the same fixed address for each
// identity, and no table row has a column for it.
ImageIdentity identity(std::uint32_t stamp, std::uint32_t size, std::uint32_t checksum,
                       std::uint32_t entry) {
    return {0x140000000, stamp, size, checksum, entry, true};
}

TEST(FindKnownBuild, NeedsAllFourFieldsOfOneRow) {
    // Rows b and c share size 20 and entry point 2000 and differ only in stamp and checksum. A
    // lookup that accepted each field from a different row would therefore be caught by the mixed
    // cases below.
    const KnownBuild table[] = {
        {"a", 1, 10, 100, 1000, ""},
        {"b", 2, 20, 200, 2000, ""},
        {"c", 3, 20, 300, 2000, ""},
        {"a-again", 1, 10, 100, 1000, ""},
    };
    struct Case {
        ImageIdentity identity;
        const char* build;  // null: none
    };
    // Carries exactly the fields of row "a", so nothing but the cleared valid flag can keep it
    // from matching.
    ImageIdentity invalid = identity(1, 10, 100, 1000);
    invalid.valid = false;
    const Case cases[] = {
        {identity(1, 10, 100, 1000), "a"},  // the first of two equal rows
        {identity(2, 20, 200, 2000), "b"},     {identity(3, 20, 300, 2000), "c"},
        {identity(2, 20, 300, 2000), nullptr},  // stamp of b, checksum of c
        {identity(3, 20, 200, 2000), nullptr}, {identity(1, 10, 100, 1001), nullptr},
        {identity(1, 11, 100, 1000), nullptr}, {invalid, nullptr},
    };
    for (const Case& c : cases) {
        const KnownBuild* found = find_known_build(c.identity, table);
        if (!c.build) {
            EXPECT_EQ(found, nullptr) << c.identity.time_date_stamp;
        } else {
            // ASSERT_NE leaves the test on failure, which keeps the next line from reading an id
            // through a null pointer.
            ASSERT_NE(found, nullptr) << c.build;
            EXPECT_STREQ(found->id, c.build);
        }
    }
}

TEST(FindKnownBuildBySha256, MatchesOneKnownDigestExactly) {
    const std::string a(64, 'A');
    const std::string b(64, 'B');
    // The rows hold pointers into a and b, so both strings must stay alive and unchanged for as
    // long as the table is used.
    const KnownBuild table[] = {
        {"unknown-digest", 1, 10, 100, 1000, ""},
        {"a", 2, 20, 200, 2000, a.c_str()},
        {"b", 3, 30, 300, 3000, b.c_str()},
        {"a-again", 4, 40, 400, 4000, a.c_str()},
    };
    // Built as 64 times 'a': the same hexadecimal value as the digest of row "a", in the other
    // letter case.
    std::string lower = a;
    for (char& c : lower) c = 'a';
    struct Case {
        std::string sha256;
        const char* build;  // null: none
    };
    const Case cases[] = {
        {a, "a"},  // the first of two equal rows
        {b, "b"},
        {lower, nullptr},            // digits are compared as written
        {a.substr(0, 63), nullptr},  // a prefix is not the digest
        {a + "A", nullptr},
        {"", nullptr},  // a file that could not be hashed is no row with an unknown digest
    };
    for (const Case& c : cases) {
        const KnownBuild* found = find_known_build_by_sha256(c.sha256, table);
        if (!c.build) {
            EXPECT_EQ(found, nullptr) << c.sha256;
        } else {
            ASSERT_NE(found, nullptr) << c.build;
            EXPECT_STREQ(found->id, c.build);
        }
    }
    // The built-in table's rows without a digest are never found by one.
    EXPECT_EQ(find_known_build_by_sha256(""), nullptr);
}

TEST(FindKnownBuild, TellsTheTwoGogBuildsApart) {
    // Without a table argument the lookup uses the built-in rows. The two GOG builds agree in
    // image size and entry point, so only stamp and checksum can separate them.
    const KnownBuild* gog0 =
        find_known_build(identity(0x66FE67E2, 0x025C3000, 0x0249D09E, 0x01A1D448));
    const KnownBuild* gog2 =
        find_known_build(identity(0x6915E11F, 0x025C3000, 0x0249C6C0, 0x01A1D448));
    const KnownBuild* steam =
        find_known_build(identity(0x66FE6AB9, 0x025E0000, 0x024BAF19, 0x01A337C8));
    // All three pointers are read below, so the test stops here if one row is missing.
    ASSERT_TRUE(gog0 && gog2 && steam);
    EXPECT_STREQ(gog0->id, "eu4-1.37.5.0-gog-win64");
    EXPECT_STREQ(gog2->id, "eu4-1.37.5.2-gog-win64");
    EXPECT_STREQ(steam->id, "eu4-1.37.5-steam-win64");
    // The stamp of one GOG build with the checksum of the other matches neither.
    EXPECT_EQ(find_known_build(identity(0x66FE67E2, 0x025C3000, 0x0249C6C0, 0x01A1D448)), nullptr);
    EXPECT_EQ(find_known_build(identity(0x6915E11F, 0x025C3000, 0x0249D09E, 0x01A1D448)), nullptr);
}

// A row with a digest is named by that digest whenever the executable's digest is given;
// a row without one, and every row when no digest is given, by its header fields.
TEST(FindKnownBuild, ByDigestWhereTheRowHasOneElseByHeader) {
    const std::string a(64, 'A');
    const std::string other(64, 'C');
    // One row of each kind, so each case shows which of the two keys decides. The digest in other
    // belongs to neither row.
    const KnownBuild table[] = {
        {"with-digest", 1, 10, 100, 1000, a.c_str()},
        {"header-only", 2, 20, 200, 2000, ""},
    };
    // Has the fields of "header-only", the row that is matched by header, so the valid flag alone
    // decides the last case.
    ImageIdentity invalid = identity(2, 20, 200, 2000);
    invalid.valid = false;
    struct Case {
        const char* what;
        ImageIdentity identity;
        std::string sha256;
        const char* build;  // null: none
    };
    // A digest that differs rules out a row that has one, even with an equal header: 1, 10, 100,
    // 1000 with other finds nothing. The same header with an empty digest finds "with-digest", and
    // 9, 9, 9, 9 with digest a finds it too.
    const Case cases[] = {
        {"digest and header of the row", identity(1, 10, 100, 1000), a, "with-digest"},
        {"the digest alone", identity(9, 9, 9, 9), a, "with-digest"},
        {"the header of a row with a digest, another digest", identity(1, 10, 100, 1000), other,
         nullptr},
        {"no digest given: the header", identity(1, 10, 100, 1000), "", "with-digest"},
        {"a row without digest by its header", identity(2, 20, 200, 2000), other, "header-only"},
        {"the same header, one field changed", identity(2, 20, 201, 2000), other, nullptr},
        {"an unreadable header", invalid, other, nullptr},
    };
    for (const Case& c : cases) {
        const KnownBuild* found = find_known_build(c.identity, c.sha256, table);
        if (!c.build) {
            EXPECT_EQ(found, nullptr) << c.what;
        } else {
            ASSERT_NE(found, nullptr) << c.what;
            EXPECT_STREQ(found->id, c.build) << c.what;
        }
    }
}

// The real builds' rows carry no digest: an executable on disk with a row's four header
// fields is that build, whatever its bytes hash to; one field changed and it is none.
TEST(FindKnownBuild, NamesTheRealBuildsOfExecutablesOnDisk) {
    const test::TempFolder temp;
    // The pointer to member lets one loop change each header field in turn and name it in the
    // failure text.
    struct Field {
        const char* name;
        std::uint32_t PeBuilder::*member;
    };
    const Field fields[] = {{"TimeDateStamp", &PeBuilder::time_date_stamp},
                            {"SizeOfImage", &PeBuilder::size_of_image},
                            {"CheckSum", &PeBuilder::checksum},
                            {"AddressOfEntryPoint", &PeBuilder::entry_point}};
    // Passed to the lookups below to show that a digest matching no row does not stop a row
    // without a digest from being found by its header.
    const std::string some_digest(64, 'E');
    for (const KnownBuild& row : known_builds()) {
        // Rows with a digest have to be left out: given some_digest, they would not be found by
        // their header fields, and the assertion below would fail.
        if (row.sha256 != nullptr && row.sha256[0] != '\0') continue;  // the game double
        SCOPED_TRACE(row.id);
        PeBuilder pe;
        pe.time_date_stamp = row.time_date_stamp;
        pe.size_of_image = row.size_of_image;
        pe.checksum = row.checksum;
        pe.entry_point = row.entry_point;
        const auto exe = temp.write(L"eu4.exe", pe.file());
        const ImageIdentity read = read_file_identity(exe);
        ASSERT_TRUE(read.valid);
        // A file on disk has no load address, so its base is 0, unlike an identity read from
        // memory.
        EXPECT_EQ(read.base, 0u);
        const KnownBuild* found = find_known_build(read, some_digest);
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(found->id, row.id);
        for (const Field& field : fields) {
            // Starts again from the unchanged builder, so exactly one field differs from the row
            // in each round.
            PeBuilder changed = pe;
            // Flipping one bit gives a different value whatever the field held; a stamp of
            // 0x66FE67E2 becomes 0x66FE67F2.
            changed.*field.member ^= 0x10;
            const auto other = temp.write(L"changed.exe", changed.file());
            EXPECT_EQ(find_known_build(read_file_identity(other), some_digest), nullptr)
                << field.name;
        }
    }
}

TEST(ReadFileIdentity, ReadsNothingFromWhatIsNoPe32PlusFile) {
    const test::TempFolder temp;
    std::string pe32 = PeBuilder().file();
    // The optional header starts 24 bytes after the NT headers do: 4 for the signature and 20 for
    // the file header. Its magic is stored low byte first, so 0x20B is 0B 02, and changing the
    // second byte to 01 gives 0x10B.
    pe32[PeBuilder::kNtOffset + 25] = 0x01;  // the optional header's magic 0x10B
    std::string far_header = PeBuilder().file();
    // Read low byte first, these bytes are 0x7FFFFFF0: still positive as a signed offset, but far
    // past the end of the file. The array has no terminating zero, so its length is passed to
    // replace.
    const char beyond[] = {'\xF0', '\xFF', '\xFF', '\x7F'};
    far_header.replace(60, 4, beyond, 4);
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The last case keeps 40 bytes of the NT headers: the signature, the file header and 16 bytes
    // of the optional header. It ends just before the entry point field at offset 40.
    const Case cases[] = {
        {"empty", ""},
        {"MZ only", "MZ"},
        {"PE32", pe32},
        {"headers past the end", far_header},
        {"cut in the NT headers", PeBuilder().file().substr(0, PeBuilder::kNtOffset + 40)},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(read_file_identity(temp.write(L"x.exe", c.bytes)).valid) << c.what;
    }
    EXPECT_FALSE(read_file_identity(temp / L"missing.exe").valid);
    EXPECT_FALSE(read_file_identity(temp.path()).valid);  // a folder
}

TEST(ReadImageIdentity, ReadsTheFourHeaderFields) {
    PeBuilder pe;
    pe.time_date_stamp = 0x11223344;
    pe.size_of_image = 0x9000;
    pe.checksum = 0x55667788;
    pe.entry_point = 0x1234;
    const std::vector<std::uint8_t> memory = pe.memory();
    const ImageIdentity id = read_image_identity(memory.data());
    ASSERT_TRUE(id.valid);
    // For an image in memory the base is the very address that was passed in.
    EXPECT_EQ(id.base, reinterpret_cast<std::uintptr_t>(memory.data()));
    EXPECT_EQ(id.time_date_stamp, 0x11223344u);
    EXPECT_EQ(id.size_of_image, 0x9000u);
    EXPECT_EQ(id.checksum, 0x55667788u);
    EXPECT_EQ(id.entry_point, 0x1234u);
}

TEST(ReadImageIdentity, RefusesImagesThatAreNotPe32Plus) {
    constexpr std::size_t nt = PeBuilder::kNtOffset;
    // Each case overwrites width bytes at offset at with value, low byte first.
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        int width;
    };
    // 0x4D5A is stored as 5A 4D, the letters of MZ swapped. 0xFFFFFFF0 is -16 when e_lfanew is
    // taken as signed, and 0x4551 turns the P of the signature into Q.
    const Case cases[] = {
        {"no MZ", 0, 0x4D5A, 2},
        {"negative e_lfanew", 60, 0xFFFFFFF0, 4},
        {"bad signature", nt, 0x00004551, 4},
        {"PE32", nt + 24, 0x10B, 2},
    };
    for (const Case& c : cases) {
        // Builds a new image per case, so the damage of one case does not carry over to the next.
        std::vector<std::uint8_t> memory = PeBuilder().memory();
        // A two-byte field needs a two-byte write; four bytes at the magic would also overwrite
        // the two bytes after it.
        if (c.width == 2) {
            test::put_u16(memory, c.at, static_cast<std::uint16_t>(c.value));
        } else {
            test::put_u32(memory, c.at, c.value);
        }
        EXPECT_FALSE(read_image_identity(memory.data()).valid) << c.what;
    }
    EXPECT_FALSE(read_image_identity(nullptr).valid);
}

// A header that leads outside readable memory (a damaged or hostile image in place of the
// game's) makes the identity invalid instead of faulting start-up.
TEST(ReadImageIdentity, AHeaderOutsideReadableMemoryIsInvalid) {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    const std::size_t page = info.dwPageSize;
    // Both pages come from one allocation, so the second directly follows the first and a read
    // running over the boundary lands in it.
    auto* base = static_cast<std::uint8_t*>(
        VirtualAlloc(nullptr, page * 2, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(base, nullptr);
    const std::vector<std::uint8_t> image = PeBuilder().memory();
    // Copies a whole page, so the built image must be at least that long.
    std::memcpy(base, image.data(), page);
    // Shows that the headers fit in the first page and are accepted, so the refusals below come
    // from the changed offset.
    ASSERT_TRUE(read_image_identity(base).valid);
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(base + page, page, PAGE_NOACCESS, &old));
    struct Case {
        const char* what;
        std::uint32_t e_lfanew;
    };
    // With pages of 4096 bytes the first offset is 4112, inside the closed page. The second is
    // 4072: signature and file header take the 24 bytes up to the boundary, and the optional
    // header begins on the closed page.
    const Case cases[] = {
        {"headers on a page without access", static_cast<std::uint32_t>(page + 16)},
        {"headers running into it", static_cast<std::uint32_t>(page - 24)},
        {"headers far beyond the image", 0x7FFFFFF0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only e_lfanew at offset 60 is replaced, and each case overwrites the value of the one
        // before.
        std::memcpy(base + 60, &c.e_lfanew, 4);
        EXPECT_FALSE(read_image_identity(base).valid);
    }
    // MEM_RELEASE requires size 0 and the address VirtualAlloc returned; it frees both pages,
    // whatever their protection.
    VirtualFree(base, 0, MEM_RELEASE);
}

TEST(ReadImageIdentity, AgreesWithTheRunningExecutableOnDisk) {
    const ImageIdentity id = read_image_identity(GetModuleHandleW(nullptr));
    ASSERT_TRUE(id.valid);
    wchar_t path[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
    std::string error;
    std::optional<FileImageReader> file = read_image_file(path, error);
    ASSERT_TRUE(file) << error;
    std::uint8_t dos[64];
    ASSERT_TRUE(file->read(0, dos, sizeof dos));
    // 96 bytes reach past the checksum, the last field compared, at offsets 88 to 91. The other
    // offsets also count from the signature: the stamp at 8, the entry point at 24 + 16 = 40 and
    // the image size at 24 + 56 = 80.
    std::uint8_t nt[96];
    ASSERT_TRUE(file->read(load_u32(dos + 60), nt, sizeof nt));
    EXPECT_EQ(id.time_date_stamp, load_u32(nt + 8));
    EXPECT_EQ(id.entry_point, load_u32(nt + 40));
    EXPECT_EQ(id.size_of_image, load_u32(nt + 80));
    EXPECT_EQ(id.checksum, load_u32(nt + 88));
}

TEST(SupportedGogVersion, TakesTheLastGogRow) {
    EXPECT_EQ(supported_gog_version(), "1.37.5.2");
    // The second id has the GOG ending but no version in front of it, so it counts as little as
    // the Steam row and the result is empty.
    const KnownBuild none[] = {{"eu4-1.37.5-steam-win64", 0, 0, 0, 0, ""},
                               {"eu4-gog-win64", 0, 0, 0, 0, ""}};
    EXPECT_EQ(supported_gog_version(none), "");
    // The position in the table decides, not the greater number: 1.9 stands after 2.0 and wins.
    // New GOG rows therefore belong after the older ones.
    const KnownBuild two[] = {{"eu4-2.0-gog-win64", 0, 0, 0, 0, ""},
                              {"eu4-1.0-steam-win64", 0, 0, 0, 0, ""},
                              {"eu4-1.9-gog-win64", 0, 0, 0, 0, ""}};
    EXPECT_EQ(supported_gog_version(two), "1.9");
}

TEST(UnknownBuildReason, HintsAtGogOnlyForAMarkerFile) {
    test::TempFolder gog, folder_marker, steam;
    gog.write(L"goggame-2057001589.info", "{}");
    // A folder with the marker's name, to show that the name alone is not enough: the marker has
    // to be a file.
    CreateDirectoryW((folder_marker / L"goggame-2057001589.info").c_str(), nullptr);

    EXPECT_TRUE(is_gog_install(gog.path()));
    EXPECT_FALSE(is_gog_install(folder_marker.path()));
    EXPECT_FALSE(is_gog_install(steam.path()));
    EXPECT_FALSE(is_gog_install(steam / L"missing"));

    // Compares the code and its argument first, then the English text. The version is the one
    // supported_gog_version() gives for the built-in table, so both expectations change when a
    // newer GOG row is added.
    EXPECT_EQ(unknown_build_reason(gog.path()),
              i18n::coded_with_texts("build_unknown_gog", {"1.37.5.2"}));
    EXPECT_EQ(i18n::render_english(unknown_build_reason(gog.path())),
              "GOG build unknown: Trevn runs on 1.37.5.2. If yours is older, update it in GOG "
              "Galaxy; if it is newer, wait for a Trevn update.");
    EXPECT_EQ(unknown_build_reason(folder_marker.path()), i18n::coded_message("build_unknown"));
    EXPECT_EQ(unknown_build_reason(steam.path()), i18n::coded_message("build_unknown"));
}

}  // namespace
}  // namespace trevn
