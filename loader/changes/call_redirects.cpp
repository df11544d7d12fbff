/*
 * Redirects a single 5-byte call instruction of the game to a plugin function. The first redirect
 * at an address decodes the call, makes a jump slot leading to the original callee and records
 * both in a new site; later ones reuse that site. Mid hooks may share the address, in which case
 * their call stub is led through the same slot. add_change then links the replacement into the
 * chain.
 */
#include <algorithm>
#include <cstring>

#include "loader/changes/argument_probes.h"
#include "loader/changes/change_registry.h"
#include "loader/changes/mid_hook_stubs.h"
#include "loader/hooks/near_memory.h"
#include "loader/memory.h"

namespace trevn {

ChangeStatus ChangeRegistry::redirect_call(uint32_t owner, const ChangeTarget& target,
                                           uint64_t replacement, uint64_t* previous_cell,
                                           uint64_t* id_cell) {
    // The previous cell needs its own null test, since probe_writable accepts null; only the id
    // cell may be left out.
    if (replacement == 0 || previous_cell == nullptr) return change_status::invalid_argument;
    CopiedTarget copied;
    if (!copy_target(target, copied) || !probe_writable(previous_cell) || !probe_writable(id_cell))
        return change_status::invalid_argument;

    const TableHold held = hold();
    if (const ChangeStatus status = check_owner(held, owner)) return status;
    const uint64_t address = target.address;
    const std::string label = "call redirect " + describe_address(address);
    if (const ChangeStatus status = check_target(held, owner, copied.target, 5, "call redirect"))
        return status;

    ChangeSite* site = find_site(held, address, ChangeKind::call_redirect);
    // Inline changes of every kind are filed under function_hook, so this lookup finds mid hooks
    // too.
    ChangeSite* inline_site = find_site(held, address, ChangeKind::function_hook);
    // Mid hooks on the call leave its bytes to the call stub, which calls through the redirect
    // chain; any other inline change there takes the call itself.
    const ChangeSite* shareable = nullptr;
    // An emptied chain passes this test as well, so an inline site left over with its call stub
    // does not block the redirect.
    if (inline_site != nullptr && inline_site->call_stub != nullptr &&
        std::all_of(inline_site->chain.begin(), inline_site->chain.end(),
                    [](const Change* change) { return change->kind == ChangeKind::mid_hook; }))
        shareable = inline_site;

    if (site != nullptr) {
        if (const ChangeStatus status = check_overlap(held, owner, site, address, 5,
                                                      ChangeKind::call_redirect, label, shareable))
            return status;
    } else {
        uint8_t call[5];
        if (!copy_original_bytes(held, reinterpret_cast<const void*>(address), call, 5))
            return change_status::invalid_argument;
        if (call[0] != 0xE8)
            return report(held, owner, change_status::wrong_kind, label + ": not a call rel32");
        // The displacement is signed and counts from the next instruction. At 0x1000 the bytes E8
        // FB 0F 00 00 give 0x0FFB, so the callee is 0x1000 + 5 + 0x0FFB = 0x2000.
        int32_t displacement = 0;
        std::memcpy(&displacement, call + 1, 4);
        const uint64_t callee = address + 5 + static_cast<int64_t>(displacement);
        if (const ChangeStatus status = check_overlap(held, owner, nullptr, address, 5,
                                                      ChangeKind::call_redirect, label, shareable))
            return status;
        // Reach is measured from address + 5, where a call's rel32 starts counting. Both tests
        // come before add_site, so a failure leaves no half-filled site behind.
        uint8_t* slot = make_jump_slot(held, callee);
        if (slot == nullptr || !hooks::fits_rel32(address + 5, reinterpret_cast<uint64_t>(slot)))
            return report(held, owner, change_status::no_stub_memory,
                          label + ": no stub memory within rel32 reach");
        site = add_site(held, address, ChangeKind::call_redirect, 5);
        std::memcpy(site->saved.data(), call, 5);
        site->original_entry = callee;
        site->entry_slot = slot;
        // The stub made for earlier mid hooks gets the slot as its target, so the call it makes
        // enters the redirect chain.
        if (inline_site != nullptr && inline_site->call_stub != nullptr)
            exchange_cell(reinterpret_cast<uint64_t*>(inline_site->call_stub + kCallStubTarget),
                          reinterpret_cast<uint64_t>(slot));
    }
    return add_change(held, owner, site, ChangeKind::call_redirect, replacement, {}, label,
                      previous_cell, id_cell, nullptr, 0, 0, target.symbol);
}

}  // namespace trevn
