/*
 * Checks whether a hook can be placed on a piece of game code by decoding the code as the image
 * holds it, not the bytes of the declaration. One pass walks the instructions from the start of
 * the declared range to its end, noting which of them a hook's jump would displace. After the pass
 * the mask is tested over just those bytes. The first failed rule ends the check with its text.
 */
#include "manager/environment/instruction_boundaries.h"

#include <Zydis/Zydis.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace trevn {
namespace {

// The longest x86-64 instruction: the window reaches this far past the declared bytes, so
// that an instruction running past them still decodes and shows its length.
constexpr std::size_t kMaxInstruction = 15;

constexpr const char* kPrefix = "instruction boundaries: ";

// The branches whose displacement only reaches 127 bytes and that have no longer form a
// trampoline could use instead.
const char* unmovable_name(ZydisMnemonic mnemonic) {
    switch (mnemonic) {
        case ZYDIS_MNEMONIC_JECXZ:
            return "jecxz";
        case ZYDIS_MNEMONIC_JRCXZ:
            return "jrcxz";
        case ZYDIS_MNEMONIC_LOOP:
            return "loop";
        case ZYDIS_MNEMONIC_LOOPE:
            return "loope";
        case ZYDIS_MNEMONIC_LOOPNE:
            return "loopne";
        default:
            return nullptr;
    }
}

}  // namespace

std::string boundary_position_text(std::uint64_t offset, std::uint32_t rva) {
    char text[64];
    // The offset is 64 bits wide, so the sum is too and does not wrap at 4 GiB.
    std::snprintf(text, sizeof text, "+0x%llX (rva 0x%llX)",
                  static_cast<unsigned long long>(offset),
                  static_cast<unsigned long long>(rva + offset));
    return text;
}

std::string check_instruction_boundaries(const SymbolDecl& decl, std::uint32_t rva,
                                         ImageReader& reader) {
    const std::size_t n = decl.bytes.size();
    std::vector<std::uint8_t> buffer(n + kMaxInstruction, 0);
    if (!reader.read(rva, buffer.data(), n)) {
        return std::string(kPrefix) + "the bytes cannot be read";
    }
    // Code at the end of a section has fewer bytes behind it than the longest instruction.
    std::size_t window = n;
    // Takes the longest tail that can be read: with 4 readable bytes behind the code, the tries
    // from 15 to 5 fail and 4 succeeds. If none can be read, the window ends with the declared
    // bytes.
    for (std::size_t k = kMaxInstruction; k >= 1; --k) {
        // Summed in 64 bits, so the test itself cannot wrap, and it keeps the address in the cast
        // below within 32 bits.
        if (std::uint64_t{rva} + n + k <= 0xFFFFFFFF &&
            reader.read(static_cast<std::uint32_t>(rva + n), buffer.data() + n, k)) {
            window = n + k;
            break;
        }
    }

    ZydisDecoder decoder;
    if (ZYAN_FAILED(ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64))) {
        return std::string(kPrefix) + "the decoder cannot be started";
    }
    const std::string jump = std::to_string(kHookJumpLength);
    std::size_t offset = 0;
    std::size_t relocated = 0;
    std::optional<std::size_t> short_branch;
    while (offset < n) {
        ZydisDecoderContext context;
        ZydisDecodedInstruction instruction;
        if (ZYAN_FAILED(ZydisDecoderDecodeInstruction(&decoder, &context, buffer.data() + offset,
                                                      window - offset, &instruction))) {
            return std::string(kPrefix) + "no valid x86-64 instruction at " +
                   boundary_position_text(offset, rva);
        }
        // The start of an instruction decides, since a hook moves it whole. If the jump took 5
        // bytes, instructions of 3 and 4 bytes at offsets 0 and 3 would both move, and relocated
        // would become 7.
        const bool moved = offset < kHookJumpLength;
        if (moved) {
            if (const char* name = unmovable_name(instruction.mnemonic)) {
                return std::string(kPrefix) + name + " at " + boundary_position_text(offset, rva) +
                       " lies in the first " + jump +
                       " bytes, which a hook relocates, and cannot be relocated";
            }
            // Reached only by a moved instruction that follows the branch. The branch is recorded
            // after this test, so it does not fail on its own account and may be the last one
            // moved.
            if (short_branch) {
                return std::string(kPrefix) + "the short branch at " +
                       boundary_position_text(*short_branch, rva) +
                       " is not the last of the instructions in the first " + jump +
                       " bytes, which a hook relocates; hook the code at or after it instead";
            }
            if (instruction.meta.branch_type == ZYDIS_BRANCH_TYPE_SHORT &&
                (instruction.meta.category == ZYDIS_CATEGORY_COND_BR ||
                 instruction.meta.category == ZYDIS_CATEGORY_UNCOND_BR)) {
                short_branch = offset;
            }
        }
        const std::size_t end = offset + instruction.length;
        // With 6 declared bytes, a 4-byte instruction at offset 4 ends at 8, and the text asks for
        // 8 bytes. The extra bytes in the window are what let its full length be seen.
        if (end > n) {
            return std::string(kPrefix) + "the " + std::to_string(instruction.length) +
                   "-byte instruction at " + boundary_position_text(offset, rva) +
                   " ends past the declared " + std::to_string(n) +
                   " bytes; declare whole instructions (" + std::to_string(end) + " bytes)";
        }
        if (moved) relocated = end;
        // The end is never past n here, so the loop can only finish exactly on the last declared
        // byte.
        offset = end;
    }

    if (decl.mask.empty()) return {};
    // The mask may be shorter than the moved code; the smaller size keeps the range inside it.
    const std::size_t covered = std::min(relocated, decl.mask.size());
    // Only 0xFF counts as a fixed byte; a partly masked one does not.
    if (std::none_of(decl.mask.begin(), decl.mask.begin() + static_cast<std::ptrdiff_t>(covered),
                     [](std::uint8_t m) { return m == 0xFF; })) {
        return std::string(kPrefix) + "the " + std::to_string(relocated) +
               " bytes a hook overwrites are all \"??\"; at least one of them must be a fixed byte";
    }
    return {};
}

}  // namespace trevn
