/*
 * Supplies tests with executable blocks near to or far from a given address, each owned by one
 * move-only object that releases it.
 */
#include "loader/hooks/tests/code_fixture.h"

#include <windows.h>

#include <cstring>

#include "loader/hooks/near_memory.h"

namespace trevn::testing {

CodeMemory::CodeMemory(CodeMemory&& other) noexcept : base(other.base), size(other.size) {
    // Leaves a single owner, so the source's destructor does not release the block too.
    other.base = nullptr;
}

CodeMemory& CodeMemory::operator=(CodeMemory&& other) noexcept {
    if (this != &other) {
        // MEM_RELEASE requires size 0 and frees the whole reservation.
        if (base != nullptr) VirtualFree(base, 0, MEM_RELEASE);
        base = other.base;
        size = other.size;
        other.base = nullptr;
    }
    return *this;
}

CodeMemory::~CodeMemory() {
    if (base != nullptr) VirtualFree(base, 0, MEM_RELEASE);
}

void CodeMemory::put(size_t offset, const std::vector<uint8_t>& bytes) {
    std::memcpy(base + offset, bytes.data(), bytes.size());
    FlushInstructionCache(GetCurrentProcess(), base + offset, bytes.size());
}

uint64_t program_base() {
    return reinterpret_cast<uint64_t>(GetModuleHandleW(nullptr));
}

CodeMemory code_near(uint64_t address) {
    // The block must reach all 0x1000 bytes from the address on; if none is found, base is null
    // though size still reads 0x10000.
    return CodeMemory(static_cast<uint8_t*>(hooks::allocate_block_near(address, 0x1000, 0x10000)),
                      0x10000);
}

CodeMemory code_near_program() {
    return code_near(program_base());
}

CodeMemory code_far_from_program() {
    // MEM_TOP_DOWN asks for the highest free address, which is what sets this block apart from the
    // program.
    void* p = VirtualAlloc(nullptr, 0x10000, MEM_COMMIT | MEM_RESERVE | MEM_TOP_DOWN,
                           PAGE_EXECUTE_READWRITE);
    std::memset(p, 0xCC, 0x10000);
    return CodeMemory(static_cast<uint8_t*>(p), 0x10000);
}

}  // namespace trevn::testing
