#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace trevn::testing {

// Executable memory for hand-written machine code, freed with the object.
struct CodeMemory {
    uint8_t* base = nullptr;
    size_t size = 0;
    CodeMemory() = default;
    CodeMemory(uint8_t* base, size_t size) : base(base), size(size) {}
    CodeMemory(const CodeMemory&) = delete;
    CodeMemory& operator=(const CodeMemory&) = delete;
    CodeMemory(CodeMemory&& other) noexcept;
    CodeMemory& operator=(CodeMemory&& other) noexcept;
    ~CodeMemory();

    uint64_t address(size_t offset = 0) const { return reinterpret_cast<uint64_t>(base) + offset; }
    void put(size_t offset, const std::vector<uint8_t>& bytes);
};

// 64 KB within reach of a 32-bit displacement from the test program's own code.
CodeMemory code_near_program();
// 64 KB near `address`.
CodeMemory code_near(uint64_t address);
// 64 KB far (more than 4 GB) from the test program's own code.
CodeMemory code_far_from_program();

uint64_t program_base();

}  // namespace trevn::testing
