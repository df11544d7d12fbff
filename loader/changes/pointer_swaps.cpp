/*
 * Registers the replacement of an 8-byte pointer in memory as a change. The caller's arguments are
 * copied and probed first; then, under the table hold, the owner, target, alignment and overlap
 * are checked, the original pointer is settled, and add_change receives the new value. Swaps of
 * one slot share a site, whose original_entry keeps the pointer from before the first of them.
 */
#include <cstring>

#include "loader/changes/argument_probes.h"
#include "loader/changes/change_registry.h"

namespace trevn {

ChangeStatus ChangeRegistry::swap_pointer(uint32_t owner, const ChangeTarget& target,
                                          uint64_t expected, uint64_t value,
                                          uint64_t* previous_cell, uint64_t* id_cell) {
    // The previous cell is exchanged atomically whenever the chain changes.
    if (previous_cell != nullptr && reinterpret_cast<uint64_t>(previous_cell) % 8 != 0)
        return change_status::invalid_argument;
    // Done before the hold is taken, so bad caller pointers are turned away without touching the
    // tables.
    CopiedTarget copied;
    if (!copy_target(target, copied) || !probe_writable(previous_cell) || !probe_writable(id_cell))
        return change_status::invalid_argument;

    const TableHold held = hold();
    if (const ChangeStatus status = check_owner(held, owner)) return status;
    const uint64_t address = target.address;
    const std::string label = "pointer swap " + describe_address(address);
    if (const ChangeStatus status = check_target(held, owner, copied.target, 8, "pointer swap"))
        return status;
    // An aligned 8-byte store is atomic on x86-64; one that crosses a cache line is not, and
    // another thread could read half of each pointer.
    if (address % 8 != 0)
        return report(held, owner, change_status::unsafe_site,
                      label + ": not 8-byte aligned, so not atomic");

    ChangeSite* site = find_site(held, address, ChangeKind::pointer_swap);
    // The slot's own site is excluded, so a second swap joins the chain instead of conflicting
    // with the first.
    if (const ChangeStatus status =
            check_overlap(held, owner, site, address, 8, ChangeKind::pointer_swap, label, nullptr))
        return status;
    uint64_t original = 0;
    // While swaps are in place, memory holds a swapped value, so the original comes from the site.
    if (site != nullptr && !site->chain.empty()) {
        original = site->original_entry;
    } else if (site != nullptr) {
        // Every swap there was taken out: the slot holds what the game has put there since.
        std::memcpy(&original, reinterpret_cast<const void*>(address), 8);
    } else if (!copy_original_bytes(held, reinterpret_cast<const void*>(address), &original, 8)) {
        return change_status::invalid_argument;
    }
    // Zero skips this check. The comparison is with the original, not with an earlier swap's
    // value, so each mod can name the game's own pointer.
    if (expected != 0 && expected != original)
        return report(held, owner, change_status::bytes_mismatch,
                      label + ": holds " + describe_address(original) + ", expected " +
                          describe_address(expected));
    if (site == nullptr) site = add_site(held, address, ChangeKind::pointer_swap, 8);
    // Recorded afresh for the first swap in a chain, also on a reused site, where the slot may
    // hold a different pointer by now.
    if (site->chain.empty()) {
        std::memcpy(site->saved.data(), &original, 8);
        site->original_entry = original;
    }
    return add_change(held, owner, site, ChangeKind::pointer_swap, value, {}, label, previous_cell,
                      id_cell, nullptr, 0, 0, nullptr);
}

}  // namespace trevn
