/*
 * Checks how the crash code judges and describes code addresses: whether the bytes before an
 * address form a call, which module holds it, and how it is printed. The call tests lay out
 * machine code in a local buffer. The module tests load edited copies of a small DLL beside a
 * fixture game and plugin, then compare base, size and name for an address in each. The last tests
 * need only a hand-filled CrashResolver and load nothing.
 */
#include "loader/crash/code_address.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "loader/crash/tests/crash_world.h"

namespace trevn {
namespace {

using test::CrashWorld;

TEST(IsAfterCall, AcceptsTheBytesOfEveryCallForm) {
    struct Case {
        const char* form;
        std::vector<uint8_t> bytes;  // ending right before the return address
        bool after_call;
    };
    const Case cases[] = {
        {"call rel32", {0xE8, 0x10, 0x20, 0x30, 0x40}, true},
        {"call [rip+disp32]", {0xFF, 0x15, 0x10, 0x20, 0x30, 0x40}, true},
        {"call [rax+disp32]", {0xFF, 0x90, 0x10, 0x20, 0x30, 0x40}, true},
        {"call rax", {0xFF, 0xD0}, true},
        {"call r11 (after its REX prefix)", {0x41, 0xFF, 0xD3}, true},
        {"call [rax]", {0xFF, 0x10}, true},
        {"call [rax+8]", {0xFF, 0x50, 0x08}, true},
        {"call [rsp+8]", {0xFF, 0x54, 0x24, 0x08}, true},
        {"call [rsp+disp32]", {0xFF, 0x94, 0x24, 0x10, 0x20, 0x30, 0x40}, true},
        {"jmp rax", {0xFF, 0xE0}, false},
        {"jmp [rip+disp32]", {0xFF, 0x25, 0x10, 0x20, 0x30, 0x40}, false},
        {"push [rax+8]", {0xFF, 0x70, 0x08}, false},
        {"mov eax, ecx; nops", {0x89, 0xC8, 0x90, 0x90, 0x90, 0x90}, false},
        {"int3 filler", {0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        // Filler that is no call, then the bytes, then the return address.
        uint8_t code[0x40];
        std::memset(code, 0x90, sizeof code);
        // The bytes are placed to end just before offset 0x20, whatever their length. The two
        // bytes of "call rax", for example, go to 0x1E and 0x1F, and the address tested is that of
        // 0x20.
        std::memcpy(code + 0x20 - c.bytes.size(), c.bytes.data(), c.bytes.size());
        EXPECT_EQ(is_after_call(reinterpret_cast<uint64_t>(code + 0x20)), c.after_call);
    }
}

// Stepping back from address 0 would wrap round to the top of the address space. The two large
// values are in the kernel's half of the x64 address space and in the range that is not canonical.
TEST(IsAfterCall, RefusesAddressesWhoseBytesCannotBeRead) {
    // Under Wine the own process's memory reads through pages of any protection; addresses
    // outside the process's part of the address space fail everywhere.
    for (uint64_t address :
         {uint64_t{0}, uint64_t{7}, uint64_t{8}, 0xFFFF800000001002ull, 0x8000000000000000ull}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(is_after_call(address));
    }
}

// The file's only occurrence of the text, which must be there.
size_t find_once(const std::string& bytes, const std::string& text) {
    const size_t at = bytes.find(text);
    EXPECT_NE(at, std::string::npos) << text;
    // Starting one byte further on also finds a repeat that overlaps the first match.
    EXPECT_EQ(bytes.find(text, at + 1), std::string::npos) << text;
    return at;
}

// The field at 0x3C holds the offset of the PE header. Its signature and file header take 24
// bytes, and the data directories of a 64-bit image start 112 bytes into the optional header. The
// first entry is the export directory, so clearing its 8 bytes removes both its address and its
// size.
void drop_export_directory(std::string& bytes) {
    uint32_t nt = 0;
    std::memcpy(&nt, bytes.data() + 0x3C, 4);
    std::memset(bytes.data() + nt + 24 + 112, 0, 8);
}

TEST(ModuleOfAddress, NamesEachKindOfModule) {
    CrashWorld world({{"fixture-passes", {test::kPass}}});
    test::TempFolder folder;
    // Loads a copy under a file name of its own, after applying the edit if there is one. An
    // HMODULE is the address where the module is mapped, so it serves as the expected base.
    const auto plain = [&](const wchar_t* name, const std::function<void(std::string&)>& edit) {
        const HMODULE module =
            test::load_module_copy(test::built_plain_module(), folder.path / name, edit);
        EXPECT_NE(module, nullptr);
        return reinterpret_cast<uint64_t>(module);
    };
    const uint64_t named = plain(L"plain-named.dll", {});
    const uint64_t unnamed = plain(L"plain-unnamed.dll", drop_export_directory);
    // The length 23 keeps the closing NUL in the search text, so only a complete string matches.
    // Index 5 is the first underscore, which has to come out as "?" in the expected name.
    const uint64_t repaired = plain(L"plain-repaired.dll", [](std::string& bytes) {
        // A lead byte followed by no continuation byte.
        bytes[find_once(bytes, std::string("crash_plain_module.dll\0", 23)) + 5] = '\xC3';
    });
    const auto plugin_dll =
        reinterpret_cast<uint64_t>(world.plugin("fixture-passes").dll_module.load());
    const uint64_t own = testing::program_base();
    std::vector<uint8_t> heap(64);

    struct Case {
        const char* what;
        uint64_t address;
        uint64_t base;
        const char* name;
    };
    // The copies are named plain-*.dll on disk, so expecting crash_plain_module.dll shows that the
    // name comes from the export directory and not from the path.
    const Case cases[] = {
        {"the game", world.game.address(test::kPass), world.game.base(), "eu4.exe"},
        {"a plugin, by its entry", plugin_dll + 0x1000, plugin_dll, "fixture_passes.dll"},
        {"the loader", own + 0x1000, own, "version.dll (trevn)"},
        {"a DLL, by its export directory", named + 0x1000, named, "crash_plain_module.dll"},
        {"a DLL without export directory", unnamed + 0x1000, unnamed, "module"},
        {"an export name that is no UTF-8", repaired + 0x1000, repaired, "crash?plain_module.dll"},
        {"no module", reinterpret_cast<uint64_t>(heap.data()), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh ModuleInfo for each case keeps one result from passing for the next.
        ModuleInfo module;
        module_of_address(c.address, world.resolver, module);
        EXPECT_EQ(module.base, c.base);
        EXPECT_STREQ(module.name, c.name);
    }

    ModuleInfo module;
    module_of_address(named, world.resolver, module);
    uint32_t nt = 0;
    std::memcpy(&nt, reinterpret_cast<const void*>(named + 0x3C), 4);
    uint32_t image_size = 0;
    // SizeOfImage is 56 bytes into the optional header, so the expected size is read from the
    // mapped headers themselves.
    std::memcpy(&image_size, reinterpret_cast<const void*>(named + nt + 24 + 56), 4);
    EXPECT_EQ(module.size, image_size);
    module_of_address(world.game.base(), world.resolver, module);
    EXPECT_EQ(module.size, testing::GameFixture::kImageSize);
}

TEST(ModuleOfAddress, CutsNamesAt63Bytes) {
    // The name has 74 bytes, so the cut at 63 leaves only the letter g and loses the extension.
    const std::string long_name = std::string(70, 'g') + ".exe";
    CrashResolver resolver;
    resolver.game_base = 0x10000000;
    resolver.game_size = 0x1000;
    resolver.game_file = long_name.c_str();
    ModuleInfo module;
    module_of_address(0x10000010, resolver, module);
    EXPECT_EQ(std::string(module.name), long_name.substr(0, 63));
}

TEST(FormatCodeAddress, GivesTheModuleAndOffsetOrTheBareAddress) {
    CrashResolver resolver;
    resolver.game_base = 0x7FF612340000;
    resolver.game_size = 0x100000;
    resolver.game_file = "eu4.exe";
    std::vector<char> storage(128);
    ReportBuffer buffer{storage.data(), storage.size(), 0};
    // The address minus the game's base, 0x7FF6123412AB - 0x7FF612340000, gives the offset 0x12AB.
    // Both results go into one buffer, which also shows that formatting appends to what is there.
    format_code_address(0x7FF6123412AB, resolver, buffer);
    append(buffer, " ");
    format_code_address(0x5A5A0000, resolver, buffer);
    EXPECT_EQ(std::string(buffer.data, buffer.length), "eu4.exe+0x12AB 0x5A5A0000");
}

}  // namespace
}  // namespace trevn
