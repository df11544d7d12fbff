/*
 * Finds which registered change an address belongs to, by searching the memory the registry
 * allocated or overwrote. find_region goes from narrow to broad: the stubs of one change, the
 * stubs and trampoline of one site, overwritten game bytes, shared context stubs, and last whole
 * stub blocks. find_mid_hook_site starts from a holder instead, which singles out a site where a
 * shared context stub cannot. Both reset the answer first and take the table lock only if it is
 * free at once.
 */
#include <Zydis/Zydis.h>

#include <algorithm>

#include "loader/changes/change_registry.h"
#include "loader/changes/mid_hook_stubs.h"

namespace trevn {
namespace {

// Comparing the offset avoids start + size, which could wrap. The range is half open: with size
// 16, offset 15 is inside and 16 is not.
bool inside(uint64_t address, const void* start, uint64_t size) {
    const auto begin = reinterpret_cast<uint64_t>(start);
    return start != nullptr && address >= begin && address - begin < size;
}

// Keeps the first eight changes but counts them all, so ten changes give listed 8 and total 10.
void add_entry(RegionInfo& out, const Change& change) {
    if (out.listed < 8) {
        RegionChange& entry = out.changes[out.listed++];
        entry.id = change.id;
        entry.owner = change.owner;
        entry.kind = change.kind;
        entry.label = change.label.c_str();
        entry.symbol = change.symbol.c_str();
    }
    ++out.total;
}

// The game address of the instruction whose moved copy in the trampoline holds `address`.
uint64_t original_address(const ChangeSite& site, uint64_t address) {
    ZydisDecoder decoder;
    if (ZYAN_FAILED(ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64)))
        return 0;
    const uint64_t trampoline = site.hook->trampoline();
    uint64_t copy = trampoline;
    // offset runs through the saved bytes and copy through the trampoline; they drift apart once a
    // branch was widened. An address past the last copied instruction matches nothing and gives 0.
    for (size_t offset = 0; offset < site.saved.size();) {
        ZydisDecodedInstruction instruction;
        ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
        if (ZYAN_FAILED(ZydisDecoderDecodeFull(&decoder, site.saved.data() + offset,
                                               site.saved.size() - offset, &instruction, operands)))
            return 0;
        uint64_t length = instruction.length;
        bool widened = false;
        // The copy of a short branch has a 32-bit displacement: a 2-byte conditional branch takes
        // 6 bytes, a 2-byte jump 5. With 74 10 saved first, trampoline + 6 therefore maps to
        // site.address + 2.
        if (instruction.raw.imm[0].is_relative && instruction.raw.imm[0].size == 8) {
            if (instruction.meta.category == ZYDIS_CATEGORY_COND_BR) length += 4, widened = true;
            if (instruction.meta.category == ZYDIS_CATEGORY_UNCOND_BR) length += 3, widened = true;
        }
        if (address >= copy && address < copy + length)
            return site.address + offset + (widened ? 0 : address - copy);
        copy += length;
        offset += instruction.length;
    }
    return 0;
}

}  // namespace

void ChangeRegistry::fill_site_changes(const TableHold& held, const ChangeSite& site,
                                       RegionInfo& out) const {
    assert_held(held);
    // Inactive changes are listed only when the site has no active one, so a switched-off site
    // still names its owners.
    const bool any_active = std::any_of(site.chain.begin(), site.chain.end(), [](const Change* c) {
        return c->state == ChangeState::active;
    });
    for (const auto& change : changes_) {
        if (change->site != &site) continue;
        if (any_active && change->state != ChangeState::active) continue;
        add_entry(out, *change);
    }
}

bool ChangeRegistry::find_region(uint64_t address, RegionInfo& out) const {
    out = RegionInfo{};
    // Not waiting keeps the lookup from hanging when the lock's holder is stopped. False means
    // nothing was searched; an address that belongs to nothing gives true with kind none.
    if (!table_lock_.try_lock()) return false;
    const TableHold held(*this, std::adopt_lock);

    for (const auto& change : changes_) {
        if (inside(address, change->jump_slot, 16) || inside(address, change->counting_stub, 32)) {
            out.kind = RegionKind::stub;
            out.site_address = change->site->address;
            add_entry(out, *change);
            return true;
        }
    }
    for (const auto& owned : sites_) {
        const ChangeSite& site = *owned;
        const bool in_stub =
            inside(address, site.entry_slot, 16) ||
            inside(address, site.call_stub, kCallStubSize) ||
            (site.holder != nullptr &&
             inside(address, reinterpret_cast<const void*>(site.holder->entry_stub),
                    kEntryStubSize));
        const bool in_trampoline =
            site.hook != nullptr &&
            inside(address, reinterpret_cast<const void*>(site.hook->trampoline()),
                   site.hook->trampoline_size());
        if (!in_stub && !in_trampoline) continue;
        out.kind = in_stub ? RegionKind::stub : RegionKind::trampoline;
        out.site_address = site.address;
        if (!in_stub) out.original_address = original_address(site, address);
        fill_site_changes(held, site, out);
        return true;
    }
    for (const auto& owned : sites_) {
        const ChangeSite& site = *owned;
        if (!site.written || site.chain.empty()) continue;
        // A change can cover more than the site's own bytes: with length 5 and covered 20,
        // site.address + 12 still counts as changed.
        uint64_t extent = site.length;
        for (const Change* change : site.chain)
            extent = std::max<uint64_t>(extent, change->covered);
        if (address < site.address || address - site.address >= extent) continue;
        // The loop goes on because an inline site and a call redirect can share an address. The
        // changes of both are gathered, and site_address is that of the last match.
        out.kind = RegionKind::changed_bytes;
        out.site_address = site.address;
        fill_site_changes(held, site, out);
    }
    if (out.kind != RegionKind::none) return true;
    for (const uint8_t* stub : context_stubs_) {
        if (!inside(address, stub, kContextStubSize)) continue;
        out.kind = RegionKind::stub;
        out.dispatch_return =
            address == reinterpret_cast<uint64_t>(stub) + kContextStubDispatchReturn;
        return true;
    }
    for (const StubBlock& block : stub_blocks_) {
        if (inside(address, block.base, block.capacity)) {
            out.kind = RegionKind::stub_memory;
            return true;
        }
    }
    return true;
}

bool ChangeRegistry::find_mid_hook_site(const MidHookHolder* holder, RegionInfo& out) const {
    out = RegionInfo{};
    if (!table_lock_.try_lock()) return false;
    const TableHold held(*this, std::adopt_lock);
    for (const auto& site : sites_) {
        if (site->holder.get() != holder) continue;
        out.kind = RegionKind::stub;
        out.dispatch_return = true;
        out.site_address = site->address;
        fill_site_changes(held, *site, out);
        return true;
    }
    return false;
}

}  // namespace trevn
