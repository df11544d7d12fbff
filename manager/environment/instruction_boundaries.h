#pragma once
#include <cstdint>
#include <string>

#include "core/image/image_reader.h"
#include "core/image/symbols_toml.h"

namespace trevn {

// Decodes the game's code at a hooked function or site (`rva`, the declaration's expected
// bytes) and answers the first reason a hook there would go wrong, as one text beginning
// "instruction boundaries: ", or empty when the code passes: the bytes must be whole
// instructions, the instructions a hook's jump moves must be movable (no loop or jrcxz, a
// short branch only as the last of them), and at least one byte they cover must be fixed.
std::string check_instruction_boundaries(const SymbolDecl& decl, std::uint32_t rva,
                                         ImageReader& reader);

// "+0x<offset> (rva 0x<rva + offset>)" in upper-case hexadecimal digits.
std::string boundary_position_text(std::uint64_t offset, std::uint32_t rva);

}  // namespace trevn
