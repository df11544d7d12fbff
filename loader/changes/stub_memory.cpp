/*
 * Hands out memory for stubs near the game image. alloc_stub takes space from the first block with
 * enough room, or a new block when none has it; make_jump_slot builds on it a 16-byte jump through
 * a pointer. Callers must have the table hold, as the list of blocks is shared.
 */
#include <windows.h>

#include <cstring>

#include "loader/changes/change_registry.h"
#include "loader/hooks/near_memory.h"
#include "loader/memory.h"

namespace trevn {

namespace {
constexpr uint64_t kStubBlockSize = 0x10000;
}

// A bump allocator over 64 KB blocks near the game image; stubs are never freed or reused.
uint8_t* ChangeRegistry::alloc_stub(const TableHold& held, size_t size) {
    assert_held(held);
    // Rounds up to 16, so that 24 becomes 32 and a stub starts at a multiple of 16 within its
    // block. Size 0 stays 0 and is refused.
    const uint64_t rounded = (static_cast<uint64_t>(size) + 15) / 16 * 16;
    if (rounded == 0 || rounded > kStubBlockSize) return nullptr;
    for (StubBlock& block : stub_blocks_) {
        if (block.capacity - block.used >= rounded) {
            uint8_t* at = block.base + block.used;
            block.used += rounded;
            return at;
        }
    }
    auto* base =
        static_cast<uint8_t*>(hooks::allocate_block_near(image_base_, image_size_, kStubBlockSize));
    if (base == nullptr) return nullptr;
    stub_blocks_.push_back(StubBlock{base, rounded, kStubBlockSize});
    return base;
}

uint8_t* ChangeRegistry::make_jump_slot(const TableHold& held, uint64_t target) {
    uint8_t* slot = alloc_stub(held, 16);
    if (slot == nullptr) return nullptr;
    // The jump is 6 bytes long and reads its target 2 bytes further, at slot + 8. That cell is
    // 8-byte aligned within the slot, so it can be exchanged without rewriting code.
    static const uint8_t kJump[8] = {0xFF, 0x25, 0x02, 0x00, 0x00, 0x00, 0xCC, 0xCC};
    std::memcpy(slot, kJump, sizeof(kJump));
    exchange_cell(reinterpret_cast<uint64_t*>(slot + 8), target);
    FlushInstructionCache(GetCurrentProcess(), slot, 16);
    return slot;
}

}  // namespace trevn
