/*
 * Tests the parsing of 64-bit PE images held in memory. A PeBuilder describes an image and turns
 * it into bytes indexed by RVA, a BufferImageReader serves those bytes, and read_image_sections
 * parses the headers into an ImageSections. That result keeps the reader's address, and
 * find_export reads the export table through it, so the reader has to outlive the lookups. A
 * lookup has three outcomes: a value, no value with an empty error for a name that is not there,
 * or no value with a message for a forwarded export or a damaged table.
 */
#include "core/image/pe_image.h"

#include <gtest/gtest.h>

#include <random>

#include "core/tests/pe_builder.h"

namespace trevn {
namespace {

using test::PeBuilder;
using test::put_u16;
using test::put_u32;

// Start of the PE signature. By the PE layout the section count is at +6, the size of the optional
// header at +20 and the optional header's magic at +24; the damage cases below write to those
// places.
constexpr std::size_t kNt = PeBuilder::kNtOffset;

// The .data section has 0x200 raw bytes but a virtual size of only 0x100. Both sections end below
// 0x3000, where with_exports puts its table.
PeBuilder two_sections() {
    PeBuilder pe;
    pe.sections.push_back(
        {".text", 0x1000, 0x800, 0x60000020, std::vector<std::uint8_t>(0x800, 0xCC)});
    pe.sections.push_back({".data", 0x2000, 0x100, 0xC0000040, std::vector<std::uint8_t>(0x200)});
    return pe;
}

TEST(ReadImageSections, RefusesDamagedHeaders) {
    struct Case {
        const char* what;
        void (*damage)(std::vector<std::uint8_t>&);
        const char* error;
    };
    // Each case breaks one field of an otherwise good image, so the error names the check that
    // caught it. Offset 60 is e_lfanew, a signed field, which makes 0x80000000 negative. With 100
    // bytes left, the 264 bytes of 64-bit NT headers no longer fit. The value 0x00014550 is "PE"
    // followed by 1 and 0 instead of two zeros, and 0x10B is the magic of a 32-bit image. A count
    // of 0xFFFF sections needs 0xFFFF * 40 = 2,621,400 bytes of table.
    const Case cases[] = {
        {"no MZ", [](auto& m) { put_u16(m, 0, 0x5A4E); }, "not a 64-bit PE image"},
        {"negative e_lfanew", [](auto& m) { put_u32(m, 60, 0x80000000); }, "not a 64-bit PE image"},
        {"e_lfanew past the image", [](auto& m) { put_u32(m, 60, 0x7FFFFFF0); },
         "not a 64-bit PE image"},
        {"e_lfanew near the end",
         [](auto& m) { put_u32(m, 60, static_cast<std::uint32_t>(m.size() - 100)); },
         "not a 64-bit PE image"},
        {"bad signature", [](auto& m) { put_u32(m, kNt, 0x00014550); }, "not a 64-bit PE image"},
        {"PE32", [](auto& m) { put_u16(m, kNt + 24, 0x10B); }, "not a 64-bit PE image"},
        {"section table past the end", [](auto& m) { put_u16(m, kNt + 6, 0xFFFF); },
         "cannot read the section table"},
        {"optional header size past the end", [](auto& m) { put_u16(m, kNt + 20, 0xFFF0); },
         "cannot read the section table"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> memory = two_sections().memory();
        c.damage(memory);
        BufferImageReader reader(memory, 0x140000000);
        std::string error;
        EXPECT_FALSE(read_image_sections(&reader, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

// A null reader is an accepted argument and is refused with the same message as bytes too short to
// hold a DOS header.
TEST(ReadImageSections, RefusesTinyAndMissingImages) {
    std::string error;
    EXPECT_FALSE(read_image_sections(nullptr, error));
    EXPECT_EQ(error, "not a 64-bit PE image");
    BufferImageReader tiny({'M', 'Z'}, 0);
    EXPECT_FALSE(read_image_sections(&tiny, error));
    EXPECT_EQ(error, "not a 64-bit PE image");
}

TEST(ReadImageSections, ReadsSectionFields) {
    PeBuilder pe;
    pe.size_of_image = 0x6000;
    pe.sections.push_back({".text", 0x1000, 0x10, 0x60000020, {}});
    // The name fills all eight bytes of its header field, so it has to be cut by length, not by a
    // terminator. The flags allow both execution and writing, and code wins over write. A virtual
    // size of 0 falls back to the 0x300 raw bytes.
    pe.sections.push_back({"ABCDEFGH", 0x2000, 0, 0xE0000020, std::vector<std::uint8_t>(0x300)});
    pe.sections.push_back({".data", 0x3000, 0x20, 0xC0000040, {}});
    pe.sections.push_back({".rdata", 0x4000, 0x30, 0x40000040, {}});
    // Flags of 0 grant nothing, yet the section still gets a kind: read is what remains when
    // neither code nor write applies.
    pe.sections.push_back({".none", 0x5000, 0x40, 0, {}});
    BufferImageReader reader(pe.memory(), pe.image_base);
    // Filled beforehand to show that a successful read clears the error.
    std::string error = "stale";
    const auto sections = read_image_sections(&reader, error);
    ASSERT_TRUE(sections);
    EXPECT_EQ(error, "");
    EXPECT_EQ(sections->reader, &reader);
    EXPECT_EQ(sections->size_of_image, 0x6000u);
    struct Expected {
        const char* name;
        std::uint32_t rva, size;
        MemoryKind kind;
    };
    const Expected expected[] = {
        {".text", 0x1000, 0x10, MemoryKind::code},
        {"ABCDEFGH", 0x2000, 0x300, MemoryKind::code},  // no NUL; raw size stands in
        {".data", 0x3000, 0x20, MemoryKind::write},
        {".rdata", 0x4000, 0x30, MemoryKind::read},
        {".none", 0x5000, 0x40, MemoryKind::read},
    };
    ASSERT_EQ(sections->sections.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(sections->sections[i].name, expected[i].name);
        EXPECT_EQ(sections->sections[i].rva, expected[i].rva) << i;
        EXPECT_EQ(sections->sections[i].size, expected[i].size) << i;
        EXPECT_EQ(sections->sections[i].kind, expected[i].kind) << i;
    }
    // The raw flags stay available beside the kind, which here no longer tells that the section is
    // writable.
    EXPECT_EQ(sections->sections[1].characteristics, 0xE0000020u);
}

TEST(ReadImageSections, ReadsAnImageWithoutSectionsOrDirectories) {
    PeBuilder pe;
    // The optional header states how many data directories follow. With a count of 0, the export
    // fields set below must not be taken as a directory.
    pe.rva_and_sizes = 0;
    pe.export_rva = 0x1234;  // ignored without directories
    pe.export_size = 0x10;
    BufferImageReader reader(pe.memory(), 0);
    std::string error;
    const auto sections = read_image_sections(&reader, error);
    ASSERT_TRUE(sections);
    EXPECT_TRUE(sections->sections.empty());
    EXPECT_EQ(sections->export_rva, 0u);
    EXPECT_EQ(sections->export_size, 0u);
    // An image without exports is not a damaged one: the lookup finds nothing and leaves the error
    // empty.
    EXPECT_FALSE(sections->find_export("anything", error));
    EXPECT_EQ(error, "");
}

TEST(MemoryKindName, NamesEachKind) {
    EXPECT_STREQ(memory_kind_name(MemoryKind::code), "code");
    EXPECT_STREQ(memory_kind_name(MemoryKind::read), "read");
    EXPECT_STREQ(memory_kind_name(MemoryKind::write), "write");
    // A value outside the enumeration still gives a printable string, not a null pointer.
    EXPECT_STREQ(memory_kind_name(static_cast<MemoryKind>(7)), "?");
}

TEST(FindSection, HoldsWholeRangesOnly) {
    ImageSections sections;
    // The sections .a and .b touch at 0x1100, which tests ranges that cross a border. The end of
    // .c is 0xFFFFFF00 + 0x100 = 2^32, which wraps to 0 in 32 bits, so a plain 32-bit comparison
    // with the end would never find anything in .c.
    sections.sections = {{".a", 0x1000, 0x100, 0, MemoryKind::code},
                         {".b", 0x1100, 0x100, 0, MemoryKind::read},
                         {".c", 0xFFFFFF00, 0x100, 0, MemoryKind::write}};
    struct Case {
        std::uint32_t rva, size;
        const char* section;  // null: none
    };
    // A range has to lie within one section, even where the next one follows directly. The last
    // case guards against overflow: 0x1000 + 0xFFFFFFFF wraps to 0xFFF in 32 bits, which would
    // seem to end below the end of .a at 0x1100.
    const Case cases[] = {
        {0x1000, 0, ".a"},
        {0x10FF, 0, ".a"},  // size 0 looks for one byte
        {0x10F0, 0x10, ".a"},
        {0x10F0, 0x11, nullptr},  // across into .b
        {0x1100, 0x100, ".b"},
        {0x1100, 0x101, nullptr},
        {0x0FFF, 1, nullptr},
        {0x1200, 1, nullptr},
        {0xFFFFFFFF, 1, ".c"},
        {0xFFFFFFFF, 2, nullptr},
        {0x1000, 0xFFFFFFFF, nullptr},
    };
    for (const Case& c : cases) {
        const ImageSection* found = sections.find_section(c.rva, c.size);
        if (!c.section) {
            EXPECT_EQ(found, nullptr) << std::hex << c.rva << " " << c.size;
        } else {
            ASSERT_NE(found, nullptr) << std::hex << c.rva << " " << c.size;
            EXPECT_EQ(found->name, c.section);
        }
    }
}

PeBuilder with_exports() {
    PeBuilder pe = two_sections();
    // The last number of each entry is its index in the function table, which has 4 slots. Names
    // and functions are in different orders (Alpha is name 0 but function 2), so a lookup that
    // skipped the ordinal table would return a wrong address. Index 9 of Broken lies outside the
    // table.
    pe.add_exports(0x3000,
                   {{"Alpha", 0x1010, "", 2},
                    {"AlphaBeta", 0x1020, "", 0},
                    {"Forwarded", 0, "other.Thing", 1},
                    {"Broken", 0x1030, "", 9}},
                   4);
    return pe;
}

TEST(FindExport, FindsExactNamesAndNamesForwarders) {
    BufferImageReader reader(with_exports().memory(), 0);
    std::string error;
    const auto sections = read_image_sections(&reader, error);
    ASSERT_TRUE(sections);
    struct Case {
        const char* name;
        std::optional<std::uint32_t> rva;
        const char* error;
    };
    // The near misses around Alpha and AlphaBeta are shorter, longer or differ in case; none may
    // match by prefix. In the PE format a forwarder's RVA points at a string inside the export
    // directory, so it must not be returned as the address of a function.
    const Case cases[] = {
        {"Alpha", 0x1010, ""},
        {"AlphaBeta", 0x1020, ""},
        {"Alph", std::nullopt, ""},
        {"AlphaB", std::nullopt, ""},
        {"AlphaBetaGamma", std::nullopt, ""},
        {"alpha", std::nullopt, ""},
        {"", std::nullopt, ""},
        {"Forwarded", std::nullopt, "export Forwarded is forwarded to another module"},
        {"Broken", std::nullopt, "the export table is damaged"},
    };
    for (const Case& c : cases) {
        // Reset for each name, since a lookup has to clear an old message even when it finds
        // nothing.
        error = "stale";
        EXPECT_EQ(sections->find_export(c.name, error), c.rva) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST(FindExport, ReportsUnreadableAndDamagedTables) {
    struct Case {
        const char* what;
        void (*damage)(std::vector<std::uint8_t>& memory, ImageSections& sections);
        const char* error;
    };
    // Offsets +24, +28, +32 and +36 of the directory hold the name count and the RVAs of
    // functions, names and ordinals. The count 0x100001 is one more than the largest table read
    // below. The image ends at 0x8000: four names at 0x7FF8 need 16 bytes where 8 are left, and
    // with functions at 0x7FFC the slot of Alpha is 0x7FFC + 2 * 4 = 0x8004.
    const Case cases[] = {
        {"directory outside", [](auto&, ImageSections& s) { s.export_rva = 0x7FFFFF; },
         "cannot read the export table"},
        {"too many names", [](auto& m, ImageSections&) { put_u32(m, 0x3000 + 24, 0x100001); },
         "the export table is damaged"},
        {"names outside", [](auto& m, ImageSections&) { put_u32(m, 0x3000 + 32, 0x7FF8); },
         "cannot read the export names"},
        {"ordinals outside", [](auto& m, ImageSections&) { put_u32(m, 0x3000 + 36, 0xFFFFFFF0); },
         "cannot read the export names"},
        {"functions outside", [](auto& m, ImageSections&) { put_u32(m, 0x3000 + 28, 0x7FFC); },
         "the export table is damaged"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> memory = with_exports().memory();
        BufferImageReader clean(memory, 0);
        std::string error;
        // The headers are parsed from the undamaged bytes first, so that the failure can only come
        // from find_export once the reader is swapped.
        auto sections = read_image_sections(&clean, error);
        ASSERT_TRUE(sections);
        c.damage(memory, *sections);
        BufferImageReader damaged(memory, 0);
        sections->reader = &damaged;
        EXPECT_FALSE(sections->find_export("Alpha", error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(FindExport, SkipsNamesThatCannotBeRead) {
    std::vector<std::uint8_t> memory = with_exports().memory();
    // The first name points outside the image; the lookup goes on to the others.
    const std::uint32_t names = 0x3000 + 40 + 4 * 4;
    // The name table follows the 40-byte directory and four 4-byte function RVAs, at 0x3038. Its
    // first entry is Alpha's.
    put_u32(memory, names, 0xFFFFFF00);
    BufferImageReader reader(memory, 0);
    std::string error;
    const auto sections = read_image_sections(&reader, error);
    ASSERT_TRUE(sections);
    // With its name unreadable, Alpha counts as not exported, not as an error.
    EXPECT_FALSE(sections->find_export("Alpha", error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(sections->find_export("AlphaBeta", error), 0x1020u);
}

TEST(FindExport, ReadsTheLargestNameTable) {
    // 1,048,576 names all pointing to one string; the last one is the match.
    constexpr std::uint32_t count = 0x100000;
    PeBuilder pe;
    pe.size_of_image = 0x700000;
    pe.export_rva = 0x1000;
    pe.export_size = 0x100;
    std::vector<std::uint8_t> memory = pe.memory();
    // The names take 4 MB from 0x2000 to 0x402000 and the 2-byte ordinals 2 MB more to 0x602000,
    // which fits the image size of 0x700000. The ordinals are left at zero, so every name leads to
    // function 0, the only one. The functions start at 0x1100, right after the directory's 0x100
    // bytes.
    const std::uint32_t functions = 0x1100, names = 0x2000, ordinals = names + count * 4;
    const std::uint32_t other = 0x1200, wanted = 0x1210;
    std::memcpy(memory.data() + other, "Other", 6);
    std::memcpy(memory.data() + wanted, "Last", 5);
    put_u32(memory, 0x1000 + 20, 1);
    put_u32(memory, 0x1000 + 24, count);
    put_u32(memory, 0x1000 + 28, functions);
    put_u32(memory, 0x1000 + 32, names);
    put_u32(memory, 0x1000 + 36, ordinals);
    put_u32(memory, functions, 0x4242);
    for (std::uint32_t i = 0; i < count; ++i) put_u32(memory, names + i * 4, other);
    // Only the last entry matches, so the lookup has to get through the whole table, across any
    // blocks it may read it in.
    put_u32(memory, names + (count - 1) * 4, wanted);
    BufferImageReader reader(std::move(memory), 0);
    std::string error;
    const auto sections = read_image_sections(&reader, error);
    ASSERT_TRUE(sections);
    EXPECT_EQ(sections->find_export("Last", error), 0x4242u);
    EXPECT_EQ(error, "");
}

TEST(ReadImageSections, SurvivesRandomlyDamagedImages) {
    const std::vector<std::uint8_t> clean = with_exports().memory();
    // The fixed seed makes every run damage the same bytes, so a failure can be repeated.
    std::mt19937 random(12345);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> memory = clean;
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < flips; ++i) {
            // Mostly the headers and the export directory, where the pointers are.
            const std::size_t at = random() % 2 ? random() % 0x400 : 0x3000 + random() % 0x80;
            memory[at] = static_cast<std::uint8_t>(random());
        }
        BufferImageReader reader(std::move(memory), 0);
        std::string error;
        const auto sections = read_image_sections(&reader, error);
        // Both outcomes are fine here: the test passes as long as no call crashes or hangs. An
        // image that still parses goes on to the lookups, which then work on damaged sizes and
        // pointers.
        if (!sections) continue;
        for (const char* name : {"Alpha", "AlphaBeta", "Forwarded", "Broken"}) {
            sections->find_export(name, error);
        }
        for (const ImageSection& s : sections->sections) sections->find_section(s.rva, s.size);
    }
}

}  // namespace
}  // namespace trevn
