/*
 * Builds a small PE32+ image in memory and checks that an import's address slot is found by DLL
 * and function name, and that functions put in that slot chain, come off again and leave the right
 * address behind. The first tests ask find_import_slot directly; the later ones go through the
 * registry's replace_import and remove_change and then call through the slot as an importing
 * program would. A replacement adds its letter to a shared trace and calls on through its cell in
 * g_originals, so one call shows both who ran and in what order. The trace is cleared by
 * call_frame, so it describes the latest such call.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "loader/changes/change_registry.h"
#include "loader/changes/import_slots.h"
#include "loader/changes/tests/game_fixture.h"

namespace trevn {
namespace {

using testing::GameFixture;
using Function = uint64_t (*)(uint64_t);

// Adds 1 where the replacements add 1000 and 100, so the digits of a result tell which functions
// ran.
uint64_t shipped_function(uint64_t x) {
    return x + 1;
}

std::string g_import_trace;
uint64_t g_originals[2];

// The index picks the letter, the cell and the amount, so a replacement must be registered with
// the cell of the same index or it would call on through the wrong one.
template <int I>
uint64_t replacement(uint64_t x) {
    // The letter is added before calling on, so the trace reads from the outermost function
    // inwards.
    g_import_trace += "AB"[I];
    return reinterpret_cast<Function>(g_originals[I])(x) + (I == 0 ? 1000 : 100);
}
const uint64_t kImportReplacements[2] = {reinterpret_cast<uint64_t>(&replacement<0>),
                                         reinterpret_cast<uint64_t>(&replacement<1>)};

// A PE32+ image in memory that imports, from "KERNEL32.dll", one function by ordinal and then
// "Frame" by name, and from "USER32.dll" "Frame" too.
struct ImportingImage {
    static constexpr uint32_t kSize = 0x2000;
    static constexpr uint32_t kImports = 0x400;  // the import directory
    // VirtualAlloc gives zeroed pages. The constructor relies on that for the NUL after each name
    // and for the zero entries that end the descriptor list and the thunk tables, none of which it
    // writes.
    uint8_t* base = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, kSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));

    // Without imports the headers are still valid, but the import directory's address stays 0.
    // That lets the tests tell an image with no imports from one that cannot be read.
    explicit ImportingImage(bool with_imports = true) {
        auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
        dos->e_magic = IMAGE_DOS_SIGNATURE;
        dos->e_lfanew = 0x80;
        auto* nt = reinterpret_cast<IMAGE_NT_HEADERS64*>(base + 0x80);
        nt->Signature = IMAGE_NT_SIGNATURE;
        nt->OptionalHeader.Magic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
        nt->OptionalHeader.SizeOfImage = kSize;
        nt->OptionalHeader.NumberOfRvaAndSizes = IMAGE_NUMBEROF_DIRECTORY_ENTRIES;
        if (!with_imports) return;
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress = kImports;
        auto* descriptors = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + kImports);
        put_text(0x600, "KERNEL32.dll");
        put_text(0x620, "USER32.dll");
        // The length is given because a string made from the literal alone would stop at the first
        // NUL. Two hint bytes and five letters make 7, so the name itself starts at 0x642.
        put_text(0x640, std::string("\0\0Frame", 7));  // hint, then the name
        // The name table at 0x800 and the address table at 0x900 run in parallel, 8 bytes an
        // entry. Entry 0 is the import by ordinal, entry 1 is "Frame", so its slot is 0x900 + 1 *
        // 8 = 0x908.
        descriptors[0].OriginalFirstThunk = 0x800;
        descriptors[0].Name = 0x600;
        descriptors[0].FirstThunk = 0x900;
        set(0x800, IMAGE_ORDINAL_FLAG64 | 7);
        set(0x808, 0x640);
        set(0x900, 0x1111);
        set(0x908, reinterpret_cast<uint64_t>(&shipped_function));
        // The second DLL has no name table: its address table names the functions.
        descriptors[1].Name = 0x620;
        // Nothing binds this image, so 0xA00 still holds the RVA of the name while also being the
        // slot that a lookup must return.
        descriptors[1].FirstThunk = 0xA00;
        set(0xA00, 0x640);
    }
    ~ImportingImage() { VirtualFree(base, 0, MEM_RELEASE); }

    void put_text(uint32_t rva, const std::string& text) {
        std::memcpy(base + rva, text.data(), text.size());
    }
    void set(uint32_t rva, uint64_t value) { std::memcpy(base + rva, &value, 8); }
    uint64_t at(uint32_t rva) const {
        uint64_t value = 0;
        std::memcpy(&value, base + rva, 8);
        return value;
    }
    // Reads the slot afresh for each call, so it follows whatever function is there at that
    // moment.
    uint64_t call_frame(uint64_t x) const {
        g_import_trace.clear();
        return reinterpret_cast<Function>(at(0x908))(x);
    }
};

TEST(ImportSlots, FindsANamedImportWhereverItsDllNameIsInAnyCase) {
    ImportingImage image;
    // Its import directory is left at 0, for the no_imports row.
    ImportingImage bare(false);
    const uint64_t base = reinterpret_cast<uint64_t>(image.base);
    struct Case {
        const void* module;
        const char* dll;
        const char* function;
        ImportLookup lookup;
        uint64_t slot;
    };
    // DLL names match in any case but in full, extension included; function names match exactly,
    // so neither "frame" nor the prefix "Fram" will do. "Frame" in the first DLL also requires the
    // walk to step over the ordinal entry before it. The last row starts at the NT headers, where
    // no DOS signature stands, so the image is unreadable. An expected slot is an absolute
    // address, and 0 whenever nothing is found.
    const Case cases[] = {
        {image.base, "KERNEL32.dll", "Frame", ImportLookup::found, base + 0x908},
        {image.base, "kernel32.DLL", "Frame", ImportLookup::found, base + 0x908},
        {image.base, "user32.dll", "Frame", ImportLookup::found, base + 0xA00},
        {image.base, "KERNEL32.dll", "frame", ImportLookup::not_imported, 0},
        {image.base, "KERNEL32.dll", "Fram", ImportLookup::not_imported, 0},
        {image.base, "KERNEL32", "Frame", ImportLookup::not_imported, 0},
        {bare.base, "KERNEL32.dll", "Frame", ImportLookup::no_imports, 0},
        {image.base + 0x80, "KERNEL32.dll", "Frame", ImportLookup::unreadable, 0},
    };
    for (const Case& c : cases) {
        const ImportSlot found = find_import_slot(c.module, c.dll, c.function);
        EXPECT_EQ(found.lookup, c.lookup) << c.dll << "!" << c.function;
        EXPECT_EQ(found.slot, c.slot) << c.dll << "!" << c.function;
    }
}

// Tables that run off the image end the walk instead of reading past it.
TEST(ImportSlots, ADamagedImportTableIsNotReadPastTheImage) {
    ImportingImage image;
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS64*>(image.base + 0x80);
    // The first directory leaves 0x2000 - 0x1FF8 = 8 bytes, too few for a 20-byte descriptor; the
    // second lies far outside the image, near the top of the 32-bit range.
    for (uint32_t directory : {0x1FF8u, 0xFFFFFF00u}) {
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress = directory;
        EXPECT_EQ(find_import_slot(image.base, "KERNEL32.dll", "Frame").lookup,
                  ImportLookup::not_imported);
    }
    nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress = 0x400;
    auto* descriptors = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(image.base + 0x400);
    descriptors[0].Name = 0x1FFE;  // "?" and no NUL before the image ends
    // Both letters of the requested name match and fill the last two bytes of the image, so only
    // the missing NUL can make the lookup fail.
    image.base[0x1FFE] = 'K';
    image.base[0x1FFF] = 'E';
    EXPECT_EQ(find_import_slot(image.base, "KE", "Frame").lookup, ImportLookup::not_imported);

    // The names are in place, but the address table that would hold the slot is not inside
    // the image (or runs off its end): no slot the loader would write outside it.
    descriptors[0].Name = 0x600;
    // "Frame" is entry 1, so its slot would be at the table plus 8. That gives 0x2004, then
    // 0x2000, the first byte past the image, and for the last table a sum that wraps to 0 in 32
    // bits and would pass for an offset inside the image.
    for (uint32_t table : {0x1FFCu, 0x1FF8u, 0xFFFFFFF8u}) {
        descriptors[0].FirstThunk = table;
        const ImportSlot found = find_import_slot(image.base, "KERNEL32.dll", "Frame");
        EXPECT_EQ(found.lookup, ImportLookup::not_imported) << table;
        EXPECT_EQ(found.slot, 0u) << table;
    }
}

// Members are initialised in the order they are declared, so the registry exists before the owners
// are added. Alpha is added before beta, and the chain order checked below follows from that.
struct ImportReplacements : ::testing::Test {
    GameFixture game;
    ImportingImage image;
    uint32_t alpha = game.registry->add_owner("alpha");
    uint32_t beta = game.registry->add_owner("beta");

    // Takes the function and its cell by the same index, which keeps the pair together.
    ChangeStatus replace(int i, uint32_t owner, const char* dll = "KERNEL32.dll",
                         const char* function = "Frame", uint64_t* id = nullptr) {
        return game.registry->replace_import(owner, image.base, dll, function,
                                             kImportReplacements[i], &g_originals[i], id);
    }
};

TEST_F(ImportReplacements, TwoReplacementsChainInOwnerOrderAndTheSlotComesBack) {
    uint64_t ids[2] = {};
    // Beta goes in first on purpose: the order "AB" below can then come from the owners' order and
    // not from the time of placement.
    ASSERT_EQ(replace(1, beta, "kernel32.dll", "Frame", &ids[1]), change_status::done);
    ASSERT_EQ(replace(0, alpha, "KERNEL32.DLL", "Frame", &ids[0]), change_status::done);
    // From the inside out: 1 + 1 = 2 from the shipped function, + 100 = 102 from beta's, + 1000 =
    // 1102 from alpha's.
    EXPECT_EQ(image.call_frame(1), 1102u);
    EXPECT_EQ(g_import_trace, "AB");
    // The label keeps the spelling alpha passed in, not the image's own "KERNEL32.dll".
    EXPECT_EQ(game.registry->active_labels(alpha),
              std::vector<std::string>{"import replacement KERNEL32.DLL!Frame"});
    // Taking out the front of the chain must leave the slot leading to beta's replacement, which
    // still reaches the shipped function: 1 + 1 + 100 = 102.
    ASSERT_EQ(game.registry->remove_change(alpha, ids[0]), change_status::done);
    EXPECT_EQ(image.call_frame(1), 102u);
    EXPECT_EQ(g_import_trace, "B");
    ASSERT_EQ(game.registry->remove_change(beta, ids[1]), change_status::done);
    EXPECT_EQ(image.at(0x908), reinterpret_cast<uint64_t>(&shipped_function));
    EXPECT_TRUE(game.lines.empty());
}

// Adds 2, so a result shows whether a call ended here or in shipped_function.
uint64_t rebound_function(uint64_t x) {
    return x + 2;
}

// The system (or the game) may bind the slot anew while no replacement is in it: the next
// replacement leads on to that function, and taking it out puts that one back.
TEST_F(ImportReplacements, ASlotBoundAnewBetweenReplacementsKeepsItsNewFunction) {
    uint64_t id = 0;
    ASSERT_EQ(replace(0, alpha, "KERNEL32.dll", "Frame", &id), change_status::done);
    ASSERT_EQ(game.registry->remove_change(alpha, id), change_status::done);
    // Written straight into the slot, past the registry, at a time when no replacement is in it.
    image.set(0x908, reinterpret_cast<uint64_t>(&rebound_function));
    ASSERT_EQ(replace(0, beta, "KERNEL32.dll", "Frame", &id), change_status::done);
    // Using the slot a second time must not leave a second site for the same address.
    EXPECT_EQ(RegistryInternals::site_count(*game.registry), 1u);
    // 1 + 2 + 1000 = 1003; a replacement still leading to the shipped function would give 1002.
    EXPECT_EQ(image.call_frame(1), 1003u);
    EXPECT_EQ(g_import_trace, "A");
    ASSERT_EQ(game.registry->remove_change(beta, id), change_status::done);
    EXPECT_EQ(image.at(0x908), reinterpret_cast<uint64_t>(&rebound_function));
    EXPECT_TRUE(game.lines.empty());
}

TEST_F(ImportReplacements, AFunctionNameInAnotherCaseOrAnImageWithoutImportsIsNotFound) {
    ImportingImage bare(false);
    EXPECT_EQ(replace(0, alpha, "KERNEL32.dll", "frame"), change_status::not_found);
    EXPECT_EQ(game.registry->replace_import(alpha, bare.base, "KERNEL32.dll", "Frame",
                                            kImportReplacements[0], &g_originals[0], nullptr),
              change_status::not_found);
    // Both failures return the same status, so the logged text is what tells a missing name from
    // an image with no imports.
    EXPECT_EQ(game.texts(),
              (std::vector<std::string>{
                  "import replacement KERNEL32.dll!frame: not imported",
                  "import replacement KERNEL32.dll!Frame: the image has no imports"}));
}

// The names are the caller's bytes; the label must stay valid UTF-8 for the log, the
// counters and crash reports.
TEST_F(ImportReplacements, TheLabelOfNamesThatAreNotUtf8IsMadeValid) {
    // 0xFF occurs nowhere in UTF-8, and 0xC3 opens a two-byte sequence that "a" cannot continue.
    // Each bad byte becomes EF BF BD, the replacement character, and the "a" is kept. The literals
    // are split because "32" and "a" are hex digits and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(replace(0, alpha,
                      "KERNEL\xFF"
                      "32.dll",
                      "Fr\xC3"
                      "ame"),
              change_status::not_found);
    EXPECT_EQ(game.texts(), std::vector<std::string>{"import replacement KERNEL\xEF\xBF\xBD"
                                                     "32.dll!Fr\xEF\xBF\xBD"
                                                     "ame: not imported"});
}

TEST_F(ImportReplacements, RefusesMissingArgumentsAndNamesWithoutAnEnd) {
    // Holds no NUL, so the name check has to give up at a limit of its own before these 8192 bytes
    // end.
    std::vector<char> endless(8192, 'a');
    uint64_t cell = 0;
    struct Case {
        const char* what;
        const void* module;
        const char* dll;
        const char* function;
        uint64_t replacement;
        uint64_t* original;
    };
    // Each row spoils one argument and keeps the others usable, so a refusal can be traced to that
    // argument. The last row passes the fixture's memory, which is not a PE image: that counts as
    // a bad argument, not as an import that was not found.
    const Case cases[] = {
        {"no module", nullptr, "KERNEL32.dll", "Frame", kImportReplacements[0], &cell},
        {"no DLL", image.base, nullptr, "Frame", kImportReplacements[0], &cell},
        {"no function", image.base, "KERNEL32.dll", nullptr, kImportReplacements[0], &cell},
        {"no replacement", image.base, "KERNEL32.dll", "Frame", 0, &cell},
        {"no original", image.base, "KERNEL32.dll", "Frame", kImportReplacements[0], nullptr},
        {"a DLL name without an end", image.base, endless.data(), "Frame", kImportReplacements[0],
         &cell},
        {"not an image", game.image.base, "KERNEL32.dll", "Frame", kImportReplacements[0], &cell},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(game.registry->replace_import(alpha, c.module, c.dll, c.function, c.replacement,
                                                c.original, nullptr),
                  change_status::invalid_argument)
            << c.what;
    }
    // Unlike an import that is not found, a bad argument is reported by status alone, and the
    // caller's cell is left untouched.
    EXPECT_TRUE(game.lines.empty());
    EXPECT_EQ(cell, 0u);
}

}  // namespace
}  // namespace trevn
