/*
 * Tests that image bytes are found by RVA in the same way whether they come from a memory layout
 * or from a PE file on disk. sample() builds a small image, which tests read as built or after
 * changing header fields in its bytes, and reader_of() turns such bytes into a FileImageReader.
 * Expected bytes come from the builder's own memory layout, from a plain walk of the section
 * table, or from fixed values. Failures are covered too: refused ranges, error texts for damaged
 * files, and thousands of randomly changed files that must not make the reader leave its buffer.
 */
#include "core/image/image_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/image/pe_image.h"
#include "core/tests/pe_builder.h"
#include "core/tests/temp_folder.h"

namespace trevn {
namespace {

using test::PeBuilder;

TEST(BufferImageReader, AnswersOnlyRangesInsideTheImage) {
    BufferImageReader reader({1, 2, 3, 4}, 0x400000);
    EXPECT_EQ(reader.image_base(), 0x400000u);
    struct Case {
        std::uint32_t rva;
        std::size_t size;
        bool ok;
    };
    // The rva must lie inside the image even for an empty read, and size must not exceed what is
    // left after it. So {3, 0} passes on this 4-byte image and {4, 0} fails. In the last case 1 +
    // SIZE_MAX wraps to 0, so a check that added the two would accept it.
    const Case cases[] = {{0, 4, true},
                          {3, 1, true},
                          {3, 2, false},
                          {4, 0, false},
                          {3, 0, true},
                          {0xFFFFFFFF, 1, false},
                          {1, static_cast<std::size_t>(-1), false}};
    for (const Case& c : cases) {
        // Four bytes are enough because the reads expected to succeed ask for at most 4; a larger
        // size has to be refused before a byte is copied.
        std::uint8_t out[4] = {};
        EXPECT_EQ(reader.read(c.rva, out, c.size <= 4 ? c.size : c.size), c.ok)
            << c.rva << " " << c.size;
    }
    std::uint8_t out[2] = {};
    ASSERT_TRUE(reader.read(2, out, 2));
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 4);
}

// Tests rely on the order of these sections: .text is 0, .data 1, .bss 2, and the exports, added
// last, are 3. The exports start at 0x4000 and cover up to 0x5000 once rounded, so 0x5000 to
// 0x5FFF stays a gap inside SizeOfImage.
PeBuilder sample() {
    PeBuilder pe;
    pe.size_of_image = 0x6000;
    pe.image_base = 0x180000000;
    std::vector<std::uint8_t> text(0x300);
    // Neighbouring bytes differ, so a read from a shifted offset shows up: rva 0x1000 holds 0,
    // 0x1001 holds 7, 0x1002 holds 14.
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>(i * 7);
    pe.sections.push_back({".text", 0x1000, 0x300, 0x60000020, text});
    // Larger in memory than on disk: the rest reads as zero.
    pe.sections.push_back(
        {".data", 0x2000, 0x1000, 0xC0000040, std::vector<std::uint8_t>(0x200, 0xAB)});
    pe.sections.push_back({".bss", 0x3000, 0x80, 0xC0000080, {}});
    pe.add_exports(0x4000, {{"Entry", 0x1010, "", 0}}, 1);
    return pe;
}

std::vector<std::uint8_t> bytes_of(const std::string& file) {
    return std::vector<std::uint8_t>(file.begin(), file.end());
}

// The offset of section i's header in a file the builder made.
constexpr std::size_t section_header(std::size_t i) {
    // 24 is the 4-byte signature plus the 20-byte file header, 240 the PE32+ optional header with
    // 16 data directories, and 40 the size of one section header. Section 1 thus starts 304 bytes
    // after kNtOffset. The tests change VirtualSize at +8 and PointerToRawData at +20.
    return PeBuilder::kNtOffset + 24 + 240 + i * 40;
}

void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    // PE fields are little-endian, so 0x80000000 is stored as 00 00 00 80. The four bytes must
    // already exist, as indexing does not grow the string.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

std::optional<FileImageReader> reader_of(const std::string& file) {
    std::string error;
    std::optional<FileImageReader> reader = FileImageReader::from_bytes(bytes_of(file), error);
    // An error text must be set exactly when there is no reader. A mismatch is recorded but the
    // optional is still returned, so callers have to check it before using it.
    EXPECT_EQ(error.empty(), reader.has_value()) << error;
    return reader;
}

TEST(FileImageReader, LaysTheFileOutAsTheLoaderWould) {
    const PeBuilder pe = sample();
    std::optional<FileImageReader> file = reader_of(pe.file());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->image_base(), 0x180000000u);

