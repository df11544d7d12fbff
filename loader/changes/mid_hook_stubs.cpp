/*
 * Assembles x86-64 stubs as byte vectors, with their data words behind the code and reached
 * relative to rip. An entry stub pushes its holder and jumps into the shared context stub, which
 * stacks up a TrevnRegisters record from its last field to its first, calls the dispatcher and
 * unstacks the record again. Displacements and the header's offsets depend on the instruction
 * lengths, so a changed instruction means recomputing them.
 */
#include "loader/changes/mid_hook_stubs.h"

#include <cstring>

namespace trevn {
namespace {

void put(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes) {
    out.insert(out.end(), bytes);
}

// Little-endian: 0x12345678 goes out as 78 56 34 12.
void put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void put64(std::vector<uint8_t>& out, uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// movdqu [rsp + 16n], xmm n (store) or movdqu xmm n, [rsp + 16n] (load).
void put_xmm(std::vector<uint8_t>& out, int n, bool store) {
    const uint8_t op = store ? 0x7F : 0x6F;
    if (n == 0) {
        put(out, {0xF3, 0x0F, op, 0x04, 0x24});
    } else if (n < 8) {
        // Offsets up to 16 * 7 = 112 fit a signed byte; from xmm8 on, 128 and more take four
        // bytes, besides a prefix for the high registers.
        put(out, {0xF3, 0x0F, op, static_cast<uint8_t>(0x44 | (n << 3)), 0x24,
                  static_cast<uint8_t>(16 * n)});
    } else {
        put(out, {0xF3, 0x44, 0x0F, op, static_cast<uint8_t>(0x84 | ((n - 8) << 3)), 0x24});
        put32(out, static_cast<uint32_t>(16 * n));
    }
}

}  // namespace

std::vector<uint8_t> context_stub_bytes(uint64_t dispatcher_entry) {
    std::vector<uint8_t> out;
    // Pushes the qword at 6 + 0x179 = 383, the stub's last. Entry stubs come in after these 6
    // bytes, with their holder already pushed into the same place.
    put(out, {0xFF, 0x35, 0x79, 0x01, 0x00, 0x00});
    // The first push stores the address of the rip slot as return_slot; the second leaves in the
    // rsp field a value 16 too low, which is corrected once the registers are saved.
    put(out, {0x54, 0x54});
    put(out, {0x55, 0x50, 0x53, 0x51, 0x52, 0x56, 0x57});
    for (uint8_t r = 0; r < 8; ++r) put(out, {0x41, static_cast<uint8_t>(0x50 + r)});
    put(out, {0x9C});
    put(out, {0x48, 0x81, 0xEC, 0x00, 0x01, 0x00, 0x00});
    for (int n = 15; n >= 0; --n) put_xmm(out, n, true);
    put(out, {0x48, 0x8B, 0x8C, 0x24, 0x80, 0x01, 0x00, 0x00});
    put(out, {0x48, 0x83, 0xC1, 0x10});
    put(out, {0x48, 0x89, 0x8C, 0x24, 0x80, 0x01, 0x00, 0x00});
    put(out, {0x48, 0x8D, 0x0C, 0x24});
    // rbx is preserved by the callee, so it brings rsp back after the call; the alignment below
    // drops a number of bytes that varies.
    put(out, {0x48, 0x89, 0xE3});
    put(out, {0x48, 0x83, 0xEC, 0x30});
    put(out, {0x48, 0x83, 0xE4, 0xF0});
    put(out, {0xFF, 0x15, 0xA8, 0x00, 0x00, 0x00});
    put(out, {0x48, 0x89, 0xDC});
    for (int n = 0; n < 16; ++n) put_xmm(out, n, false);
    put(out, {0x48, 0x81, 0xC4, 0x00, 0x01, 0x00, 0x00});
    put(out, {0x9D});
    for (uint8_t r = 8; r-- > 0;) put(out, {0x41, static_cast<uint8_t>(0x58 + r)});
    put(out, {0x5F, 0x5E, 0x5A, 0x59, 0x5B, 0x58, 0x5D});
    // lea steps over the rsp field without touching the flags just restored; pop rsp then loads
    // return_slot, so that ret takes rip.
    put(out, {0x48, 0x8D, 0x64, 0x24, 0x08});
    put(out, {0x5C});
    put(out, {0xC3});
    put64(out, dispatcher_entry);
    put64(out, 0);
    return out;
}

std::vector<uint8_t> entry_stub_bytes(uint64_t entry_stub, uint64_t context_stub, uint64_t holder) {
    std::vector<uint8_t> out;
    put(out, {0xFF, 0x35, 0x0A, 0x00, 0x00, 0x00});
    put(out, {0xE9});
    // Relative to the jump's end at +11. Truncation gives a correct backward distance too, as long
    // as the stubs lie within 2 GB of each other.
    put32(out, static_cast<uint32_t>(context_stub + 6 - (entry_stub + 11)));
    put(out, {0xCC, 0xCC, 0xCC, 0xCC, 0xCC});
    put64(out, holder);
    return out;
}

std::vector<uint8_t> call_stub_bytes(uint64_t site_address, uint64_t target) {
    const uint64_t return_address = site_address + 5;
    std::vector<uint8_t> out;
    // lea and mov make room and write the return address without changing the flags, as sub would.
    put(out, {0x48, 0x8D, 0x64, 0x24, 0xF8});
    put(out, {0xC7, 0x04, 0x24});
    put32(out, static_cast<uint32_t>(return_address));
    put(out, {0xC7, 0x44, 0x24, 0x04});
    put32(out, static_cast<uint32_t>(return_address >> 32));
    put(out, {0xFF, 0x25, 0x06, 0x00, 0x00, 0x00});
    put(out, {0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC});
    put64(out, target);
    return out;
}

std::vector<uint8_t> counting_stub_bytes(uint64_t counter, uint64_t function) {
    std::vector<uint8_t> out;
    // rax is borrowed for the counter's address and restored before the jump, which reads its
    // target at 22 + 2 = 24.
    put(out, {0x50});
    put(out, {0x48, 0xB8});
    put64(out, counter);
    put(out, {0xF0, 0x48, 0xFF, 0x00});
    put(out, {0x58});
    put(out, {0xFF, 0x25, 0x02, 0x00, 0x00, 0x00, 0xCC, 0xCC});
    put64(out, function);
    return out;
}

}  // namespace trevn
