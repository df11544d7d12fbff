/*
 * Checks the memory the change registry hands out for stubs, which must lie within rel32 reach of
 * the game image. The first tests look at sizes, alignment and the bytes of a jump slot in a
 * registry based on the running test program. The later ones give the registry a made-up image
 * base, fill the address space around it with reservations, and check where the search goes next
 * and how the operations refuse once nothing is left. The reservations must be in place before the
 * allocation under test and stay alive until it has returned.
 */
#include <Zydis/Zydis.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "loader/changes/change_registry.h"
#include "loader/changes/tests/registry_internals.h"
#include "loader/hooks/near_memory.h"
#include "loader/hooks/tests/code_fixture.h"

namespace trevn {
namespace {

uint64_t image_base_for_test() {
    return reinterpret_cast<uint64_t>(GetModuleHandleW(nullptr));
}

TEST(StubMemory, HandsOutSixteenByteStepsInBlocksNearTheImage) {
    ChangeRegistry registry(image_base_for_test(), 0x100000);
    const TableHold held = registry.hold();
    // A request must be between 1 and 65536 bytes; the values just outside both ends get null.
    EXPECT_EQ(registry.alloc_stub(held, 0), nullptr);
    EXPECT_EQ(registry.alloc_stub(held, 65537), nullptr);
    uint8_t* one = registry.alloc_stub(held, 1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(reinterpret_cast<uint64_t>(one) % 0x10000, 0u);
    // Unused stub bytes hold 0xCC, the x86 breakpoint instruction, so a stray jump into them stops
    // at once.
    EXPECT_EQ(*one, 0xCC);
    uint8_t* forty = registry.alloc_stub(held, 40);
    uint8_t* twenty_four = registry.alloc_stub(held, 24);
    // Sizes are rounded up to 16: 1 takes 16 bytes, 40 takes 48 and 24 takes 32, so the three
    // stubs start at offsets 0, 16 and 64.
    EXPECT_EQ(forty, one + 16);
    EXPECT_EQ(twenty_four, forty + 48);
    // 65536 bytes no longer fit behind the 96 already used, so a second block is made. The first
    // stays in use: the next small request continues there at offset 96.
    uint8_t* whole = registry.alloc_stub(held, 65536);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(RegistryInternals::stub_blocks(registry).size(), 2u);
    EXPECT_EQ(registry.alloc_stub(held, 16), twenty_four + 32);
    for (const StubBlock& block : RegistryInternals::stub_blocks(registry)) {
        const uint64_t at = reinterpret_cast<uint64_t>(block.base);
        // Reach is checked in both directions, between the image base and the near and far ends of
        // the block, because a rel32 displacement is a signed 32-bit number.
        EXPECT_TRUE(hooks::fits_rel32(registry.image_base(), at));
        EXPECT_TRUE(hooks::fits_rel32(at + block.capacity, registry.image_base()));
    }
}

TEST(StubMemory, AJumpSlotJumpsThroughItsTarget) {
    ChangeRegistry registry(image_base_for_test(), 0x100000);
    const TableHold held = registry.hold();
    uint8_t* slot = registry.make_jump_slot(held, 0x1122334455667788);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(reinterpret_cast<uint64_t>(slot) % 16, 0u);
    uint64_t target = 0;
    std::memcpy(&target, slot + 8, 8);
    EXPECT_EQ(target, 0x1122334455667788u);
    ZydisDecoder decoder;
    ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64);
    ZydisDecodedInstruction instruction;
    ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
    ASSERT_TRUE(ZYAN_SUCCESS(ZydisDecoderDecodeFull(&decoder, slot, 16, &instruction, operands)));
    EXPECT_EQ(instruction.mnemonic, ZYDIS_MNEMONIC_JMP);
    EXPECT_EQ(instruction.length, 6);
    EXPECT_EQ(operands[0].mem.base, ZYDIS_REGISTER_RIP);
    // The displacement counts from the end of the 6-byte jump, so 6 + 2 = 8 is the offset where
    // the target address is stored.
    EXPECT_EQ(operands[0].mem.disp.value, 2);
}

// Reserves every free granule of a range for the life of the object.
struct Reservations {
    std::vector<void*> blocks;
    // Walks the range region by region: each query tells where the region around `at` ends, and
    // the walk goes on from there. A failed query ends it.
    void take(uint64_t from, uint64_t to) {
        for (uint64_t at = from; at < to;) {
            MEMORY_BASIC_INFORMATION info{};
            if (VirtualQuery(reinterpret_cast<void*>(at), &info, sizeof(info)) == 0) break;
            const uint64_t end = reinterpret_cast<uint64_t>(info.BaseAddress) + info.RegionSize;
            if (info.State == MEM_FREE) {
                // Reservations start on 64 KiB boundaries, so the start is rounded up: 0x12345
                // becomes 0x20000.
                const uint64_t start = (at + 0xFFFF) / 0x10000 * 0x10000;
                // The end is rounded down, with the granule that holds `to` still included: for
                // `to` = 0x30000 the limit is 0x40000.
                const uint64_t stop = std::min(end, to + 0x10000) / 0x10000 * 0x10000;
                if (stop > start) reserve(start, stop);
            }
            at = end;
        }
    }
    ~Reservations() {
        // MEM_RELEASE needs a size of 0 and the exact base of a reservation, which is why each
        // successful piece is recorded by itself.
        for (void* block : blocks) VirtualFree(block, 0, MEM_RELEASE);
    }
    // The whole range at once, else (Wine refuses some large ranges it lets go in pieces)
    // each half on its own, down to single granules.
    void reserve(uint64_t start, uint64_t stop) {
        // Reserving without committing takes address space but no storage, so ranges of gigabytes
        // can be filled.
        void* block = VirtualAlloc(reinterpret_cast<void*>(start), stop - start, MEM_RESERVE,
                                   PAGE_NOACCESS);
        if (block != nullptr) {
            blocks.push_back(block);
            return;
        }
        // A single granule that is refused is given up, which also ends the recursion.
        if (stop - start <= 0x10000) return;
        // The middle stays on a granule boundary: three granules split into one and two, so
        // neither half is empty.
        const uint64_t middle = start + (stop - start) / 2 / 0x10000 * 0x10000;
        reserve(start, middle);
        reserve(middle, stop);
    }
};

TEST(StubMemory, LooksBelowTheImageWhenAboveIsFullAndFailsWhenBothAre) {
    // A stand-in image in an empty part of the address space, so the window can be filled.
    const uint64_t base = 0x300000000000;
    const uint64_t size = 0x100000;
    MEMORY_BASIC_INFORMATION info{};
    // The test depends on this address being free, so it stops here if something is already mapped
    // there.
    ASSERT_NE(VirtualQuery(reinterpret_cast<void*>(base), &info, sizeof(info)), 0u);
    ASSERT_EQ(info.State, static_cast<DWORD>(MEM_FREE));
    ChangeRegistry registry(base, size);
    const TableHold held = registry.hold();
    Reservations above;
    above.take(base, base + size + hooks::kNearReach);
    uint8_t* below = registry.alloc_stub(held, 16);
    ASSERT_NE(below, nullptr);
    EXPECT_LT(reinterpret_cast<uint64_t>(below), base);
    EXPECT_GE(reinterpret_cast<uint64_t>(below), base - hooks::kNearReach);
    Reservations rest;
    rest.take(base - hooks::kNearReach, base);
    // The block made for `below` still has room, but not for 65536 bytes. The request therefore
    // needs a new block, and none can be placed.
    EXPECT_EQ(registry.alloc_stub(held, 65536), nullptr);
}

void leave_registers(TrevnRegisters*, void*) {}

// Returns 1 for 1 where the target code returns 8, so the calls at the end of the test would show
// a hook that had been put in place.
uint64_t stub_test_detour(uint64_t x) {
    return x;
}

// With no free memory within reach of the game image, every kind of change that needs stub
// memory refuses with "no stub memory" and makes nothing; byte patches and pointer swaps need
// none.
TEST(StubMemory, EveryKindThatNeedsStubMemoryRefusesWithoutIt) {
    // A stand-in image low in the address space: the search below it, one granule at a time,
    // stays short.
    const uint64_t base = 0x2000000;
    const uint64_t size = 0x100000;
    ChangeRegistry registry(base, size);
    std::vector<std::string> lines;
    registry.set_log([&](unsigned, const std::string& text) { lines.push_back(text); });
    const uint32_t owner = registry.add_owner("alpha");
    // The targets: code of the test's own, far from that image; nothing is written to it.
    testing::CodeMemory code = testing::code_near_program();
    const std::vector<uint8_t> add_seven = {0x48, 0x89, 0xC8, 0x48, 0x83, 0xC0, 0x07, 0xC3};
    code.put(0x100, add_seven);
    std::vector<uint8_t> call = {0xE8};
    // A call's displacement counts from the end of its 5 bytes: 0x100 - 0x205 = -0x105, stored low
    // byte first as FB FE FF FF.
    const int32_t to_add_seven = 0x100 - (0x200 + 5);
    for (int i = 0; i < 4; ++i) call.push_back(static_cast<uint8_t>(to_add_seven >> (8 * i)));
    call.push_back(0xC3);
    code.put(0x200, call);
    Reservations all;
    all.take(0, base + size + hooks::kNearReach);
    // Makes sure that the shortage is real before any refusal is judged. The hold is a temporary
    // and ends with this statement, so it is not kept while the changes below are tried.
    ASSERT_EQ(registry.alloc_stub(registry.hold(), 16), nullptr) << "stub memory left";

    ChangeTarget function;
    function.address = code.address(0x100);
    ChangeTarget call_site;
    call_site.address = code.address(0x200);
    uint64_t cell = 0;
    const uint64_t detour = reinterpret_cast<uint64_t>(&stub_test_detour);
    const std::string at_function = registry.describe_address(function.address);
    // The label is also the start of the expected log line; `make` puts calls with different
    // arguments into one form and runs when the loop reaches the case.
    struct Case {
        std::string label;
        std::function<ChangeStatus()> make;
    };
    const Case cases[] = {
        {"function hook " + at_function,
         [&] { return registry.hook_function(owner, function, detour, &cell, nullptr); }},
        {"mid hook " + at_function,
         [&] { return registry.mid_hook(owner, function, leave_registers, nullptr, nullptr); }},
        {"block replacement " + at_function + " (7 B)",
         [&] {
             // The block is the first 7 of the function's 8 bytes, leaving out the final return.
             return registry.replace_block(owner, function, 7, 0, leave_registers, nullptr,
                                           nullptr);
         }},
        {"call redirect " + registry.describe_address(call_site.address) + ": no stub memory " +
             "within rel32 reach",
         [&] { return registry.redirect_call(owner, call_site, detour, &cell, nullptr); }},
        {"import replacement KERNEL32.dll!VirtualQuery",
         [&] {
             return registry.replace_import(owner, GetModuleHandleW(nullptr), "KERNEL32.dll",
                                            "VirtualQuery", detour, &cell, nullptr);
         }},
    };
    for (const Case& c : cases) {
        lines.clear();
        EXPECT_EQ(c.make(), change_status::no_stub_memory) << c.label;
        // The call redirect's label already carries its longer reason; the others get the common
        // ending here.
        const std::string line = c.label.find(": no stub memory") == std::string::npos
                                     ? c.label + ": no stub memory"
                                     : c.label;
        EXPECT_EQ(lines, std::vector<std::string>{line}) << c.label;
    }
    EXPECT_EQ(RegistryInternals::change_count(registry), 0u);
    // Running the code shows that it still works unchanged: 1 + 7 = 8, first called directly and
    // then through the call site.
    EXPECT_EQ(reinterpret_cast<uint64_t (*)(uint64_t)>(code.address(0x100))(1), 8u);
    EXPECT_EQ(reinterpret_cast<uint64_t (*)(uint64_t)>(code.address(0x200))(1), 8u);
}

}  // namespace
}  // namespace trevn
