#include "core/image/pe_imports.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "core/tests/pe_builder.h"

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
        {"a name that never ends", three,
         [](auto& m) {
             for (std::size_t i = 0x1000; i < 0x1200; ++i) m[i] = 'a';
             put_u32(m, kIdata + 12, 0x1000);
         },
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