    // The builder's memory layout is the reference: the file reader has to give the same bytes for
    // each covered range although the sections sit at other offsets in the file.
    BufferImageReader memory(pe.memory(), pe.image_base);
    struct Range {
        const char* what;
        std::uint32_t rva, size;
    };
    const Range covered[] = {
        {"the headers from rva 0", 0, 0x400},
        {"headers rounded up to the section alignment read as zero", 0x400, 0xC00},
        {"a section's raw data", 0x1000, 0x300},
        {"zeros past a section's raw data", 0x1300, 0xD00},
        {"across two sections", 0x1FF0, 0x20},
        {"raw data and the zeros behind it", 0x21F0, 0x20},
        {"a section without raw data", 0x3000, 0x80},
        {"the last section", 0x4000, 0x38},
    };
    for (const Range& r : covered) {
        // The two buffers start with different fill values, so a byte that one reader reports as
        // read but never writes makes the comparison fail.
        std::vector<std::uint8_t> a(r.size, 0x55), b(r.size, 0x66);
        ASSERT_TRUE(file->read(r.rva, a.data(), a.size())) << r.what;
        ASSERT_TRUE(memory.read(r.rva, b.data(), b.size())) << r.what;
        EXPECT_EQ(a, b) << r.what;
    }
    // A range is refused as a whole when part of it is uncovered: 0x4FF0 + 0x20 ends at 0x5010,
    // and its last 16 bytes lie in the gap.
    const Range refused[] = {
        {"a gap between sections", 0x5000, 1}, {"from a section into a gap", 0x4FF0, 0x20},
        {"past SizeOfImage", 0x5FFF, 2},       {"at SizeOfImage", 0x6000, 1},
        {"far past it", 0xFFFFFFFF, 1},        {"more than the image", 0, 0x6001},
    };
    for (const Range& r : refused) {
        std::vector<std::uint8_t> out(r.size + 1);
        EXPECT_FALSE(file->read(r.rva, out.data(), r.size)) << r.what;
    }

    std::string error;
    // Finding an export goes through the reader for the headers and the export tables, so this
    // checks the reader with a real consumer and not only with raw ranges.
    const auto sections = read_image_sections(&*file, error);
    ASSERT_TRUE(sections) << error;
    EXPECT_EQ(sections->find_export("Entry", error), 0x1010u);
}

TEST(FileImageReader, ReadsEndWithinSizeOfImageEvenWhereASectionGoesOn) {
    PeBuilder pe = sample();
    pe.size_of_image = 0x4800;  // the last section, rounded up, reaches 0x5000
    std::optional<FileImageReader> file = reader_of(pe.file());
    ASSERT_TRUE(file);
    std::uint8_t out[0x20];
    // 0x47E0 + 0x20 is exactly 0x4800, the end of the image. The next read ends at 0x4810 and is
    // refused, although the section itself would cover it.
    EXPECT_TRUE(file->read(0x47E0, out, sizeof out));
    EXPECT_FALSE(file->read(0x47F0, out, sizeof out));
    // An empty read at the very end is accepted here, unlike BufferImageReader, which refuses an
    // empty read at its end.
    EXPECT_TRUE(file->read(0x4800, out, 0));
}

