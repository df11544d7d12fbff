#include "loader/changes/change_registry.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "loader/changes/mid_hook_stubs.h"

namespace trevn {

const char* change_kind_name(ChangeKind kind) {
    switch (kind) {
        case ChangeKind::function_hook:
            return "function hook";
        case ChangeKind::mid_hook:
            return "mid hook";
        case ChangeKind::block_replacement:
            return "block replacement";
        case ChangeKind::call_redirect:
            return "call redirect";
        case ChangeKind::byte_patch:
            return "byte patch";
        case ChangeKind::pointer_swap:
            return "pointer swap";
        case ChangeKind::import_replacement:
            return "import replacement";
    }
    return "change";
}

bool is_chainable(ChangeKind kind) {
    return kind == ChangeKind::function_hook || kind == ChangeKind::call_redirect ||
           kind == ChangeKind::pointer_swap || kind == ChangeKind::import_replacement;
}

const char* region_kind_name(RegionKind kind) {
    switch (kind) {
        case RegionKind::none:
            return "none";
        case RegionKind::changed_bytes:
            return "changed bytes";
        case RegionKind::stub:
            return "stub";
        case RegionKind::trampoline:
            return "trampoline";
        case RegionKind::stub_memory:
            return "stub memory";
    }
    return "?";
}

void exchange_cell(uint64_t* cell, uint64_t value) {
    InterlockedExchange64(reinterpret_cast<volatile LONG64*>(cell), static_cast<LONG64>(value));
}

MidHookHolder::~MidHookHolder() {
    for (MidHookChain* chain = current.load(); chain != nullptr;) {
        MidHookChain* previous = chain->previous;
        delete chain;
        chain = previous;
    }
}

ChangeRegistry::ChangeRegistry(uint64_t image_base, uint32_t image_size)
    : image_base(image_base), image_size(image_size) {}

ChangeRegistry::~ChangeRegistry() {
    {
        std::lock_guard lock(table_lock);
        for (auto& change : changes) change->state = ChangeState::out;
        for (auto& site : sites) {
            site->chain.clear();
            write_site(*site);
        }
    }
    // Stub memory and trampolines are never returned: a thread may still run in them.
}

void ChangeRegistry::set_log(ChangeLogSink sink) {
    std::lock_guard lock(table_lock);
    log = std::move(sink);
}

void ChangeRegistry::set_dispatch_log(ChangeLogSink sink) {
    std::lock_guard lock(dispatch_log_lock);
    dispatch_log = std::move(sink);
}

uint32_t ChangeRegistry::add_owner(const std::string& name) {
    std::lock_guard lock(table_lock);
    owners.push_back(ChangeOwner{name, false, false, false, {}});
    return static_cast<uint32_t>(owners.size() - 1);
}

ChangeStatus ChangeRegistry::check_owner(uint32_t owner) const {
    if (owner >= owners.size()) return change_status::invalid_argument;
    if (owners[owner].closed) return change_status::wrong_phase;
    return change_status::done;
}

ChangeStatus ChangeRegistry::begin_group(uint32_t owner) {
    std::lock_guard lock(table_lock);
    if (owner >= owners.size()) return change_status::invalid_argument;
    if (owners[owner].closed || owners[owner].group_open) return change_status::wrong_phase;
    owners[owner].group_open = true;
    return change_status::done;
}

ChangeStatus ChangeRegistry::commit_group(uint32_t owner) {
    std::lock_guard lock(table_lock);
    if (owner >= owners.size()) return change_status::invalid_argument;
    if (!owners[owner].group_open) return change_status::wrong_phase;
    owners[owner].group_open = false;
    std::vector<uint64_t> ids = std::move(owners[owner].pending);
    owners[owner].pending.clear();
    return apply_changes(ids);
}

void ChangeRegistry::cancel_group(uint32_t owner) {
    std::lock_guard lock(table_lock);
    if (owner >= owners.size() || !owners[owner].group_open) return;
    owners[owner].group_open = false;
    std::vector<uint64_t> ids = std::move(owners[owner].pending);
    owners[owner].pending.clear();
    for (uint64_t id : ids) {
        Change& change = *changes[id - 1];
        if (change.state == ChangeState::out) continue;
        change.state = ChangeState::out;
        auto& chain = change.site->chain;
        chain.erase(std::remove(chain.begin(), chain.end(), &change), chain.end());
        write_site(*change.site);
    }
}

uint64_t ChangeRegistry::group_size(uint32_t owner) {
    std::lock_guard lock(table_lock);
    return owner < owners.size() ? owners[owner].pending.size() : 0;
}

uint64_t ChangeRegistry::close_owner(uint32_t owner) {
    {
        std::lock_guard lock(table_lock);
        if (owner >= owners.size()) return 0;
        owners[owner].closed = true;
    }
    return remove_owner_changes(owner);
}

uint64_t ChangeRegistry::remove_owner_changes(uint32_t owner) {
    std::lock_guard lock(table_lock);
    if (owner >= owners.size()) return 0;
    uint64_t count = 0;
    for (size_t i = changes.size(); i-- > 0;) {
        Change& change = *changes[i];
        if (change.owner != owner || change.state == ChangeState::out) continue;
        if (change.state == ChangeState::active || change.state == ChangeState::suspended) ++count;
        change.state = ChangeState::out;
        auto& chain = change.site->chain;
        chain.erase(std::remove(chain.begin(), chain.end(), &change), chain.end());
        write_site(*change.site);
    }
    owners[owner].group_open = false;
    owners[owner].pending.clear();
    return count;
}

ChangeStatus ChangeRegistry::suspend_owner(uint32_t owner, bool* changed) {
    std::lock_guard lock(table_lock);
    if (changed != nullptr) *changed = false;
    if (owner >= owners.size()) return change_status::invalid_argument;
    if (owners[owner].suspended) return change_status::done;
    owners[owner].suspended = true;
    if (changed != nullptr) *changed = true;
    return set_owner_suspended(owner, true);
}

ChangeStatus ChangeRegistry::resume_owner(uint32_t owner, bool* changed) {
    std::lock_guard lock(table_lock);
    if (changed != nullptr) *changed = false;
    if (owner >= owners.size()) return change_status::invalid_argument;
    if (!owners[owner].suspended) return change_status::done;
    owners[owner].suspended = false;
    if (changed != nullptr) *changed = true;
    return set_owner_suspended(owner, false);
}

ChangeStatus ChangeRegistry::set_owner_suspended(uint32_t owner, bool suspend) {
    const ChangeState from = suspend ? ChangeState::active : ChangeState::suspended;
    const ChangeState to = suspend ? ChangeState::suspended : ChangeState::active;
    std::vector<ChangeSite*> touched;
    for (auto& change : changes) {
        if (change->owner == owner && change->state == from &&
            std::find(touched.begin(), touched.end(), change->site) == touched.end())
            touched.push_back(change->site);
    }
    ChangeStatus status = change_status::done;
    for (ChangeSite* site : touched) {
        std::vector<Change*> moved;
        for (Change* change : site->chain) {
            if (change->owner == owner && change->state == from) {
                change->state = to;
                moved.push_back(change);
            }
        }
        if (write_site(*site)) continue;
        for (Change* change : moved) change->state = from;
        write_site(*site);
        report(owner, change_status::internal,
               std::string(change_kind_name(site->kind)) + " " + describe_address(site->address) +
                   ": cannot write the game's memory; not " + (suspend ? "suspended" : "resumed") +
                   " there");
        status = change_status::internal;
    }
    return status;
}

uint64_t ChangeRegistry::count_active(uint32_t owner) {
    std::lock_guard lock(table_lock);
    return std::count_if(changes.begin(), changes.end(), [&](const auto& change) {
        return change->owner == owner && change->state == ChangeState::active;
    });
}

uint64_t ChangeRegistry::count_suspended(uint32_t owner) {
    std::lock_guard lock(table_lock);
    return std::count_if(changes.begin(), changes.end(), [&](const auto& change) {
        return change->owner == owner && change->state == ChangeState::suspended;
    });
}

std::vector<std::string> ChangeRegistry::active_labels(uint32_t owner) {
    std::lock_guard lock(table_lock);
    std::vector<std::string> labels;
    for (const auto& change : changes)
        if (change->owner == owner && change->state == ChangeState::active)
            labels.push_back(change->label);
    return labels;
}

ChangeSite* ChangeRegistry::add_site(uint64_t address, ChangeKind site_kind, uint64_t length) {
    auto site = std::make_unique<ChangeSite>();
    site->kind = site_kind;
    site->address = address;
    site->length = length;
    site->saved.assign(length, 0);
    sites.push_back(std::move(site));
    return sites.back().get();
}

ChangeSite* ChangeRegistry::find_site(uint64_t address, ChangeKind site_kind) const {
    for (const auto& site : sites)
        if (site->address == address && site->kind == site_kind) return site.get();
    return nullptr;
}

namespace {

uint64_t* next_cell(Change& change) {
    if (change.kind == ChangeKind::pointer_swap) return change.plugin_cell;
    return change.jump_slot != nullptr ? reinterpret_cast<uint64_t*>(change.jump_slot + 8)
                                       : nullptr;
}

uint64_t entry_point(const Change& change) {
    return change.counting_stub != nullptr ? reinterpret_cast<uint64_t>(change.counting_stub)
                                           : change.function;
}

}  // namespace

uint64_t ChangeRegistry::next_in_chain(const ChangeSite& site, const Change& change) const {
    auto at = std::find(site.chain.begin(), site.chain.end(), &change);
    if (at != site.chain.end()) {
        for (++at; at != site.chain.end(); ++at)
            if ((*at)->state == ChangeState::active && is_chainable((*at)->kind))
                return entry_point(**at);
    }
    return site.original_entry;
}

ChangeStatus ChangeRegistry::add_change(uint32_t owner, ChangeSite* site, ChangeKind kind,
                                        uint64_t function, std::vector<uint8_t> bytes,
                                        const std::string& label, uint64_t* original_cell,
                                        uint64_t* id_cell, void* user, uint64_t resume,
                                        uint32_t covered, const char* symbol) {
    auto record = std::make_unique<Change>();
    record->id = changes.size() + 1;
    record->site = site;
    record->owner = owner;
    record->covered = covered;
    record->kind = kind;
    record->function = function;
    record->user = user;
    record->resume = resume;
    record->bytes = std::move(bytes);
    record->label = label;
    record->symbol = symbol != nullptr ? symbol : "";

    if (call_counting &&
        (kind == ChangeKind::function_hook || kind == ChangeKind::mid_hook ||
         kind == ChangeKind::block_replacement || kind == ChangeKind::call_redirect)) {
        record->counter = std::make_unique<CounterCell>();
        if (kind == ChangeKind::function_hook || kind == ChangeKind::call_redirect) {
            record->counting_stub = alloc_stub(kCountingStubSize);
            if (record->counting_stub == nullptr)
                return report(owner, change_status::no_stub_memory, label + ": no stub memory");
            const std::vector<uint8_t> code =
                counting_stub_bytes(reinterpret_cast<uint64_t>(&record->counter->calls), function);
            std::memcpy(record->counting_stub, code.data(), code.size());
            FlushInstructionCache(GetCurrentProcess(), record->counting_stub, kCountingStubSize);
        }
    }
    if (kind == ChangeKind::pointer_swap) {
        record->plugin_cell = original_cell;
    } else if (kind == ChangeKind::function_hook || kind == ChangeKind::call_redirect ||
               kind == ChangeKind::import_replacement) {
        record->jump_slot = make_jump_slot(site->original_entry);
        if (record->jump_slot == nullptr)
            return report(owner, change_status::no_stub_memory, label + ": no stub memory");
    }

    Change* change = record.get();
    auto position = std::find_if(site->chain.begin(), site->chain.end(),
                                 [&](const Change* other) { return other->owner > owner; });
    site->chain.insert(position, change);
    changes.push_back(std::move(record));
    const uint64_t remembered = original_cell != nullptr ? *original_cell : 0;

    if (is_chainable(kind) && next_cell(*change) != nullptr)
        exchange_cell(next_cell(*change), next_in_chain(*site, *change));
    if (kind != ChangeKind::pointer_swap && original_cell != nullptr &&
        change->jump_slot != nullptr)
        exchange_cell(original_cell, reinterpret_cast<uint64_t>(change->jump_slot));

    if (id_cell != nullptr) exchange_cell(id_cell, change->id);
    ChangeOwner& record_owner = owners[owner];
    record_owner.pending.push_back(change->id);
    if (record_owner.group_open) return change_status::done;

    std::vector<uint64_t> ids = std::move(record_owner.pending);
    record_owner.pending.clear();
    const ChangeStatus status = apply_changes(ids);
    if (status != change_status::done) {
        if (original_cell != nullptr) exchange_cell(original_cell, remembered);
        if (id_cell != nullptr) exchange_cell(id_cell, 0);
    }
    return status;
}

ChangeStatus ChangeRegistry::apply_changes(const std::vector<uint64_t>& ids) {
    std::vector<ChangeSite*> noted;
    std::vector<Change*> listed;
    for (uint64_t id : ids) {
        Change& change = *changes[id - 1];
        if (change.state != ChangeState::recorded) continue;
        change.state =
            owners[change.owner].suspended ? ChangeState::suspended : ChangeState::active;
        listed.push_back(&change);
        if (std::find(noted.begin(), noted.end(), change.site) == noted.end())
            noted.push_back(change.site);
    }
    ChangeSite* failed = nullptr;
    for (ChangeSite* site : noted) {
        if (!write_site(*site)) {
            failed = site;
            break;
        }
    }
    if (failed == nullptr) return change_status::done;
    for (Change* change : listed) {
        change->state = ChangeState::out;
        auto& chain = change->site->chain;
        chain.erase(std::remove(chain.begin(), chain.end(), change), chain.end());
    }
    for (ChangeSite* site : noted) write_site(*site);
    return report(listed.back()->owner, change_status::internal,
                  std::string(change_kind_name(failed->kind)) + " " +
                      describe_address(failed->address) +
                      ": cannot write the game's memory; none enabled");
}

ChangeStatus ChangeRegistry::remove_change(uint32_t owner, uint64_t id) {
    std::lock_guard lock(table_lock);
    if (id == 0 || id > changes.size()) return change_status::not_found;
    Change& change = *changes[id - 1];
    if (change.owner != owner || change.state == ChangeState::out) return change_status::not_found;

    auto& pending = owners[owner].pending;
    const auto pending_at = std::find(pending.begin(), pending.end(), id);
    const bool was_pending = pending_at != pending.end();
    const size_t pending_index = pending_at - pending.begin();
    if (was_pending) pending.erase(pending_at);
    auto& chain = change.site->chain;
    const auto chain_at = std::find(chain.begin(), chain.end(), &change);
    const size_t chain_index = chain_at - chain.begin();
    if (chain_at != chain.end()) chain.erase(chain_at);
    const ChangeState old_state = change.state;
    change.state = ChangeState::out;
    if (write_site(*change.site)) return change_status::done;

    change.state = old_state;
    chain.insert(chain.begin() + std::min(chain_index, chain.size()), &change);
    if (was_pending && old_state == ChangeState::recorded)
        pending.insert(pending.begin() + std::min(pending_index, pending.size()), id);
    write_site(*change.site);
    return report(owner, change_status::internal,
                  change.label + ": cannot restore the game's memory; the change stays in place");
}

ChangeStatus ChangeRegistry::report(uint32_t owner, ChangeStatus status, const std::string& text) {
    if (log) log(owner, text);
    return status;
}

std::string ChangeRegistry::describe_address(uint64_t address) const {
    if (address >= image_base && address - image_base <= image_size)
        return "rva " + hex_text(address - image_base);
    return "at " + hex_text(address);
}

}  // namespace trevn
