#include <Zydis/Zydis.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "loader/changes/change_registry.h"
#include "loader/changes/tests/registry_internals.h"
#include "loader/hooks/near_memory.h"

namespace trevn {
namespace {

uint64_t image_base_for_test() {
    return reinterpret_cast<uint64_t>(GetModuleHandleW(nullptr));
}

TEST(StubMemory, HandsOutSixteenByteStepsInBlocksNearTheImage) {
    ChangeRegistry registry(image_base_for_test(), 0x100000);
    const TableHold held = registry.hold();
    EXPECT_EQ(registry.alloc_stub(held, 0), nullptr);
    EXPECT_EQ(registry.alloc_stub(held, 65537), nullptr);
    uint8_t* one = registry.alloc_stub(held, 1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(reinterpret_cast<uint64_t>(one) % 0x10000, 0u);
    EXPECT_EQ(*one, 0xCC);
    uint8_t* forty = registry.alloc_stub(held, 40);
    uint8_t* twenty_four = registry.alloc_stub(held, 24);
    EXPECT_EQ(forty, one + 16);
    EXPECT_EQ(twenty_four, forty + 48);
    uint8_t* whole = registry.alloc_stub(held, 65536);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(RegistryInternals::stub_blocks(registry).size(), 2u);
    EXPECT_EQ(registry.alloc_stub(held, 16), twenty_four + 32);
    for (const StubBlock& block : RegistryInternals::stub_blocks(registry)) {
        const uint64_t at = reinterpret_cast<uint64_t>(block.base);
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
    EXPECT_EQ(operands[0].mem.disp.value, 2);
}

// Reserves every free granule of a range for the life of the object.
struct Reservations {
    std::vector<void*> blocks;
    void take(uint64_t from, uint64_t to) {
        for (uint64_t at = from; at < to;) {
            MEMORY_BASIC_INFORMATION info{};
            if (VirtualQuery(reinterpret_cast<void*>(at), &info, sizeof(info)) == 0) break;
            const uint64_t end = reinterpret_cast<uint64_t>(info.BaseAddress) + info.RegionSize;
            if (info.State == MEM_FREE) {
                const uint64_t start = (at + 0xFFFF) / 0x10000 * 0x10000;
                const uint64_t stop = std::min(end, to + 0x10000) / 0x10000 * 0x10000;
                if (stop > start) {
                    void* block = VirtualAlloc(reinterpret_cast<void*>(start), stop - start,
                                               MEM_RESERVE, PAGE_NOACCESS);
                    if (block != nullptr) blocks.push_back(block);
                }
            }
            at = end;
        }
    }
    ~Reservations() {
        for (void* block : blocks) VirtualFree(block, 0, MEM_RELEASE);
    }
};

TEST(StubMemory, LooksBelowTheImageWhenAboveIsFullAndFailsWhenBothAre) {
    // A stand-in image in an empty part of the address space, so the window can be filled.
    const uint64_t base = 0x300000000000;
    const uint64_t size = 0x100000;
    MEMORY_BASIC_INFORMATION info{};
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
    EXPECT_EQ(registry.alloc_stub(held, 65536), nullptr);
}

}  // namespace
}  // namespace trevn