// Sections that overlap, in any order of the table: a read takes each byte from the first entry
// in table order that covers where the read stands, and goes on in that entry to its end, as
// a walk of the table from its start for each piece does.
TEST(FileImageReader, OverlappingSectionsReadAsAWalkOfTheTable) {
    // The seed is fixed, so a failing round comes back on the next run; the messages print the
    // round, rva and size to find it.
    std::mt19937 random(20250301);
    for (int round = 0; round < 300; ++round) {
        PeBuilder pe;
        pe.size_of_image = 0xA000;
        const int count = 1 + static_cast<int>(random() % 7);
        for (int i = 0; i < count; ++i) {
            std::vector<std::uint8_t> raw(random() % 0x900);
            for (std::size_t b = 0; b < raw.size(); ++b) {
                // The high digit names the section and the low digit the offset modulo 16, so a
                // mismatch shows where a byte came from. Offset 0x25 of section 2 holds 0x30 + 5 =
                // 0x35.
                raw[b] = static_cast<std::uint8_t>(0x10 * (i + 1) + b % 16);
            }
            // Section starts are multiples of 0x100 up to 0x8F00, finer than the usual 0x1000
            // pages, so entries can begin in the middle of one another.
            const auto rva = static_cast<std::uint32_t>(0x100 * (random() % 0x90));
            // At least a third of the sections get VirtualSize 0, which makes the raw size decide
            // how much they cover.
            const auto size = static_cast<std::uint32_t>(random() % 3 == 0 ? 0 : random() % 0x3000);
            pe.sections.push_back({".s", rva, size, 0x40000040, raw});
        }
        const std::string file = pe.file();
        std::optional<FileImageReader> reader = reader_of(file);
        ASSERT_TRUE(reader);

        // The walk: from where the read stands, the first entry that covers it, to its end.
        const auto walk = [&](std::uint32_t rva, std::size_t size, std::vector<std::uint8_t>& out) {
            // Testing size first keeps 0xA000 - size from wrapping below zero. For rva 0x9F00 and
            // size 0x200 the limit is 0x9E00, so the read is refused before a section is looked
            // up.
            if (size > 0xA000 || rva > 0xA000 - size) return false;
            std::uint64_t at = rva;
            while (at < rva + size) {
                const FileImageReader::Section* found = nullptr;
                // The entries come from the reader itself, so this test checks how read() uses
                // them; how they are derived from the headers is checked in the next test but one
                // place: the walk trusts their order.
                for (const auto& entry : reader->sections()) {
                    if (entry.rva <= at && at < std::uint64_t{entry.rva} + entry.virtual_size) {
                        found = &entry;
                        break;
                    }
                }
                if (found == nullptr) return false;
                // The piece runs to the entry's end without looking at earlier entries again. Say
                // entry 0 covers 0x2000 to 0x2FFF and entry 1 covers 0x1000 to 0x3FFF: a read of
                // 0x1000 bytes at 0x1800 starts in entry 1 and stays there, even past 0x2000.
                const std::uint64_t stop = std::min<std::uint64_t>(
                    std::uint64_t{found->rva} + found->virtual_size, rva + size);
                for (; at < stop; ++at) {
                    const std::uint64_t offset = at - found->rva;
                    out[at - rva] =
                        offset < found->raw_size
                            ? static_cast<std::uint8_t>(file[found->file_offset + offset])
                            : 0;
                }
            }
            return true;
        };
        for (int i = 0; i < 40; ++i) {
            // Start addresses go up to 0xA7FF, beyond the image's 0xA000, so both outcomes occur.
            const auto rva = static_cast<std::uint32_t>(random() % 0xA800);
            const std::size_t size = random() % 0x2000;
            std::vector<std::uint8_t> expected(size, 0x5A), got(size, 0x5A);
            const bool ok = walk(rva, size, expected);
            ASSERT_EQ(reader->read(rva, got.data(), size), ok)
                << round << " " << rva << " " << size;
            // Bytes are compared only after success, because a walk that meets a gap has already
            // written the pieces before it.
            if (ok) ASSERT_EQ(got, expected) << round << " " << rva << " " << size;
        }
    }
}

