#include "core/image/image_reader.h"

#include <gtest/gtest.h>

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
    const Case cases[] = {{0, 4, true},
                          {3, 1, true},
                          {3, 2, false},
                          {4, 0, false},
                          {3, 0, true},
                          {0xFFFFFFFF, 1, false},
                          {1, static_cast<std::size_t>(-1), false}};
    for (const Case& c : cases) {
        std::uint8_t out[4] = {};
        EXPECT_EQ(reader.read(c.rva, out, c.size <= 4 ? c.size : c.size), c.ok)
            << c.rva << " " << c.size;
    }
    std::uint8_t out[2] = {};
    ASSERT_TRUE(reader.read(2, out, 2));
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 4);
}

PeBuilder sample() {
    PeBuilder pe;
    pe.size_of_image = 0x6000;
    pe.image_base = 0x180000000;
    std::vector<std::uint8_t> text(0x300);
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>(i * 7);
    pe.sections.push_back({".text", 0x1000, 0x300, 0x60000020, text});
    // Larger in memory than on disk: the rest reads as zero.
    pe.sections.push_back(
        {".data", 0x2000, 0x1000, 0xC0000040, std::vector<std::uint8_t>(0x200, 0xAB)});
    pe.sections.push_back({".bss", 0x3000, 0x80, 0xC0000080, {}});
    pe.add_exports(0x4000, {{"Entry", 0x1010, "", 0}}, 1);
    return pe;
}

TEST(FileImageReader, LaysTheFileOutAsInMemory) {
    test::TempFolder folder;
    const PeBuilder pe = sample();
    const auto path = folder.write(L"sample.dll", pe.file());
    FileImageReader file;
    ASSERT_TRUE(file.open(path));
    EXPECT_EQ(file.image_base(), 0x180000000u);

    BufferImageReader memory(pe.memory(), pe.image_base);
    struct Range {
        std::uint32_t rva, size;
    };
    const Range covered[] = {{0, 0x400},     {0x1000, 0x300}, {0x2000, 0x1000},
                             {0x21F0, 0x20}, {0x3000, 0x80},  {0x4000, 0x38}};
    for (const Range& r : covered) {
        std::vector<std::uint8_t> a(r.size, 0x55), b(r.size, 0x66);
        ASSERT_TRUE(file.read(r.rva, a.data(), a.size())) << std::hex << r.rva;
        ASSERT_TRUE(memory.read(r.rva, b.data(), b.size()));
        EXPECT_EQ(a, b) << std::hex << r.rva;
    }
    // Gaps between sections, ranges running out of a section into a gap, and ranges past
    // SizeOfImage cannot be read.
    const Range refused[] = {{0x500, 1},  {0x1300, 1}, {0x12F0, 0x20},
                             {0x5FFF, 2}, {0x6000, 0}, {0xFFFFFFFF, 1}};
    for (const Range& r : refused) {
        std::vector<std::uint8_t> out(r.size + 1);
        EXPECT_FALSE(file.read(r.rva, out.data(), r.size)) << std::hex << r.rva;
    }

    std::string error;
    const auto sections = read_image_sections(&file, error);
    ASSERT_TRUE(sections) << error;
    EXPECT_EQ(sections->find_export("Entry", error), 0x1010u);
}

TEST(FileImageReader, RefusesFilesThatAreNotPe32Plus) {
    test::TempFolder folder;
    std::string pe32 = sample().file();
    pe32[PeBuilder::kNtOffset + 24] = 0x0B;
    pe32[PeBuilder::kNtOffset + 25] = 0x01;
    std::string truncated = sample().file().substr(0, 0x100);
    struct Case {
        const wchar_t* name;
        std::string bytes;
    };
    const Case cases[] = {{L"empty.dll", ""},
                          {L"text.dll", "just some text, long enough to hold a DOS header....."},
                          {L"pe32.dll", pe32},
                          {L"truncated.dll", truncated}};
    for (const Case& c : cases) {
        FileImageReader file;
        EXPECT_FALSE(file.open(folder.write(c.name, c.bytes))) << c.bytes.size();
        std::uint8_t byte = 0;
        EXPECT_FALSE(file.read(0, &byte, 1));
    }
    FileImageReader missing;
    EXPECT_FALSE(missing.open(folder / L"missing.dll"));
}

