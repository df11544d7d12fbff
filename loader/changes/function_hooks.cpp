/*
 * Builds the inline sites on which function hooks, mid hooks and block replacements share one jump
 * at a game address. hook_function and mid_hook check and copy the caller's arguments, take the
 * table lock, get a site through place_hook_site and make_inline_site, and hand it to add_change.
 * make_inline_site joins the site already at the address or creates one with a jump slot and a
 * trampoline, and adds an entry stub and a holder for kinds that run callbacks. The jump itself is
 * switched on later, when write_site enables the hook.
 */
#include "loader/changes/function_hooks.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "loader/changes/argument_probes.h"
#include "loader/changes/change_registry.h"
#include "loader/changes/mid_hook_stubs.h"
#include "loader/changes/placement_checks.h"
#include "loader/hooks/near_memory.h"
#include "loader/memory.h"

namespace trevn {

// Missing trampoline memory and bytes that cannot be moved get a status of their own; every other
// engine error counts as internal. The text carries no label, so make_inline_site puts its own in
// front.
ChangeStatus hook_error_text(const hooks::HookError& error, std::string& text) {
    const unsigned type = static_cast<unsigned>(error.type);
    switch (error.type) {
        case hooks::HookErrorType::no_trampoline_memory:
            text = "SafetyHook found no memory for a trampoline";
            return change_status::no_stub_memory;
        case hooks::HookErrorType::undecodable_instruction:
        case hooks::HookErrorType::branch_into_stolen_bytes:
        case hooks::HookErrorType::target_out_of_reach:
        case hooks::HookErrorType::unsupported_instruction:
        case hooks::HookErrorType::too_few_bytes:
            text =
                "SafetyHook cannot relocate the stolen bytes (error " + std::to_string(type) + ")";
            return change_status::unsafe_site;
        default:
            text = "SafetyHook error " + std::to_string(type);
            return change_status::internal;
    }
}

ChangeStatus ChangeRegistry::place_hook_site(const TableHold& held, uint32_t owner,
                                             const ChangeTarget& target, ChangeKind kind,
                                             const char* kind_text, std::string& label,
                                             ChangeSite*& site) {
    // A status other than done tests as true, so this form hands a failure on and continues on
    // done. The owner is checked first because later failures are reported in its name.
    if (const ChangeStatus status = check_owner(held, owner)) return status;
    label = std::string(kind_text) + " " + describe_address(target.address);
    // 5 bytes is the length of a jump with a 32-bit displacement, the least that an inline hook
    // overwrites.
    if (const ChangeStatus status = check_target(held, owner, target, 5, kind_text)) return status;
    // Block length 0 says that there is no block whose end limits the jump.
    return make_inline_site(held, owner, target, kind, 0, label, site);
}

// The plugin's pointers are probed, and its bytes copied, before the lock is taken.
ChangeStatus ChangeRegistry::hook_function(uint32_t owner, const ChangeTarget& target,
                                           uint64_t detour, uint64_t* original_cell,
                                           uint64_t* id_cell) {
    if (detour == 0 || original_cell == nullptr) return change_status::invalid_argument;
    CopiedTarget copied;
    if (!copy_target(target, copied)) return change_status::invalid_argument;
    if (!probe_writable(original_cell) || !probe_writable(id_cell))
        return change_status::invalid_argument;

    const TableHold held = hold();
    std::string label;
    ChangeSite* site = nullptr;
    if (const ChangeStatus status = place_hook_site(
            held, owner, copied.target, ChangeKind::function_hook, "function hook", label, site))
        return status;
    return add_change(held, owner, site, ChangeKind::function_hook, detour, {}, label,
                      original_cell, id_cell, nullptr, 0, 0, target.symbol);
}

ChangeStatus ChangeRegistry::mid_hook(uint32_t owner, const ChangeTarget& target,
                                      MidHookCallback callback, void* user, uint64_t* id_cell) {
    if (callback == nullptr) return change_status::invalid_argument;
    CopiedTarget copied;
    if (!copy_target(target, copied)) return change_status::invalid_argument;
    if (!probe_writable(id_cell)) return change_status::invalid_argument;

    const TableHold held = hold();
    std::string label;
    ChangeSite* site = nullptr;
    if (const ChangeStatus status = place_hook_site(held, owner, copied.target,
                                                    ChangeKind::mid_hook, "mid hook", label, site))
        return status;
    // No original cell is passed: a mid hook's callback does not call on to the next change.
    // write_site stores the address to resume at in the site's chain snapshot instead.
    return add_change(held, owner, site, ChangeKind::mid_hook, reinterpret_cast<uint64_t>(callback),
                      {}, label, nullptr, id_cell, user, 0, 0, target.symbol);
}

namespace {

// A block replacement resumes at its own address, so function hooks on the same site would be
// bypassed; the two kinds exclude each other in either order, and a second block replacement is
// refused too. Mid hooks join anything, since their entries come before the block's.
bool forbids_joining(ChangeKind joining, ChangeKind present) {
    if (joining == ChangeKind::block_replacement) return present != ChangeKind::mid_hook;
    if (joining == ChangeKind::function_hook) return present == ChangeKind::block_replacement;
    return false;
}

// The bytes the site would cover once the new change has joined: with site length 5, a new block
// of 12 and an existing change covering 20, the extent is 20.
uint64_t chain_extent(const ChangeSite& site, uint64_t block_length) {
    uint64_t extent = std::max(site.length, block_length);
    for (const Change* change : site.chain) extent = std::max<uint64_t>(extent, change->covered);
    return extent;
}

}  // namespace

ChangeStatus ChangeRegistry::make_inline_site(const TableHold& held, uint32_t owner,
                                              const ChangeTarget& target, ChangeKind kind,
                                              uint64_t block_length, const std::string& label,
                                              ChangeSite*& site_cell) {
    const uint64_t address = target.address;
    // Every inline site is filed under function_hook, whatever kind created it, so this also finds
    // the sites of mid hooks and block replacements.
    ChangeSite* site = find_site(held, address, ChangeKind::function_hook);
    ChangeSite* redirect = find_site(held, address, ChangeKind::call_redirect);
    // Only a mid hook may share its address with a call redirect. The redirect is handed to the
    // overlap checks for that case; for other kinds null is passed.
    ChangeSite* call_site = kind == ChangeKind::mid_hook ? redirect : nullptr;
    auto too_long = [&](uint64_t n, const char* what) {
        return report(
            held, owner, change_status::unsafe_site,
            label + ": the hook's jump (" + std::to_string(n) + " B) is longer than the " + what);
    };

    if (site != nullptr) {
        for (const Change* change : site->chain) {
            if (!forbids_joining(kind, change->kind)) continue;
            return report(held, owner, change_status::conflict,
                          label + ": " + describe_address(address) + " already has a " +
                              change_kind_name(change->kind) + " of '" +
                              owners_[change->owner].name + "'; refused");
        }
        // The jump in place overwrites whole instructions up to site->length. A block of 6 bytes
        // on a site of 7 would have its following code overwritten as well, so it is refused.
        if (block_length != 0 && block_length < site->length)
            return too_long(site->length, "block");
        if (const ChangeStatus status =
                check_declared_bytes(held, owner, target, site->length, label))
            return status;
        // The redirect is named here only if the site has a call stub, which means that its saved
        // bytes are exactly the 5-byte call that the redirect changes.
        if (const ChangeStatus status =
                check_overlap(held, owner, site, site->address, chain_extent(*site, block_length),
                              kind, label, site->call_stub != nullptr ? call_site : nullptr))
            return status;
    } else {
        // Up to 32 bytes are examined. A declared target is also clipped to the image's end: 10
        // bytes before it, count is 10, and at or past it, 0.
        size_t count = 32;
        if (target.declared) {
            const uint64_t end = image_base_ + image_size_;
            count = address < end ? static_cast<size_t>(std::min<uint64_t>(32, end - address)) : 0;
        }
        // Shrinks the window to what can be read, so a function close to the end of readable
        // memory can still be examined.
        while (count != 0 && !is_readable_memory(reinterpret_cast<const void*>(address), count))
            --count;
        uint8_t code[32] = {};
        // Judging the original bytes rather than the current memory keeps the jumps and patches of
        // written sites out of the instruction check.
        if (!copy_original_bytes(held, reinterpret_cast<const void*>(address), code, count))
            return change_status::invalid_argument;
        size_t stolen = 0;
        std::string reason;
        // An empty reason means that there is nothing to log, so the bare status is returned.
        if (const ChangeStatus status = check_stolen_bytes(code, count, stolen, reason))
            return reason.empty() ? status : report(held, owner, status, label + ": " + reason);
        if (block_length != 0 && block_length < stolen) return too_long(stolen, "block");
        if (const ChangeStatus status = check_declared_bytes(held, owner, target, stolen, label))
            return status;
        // No site of its own exists yet, hence the null. The larger of the stolen bytes and the
        // block is claimed: stolen 5 with a block of 12 checks 12 bytes.
        if (const ChangeStatus status =
                check_overlap(held, owner, nullptr, address,
                              std::max<uint64_t>(stolen, block_length), kind, label, call_site))
            return status;

        // The slot starts with target 0 and gets its real one at the end of this branch, before
        // write_site can enable the jump that leads to it. The hook's destination is fixed at the
        // slot, so later chain changes only exchange the slot's cell.
        uint8_t* entry_slot = make_jump_slot(held, 0);
        if (entry_slot == nullptr)
            return report(held, owner, change_status::no_stub_memory, label + ": no stub memory");
        hooks::HookError error;
        std::unique_ptr<hooks::InlineHook> hook =
            hooks::InlineHook::create(address, reinterpret_cast<uint64_t>(entry_slot), error);
        if (hook == nullptr) {
            std::string text;
            const ChangeStatus status = hook_error_text(error, text);
            return report(held, owner, status, label + ": " + text);
        }
        const uint64_t n = hook->original_bytes().size();
        // The engine decodes current memory and may take more bytes than the estimate from the
        // original ones. The length-dependent checks are then repeated with the real length: with
        // stolen 5, n 7 and a block of 6, the first check passed but this one refuses.
        if (n > stolen) {
            if (block_length != 0 && block_length < n) return too_long(n, "block");
            // More than the estimated bytes would reach past the redirected call into the next
            // instruction, so a redirect with changes in its chain rules the hook out.
            if (call_site != nullptr && !call_site->chain.empty()) return too_long(n, "call");
            if (const ChangeStatus status = check_declared_bytes(held, owner, target, n, label))
                return status;
            if (const ChangeStatus status =
                    check_overlap(held, owner, nullptr, address, std::max(n, block_length), kind,
                                  label, call_site))
                return status;
        }
        // Registered only after the checks on length and overlap have passed, with the engine's
        // length and not the estimate.
        site = add_site(held, address, ChangeKind::function_hook, n);
        // The engine read the current memory; the site keeps the game's original bytes.
        copy_original_bytes(held, reinterpret_cast<const void*>(address), site->saved.data(), n);
        site->original_entry = hook->trampoline();
        site->entry_slot = entry_slot;
        site->hook = std::move(hook);

        // When the site is exactly one direct call (E8 and a 32-bit displacement), a call stub
        // takes the trampoline's place as the original entry.
        if (n == 5 && site->saved[0] == 0xE8) {
            uint8_t* stub = alloc_stub(held, kCallStubSize);
            if (stub == nullptr)
                return report(held, owner, change_status::no_stub_memory,
                              label + ": no stub memory");
            int32_t displacement = 0;
            std::memcpy(&displacement, site->saved.data() + 1, 4);
            // With a redirect at the address the stub calls the redirect's slot, so its chain
            // still runs although the jump hides its bytes. Otherwise the target is counted from
            // the call's end: address 0x140001000 with displacement 0x20 gives 0x140001025.
            const uint64_t call_target = redirect != nullptr
                                             ? reinterpret_cast<uint64_t>(redirect->entry_slot)
                                             : address + 5 + static_cast<int64_t>(displacement);
            const std::vector<uint8_t> bytes = call_stub_bytes(address, call_target);
            std::memcpy(stub, bytes.data(), bytes.size());
            FlushInstructionCache(GetCurrentProcess(), stub, kCallStubSize);
            site->call_stub = stub;
            site->original_entry = reinterpret_cast<uint64_t>(stub);
        }
        // The cell at offset 8 holds the slot's destination. Until write_site puts changes in
        // front, the slot leads straight to the original code.
        exchange_cell(reinterpret_cast<uint64_t*>(entry_slot + 8), site->original_entry);
    }

    // Function hooks are linked through their own next pointers and need no holder. For the other
    // kinds one holder serves the whole site, so later ones reuse it.
    if (kind == ChangeKind::function_hook || site->holder != nullptr) {
        site_cell = site;
        return change_status::done;
    }

    uint8_t* entry_stub = alloc_stub(held, kEntryStubSize);
    if (entry_stub == nullptr)
        return report(held, owner, change_status::no_stub_memory, label + ": no stub memory");
    const uint64_t dispatcher = mid_hook_dispatcher_entry(call_counting_);
    uint8_t* context_stub = nullptr;
    // The entry stub reaches the context stub through a 32-bit displacement, so the two must lie
    // within about 2 GiB of each other.
    auto reaches = [&](const uint8_t* stub) {
        return hooks::fits_rel32(reinterpret_cast<uint64_t>(entry_stub) + 11,
                                 reinterpret_cast<uint64_t>(stub) + 6);
    };
    // Context stubs are shared between sites. One fits only if it was built for the same
    // dispatcher, which depends on call_counting_, and is within reach of this entry stub.
    for (uint8_t* stub : context_stubs_) {
        uint64_t entry = 0;
        std::memcpy(&entry, stub + kContextStubDispatcher, 8);
        if (entry == dispatcher && reaches(stub)) {
            context_stub = stub;
            break;
        }
    }
    if (context_stub == nullptr) {
        context_stub = alloc_stub(held, kContextStubSize);
        if (context_stub == nullptr || !reaches(context_stub))
            return report(held, owner, change_status::no_stub_memory, label + ": no stub memory");
        const std::vector<uint8_t> bytes = context_stub_bytes(dispatcher);
        std::memcpy(context_stub, bytes.data(), bytes.size());
        FlushInstructionCache(GetCurrentProcess(), context_stub, kContextStubSize);
        // Recorded so that later sites can reuse the stub and find_region can recognise addresses
        // in it.
        context_stubs_.push_back(context_stub);
    }
    auto holder = std::make_unique<MidHookHolder>();
    holder->entry_stub = reinterpret_cast<uint64_t>(entry_stub);
    holder->registry = this;
    holder->site_address = address;
    // The holder's address is built into the stub's code. The holder must therefore stay where it
    // is while the stub can run; moving the unique_ptr into the site does not move the object.
    const std::vector<uint8_t> bytes = entry_stub_bytes(reinterpret_cast<uint64_t>(entry_stub),
                                                        reinterpret_cast<uint64_t>(context_stub),
                                                        reinterpret_cast<uint64_t>(holder.get()));
    std::memcpy(entry_stub, bytes.data(), bytes.size());
    FlushInstructionCache(GetCurrentProcess(), entry_stub, kEntryStubSize);
    // Set only once the stub is complete, because a non-null holder makes later calls skip this
    // whole part.
    site->holder = std::move(holder);
    site_cell = site;
    return change_status::done;
}

}  // namespace trevn