TEST(FileImageReader, EntriesForTheHeadersAndEachSection) {
    using Section = FileImageReader::Section;
    const std::uint32_t data_offset = 0x800;  // .text's raw data is rounded to 0x400
    struct Case {
        const char* what;
        std::size_t at;  // a field to change, 0 for none
        std::uint32_t value;
        Section data;  // the entry of .data (section 1)
    };
    // Each expected entry is rva, covered size, file offset and raw size. Coverage is rounded up
    // to 0x1000, while raw bytes are cut to VirtualSize when that is smaller and not 0: 0x10
    // covers 0x1000 but takes 0x10 bytes from the file. Rounding 0xFFFFF001 would give
    // 0x100000000, so the size stops at 0xFFFFFFFF.
    const Case cases[] = {
        {"as built", 0, 0, {0x2000, 0x1000, data_offset, 0x200}},
        {"VirtualSize 0 covers the raw data",
         section_header(1) + 8,
         0,
         {0x2000, 0x1000, data_offset, 0x200}},
        {"VirtualSize below the raw data",
         section_header(1) + 8,
         0x10,
         {0x2000, 0x1000, data_offset, 0x10}},
        {"rounding that would not fit in 32 bits",
         section_header(1) + 8,
         0xFFFFF001,
         {0x2000, 0xFFFFFFFF, data_offset, 0x200}},
    };
    for (const Case& c : cases) {
        std::string bytes = sample().file();
        if (c.at != 0) put32(bytes, c.at, c.value);
        std::optional<FileImageReader> file = reader_of(bytes);
        ASSERT_TRUE(file) << c.what;
        const std::vector<Section>& entries = file->sections();
        // The headers come first as an entry of their own, then the four sections in table order,
        // which puts .data at index 2.
        ASSERT_EQ(entries.size(), 5u) << c.what;
        const Section headers{0, 0x1000, 0, 0x400};
        for (const auto& [got, expected] :
             {std::pair{entries[0], headers}, std::pair{entries[2], c.data}}) {
            EXPECT_EQ(got.rva, expected.rva) << c.what;
            EXPECT_EQ(got.virtual_size, expected.virtual_size) << c.what;
            EXPECT_EQ(got.file_offset, expected.file_offset) << c.what;
            EXPECT_EQ(got.raw_size, expected.raw_size) << c.what;
        }
    }

    // Without a section alignment nothing is rounded: a section of VirtualSize 0 covers
    // exactly its raw data.
    std::string bytes = sample().file();
    // Offset 32 in the PE32+ optional header is SectionAlignment.
    put32(bytes, PeBuilder::kNtOffset + 24 + 32, 0);
    put32(bytes, section_header(1) + 8, 0);
    std::optional<FileImageReader> file = reader_of(bytes);
    ASSERT_TRUE(file);
    std::uint8_t out[0x200];
    ASSERT_TRUE(file->read(0x2000, out, sizeof out));
    EXPECT_EQ(std::count(std::begin(out), std::end(out), 0xAB), 0x200);
    EXPECT_FALSE(file->read(0x2200, out, 1));
    EXPECT_FALSE(file->read(0x400, out, 1));  // past the headers
}

