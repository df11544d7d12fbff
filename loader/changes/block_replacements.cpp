/*
 * Validates a request to replace a run of game instructions with a plugin callback and records it
 * as a change on an inline site. Plugin memory is probed and copied first, then the table lock is
 * held until the method returns. Size limits come before the target check, and that before the
 * decode, so the byte buffer stays within 4096 bytes. The site is made last, when the length, the
 * instruction boundary and the resume address have all been accepted.
 */
#include <windows.h>

#include <Zydis/Zydis.h>

#include "loader/changes/argument_probes.h"
#include "loader/changes/change_registry.h"

namespace trevn {
namespace {

constexpr size_t kMaxBlock = 4096;
constexpr size_t kJumpLength = 5;

// Whether the decoded instructions of the block end exactly at its end.
bool whole_instructions(const uint8_t* code, size_t length) {
    ZydisDecoder decoder;
    if (ZYAN_FAILED(ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64)))
        return false;
    // A block of 6 bytes holding a 5-byte and a 3-byte instruction moves the offset to 5, then
    // offers the decoder one byte, which fails. The offset therefore cannot pass the length.
    size_t offset = 0;
    while (offset < length) {
        ZydisDecodedInstruction instruction;
        ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
        // Only the bytes left in the block: an instruction that runs past its end fails here.
        if (ZYAN_FAILED(ZydisDecoderDecodeFull(&decoder, code + offset, length - offset,
                                               &instruction, operands)))
            return false;
        offset += instruction.length;
    }
    return offset == length;
}

// Only the page's attributes are read, never the address itself, so an unmapped address answers
// false without a fault. The mask covers the four PAGE_EXECUTE protections, 0x10 to 0x80.
bool is_code_page(uint64_t address) {
    MEMORY_BASIC_INFORMATION info{};
    if (VirtualQuery(reinterpret_cast<const void*>(address), &info, sizeof(info)) == 0)
        return false;
    return info.State == MEM_COMMIT && (info.Protect & 0xF0) != 0;
}

}  // namespace

ChangeStatus ChangeRegistry::replace_block(uint32_t owner, const ChangeTarget& target,
                                           size_t length, uint64_t resume, MidHookCallback callback,
                                           void* user, uint64_t* id_cell) {
    if (callback == nullptr) return change_status::invalid_argument;
    CopiedTarget copied;
    if (!copy_target(target, copied) || !probe_writable(id_cell))
        return change_status::invalid_argument;

    const TableHold held = hold();
    if (const ChangeStatus status = check_owner(held, owner)) return status;
    const uint64_t address = target.address;
    const std::string label =
        "block replacement " + describe_address(address) + " (" + std::to_string(length) + " B)";
    if (length > kMaxBlock)
        return report(held, owner, change_status::invalid_argument,
                      label + ": longer than the " + std::to_string(kMaxBlock) +
                          " bytes a block replacement may take");
    if (length < kJumpLength)
        return report(held, owner, change_status::unsafe_site,
                      label + ": shorter than the hook's 5-byte jump");
    if (const ChangeStatus status =
            check_target(held, owner, copied.target, length, "block replacement"))
        return status;
    std::vector<uint8_t> code(length);
    if (!copy_original_bytes(held, reinterpret_cast<const void*>(address), code.data(), length))
        return change_status::invalid_argument;
    if (!whole_instructions(code.data(), length))
        return report(held, owner, change_status::unsafe_site,
                      label + ": does not end on an instruction boundary");
    const uint64_t end = address + length;
    // With address 0x1000 and length 12 the end is 0x100C, and a resume of 0 becomes 0x100C. A
    // resume of 0x1005 is refused because those bytes belong to the replaced block, while 0x100C
    // itself is allowed.
    const uint64_t resume_at = resume != 0 ? resume : end;
    if (resume_at >= address && resume_at < end)
        return report(held, owner, change_status::invalid_argument,
                      label + ": resumes inside the block");
    if (!is_code_page(resume_at))
        return report(held, owner, change_status::invalid_argument,
                      label + ": resumes " + describe_address(resume_at) + ", not code");

    ChangeSite* site = nullptr;
    if (const ChangeStatus status = make_inline_site(
            held, owner, copied.target, ChangeKind::block_replacement, length, label, site))
        return status;
    // No original cell is passed, since a block replacement is not chainable and has no next entry
    // to hand back. The length fits 32 bits because it was limited to 4096 above.
    return add_change(held, owner, site, ChangeKind::block_replacement,
                      reinterpret_cast<uint64_t>(callback), {}, label, nullptr, id_cell, user,
                      resume_at, static_cast<uint32_t>(length), target.symbol);
}

}  // namespace trevn
