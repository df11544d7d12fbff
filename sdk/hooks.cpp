// Placing and removing hook objects through the host table.
#include <mutex>
#include <shared_mutex>

#include "sdk/hook_registry.h"
#include "sdk/host_state.h"
#include "sdk/jump_slots.h"
#include "trevn/trevn.hpp"

namespace trevn {
namespace {

// One placement: the hook object's change cell, where the loader writes the original (or
// the previous pointer), and, for the kinds older loaders treat differently, the cell those
// write into when no jump slot can be had.
struct Target {
    std::atomic<uint64_t>& change;
    void*& original;
    void** older_loader_cell;
};

template <class Name, class Call>
void place(TrevnPlugin* handle, Target target, const char* operation, Name name, Call call) {
    const TrevnHost& table = Host::table();
    std::shared_lock placing(hook_registry().group_lock());
    uint64_t free = 0;
    if (!target.change.compare_exchange_strong(free, busy_change_value())) {
        throw Error(TREVN_ERROR_INVALID_ARGUMENT,
                    trevn::format("{}: the hook object is in use; remove() it first", operation));
    }
    HookBusyGuard guard(target.change);
    void** written = &target.original;
    const bool via_cell = target.older_loader_cell != nullptr && target.original != nullptr &&
                          !host_newer_than_1_25_0(table);
    // A loader of 1.25.0 or older may write the cell it is given when it refuses, and again
    // while the change lives. A hook that holds an original (a detour may still run on it)
    // lets it write a cell of its own, and calls through a jump slot that reads that cell at
    // every call: the original stays the last thing the loader wrote, never a stale copy.
    // A hook placed again takes back the slot it already calls through: its cell keeps
    // leading where the last change led until the loader writes the new one, and a refusal
    // puts that back.
    JumpSlot slot;
    void* kept = nullptr;
    if (via_cell) {
        slot = jump_slot_at(target.original);
        if (slot.cell != nullptr) {
            kept = *slot.cell;
        } else {
            slot = new_jump_slot();
        }
        // Without executable memory: the hook's own cell, copied over on success.
        written = slot.cell != nullptr ? slot.cell : target.older_loader_cell;
        if (kept == nullptr) *written = nullptr;
    }
    uint64_t id = 0;
    TrevnResult result = call(table, written, &id);
    if (result != TREVN_OK && kept != nullptr) *written = kept;
    // The name is made only for a refusal: after a success nothing may throw, or the object
    // would be freed while the loader keeps its change.
    if (result != TREVN_OK) check(result, operation, name());
    if (via_cell) target.original = slot.entry != nullptr ? slot.entry : *written;
    hook_registry().add(guard, id, handle);
}

// One decimal part of a version text: false when it does not begin with a digit or passes
// 1000000.
bool read_version_part(const char*& at, uint32_t& part) {
    if (*at < '0' || *at > '9') return false;
    part = 0;
    for (; *at >= '0' && *at <= '9'; ++at) {
        part = part * 10 + static_cast<uint32_t>(*at - '0');
        if (part > 1000000) return false;
    }
    return true;
}

}  // namespace

bool host_newer_than_1_25_0(const TrevnHost& table) noexcept {
    const char* at = table.version;
    if (at == nullptr) return false;
    uint32_t major = 0, minor = 0, patch = 0;
    if (!read_version_part(at, major) || *at++ != '.') return false;
    if (!read_version_part(at, minor) || *at++ != '.') return false;
    if (!read_version_part(at, patch)) return false;
    if (major != 1) return major > 1;
    if (minor != 25) return minor > 25;
    return patch > 0;
}

void detail::remove_change(std::atomic<uint64_t>& change) noexcept {
    uint64_t id = change.load();
    while (id != 0 && id != busy_change_value()) {
        if (change.compare_exchange_weak(id, 0)) {
            // The own handle also takes out a change that a module's handle placed.
            if (const TrevnHost* table = kept_table()) table->remove(own_handle(), id);
            break;
        }
    }
    forget_listed_hook(&change);
}

void Host::hook_function_with(Hook& hook, TrevnSymbol id, const char* name, void* detour) const {
    TrevnPlugin* self_or_own = handle();
    place(
        self_or_own, {hook.change, hook.original, &hook.older_loader_cell_}, "hook_function",
        [&] { return std::string_view(name); },
        [&](const TrevnHost& table, void** original, uint64_t* change) {
            return table.hook_function(self_or_own, id, detour, original, change);
        });
}

void Host::hook_function_at(Hook& hook, void* target, void* detour, std::string_view) const {
    TrevnPlugin* self_or_own = handle();
    place(
        self_or_own, {hook.change, hook.original, &hook.older_loader_cell_}, "hook_function_at",
        [&] { return trevn::format("{}", target); },
        [&](const TrevnHost& table, void** original, uint64_t* change) {
            // The two arguments after the target are bytes the loader compares with the
            // target's before it hooks; a label there would read as such bytes and make the
            // loader refuse the hook as a mismatch.
            return table.hook_function_at(self_or_own, target, nullptr, 0, detour, original,
                                          change);
        });
}

void Host::replace_import(Hook& hook, const char* module, const char* function,
                          void* replacement) const {
    TrevnPlugin* self_or_own = handle();
    place(
        self_or_own, {hook.change, hook.original, &hook.older_loader_cell_}, "replace_import",
        [&] { return trevn::format("{}!{}", text_or_empty(module), text_or_empty(function)); },
        [&](const TrevnHost& table, void** original, uint64_t* change) {
            return table.replace_import(self_or_own, module, function, replacement, original,
                                        change);
        });
}

void Host::redirect_call_with(Hook& hook, TrevnSymbol id, const char* name, void* target) const {
    TrevnPlugin* self_or_own = handle();
    place(
        self_or_own, {hook.change, hook.original, &hook.older_loader_cell_}, "redirect_call",
        [&] { return std::string_view(name); },
        [&](const TrevnHost& table, void** previous, uint64_t* change) {
            return table.redirect_call(self_or_own, id, target, previous, change);
        });
}

void Host::swap_pointer_with(PointerSwap& swap, TrevnSymbol id, const char* name,
                             void* value) const {
    TrevnPlugin* self_or_own = handle();
    place(
        self_or_own, {swap.change, swap.previous, nullptr}, "swap_pointer",
        [&] { return std::string_view(name); },
        [&](const TrevnHost& table, void** previous, uint64_t* change) {
            return table.swap_pointer(self_or_own, id, value, previous, change);
        });
}

}  // namespace trevn
