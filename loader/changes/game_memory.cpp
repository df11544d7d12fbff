/*
 * Brings the game's memory in line with a site's chain, and reads the game's bytes as they were
 * before the changes. write_site links the chain from back to front, then points the site's slot,
 * cell or code at its head, or puts the original back. copy_original_bytes lays the saved bytes of
 * written sites over what it reads, so each site's written flag has to agree with memory. Both
 * need the table lock held by the caller; read_original takes it itself.
 */
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "loader/changes/chain_links.h"
#include "loader/changes/change_registry.h"
#include "loader/hooks/inline_hook.h"
#include "loader/memory.h"

namespace trevn {
namespace {

// The four PAGE_EXECUTE protections are the bits 0x10 to 0x80.
bool is_executable(DWORD protect) {
    return (protect & 0xF0) != 0;
}
// 0xCC joins PAGE_READWRITE (0x04), PAGE_WRITECOPY (0x08) and their executable forms (0x40 and
// 0x80).
bool is_writable(DWORD protect) {
    return (protect & 0xCC) != 0;
}

// Code is written with the other threads held; an aligned pointer by one atomic exchange;
// anything else page by page.
bool write_code_or_data(uint64_t address, const void* bytes, uint64_t size) {
    MEMORY_BASIC_INFORMATION info{};
    void* at = reinterpret_cast<void*>(address);
    // The mask drops modifiers such as PAGE_GUARD (0x100), which lie above the basic protection.
    if (VirtualQuery(at, &info, sizeof(info)) != 0 && is_executable(info.Protect & 0xFF)) {
        const bool copied =
            is_readable_memory(at, size) && hooks::write_code_held(address, bytes, size);
        FlushInstructionCache(GetCurrentProcess(), at, size);
        return copied;
    }
    if (size == 8 && address % 8 == 0) {
        DWORD old = 0;
        if (!VirtualProtect(at, 8, PAGE_READWRITE, &old)) return false;
        // bytes need not be aligned, so the value is copied out first; a reader of the cell then
        // sees the old pointer or the new one, not a mixture.
        uint64_t value = 0;
        std::memcpy(&value, bytes, 8);
        exchange_cell(static_cast<uint64_t*>(at), value);
        DWORD ignored = 0;
        VirtualProtect(at, 8, old, &ignored);
        return true;
    }
    return write_unprotected(at, bytes, size);
}

uint64_t* counter_of(const Change& change) {
    return change.counter != nullptr ? &change.counter->calls : nullptr;
}

// Lets write_site keep the current snapshot when nothing in it would change, instead of adding
// another to the list of previous ones. The order of the entries counts.
bool snapshot_matches(const MidHookChain* chain, uint64_t resume,
                      const std::vector<MidHookEntry>& entries) {
    if (chain == nullptr || chain->resume != resume || chain->count != entries.size()) return false;
    for (size_t i = 0; i < entries.size(); ++i) {
        const MidHookEntry& a = chain->entries[i];
        const MidHookEntry& b = entries[i];
        if (a.callback != b.callback || a.user != b.user || a.owner != b.owner ||
            a.counter != b.counter)
            return false;
    }
    return true;
}

}  // namespace

bool ChangeRegistry::write_site(const TableHold& held, ChangeSite& site) {
    assert_held(held);
    std::vector<Change*> active;
    for (Change* change : site.chain)
        if (change->state == ChangeState::active) active.push_back(change);
    const bool any_active = !active.empty();

    // Inactive chainable changes lead on to the active rest of the chain.
    for (Change* change : site.chain) {
        // A thread may still be inside an inactive change or enter it late, so its next pointer
        // has to stay usable.
        if (change->state == ChangeState::active || !is_chainable(change->kind)) continue;
        store_next(*change, next_in_chain(held, site, *change));
    }
    // Active ones are linked from the back, so each is reachable only once what follows it is.
    std::vector<Change*> linked;
    for (Change* change : active)
        if (is_chainable(change->kind)) linked.push_back(change);
    // With A and C active and B inactive between them, C gets the original entry, A gets C, and
    // the head is A. With nothing active the head is the original entry itself.
    uint64_t next = site.original_entry;
    for (size_t i = linked.size(); i-- > 0;) {
        store_next(*linked[i], next);
        next = entry_point(*linked[i]);
    }
    const uint64_t head = next;

    bool ok = true;
    switch (site.kind) {
        case ChangeKind::call_redirect: {
            // The slot is updated even while an inline jump covers the call, because that site's
            // call stub may lead through it.
            exchange_cell(reinterpret_cast<uint64_t*>(site.entry_slot + 8), head);
            const ChangeSite* inline_site =
                find_site(held, site.address, ChangeKind::function_hook);
            // The bytes at the address belong to the inline jump for now. Disabling that jump
            // calls write_site for this redirect, which then writes the call.
            if (inline_site != nullptr && inline_site->written) break;
            uint8_t wanted[5];
            if (any_active) {
                // A call counts from its own end: a slot at 0x140005000 and a call at 0x140001000
                // give 0x3FFB.
                const int32_t displacement = static_cast<int32_t>(
                    reinterpret_cast<uint64_t>(site.entry_slot) - site.address - 5);
                wanted[0] = 0xE8;
                std::memcpy(wanted + 1, &displacement, 4);
            } else {
                std::memcpy(wanted, site.saved.data(), 5);
            }
            const void* at = reinterpret_cast<const void*>(site.address);
            if (!is_readable_memory(at, 5)) {
                ok = false;
            } else if (std::memcmp(at, wanted, 5) != 0) {
                // Reached only if the bytes differ; a change further down the chain needs no code
                // write and so no stopping of threads.
                ok = write_code_or_data(site.address, wanted, 5);
            }
            break;
        }
        case ChangeKind::byte_patch: {
            // Bytes are written only when the site goes from no active patch to one, or back.
            if (any_active == site.written) break;
            const std::vector<uint8_t>& bytes = any_active ? active.front()->bytes : site.saved;
            ok = write_code_or_data(site.address, bytes.data(), site.length);
            break;
        }
        case ChangeKind::pointer_swap:
        case ChangeKind::import_replacement: {
            // A cell that was not swapped is left alone, since the game may have stored another
            // value in it meanwhile.
            if (!any_active && !site.written) break;
            const uint64_t wanted = any_active ? head : site.original_entry;
            auto* cell = reinterpret_cast<uint64_t*>(site.address);
            // The cell's page may have gone since the swap was made: that fails below, in the
            // query, instead of faulting here in the loader.
            if (is_readable_memory(cell, 8) && *cell == wanted) break;
            MEMORY_BASIC_INFORMATION info{};
            if (VirtualQuery(cell, &info, sizeof(info)) == 0 || info.State != MEM_COMMIT) {
                ok = false;
                break;
            }
            const DWORD protect = info.Protect & 0xFF;
            DWORD old = 0;
            // Protection is changed only if the page is not writable, and executable pages stay
            // executable so that code on them can keep running.
            const bool lift = !is_writable(protect);
            if (lift &&
                !VirtualProtect(cell, 8,
                                is_executable(protect) ? PAGE_EXECUTE_READWRITE : PAGE_READWRITE,
                                &old)) {
                ok = false;
                break;
            }
            exchange_cell(cell, wanted);
            DWORD ignored = 0;
            if (lift) VirtualProtect(cell, 8, old, &ignored);
            if (is_executable(protect)) FlushInstructionCache(GetCurrentProcess(), cell, 8);
            break;
        }
        default: {  // an inline site
            std::vector<MidHookEntry> entries;
            const Change* block = nullptr;
            for (const Change* change : active) {
                if (change->kind == ChangeKind::mid_hook)
                    entries.push_back({reinterpret_cast<MidHookCallback>(change->function),
                                       change->user, change->owner, true, counter_of(*change)});
                if (change->kind == ChangeKind::block_replacement) block = change;
            }
            // The block goes last, behind the mid hooks collected above in chain order.
            if (block != nullptr)
                entries.push_back({reinterpret_cast<MidHookCallback>(block->function), block->user,
                                   block->owner, false, counter_of(*block)});
            if (site.holder != nullptr) {
                // With a mid hook M and a function hook F, the slot leads to the entry stub, M's
                // callback runs, and resume is F's entry. An active block replaces that with its
                // own resume address.
                const uint64_t resume = block != nullptr ? block->resume : head;
                MidHookChain* current = site.holder->current.load();
                if (!snapshot_matches(current, resume, entries)) {
                    // A published snapshot is replaced, not edited, because a thread may be
                    // reading it. The old one stays linked through previous and is not freed here.
                    auto* fresh = new MidHookChain;
                    fresh->previous = current;
                    fresh->resume = resume;
                    fresh->count = entries.size();
                    fresh->entries = std::make_unique<MidHookEntry[]>(entries.size());
                    std::copy(entries.begin(), entries.end(), fresh->entries.get());
                    site.holder->current.store(fresh);
                }
            }
            exchange_cell(
                reinterpret_cast<uint64_t*>(site.entry_slot + 8),
                !entries.empty() && site.holder != nullptr ? site.holder->entry_stub : head);
            // The jump is already in the right state; exchanging the slot's cell was enough.
            if (any_active == site.written) break;
            hooks::HookError error;
            if (any_active) {
                ok = site.hook->enable(error);
                break;
            }
            if (!site.hook->disable(error)) {
                ok = false;
                break;
            }
            // Must be cleared before the call below: the redirect case looks at this flag and
            // would otherwise leave the call's bytes alone.
            site.written = false;
            // The original call is back in place of the jump; a redirect there writes its own.
            if (ChangeSite* redirect = find_site(held, site.address, ChangeKind::call_redirect))
                return write_site(held, *redirect);
            return true;
        }
    }
    // A failed write leaves the flag as it was, so it goes on describing what is in memory.
    if (ok) site.written = any_active;
    return ok;
}

bool ChangeRegistry::read_original(const void* address, void* out, size_t size) {
    const uint64_t at = reinterpret_cast<uint64_t>(address);
    // size is compared first so that the subtraction cannot wrap. In an image of 0x1000 bytes,
    // offset 0xFF8 allows 8 bytes but not 9.
    if (at < image_base_ || size > image_size_ || at - image_base_ > image_size_ - size)
        return false;
    if (size == 0) return true;
    const TableHold held = hold();
    return copy_original_bytes(held, address, out, size);
}

bool ChangeRegistry::copy_original_bytes(const TableHold& held, const void* address, void* out,
                                         size_t size) const {
    assert_held(held);
    if (!is_readable_memory(address, size)) return false;
    std::memcpy(out, address, size);
    const uint64_t begin = reinterpret_cast<uint64_t>(address);
    const uint64_t end = begin + size;
    for (const auto& site : sites_) {
        if (!site->written) continue;
        const uint64_t site_end = site->address + site->saved.size();
        const uint64_t from = std::max(begin, site->address);
        const uint64_t to = std::min(end, site_end);
        // Only the overlap is replaced. Reading 16 bytes at 0x1000 with a site of 5 saved bytes at
        // 0x100C copies 4 of them to out + 12; the fifth lies past the end.
        if (from >= to) continue;
        std::memcpy(static_cast<uint8_t*>(out) + (from - begin),
                    site->saved.data() + (from - site->address), to - from);
    }
    return true;
}

}  // namespace trevn
