/*
 * Keeps the hook objects of this plugin in step with the loader's change groups. ChangeGroup
 * opens, commits or cancels a group in the loader and makes the matching call on the registry
 * under the same exclusive lock. While a group is open, add lists the hooks placed in it; if the
 * group is dropped, end uses that list to free them.
 */
#include "sdk/hook_registry.h"

#include <algorithm>

#include "sdk/host_state.h"
#include "trevn/trevn.hpp"

namespace trevn {
namespace {

// Only the address is used; the value is never read.
const char g_busy_marker = 0;
// How many group lists are open; read without the mutex by forget_listed_hook.
constinit std::atomic<size_t> g_open_lists{0};

}  // namespace

uint64_t busy_change_value() noexcept {
    return reinterpret_cast<uintptr_t>(&g_busy_marker);
}

void HookRegistry::add(HookBusyGuard& guard, uint64_t id, TrevnPlugin* handle) noexcept {
    guard.change().store(id);
    // From here the guard's destructor leaves the stored id alone instead of resetting it to 0.
    guard.mark_recorded();
    if (id == 0) return;
    try {
        std::lock_guard hold(mutex_);
        for (GroupList& list : lists_) {
            if (list.handle == handle) {
                list.hooks.push_back({&guard.change(), id});
                break;
            }
        }
    } catch (...) {
        // The placement still counts; only a drop of its group would miss it.
    }
}

void HookRegistry::begin(TrevnPlugin* handle) {
    std::lock_guard hold(mutex_);
    lists_.push_back({handle, {}});
    // Counted after push_back, so a list that could not be added is not counted.
    g_open_lists.fetch_add(1);
}

void HookRegistry::end(TrevnPlugin* handle, bool dropped) noexcept {
    std::lock_guard hold(mutex_);
    auto list = std::find_if(lists_.begin(), lists_.end(),
                             [&](const GroupList& entry) { return entry.handle == handle; });
    if (list == lists_.end()) return;
    if (dropped) {
        for (Listed& hook : list->hooks) {
            // The exchange frees the hook only if it still holds the listed id: listed with 7 and
            // now holding 9, it keeps 9. A copy is passed because a failed exchange overwrites its
            // expected value.
            uint64_t id = hook.id;
            hook.change->compare_exchange_strong(id, 0);
        }
    }
    lists_.erase(list);
    g_open_lists.fetch_sub(1);
}

void HookRegistry::forget(const std::atomic<uint64_t>* change) noexcept {
    std::lock_guard hold(mutex_);
    for (GroupList& list : lists_) {
        std::erase_if(list.hooks, [&](const Listed& hook) { return hook.change == change; });
    }
}

HookRegistry& hook_registry() {
    static HookRegistry* const registry = new HookRegistry();
    return *registry;
}

void forget_listed_hook(const std::atomic<uint64_t>* change) noexcept {
    if (g_open_lists.load() != 0) hook_registry().forget(change);
}

ChangeGroup::ChangeGroup(TrevnPlugin* handle) : handle_(handle) {
    const TrevnHost& table = Host::table();
    HookRegistry& registry = hook_registry();
    std::unique_lock exclusive(registry.group_lock());
    check(table.begin_group(handle_), "begin_group");
    try {
        registry.begin(handle_);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the loader's group has to be
        // cancelled here.
        table.cancel_group(handle_);
        throw;
    }
}

ChangeGroup::~ChangeGroup() {
    cancel();
}

void ChangeGroup::cancel() noexcept {
    if (!open_) return;
    // Cleared first, so a later cancel or the destructor does nothing.
    open_ = false;
    HookRegistry& registry = hook_registry();
    std::unique_lock exclusive(registry.group_lock());
    kept_table()->cancel_group(handle_);
    registry.end(handle_, true);
}

void ChangeGroup::commit() {
    if (!open_) check(TREVN_ERROR_WRONG_PHASE, "commit_group");
    open_ = false;
    HookRegistry& registry = hook_registry();
    TrevnResult result;
    {
        std::unique_lock exclusive(registry.group_lock());
        result = kept_table()->commit_group(handle_);
        // A failed commit counts as a drop, which frees the hooks listed in the group.
        registry.end(handle_, result != TREVN_OK);
    }
    // Checked outside the block, after the group lock has been released.
    check(result, "commit_group");
}

}  // namespace trevn
