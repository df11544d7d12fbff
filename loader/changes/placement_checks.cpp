/*
 * Decides whether a change may be placed at an address. The registry members check the target's
 * range and expected bytes, whether the declared pattern covers what a hook overwrites, and
 * whether the range collides with a site that has changes. check_stolen_bytes works on a bare byte
 * buffer and decides how many whole instructions an inline hook moves. A check answers done or a
 * refusal; the members report most refusals under the owner, while check_stolen_bytes hands its
 * reason back as text.
 */
#include <Zydis/Zydis.h>

#include <algorithm>
#include <cstdio>

#include "loader/changes/placement_checks.h"

#include "core/base/text.h"
#include "loader/changes/change_registry.h"
#include "loader/memory.h"

namespace trevn {

// Checks the range first, then readability, then the expected bytes, so that nothing is read from
// an address that failed an earlier step. The caller's table hold is passed on to the report and
// to the copying of original bytes.
ChangeStatus ChangeRegistry::check_target(const TableHold& held, uint32_t owner,
                                          const ChangeTarget& target, size_t min_length,
                                          const char* kind_text) const {
    const std::string prefix = std::string(kind_text) + " " + describe_address(target.address);
    // The longer of the two counts: a swap needing 8 bytes with 12 declared is checked over 12.
    const uint64_t length = std::max<uint64_t>(min_length, target.length);
    const uint64_t address = target.address;
    if (target.declared) {
        // Written with subtractions so that no sum can overflow; testing length against the image
        // size first keeps the last one from going below zero. In an image of 0x1000 bytes, 8
        // bytes may start at offset 0xFF8 at the latest.
        if (address < image_base_ || length > image_size_ ||
            address - image_base_ > image_size_ - length)
            return report(held, owner, change_status::invalid_argument,
                          prefix + ": outside eu4.exe");
    } else {
        const uint64_t end = address + length;
        // A range running past the top of the address space has a small end, which would otherwise
        // pass as lying below the image. The end is exclusive, so a range that stops exactly at
        // the image base is accepted.
        const bool wraps = end < address;
        if (wraps || !(end <= image_base_ || address >= image_base_ + image_size_))
            return report(held, owner, change_status::not_declared,
                          prefix + ": a raw pointer into eu4.exe; declare a symbol instead");
    }
    if (!is_readable_memory(reinterpret_cast<const void*>(address), length))
        return report(held, owner, change_status::invalid_argument, prefix + ": unreadable");
    // With no declared bytes there is nothing to compare. A length without a pattern is refused,
    // with no report.
    if (target.length == 0) return change_status::done;
    if (target.expected == nullptr) return change_status::invalid_argument;
    std::vector<uint8_t> found(target.length);
    // The comparison uses the registry's copy of the original bytes, not a direct read of memory
    // that other changes may have altered.
    if (!copy_original_bytes(held, reinterpret_cast<const void*>(address), found.data(),
                             found.size()))
        return change_status::invalid_argument;
    for (size_t i = 0; i < found.size(); ++i) {
        // Without a mask each bit counts. With mask 0xF0, expected 0x48 accepts a found 0x4C,
        // since both give 0x40. In a mismatch message the expected byte is masked and the found
        // byte is shown whole.
        const uint8_t m = target.mask != nullptr ? target.mask[i] : 0xFF;
        if ((m & target.expected[i]) == (m & found[i])) continue;
        char text[96];
        snprintf(text, sizeof(text), ": byte +0x%zX: expected 0x%02X, found 0x%02X", i,
                 m & target.expected[i], found[i]);
        return report(held, owner, change_status::bytes_mismatch, prefix + text);
    }
    return change_status::done;
}

// Ties the declared pattern to the bytes a hook overwrites, `copied` in number. Targets without a
// declared pattern pass unexamined.
ChangeStatus ChangeRegistry::check_declared_bytes(const TableHold& held, uint32_t owner,
                                                  const ChangeTarget& target, size_t copied,
                                                  const std::string& label) const {
    if (!target.declared || target.length == 0 || target.expected == nullptr)
        return change_status::done;
    if (target.length >= copied) {
        if (target.mask == nullptr) return change_status::done;
        // One fully fixed byte among the overwritten ones is enough; a partial mask such as 0xF0
        // does not count, nor does a fixed byte further on. With 5 copied and 8 declared, a fixed
        // byte at +6 alone is refused.
        for (size_t i = 0; i < copied; ++i)
            if (target.mask[i] == 0xFF) return change_status::done;
        return report(held, owner, change_status::unsafe_site,
                      label + ": the " + std::to_string(copied) +
                          " bytes the hook overwrites are all \"??\"; declare at least one of "
                          "them as a fixed byte");
    }
    return report(held, owner, change_status::unsafe_site,
                  label + ": the hook copies " + std::to_string(copied) + " bytes, past the " +
                      std::to_string(target.length) + " declared; declare them all");
}

namespace {

// The bytes a site occupies: its own length or the longest `covered` among its changes. A site of
// length 5 with a change covering 12 occupies 12.
uint64_t site_extent(const ChangeSite& site) {
    uint64_t extent = site.length;
    for (const Change* change : site.chain) extent = std::max<uint64_t>(extent, change->covered);
    return extent;
}

}  // namespace

// Refuses at the first site whose bytes meet the new range, naming that site's owners. The two
// excluded sites are passed over, so a change can join a site that is already there.
ChangeStatus ChangeRegistry::check_overlap(const TableHold& held, uint32_t owner,
                                           const ChangeSite* excluded, uint64_t address,
                                           size_t length, ChangeKind kind, const std::string& label,
                                           const ChangeSite* also_excluded) const {
    for (const auto& owned : sites_) {
        const ChangeSite& site = *owned;
        // A site whose changes were all taken out claims no bytes and does not stand in the way.
        if (&site == excluded || &site == also_excluded || site.chain.empty()) continue;
        const uint64_t extent = site_extent(site);
        // Both ranges exclude their end: a site at 0x100 with extent 5 collides with a change at
        // 0x104, but not with one at 0x105.
        if (!(address < site.address + extent && site.address < address + length)) continue;
        std::string owners_text;
        std::vector<uint32_t> seen;
        for (const Change* change : site.chain) {
            // An owner with several changes at the site is named once, in the order of the chain.
            if (std::find(seen.begin(), seen.end(), change->owner) != seen.end()) continue;
            seen.push_back(change->owner);
            if (!owners_text.empty()) owners_text += ", ";
            owners_text += "'" + owners_[change->owner].name + "'";
        }
        std::string text = label + " overlaps the " + describe_site(site) + " " +
                           describe_address(site.address) + " (" + std::to_string(extent) +
                           " B) of " + owners_text;
        // Mid hooks and block replacements share inline sites, whose kind is function_hook, so the
        // new kind is mapped to that before it is compared with the site's.
        const ChangeKind new_site_kind =
            (kind == ChangeKind::mid_hook || kind == ChangeKind::block_replacement)
                ? ChangeKind::function_hook
                : kind;
        if (site.address == address && site.kind == new_site_kind) text += " with different bytes";
        return report(held, owner, change_status::conflict, text + "; refused");
    }
    return change_status::done;
}

std::string describe_site(const ChangeSite& site) {
    if (site.kind != ChangeKind::function_hook) return change_kind_name(site.kind);
    std::string words;
    // The order of this list fixes the order of the words, whatever the order of the chain. An
    // inline site with an empty chain falls through to the plain name.
    for (ChangeKind kind :
         {ChangeKind::mid_hook, ChangeKind::block_replacement, ChangeKind::function_hook}) {
        const bool present =
            std::any_of(site.chain.begin(), site.chain.end(),
                        [&](const Change* change) { return change->kind == kind; });
        if (!present) continue;
        if (!words.empty()) words += " and ";
        words += change_kind_name(kind);
    }
    return words.empty() ? "function hook" : words;
}

// Gathers whole instructions first and judges the short branches afterwards, because whether a
// target lies inside the stolen bytes depends on their final count. `stolen` is written on success
// alone.
ChangeStatus check_stolen_bytes(const uint8_t* code, size_t count, size_t& stolen,
                                std::string& text) {
    ZydisDecoder decoder;
    if (ZYAN_FAILED(ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64)))
        return change_status::internal;
    struct ShortBranch {
        size_t start;
        size_t end;
        int64_t target;
    };
    std::vector<ShortBranch> branches;
    size_t offset = 0;
    // Five bytes is the length of a relative jump. An instruction that starts before +5 is taken
    // whole: lengths 3 and 4 give 7 stolen bytes.
    while (offset < 5) {
        ZydisDecodedInstruction instruction;
        ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
        if (offset >= count ||
            ZYAN_FAILED(ZydisDecoderDecodeFull(&decoder, code + offset, count - offset,
                                               &instruction, operands))) {
            text = "no instruction decodes at +" + hex_text(offset);
            return change_status::unsafe_site;
        }
        const ZydisMnemonic m = instruction.mnemonic;
        // These instructions exist with an 8-bit displacement only, so a moved copy cannot be
        // given a longer reach.
        if (m == ZYDIS_MNEMONIC_JCXZ || m == ZYDIS_MNEMONIC_JECXZ || m == ZYDIS_MNEMONIC_JRCXZ ||
            m == ZYDIS_MNEMONIC_LOOP || m == ZYDIS_MNEMONIC_LOOPE || m == ZYDIS_MNEMONIC_LOOPNE) {
            text = "the stolen bytes hold JRCXZ/LOOP at +" + hex_text(offset);
            return change_status::unsafe_site;
        }
        const bool branch = instruction.meta.category == ZYDIS_CATEGORY_COND_BR ||
                            instruction.meta.category == ZYDIS_CATEGORY_UNCOND_BR;
        // The size is in bits: only branches with a one-byte displacement are recorded, and those
        // with a 32-bit one pass without a record.
        if (branch && instruction.raw.imm[0].is_relative && instruction.raw.imm[0].size == 8) {
            const size_t end = offset + instruction.length;
            // Targets are kept relative to the start of the code. A two-byte branch at +0 with
            // displacement 3 ends at +2 and leads to +5.
            branches.push_back(
                {offset, end, static_cast<int64_t>(end) + instruction.raw.imm[0].value.s});
        }
        offset += instruction.length;
    }
    for (const ShortBranch& branch : branches) {
        // A target equal to the stolen count is already outside, on the first instruction left in
        // place.
        if (branch.target < 0 || branch.target >= static_cast<int64_t>(offset)) continue;
        // Refuses a branch back to its own start or earlier, and one that jumps over the start of
        // another short branch. Other forward jumps among the stolen bytes, such as one from +0 to
        // +3 out of 7, are left to the loop below and get its message.
        bool refused = branch.target <= static_cast<int64_t>(branch.start);
        for (const ShortBranch& other : branches)
            if (other.start > branch.start && static_cast<int64_t>(other.start) < branch.target)
                refused = true;
        if (refused) {
            text = "the stolen bytes hold a short branch at +" + hex_text(branch.start) + " to +" +
                   hex_text(static_cast<uint64_t>(branch.target)) + " inside them";
            return change_status::unsafe_site;
        }
    }
    // A short branch may stay only as the last stolen instruction: one at +3 that ends at +5
    // passes when 5 bytes are stolen and is refused when 7 are.
    for (const ShortBranch& branch : branches) {
        if (branch.end < offset) {
            text = "the stolen bytes hold a short branch at +" + hex_text(branch.start) +
                   " that is not their last instruction; hook the code at or after it instead";
            return change_status::unsafe_site;
        }
    }
    stolen = offset;
    return change_status::done;
}

}  // namespace trevn
