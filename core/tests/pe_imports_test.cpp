#include "core/image/pe_imports.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <random>

#include "core/tests/pe_builder.h"
#include "core/tests/thread_time.h"

namespace trevn {
namespace {

using test::PeBuilder;
using test::put_u32;

constexpr std::uint32_t kIdata = 0x3000;

PeBuilder with_code() {
    PeBuilder pe;
    pe.sections.push_back(
        {".text", 0x1000, 0x200, 0x60000020, std::vector<std::uint8_t>(0x200, 0xCC)});
    return pe;
}

TEST(ReadImportedModules, ListsTheModulesOfTheImportDirectory) {
    struct Case {
        const char* what;
        std::vector<std::string> imports;  // none: no import directory at all
        void (*damage)(std::vector<std::uint8_t>& memory);
        std::optional<std::vector<std::string>> modules;
        const char* error;
    };
    const std::vector<std::string> three = {"KERNEL32.dll", "libstdc++-6.dll", "helper.dll"};
    const Case cases[] = {
        {"three modules in table order, case kept", three, nullptr, three, ""},
        {"no import directory", {}, nullptr, std::vector<std::string>{}, ""},
        {"an empty table", {"-"}, [](auto& m) {
             put_u32(m, kIdata + 12, 0);
             put_u32(m, kIdata + 16, 0);
         },
         std::vector<std::string>{}, ""},
        {"a name outside the image", three,
         [](auto& m) { put_u32(m, kIdata + 20 + 12, 0x7FFFFFF0); }, std::nullopt,
         "the import table is damaged"},
        // A name no module is found by is one of the list: the names after it count too.
        {"a name of 512 bytes", three,
         [](auto& m) {
             for (std::size_t i = 0x1000; i < 0x1200; ++i) m[i] = 'a';
             put_u32(m, kIdata + 12, 0x1000);
         },
         std::vector<std::string>{std::string(512, 'a'), three[1], three[2]}, ""},
        {"a name that runs on past the bytes read of it", three,
         [](auto& m) {
             for (std::size_t i = 0x1000; i < 0x2100; ++i) m[i] = 'a';
             put_u32(m, kIdata + 20 + 12, 0x1000);
         },
         std::vector<std::string>{three[0], std::string(kImportNameReadLimit, 'a'), three[2]}, ""},
        {"an empty name", three, [](auto& m) { put_u32(m, kIdata + 20 + 12, 0x1300); },
         std::nullopt, "the import table is damaged"},
        {"a table running off the image", three,
         [](auto& m) {
             // No terminating descriptor: the walk reaches the image's end.
             const char name[] = "a.dll";
             std::copy(std::begin(name), std::end(name), m.begin() + 0x1100);
             for (std::size_t i = kIdata; i + 20 <= m.size(); i += 20) {
                 put_u32(m, i + 12, 0x1100);
                 put_u32(m, i + 16, 1);
             }
         },
         std::nullopt, "cannot read the import table"},
        {"a table pointing past the image", three,
         [](auto& m) { put_u32(m, PeBuilder::kNtOffset + 144, 0xFFFFFFF0); }, std::nullopt,
         "cannot read the import table"},
    };
    for (const Case& c : cases) {
        PeBuilder pe = with_code();
        if (!c.imports.empty()) pe.add_imports(kIdata, c.imports);
        std::vector<std::uint8_t> memory = pe.memory();
        if (c.damage) c.damage(memory);
        BufferImageReader reader(memory, pe.image_base);
        std::string error = "stale";
        EXPECT_EQ(read_imported_modules(&reader, error), c.modules) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(ReadImportedModules, RefusesWhatIsNoImage) {
    std::vector<std::uint8_t> bytes(0x1000, 0);
    BufferImageReader reader(bytes, 0);
    std::string error;
    EXPECT_FALSE(read_imported_modules(&reader, error));
    EXPECT_EQ(error, "not a 64-bit PE image");
    EXPECT_FALSE(read_imported_modules(nullptr, error));
}

// A crafted DLL whose import table lies past 65535 sections and names one module of the longest
// name 4095 times costs about what reading its bytes costs: each name is found once and read
// in one go, not one byte at a time with a walk of the section table for each.
TEST(ReadImportedModules, ACraftedSectionTableCostsLittle) {
    const std::vector<std::string> imports(4095, std::string(255, 'n') + ".dll");
    const std::string file = test::dll_with_many_sections(65535, imports, {});
    std::string error;
    std::optional<std::vector<std::string>> modules;
    const double seconds = test::cpu_seconds_of([&] {
        std::optional<FileImageReader> reader =
            FileImageReader::from_bytes(std::vector<std::uint8_t>(file.begin(), file.end()), error);
        if (reader) modules = read_imported_modules(&*reader, error);
    });
    ASSERT_TRUE(modules) << error;
    EXPECT_EQ(*modules, imports);
    EXPECT_LT(seconds, test::linear_limit(file, 50)) << seconds << " s";
}

// The image as laid out in memory, less a stretch that no section covers.
class ReaderWithGap : public ImageReader {
public:
    ReaderWithGap(std::vector<std::uint8_t> memory, std::uint32_t gap, std::uint32_t gap_end)
        : memory_(std::move(memory)), gap_(gap), gap_end_(gap_end) {}
    bool read(std::uint32_t rva, void* out, std::size_t size) override {
        if (rva >= memory_.size() || size > memory_.size() - rva) return false;
        if (size != 0 && rva < gap_end_ && rva + size > gap_) return false;
        std::copy_n(memory_.begin() + rva, size, static_cast<std::uint8_t*>(out));
        return true;
    }
    std::uint64_t image_base() override { return 0; }

private:
    std::vector<std::uint8_t> memory_;
    std::uint32_t gap_;
    std::uint32_t gap_end_;
};

// A name is read in one go, and still reads where fewer bytes than are read of a name follow
// it before a gap or the image's end; only as far as the image holds it.
TEST(ReadImportedModules, ReadsANameUpToAGapOrTheImagesEnd) {
    const std::string longest(kImportNameReadLimit - 1, 'n');
    struct Case {
        const char* what;
        std::uint32_t at;  // where the name is written
        std::string name;
        bool reads;
    };
    // The gap is 0x2000..0x3000; the image ends at 0x8000.
    const Case cases[] = {
        {"ended right before the gap", 0x1FF8, "end.dll", true},
        {"running into the gap", 0x1FFA, "end.dll", false},
        {"ended at the image's last byte", 0x7FF8, "end.dll", true},
        {"running past the image's end", 0x7FFA, "end.dll", false},
        {"a long name ended right before the gap", 0x1100, std::string(0xEFF, 'n'), true},
        {"a long name running into the gap", 0x1100, std::string(0xF00, 'n'), false},
        {"a long name ended at the image's last byte", 0x7000, std::string(0xFFF, 'n'), true},
        {"the longest name read whole", 0x4000, longest, true},
    };
    for (const Case& c : cases) {
        PeBuilder pe = with_code();
        pe.add_imports(kIdata, {"a.dll"});
        std::vector<std::uint8_t> memory = pe.memory();
        std::fill(memory.begin() + 0x1000, memory.begin() + 0x2000, 'x');
        std::fill(memory.begin() + 0x7000, memory.end(), 'x');
        std::copy(c.name.begin(), c.name.end(), memory.begin() + c.at);
        // The name ends with the last byte the image holds there, or runs on.
        const std::size_t end = c.at + c.name.size();
        if (end < memory.size() && end != 0x2000) memory[end] = 0;
        put_u32(memory, kIdata + 12, c.at);
        ReaderWithGap reader(memory, 0x2000, 0x3000);
        std::string error;
        const std::optional<std::vector<std::string>> modules =
            read_imported_modules(&reader, error);
        if (c.reads) {
            EXPECT_EQ(modules, std::vector<std::string>{c.name}) << c.what << ": " << error;
        } else {
            EXPECT_FALSE(modules) << c.what;
            EXPECT_EQ(error, "the import table is damaged") << c.what;
        }
    }
}

// Damaged files of every kind, through the file reader: the walk answers or refuses, and reads
// only inside the file's bytes.
TEST(ReadImportedModules, SurvivesMutatedFiles) {
    PeBuilder pe = with_code();
    pe.add_imports(kIdata, {"KERNEL32.dll", "libstdc++-6.dll", "helper.dll"});
    const std::string original = pe.file();
    std::mt19937 random(20250315);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = original;
        const int changes = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < changes; ++i) {
            // The headers and the import section, where the offsets and sizes are.
            const std::size_t at =
                random() % 2 == 0 ? random() % 0x230 : 0x600 + random() % (bytes.size() - 0x600);
            bytes[at] = static_cast<char>(random() % 3 == 0 ? 0xFF : random());
        }
        if (random() % 8 == 0) bytes.resize(random() % bytes.size());
        std::string error;
        std::optional<FileImageReader> reader = FileImageReader::from_bytes(
            std::vector<std::uint8_t>(bytes.begin(), bytes.end()), error);
        if (!reader) continue;
        if (const auto modules = read_imported_modules(&*reader, error)) {
            for (const std::string& module : *modules) {
                EXPECT_FALSE(module.empty());
                EXPECT_LE(module.size(), kImportNameReadLimit);
            }
        }
    }
}

// A second opinion from a real image: every module this test program imports is one the system
// loader has loaded into it.
TEST(ReadImportedModules, ReadsARealProgramsImports) {
    wchar_t path[MAX_PATH];
    ASSERT_NE(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
    std::string error;
    std::optional<FileImageReader> reader = read_image_file(path, error);
    ASSERT_TRUE(reader) << error;
    const std::optional<std::vector<std::string>> modules = read_imported_modules(&*reader, error);
    ASSERT_TRUE(modules) << error;
    EXPECT_FALSE(modules->empty());
    for (const std::string& module : *modules) {
        EXPECT_NE(GetModuleHandleA(module.c_str()), nullptr) << module;
    }
}

}  // namespace
}  // namespace trevn
