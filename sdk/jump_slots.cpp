#include "sdk/jump_slots.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

namespace trevn {
namespace {

// jmp qword ptr [rip + 2]; two int3; the cell, 8-byte aligned.
constexpr uint8_t kJumpThroughCell[8] = {0xFF, 0x25, 0x02, 0x00, 0x00, 0x00, 0xCC, 0xCC};
constexpr size_t kSlotSize = 16;
constexpr size_t kPageSize = 4096;

// The pages slots are taken from. They stay writable and executable: a slot is written once,
// before anyone calls it, while the slots before it may be running; toggling the page's
// protection would stop them. The first 16 bytes of each page hold the address of the page
// before it, so that the pages can be told from any other memory.
SRWLOCK g_slot_lock = SRWLOCK_INIT;
uint8_t* g_slot_page = nullptr;  // the newest page, under g_slot_lock
size_t g_slots_used = 0;         // in the newest page, its link included; under g_slot_lock

uint8_t* previous_page(const uint8_t* page) {
    uint8_t* previous = nullptr;
    std::memcpy(&previous, page, sizeof previous);
    return previous;
}

}  // namespace

JumpSlot new_jump_slot() noexcept {
    AcquireSRWLockExclusive(&g_slot_lock);
    if (g_slot_page == nullptr || g_slots_used == kPageSize / kSlotSize) {
        void* page =
            VirtualAlloc(nullptr, kPageSize, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE);
        if (page == nullptr) {
            ReleaseSRWLockExclusive(&g_slot_lock);
            return {};
        }
        std::memcpy(page, &g_slot_page, sizeof g_slot_page);
        g_slot_page = static_cast<uint8_t*>(page);
        g_slots_used = 1;
    }
    uint8_t* slot = g_slot_page + kSlotSize * g_slots_used++;
    ReleaseSRWLockExclusive(&g_slot_lock);
    std::memcpy(slot, kJumpThroughCell, sizeof kJumpThroughCell);
    std::memset(slot + sizeof kJumpThroughCell, 0, kSlotSize - sizeof kJumpThroughCell);
    FlushInstructionCache(GetCurrentProcess(), slot, kSlotSize);
    return {slot, reinterpret_cast<void**>(slot + sizeof kJumpThroughCell)};
}

JumpSlot jump_slot_at(const void* entry) noexcept {
    const auto* at = static_cast<const uint8_t*>(entry);
    AcquireSRWLockShared(&g_slot_lock);
    bool made_here = false;
    for (uint8_t* page = g_slot_page; page != nullptr && !made_here; page = previous_page(page)) {
        const size_t used = page == g_slot_page ? g_slots_used : kPageSize / kSlotSize;
        made_here = at >= page + kSlotSize && at < page + kSlotSize * used &&
                    static_cast<size_t>(at - page) % kSlotSize == 0;
    }
    ReleaseSRWLockShared(&g_slot_lock);
    if (!made_here) return {};
    uint8_t* slot = const_cast<uint8_t*>(at);
    return {slot, reinterpret_cast<void**>(slot + sizeof kJumpThroughCell)};
}

}  // namespace trevn
