#pragma once
#include <stddef.h>
#include <stdint.h>

// The register record a mid-hook or block-replacement callback receives. It lies on the game
// thread's stack, built by the context stub; what a callback writes into the vector, flag and
// general registers is loaded into the thread afterwards (rsp is not), and rip says where the
// thread goes on.
struct TrevnRegisters {
    uint8_t xmm[16][16];
    uint64_t rflags;
    uint64_t r15, r14, r13, r12, r11, r10, r9, r8;
    uint64_t rdi, rsi, rdx, rcx, rbx, rax, rbp;
    uint64_t rsp;
    uint64_t return_slot;  // address of rip below; the context stub returns through it
    uint64_t rip;
};
static_assert(sizeof(TrevnRegisters) == 408, "the context stub builds this layout");
static_assert(offsetof(TrevnRegisters, rflags) == 0x100, "the context stub builds this layout");
static_assert(offsetof(TrevnRegisters, rsp) == 0x180, "the context stub builds this layout");
static_assert(offsetof(TrevnRegisters, rip) == 0x190, "the context stub builds this layout");