TEST(ReadImageFile, NamesWhyAFileIsRefused) {
    constexpr std::size_t nt = PeBuilder::kNtOffset;
    std::string pe32 = sample().file();
    // The optional header's magic becomes 0x010B, which marks PE32; 64-bit files have 0x020B.
    pe32[nt + 24] = 0x0B;
    pe32[nt + 25] = 0x01;
    std::string no_mz = sample().file();
    no_mz[0] = 'Z';
    std::string near_end = sample().file();
    // The field at 60 holds the offset of the NT headers. Signature, file header and optional
    // header take 264 bytes, and this offset leaves 263, one too few.
    put32(near_end, 60, static_cast<std::uint32_t>(near_end.size() - 263));
    std::string negative = sample().file();
    // As a signed 32-bit number this offset is negative, so it must not be turned into a position
    // before the buffer.
    put32(negative, 60, 0x80000000);
    std::string many_sections = sample().file();
    // 0xFFFF sections of 40 bytes each need about 2.6 MB of section table, far more than the file
    // holds.
    many_sections[nt + 6] = static_cast<char>(0xFF);
    many_sections[nt + 7] = static_cast<char>(0xFF);
    std::string data_past_end = sample().file();
    // The 0x200 raw bytes of .data would end one byte past the file, the smallest excess that must
    // be refused.
    put32(data_past_end, section_header(1) + 20,
          static_cast<std::uint32_t>(data_past_end.size() - 0x1FF));
    std::string exports_past_end = sample().file();
    put32(exports_past_end, section_header(3) + 20, 0xFFFFFF00);
    // Raw data past the end counts only for as many bytes as the section covers.
    std::string short_section = sample().file();
    put32(short_section, section_header(1) + 8, 0x10);
    put32(short_section, section_header(1) + 20,
          static_cast<std::uint32_t>(short_section.size() - 0x10));
    // A section without raw data may point anywhere.
    std::string bss_anywhere = sample().file();
    put32(bss_anywhere, section_header(2) + 20, 0xFFFFFFFF);
    struct Case {
        const wchar_t* name;
        std::string bytes;
        const char* error;  // empty: read
    };
    const Case cases[] = {
        {L"pe32.exe", pe32, "not a 64-bit PE file"},
        {L"no-mz.exe", no_mz, "not a 64-bit PE file"},
        {L"short.exe", sample().file().substr(0, 263), "not a 64-bit PE file"},
        {L"tiny.exe", "MZ", "not a 64-bit PE file"},
        {L"empty.exe", "", "not a 64-bit PE file"},
        {L"near-end.exe", near_end, "not a 64-bit PE file"},
        {L"negative.exe", negative, "not a 64-bit PE file"},
        {L"text.exe", std::string(300, 'x'), "not a 64-bit PE file"},
        {L"sections.exe", many_sections, "section table outside the file"},
        {L"past-end.exe", data_past_end, "section 1 lies past the end of the file"},
        {L"exports.exe", exports_past_end, "section 3 lies past the end of the file"},
        {L"short-section.exe", short_section, ""},
        {L"bss.exe", bss_anywhere, ""},
        {L"whole.exe", sample().file(), ""},
    };
    test::TempFolder folder;
    for (const Case& c : cases) {
        // The old text has to be gone after a successful read, so callers can reuse one string.
        std::string error = "before";
        const auto reader = read_image_file(folder.write(c.name, c.bytes), error);
        EXPECT_EQ(error, c.error) << c.bytes.size();
        EXPECT_EQ(reader.has_value(), error.empty()) << c.bytes.size();
    }
    std::string error;
    EXPECT_FALSE(read_image_file(folder / L"missing.exe", error));
    EXPECT_EQ(error, "cannot open the file");
    EXPECT_FALSE(read_image_file(folder.path(), error));
    EXPECT_EQ(error, "cannot open the file");

    // The file is read whole: a writer may change or delete it afterwards.
    const auto path = folder / L"whole.exe";
    // The last case of the loop left this file in the folder.
    auto reader = read_image_file(path, error);
    ASSERT_TRUE(reader);
    // Deleting succeeds here only if the reader no longer holds the file open in a way that
    // forbids it; the reads below then work from its own bytes.
    EXPECT_TRUE(DeleteFileW(path.c_str()));
    std::uint8_t code[4] = {};
    ASSERT_TRUE(reader->read(0x1001, code, sizeof code));
    EXPECT_EQ(code[0], 7);
    EXPECT_EQ(reader->image_base(), 0x180000000u);
}

// Damaged headers of every kind: the reader refuses them or reads only inside its bytes.
TEST(FileImageReader, SurvivesMutatedFiles) {
    const std::string original = sample().file();
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = original;
        const int changes = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < changes; ++i) {
            // Mostly the headers, where the offsets and sizes are.
            const std::size_t at = random() % 4 != 0 ? random() % 0x230 : random() % bytes.size();
            // A third of the changes write 0xFF, which pushes sizes and offsets towards their
            // largest values more often than random bytes would.
            bytes[at] = static_cast<char>(random() % 3 == 0 ? 0xFF : random());
        }
        if (random() % 8 == 0) bytes.resize(random() % bytes.size());
        std::string error;
        std::optional<FileImageReader> reader = FileImageReader::from_bytes(bytes_of(bytes), error);
        if (!reader) continue;
        std::vector<std::uint8_t> out(0x2000);
        for (int i = 0; i < 8; ++i) {
            // Half the addresses lie in or near the 0x6000-byte image and are likely to be
            // answered; the others span all 32 bits. Results are ignored, since either answer is
            // allowed as long as memory is respected.
            const std::uint32_t rva = i < 4 ? static_cast<std::uint32_t>(random() % 0x8000)
                                            : static_cast<std::uint32_t>(random());
            reader->read(rva, out.data(), random() % out.size());
        }
        if (const auto sections = read_image_sections(&*reader, error)) {
            for (const char* name : {"Entry", "Missing"}) sections->find_export(name, error);
        }
    }
}

