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

// The page slots are taken from. It stays writable and executable: a slot is written once,
// before anyone calls it, while the slots before it may be running; toggling the page's
// protection would stop them.
SRWLOCK g_slot_lock = SRWLOCK_INIT;
uint8_t* g_slot_page = nullptr;  // under g_slot_lock
size_t g_slots_used = 0;         // under g_slot_lock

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
        g_slot_page = static_cast<uint8_t*>(page);
        g_slots_used = 0;
    }
    uint8_t* slot = g_slot_page + kSlotSize * g_slots_used++;
    ReleaseSRWLockExclusive(&g_slot_lock);
    std::memcpy(slot, kJumpThroughCell, sizeof kJumpThroughCell);
    std::memset(slot + sizeof kJumpThroughCell, 0, kSlotSize - sizeof kJumpThroughCell);
    FlushInstructionCache(GetCurrentProcess(), slot, kSlotSize);
    return {slot, reinterpret_cast<void**>(slot + sizeof kJumpThroughCell)};
}

}  // namespace trevn
