#pragma once
// Jump slots: a few bytes of code that jump to the address held in the slot's own 8-byte
// cell. Whoever writes the cell turns every later call through the slot at once; a detour
// that calls the slot reaches what the cell says now, not what it said at some earlier time.
namespace trevn {

struct JumpSlot {
    void* entry = nullptr;  // the code to call
    void** cell = nullptr;  // where it jumps to; null in a new slot
};

// A new slot in executable memory of this plugin DLL, never freed (a detour may run through
// it until the process ends); an empty slot when no executable memory can be had.
JumpSlot new_jump_slot() noexcept;

// The slot whose entry is that address, when new_jump_slot made it; an empty slot otherwise.
// A hook placed again takes its own slot back instead of a new one, so that placing it any
// number of times costs one slot.
JumpSlot jump_slot_at(const void* entry) noexcept;

}  // namespace trevn