// A real PE32+ file built by another linker: Wine's own version.dll. The expected values
// were taken with objdump.
TEST(FileImageReader, ReadsARealDll) {
    const wchar_t* path = L"Z:\\usr\\lib\\x86_64-linux-gnu\\wine\\x86_64-windows\\version.dll";
    std::string error;
    std::optional<FileImageReader> reader = read_image_file(path, error);
    // The file belongs to the machine and not to the test data, so its absence skips the test
    // instead of failing it.
    if (!reader) GTEST_SKIP() << "Wine's version.dll is not at its usual place: " << error;
    FileImageReader& file = *reader;
    EXPECT_EQ(file.image_base(), 0x25DC30000u);

    const auto sections = read_image_sections(&file, error);
    ASSERT_TRUE(sections) << error;
    EXPECT_EQ(sections->size_of_image, 0x20000u);
    EXPECT_EQ(sections->export_rva, 0xA000u);
    EXPECT_EQ(sections->export_size, 0x409u);
    ASSERT_EQ(sections->sections.size(), 19u);
    struct Expected {
        const char* name;
        std::uint32_t rva, size;
        MemoryKind kind;
    };
    const Expected expected[] = {
        {".text", 0x1000, 0x2200, MemoryKind::code},  {".data", 0x4000, 0x70, MemoryKind::write},
        {".rodata", 0x5000, 0x84, MemoryKind::write}, {".rdata", 0x6000, 0x2A0, MemoryKind::read},
        {".pdata", 0x7000, 0xFC, MemoryKind::read},   {".xdata", 0x8000, 0x120, MemoryKind::read},
        {".bss", 0x9000, 0x140, MemoryKind::write},   {".edata", 0xA000, 0x409, MemoryKind::read},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(sections->sections[i].name, expected[i].name);
        EXPECT_EQ(sections->sections[i].rva, expected[i].rva) << i;
        EXPECT_EQ(sections->sections[i].size, expected[i].size) << i;
        EXPECT_EQ(sections->sections[i].kind, expected[i].kind) << i;
    }

    struct Export {
        const char* name;
        std::optional<std::uint32_t> rva;
        const char* error;
    };
    // Three answers are told apart: an address with no error, a forwarded export with an error,
    // and an unknown name with neither. The unknown name comes right after the forwarder, so it
    // also shows that the earlier error text is cleared.
    const Export exports[] = {
        {"GetFileVersionInfoA", 0x125C, ""},
        {"GetFileVersionInfoW", 0x1304, ""},
        {"VerQueryValueW", 0x1364, ""},
        {"VerLanguageNameA", std::nullopt,
         "export VerLanguageNameA is forwarded to another module"},
        {"GetFileVersionInfo", std::nullopt, ""},
    };
    for (const Export& e : exports) {
        EXPECT_EQ(sections->find_export(e.name, error), e.rva) << e.name;
        EXPECT_EQ(error, e.error) << e.name;
    }

    // The forwarder's text lies in .edata, which sits at another offset in the file.
    char forward[26] = {};
    // The text has 25 characters and its final zero makes 26. Its address lies inside the export
    // range 0xA000 to 0xA408, which is how PE marks an export as forwarded.
    ASSERT_TRUE(file.read(0xA20E, forward, sizeof forward));
    EXPECT_STREQ(forward, "kernel32.VerLanguageNameA");
    // .bss has no bytes in the file and reads as zero.
    std::uint8_t bss[0x140];
    // Filling with 0xFF first proves that the zeros counted below were written by the read.
    std::memset(bss, 0xFF, sizeof bss);
    ASSERT_TRUE(file.read(0x9000, bss, sizeof bss));
    EXPECT_EQ(std::count(std::begin(bss), std::end(bss), 0), 0x140);
}

}  // namespace
}  // namespace trevn