TEST(FileImageReader, StaysInsideTheFileWithHostileHeaders) {
    constexpr std::size_t nt = PeBuilder::kNtOffset;
    constexpr std::size_t text = nt + 24 + 240;  // the first section header
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        bool opens;
        std::uint32_t rva;  // a read of 0x10 bytes here
        bool reads;
    };
    const Case cases[] = {
        {"section count past the file", nt + 6, 0xFFFF, false, 0, false},
        {"raw data past the file", text + 20, 0x7FFFFFF0, true, 0x1000, false},
        {"raw size larger than the file", text + 16, 0xFFFFFFFF, true, 0x1000, true},
        {"huge virtual size", text + 8, 0xFFFFFFFF, true, 0x5000, true},
        {"huge headers", nt + 84, 0xFFFFFFFF, true, 0x500, true},
        {"huge image", nt + 80, 0xFFFFFFFF, true, 0x7FFFFFF0, false},
    };
    test::TempFolder folder;
    for (const Case& c : cases) {
        std::string bytes = sample().file();
        for (int i = 0; i < 4; ++i) bytes[c.at + i] = static_cast<char>(c.value >> (8 * i));
        FileImageReader file;
        ASSERT_EQ(file.open(folder.write(L"hostile.dll", bytes)), c.opens) << c.what;
        std::uint8_t out[0x10];
        EXPECT_EQ(file.read(c.rva, out, sizeof out), c.reads) << c.what;
        std::string error;
        if (const auto sections = read_image_sections(&file, error)) {
            for (const char* name : {"Entry", "Missing"}) sections->find_export(name, error);
        }
    }
}

TEST(ReadImageFile, NamesWhyAFileIsRefused) {
    constexpr std::size_t nt = PeBuilder::kNtOffset;
    constexpr std::size_t data_header = nt + 24 + 240 + 40;  // the second section's header
    std::string pe32 = sample().file();
    pe32[nt + 24] = 0x0B;
    pe32[nt + 25] = 0x01;
    std::string near_end = sample().file();
    const auto put32 = [](std::string& bytes, std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
    };
    put32(near_end, 60, static_cast<std::uint32_t>(near_end.size() - 263));
    std::string many_sections = sample().file();
    many_sections[nt + 6] = static_cast<char>(0xFF);
    many_sections[nt + 7] = static_cast<char>(0xFF);
    std::string data_past_end = sample().file();
    put32(data_past_end, data_header + 20,
          static_cast<std::uint32_t>(data_past_end.size() - 0x1FF));
    // Raw data past the end counts only for as many bytes as the section covers in memory.
    std::string short_section = sample().file();
    put32(short_section, data_header + 8, 0x10);
    put32(short_section, data_header + 20, static_cast<std::uint32_t>(short_section.size() - 0x10));
    struct Case {
        const wchar_t* name;
        std::string bytes;
        const char* error;  // empty: read
    };
    const Case cases[] = {
        {L"pe32.exe", pe32, "not a 64-bit PE file"},
        {L"short.exe", sample().file().substr(0, 263), "not a 64-bit PE file"},
        {L"near-end.exe", near_end, "not a 64-bit PE file"},
        {L"text.exe", std::string(300, 'x'), "not a 64-bit PE file"},
        {L"sections.exe", many_sections, "section table outside the file"},
        {L"past-end.exe", data_past_end, "section 1 lies past the end of the file"},
        {L"short-section.exe", short_section, ""},
        {L"whole.exe", sample().file(), ""},
    };
    test::TempFolder folder;
    for (const Case& c : cases) {
        std::string error = "before";
        const auto reader = read_image_file(folder.write(c.name, c.bytes), error);
        EXPECT_EQ(error, c.error) << c.bytes.size();
        EXPECT_EQ(reader.has_value(), error.empty()) << c.bytes.size();
    }
    std::string error;
    EXPECT_FALSE(read_image_file(folder / L"missing.exe", error));
    EXPECT_EQ(error, "cannot open the file");

    auto reader = read_image_file(folder / L"whole.exe", error);
    ASSERT_TRUE(reader);
    std::uint8_t code[4] = {};
    ASSERT_TRUE(reader->read(0x1001, code, sizeof code));
    EXPECT_EQ(code[0], 7);
    EXPECT_EQ(reader->image_base(), 0x180000000u);
}

// A real PE32+ file built by another linker: Wine's own version.dll. The expected values
// were taken with objdump.
TEST(FileImageReader, ReadsARealDll) {
    const wchar_t* path = L"Z:\\usr\\lib\\x86_64-linux-gnu\\wine\\x86_64-windows\\version.dll";
    FileImageReader file;
    if (!file.open(path)) GTEST_SKIP() << "Wine's version.dll is not at its usual place";
    EXPECT_EQ(file.image_base(), 0x25DC30000u);

    std::string error;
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
    ASSERT_TRUE(file.read(0xA20E, forward, sizeof forward));
    EXPECT_STREQ(forward, "kernel32.VerLanguageNameA");
    // .bss has no bytes in the file and reads as zero.
    std::uint8_t bss[0x140];
    std::memset(bss, 0xFF, sizeof bss);
    ASSERT_TRUE(file.read(0x9000, bss, sizeof bss));
    EXPECT_EQ(std::count(std::begin(bss), std::end(bss), 0), 0x140);
}

}  // namespace
}  // namespace trevn
