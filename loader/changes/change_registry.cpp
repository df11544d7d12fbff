/*
 * Keeps the table of changed game addresses and moves each change through its states: recorded,
 * then active or suspended, then out. add_change links a record into its site's chain and, unless
 * the owner has a group open, applies it at once; commit_group applies a whole group together.
 * Applying, suspending and removing share one pattern: the states and chain are edited first, then
 * write_site is called for the site, and a failed write is reported. Nearly all of this runs under
 * the table lock, which private methods require as a TableHold argument.
 */
#include "loader/changes/change_registry.h"

#include <windows.h>

#include <algorithm>
#include <cassert>
#include <cstring>

#include "core/base/text.h"
#include "loader/changes/argument_probes.h"
#include "loader/changes/chain_links.h"
#include "loader/changes/mid_hook_stubs.h"
#include "loader/memory.h"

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

// A hold stands for the locked table: methods that are handed one do not lock again themselves.
TableHold::TableHold(const ChangeRegistry& registry) : registry_(&registry) {
    registry.table_lock_.lock();
}

// The caller must already own the lock, since the destructor unlocks it in this case too.
TableHold::TableHold(const ChangeRegistry& registry, std::adopt_lock_t) : registry_(&registry) {}

TableHold::~TableHold() {
    registry_->table_lock_.unlock();
}

namespace {

// Only the link goes; the record stays in the registry's list, so its id keeps its meaning. A
// change that is not on the chain is no error.
void take_off_chain(Change& change) {
    auto& chain = change.site->chain;
    chain.erase(std::remove(chain.begin(), chain.end(), &change), chain.end());
}

// Room for one more element, growing as push_back would, so that the push_back (or an insert)
// that follows cannot throw.
template <class T>
void make_room_for_one(std::vector<T>& list) {
    // A full list of 8 grows to 16, an empty one to 8. Doubling rather than adding one keeps
    // repeated calls cheap.
    if (list.size() == list.capacity()) list.reserve(std::max<size_t>(8, 2 * list.capacity()));
}

}  // namespace

void ChangeRegistry::assert_held(const TableHold& held) const {
    // This also catches a hold taken on another registry. With NDEBUG the assert vanishes, and the
    // cast keeps the parameter from counting as unused.
    assert(held.registry_ == this);
    (void)held;
}

ChangeRegistry::ChangeRegistry(uint64_t image_base, uint32_t image_size)
    : image_base_(image_base), image_size_(image_size) {}

ChangeRegistry::~ChangeRegistry() {
    const TableHold held = hold();
    // States and chains are emptied before each write, so that write_site finds no change left to
    // keep on the site.
    for (auto& change : changes_) change->state = ChangeState::out;
    for (auto& site : sites_) {
        site->chain.clear();
        write_site(held, *site);
    }
}

void ChangeRegistry::set_log(ChangeLogSink sink) {
    const TableHold held = hold();
    log_ = std::move(sink);
}

// This sink has a lock of its own, so taking it never waits for the table. The sink runs while
// that lock is held and must not call back into these two methods.
void ChangeRegistry::set_dispatch_log(ChangeLogSink sink) {
    std::lock_guard lock(dispatch_log_lock_);
    dispatch_log_ = std::move(sink);
}

void ChangeRegistry::dispatch_report(uint32_t owner, const std::string& text) {
    std::lock_guard lock(dispatch_log_lock_);
    if (dispatch_log_) dispatch_log_(owner, text);
}

// The flag is read when a change is added, so changes made earlier neither gain nor lose a
// counter.
void ChangeRegistry::set_profile(bool on) {
    const TableHold held = hold();
    call_counting_ = on;
}

// The returned index is also the owner's rank: chains are sorted by it, so owners added earlier
// stand nearer the front.
uint32_t ChangeRegistry::add_owner(const std::string& name) {
    const TableHold held = hold();
    owners_.push_back(ChangeOwner{name, false, false, false, {}});
    return static_cast<uint32_t>(owners_.size() - 1);
}

ChangeStatus ChangeRegistry::check_owner(const TableHold& held, uint32_t owner) const {
    assert_held(held);
    if (owner >= owners_.size()) return change_status::invalid_argument;
    if (owners_[owner].closed) return change_status::wrong_phase;
    return change_status::done;
}

ChangeStatus ChangeRegistry::begin_group(uint32_t owner) {
    const TableHold held = hold();
    if (owner >= owners_.size()) return change_status::invalid_argument;
    if (owners_[owner].closed || owners_[owner].group_open) return change_status::wrong_phase;
    owners_[owner].group_open = true;
    return change_status::done;
}

ChangeStatus ChangeRegistry::commit_group(uint32_t owner) {
    const TableHold held = hold();
    if (owner >= owners_.size()) return change_status::invalid_argument;
    if (!owners_[owner].group_open) return change_status::wrong_phase;
    owners_[owner].group_open = false;
    // The list is taken out before it is applied, and the clear gives the moved-from vector a
    // known, empty state. If any site cannot be written, apply_changes takes the whole group out.
    std::vector<uint64_t> ids = std::move(owners_[owner].pending);
    owners_[owner].pending.clear();
    return apply_changes(held, ids);
}

void ChangeRegistry::cancel_group(uint32_t owner) {
    const TableHold held = hold();
    if (owner >= owners_.size() || !owners_[owner].group_open) return;
    owners_[owner].group_open = false;
    std::vector<uint64_t> ids = std::move(owners_[owner].pending);
    owners_[owner].pending.clear();
    for (uint64_t id : ids) {
        // Ids count from 1, so id 1 is the record at index 0.
        Change& change = *changes_[id - 1];
        if (change.state == ChangeState::out) continue;
        change.state = ChangeState::out;
        take_off_chain(change);
        write_site(held, *change.site);
    }
}

uint64_t ChangeRegistry::group_size(uint32_t owner) {
    const TableHold held = hold();
    return owner < owners_.size() ? owners_[owner].pending.size() : 0;
}

uint64_t ChangeRegistry::close_owner(uint32_t owner) {
    const TableHold held = hold();
    if (owner >= owners_.size()) return 0;
    // From here on check_owner and begin_group answer wrong_phase for this owner.
    // remove_owner_changes does the same removal but leaves the owner able to add changes again.
    owners_[owner].closed = true;
    return take_out_owner_changes(held, owner);
}

uint64_t ChangeRegistry::remove_owner_changes(uint32_t owner) {
    const TableHold held = hold();
    if (owner >= owners_.size()) return 0;
    return take_out_owner_changes(held, owner);
}

// Newest first. A site that cannot be written is passed over, its changes out all the same,
// but not in silence: the game keeps those bytes, and the player must not read "rolled back".
uint64_t ChangeRegistry::take_out_owner_changes(const TableHold& held, uint32_t owner) {
    uint64_t count = 0;
    for (size_t i = changes_.size(); i-- > 0;) {
        Change& change = *changes_[i];
        if (change.owner != owner || change.state == ChangeState::out) continue;
        // Only changes that had been applied are counted; recorded ones of an open group are
        // dropped without adding to the result.
        if (change.state == ChangeState::active || change.state == ChangeState::suspended) ++count;
        change.state = ChangeState::out;
        take_off_chain(change);
        if (!write_site(held, *change.site))
            report(held, owner, change_status::internal,
                   change.label + ": cannot restore the game's memory; the change stays in place");
    }
    // The pending ids now all name changes that are out, so the group ends here without a commit.
    owners_[owner].group_open = false;
    owners_[owner].pending.clear();
    return count;
}

ChangeStatus ChangeRegistry::suspend_owner(uint32_t owner, bool* changed) {
    const TableHold held = hold();
    if (changed != nullptr) *changed = false;
    if (owner >= owners_.size()) return change_status::invalid_argument;
    if (owners_[owner].suspended) return change_status::done;
    // The flag outlives this call: apply_changes reads it, so changes added while the owner is
    // suspended start out suspended. It stays set, and changed stays true, even when some site
    // could not be written.
    owners_[owner].suspended = true;
    if (changed != nullptr) *changed = true;
    return set_owner_suspended(held, owner, true);
}

ChangeStatus ChangeRegistry::resume_owner(uint32_t owner, bool* changed) {
    const TableHold held = hold();
    if (changed != nullptr) *changed = false;
    if (owner >= owners_.size()) return change_status::invalid_argument;
    if (!owners_[owner].suspended) return change_status::done;
    owners_[owner].suspended = false;
    if (changed != nullptr) *changed = true;
    return set_owner_suspended(held, owner, false);
}

ChangeStatus ChangeRegistry::set_owner_suspended(const TableHold& held, uint32_t owner,
                                                 bool suspend) {
    const ChangeState from = suspend ? ChangeState::active : ChangeState::suspended;
    const ChangeState to = suspend ? ChangeState::suspended : ChangeState::active;
    // The sites are gathered first, each once, so a site with several changes of this owner is
    // written a single time.
    std::vector<ChangeSite*> touched;
    for (auto& change : changes_) {
        if (change->owner == owner && change->state == from &&
            std::find(touched.begin(), touched.end(), change->site) == touched.end())
            touched.push_back(change->site);
    }
    ChangeStatus status = change_status::done;
    for (ChangeSite* site : touched) {
        // Remembers exactly which changes were flipped. Undoing by state alone would also turn
        // back changes of this owner that were in the target state beforehand.
        std::vector<Change*> moved;
        for (Change* change : site->chain) {
            if (change->owner == owner && change->state == from) {
                change->state = to;
                moved.push_back(change);
            }
        }
        if (write_site(held, *site)) continue;
        // Only this site goes back; the loop carries on with the others, and the result tells that
        // at least one failed.
        for (Change* change : moved) change->state = from;
        write_site(held, *site);
        report(held, owner, change_status::internal,
               std::string(change_kind_name(site->kind)) + " " + describe_address(site->address) +
                   ": cannot write the game's memory; not " + (suspend ? "suspended" : "resumed") +
                   " there");
        status = change_status::internal;
    }
    return status;
}

uint64_t ChangeRegistry::count_active(uint32_t owner) {
    const TableHold held = hold();
    return std::count_if(changes_.begin(), changes_.end(), [&](const auto& change) {
        return change->owner == owner && change->state == ChangeState::active;
    });
}

uint64_t ChangeRegistry::count_suspended(uint32_t owner) {
    const TableHold held = hold();
    return std::count_if(changes_.begin(), changes_.end(), [&](const auto& change) {
        return change->owner == owner && change->state == ChangeState::suspended;
    });
}

std::vector<std::string> ChangeRegistry::active_labels(uint32_t owner) {
    const TableHold held = hold();
    std::vector<std::string> labels;
    for (const auto& change : changes_)
        if (change->owner == owner && change->state == ChangeState::active)
            labels.push_back(change->label);
    return labels;
}

ChangeSite* ChangeRegistry::add_site(const TableHold& held, uint64_t address, ChangeKind site_kind,
                                     uint64_t length) {
    assert_held(held);
    auto site = std::make_unique<ChangeSite>();
    site->kind = site_kind;
    site->address = address;
    site->length = length;
    // The saved bytes are only zeros here; the caller must fill in the game's bytes before the
    // site is written.
    site->saved.assign(length, 0);
    sites_.push_back(std::move(site));
    // The pointer stays valid as the list grows, because the list owns sites through unique_ptr
    // and moves only the owners.
    return sites_.back().get();
}

ChangeSite* ChangeRegistry::find_site(const TableHold& held, uint64_t address,
                                      ChangeKind site_kind) const {
    assert_held(held);
    // Both parts must match: one address can hold a call redirect site and an inline site side by
    // side.
    for (const auto& site : sites_)
        if (site->address == address && site->kind == site_kind) return site.get();
    return nullptr;
}

// The links of a chain.

uint64_t* next_cell(const Change& change) {
    if (change.kind == ChangeKind::pointer_swap) return change.plugin_cell;
    // The slot's target lies 8 bytes into it. Changes without a slot, such as mid hooks and byte
    // patches, answer null, which store_next takes as nothing to do.
    return change.jump_slot != nullptr ? reinterpret_cast<uint64_t*>(change.jump_slot + 8)
                                       : nullptr;
}

uint64_t entry_point(const Change& change) {
    return change.counting_stub != nullptr ? reinterpret_cast<uint64_t>(change.counting_stub)
                                           : change.function;
}

void store_next(const Change& change, uint64_t value) {
    uint64_t* cell = next_cell(change);
    if (cell == nullptr) return;
    // A pointer swap's next cell is the plugin's own memory, which may have gone since.
    if (change.kind == ChangeKind::pointer_swap) {
        exchange_plugin_cell(cell, value);
    } else {
        exchange_cell(cell, value);
    }
}

uint64_t ChangeRegistry::next_in_chain(const TableHold& held, const ChangeSite& site,
                                       const Change& change) const {
    assert_held(held);
    // For a chain of A active, B suspended and C active, all function hooks, A leads to C and C to
    // the original entry. Kinds that are not chainable are passed over like B. A change that is
    // not on the chain also gets the original entry.
    auto at = std::find(site.chain.begin(), site.chain.end(), &change);
    if (at != site.chain.end()) {
        for (++at; at != site.chain.end(); ++at)
            if ((*at)->state == ChangeState::active && is_chainable((*at)->kind))
                return entry_point(**at);
    }
    return site.original_entry;
}

// The owner index and the site are used unchecked, so callers run check_owner and obtain a site
// first. The change is only recorded while a group is open; otherwise it is applied before the
// method returns.
ChangeStatus ChangeRegistry::add_change(const TableHold& held, uint32_t owner, ChangeSite* site,
                                        ChangeKind kind, uint64_t function,
                                        std::vector<uint8_t> bytes, const std::string& label,
                                        uint64_t* original_cell, uint64_t* id_cell, void* user,
                                        uint64_t resume, uint32_t covered, const char* symbol) {
    assert_held(held);
    // Everything that can throw comes before the change is linked into its site's chain: a
    // chain must never keep a record that an exception freed.
    ChangeOwner& record_owner = owners_[owner];
    make_room_for_one(changes_);
    make_room_for_one(site->chain);
    make_room_for_one(record_owner.pending);
    auto record = std::make_unique<Change>();
    // The id is the index the record will have, plus one. This holds because records are appended
    // and the lock is kept until then; 0 remains free to mean no change.
    record->id = changes_.size() + 1;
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

    if (call_counting_ &&
        (kind == ChangeKind::function_hook || kind == ChangeKind::mid_hook ||
         kind == ChangeKind::block_replacement || kind == ChangeKind::call_redirect)) {
        record->counter = std::make_unique<CounterCell>();
        // These two kinds are entered through a stub that raises the count and goes on to the
        // function. Mid hooks and block replacements get just the counter cell. The stub holds the
        // cell's address, which is why the cell is a separate heap object that does not move.
        if (kind == ChangeKind::function_hook || kind == ChangeKind::call_redirect) {
            record->counting_stub = alloc_stub(held, kCountingStubSize);
            if (record->counting_stub == nullptr)
                return report(held, owner, change_status::no_stub_memory,
                              label + ": no stub memory");
            const std::vector<uint8_t> code =
                counting_stub_bytes(reinterpret_cast<uint64_t>(&record->counter->calls), function);
            std::memcpy(record->counting_stub, code.data(), code.size());
            // Freshly written code must be flushed, or a processor could run stale bytes from its
            // instruction cache.
            FlushInstructionCache(GetCurrentProcess(), record->counting_stub, kCountingStubSize);
        }
    }
    if (kind == ChangeKind::pointer_swap) {
        // The address of the record's own field stays good after the move into the list, since the
        // record itself remains where it was allocated.
        record->plugin_cell = original_cell != nullptr ? original_cell : &record->owned_cell;
    } else if (kind == ChangeKind::function_hook || kind == ChangeKind::call_redirect ||
               kind == ChangeKind::import_replacement) {
        // The slot leads to the original entry from the start, so it has a valid target before the
        // chain is linked.
        record->jump_slot = make_jump_slot(held, site->original_entry);
        if (record->jump_slot == nullptr)
            return report(held, owner, change_status::no_stub_memory, label + ": no stub memory");
    }

    // The registry owns the record first, then the chain links it; neither can throw now.
    Change* change = record.get();
    changes_.push_back(std::move(record));
    // The place is before the first change of a higher owner and after those of the same one.
    // Adding owner 1 to a chain of owners 0, 2 gives 0, 1, 2; adding another 2 puts it last.
    auto position = std::find_if(site->chain.begin(), site->chain.end(),
                                 [&](const Change* other) { return other->owner > owner; });
    site->chain.insert(position, change);
    // The plugin's cells were probed before the lock was taken; they are its own memory and
    // are read and written under the guard all the same.
    uint64_t remembered = 0;
    // This read has to precede store_next, which for a pointer swap overwrites this very cell. The
    // value is handed back if applying fails.
    if (original_cell != nullptr) read_plugin_cell(original_cell, remembered);

    if (is_chainable(kind)) store_next(*change, next_in_chain(held, *site, *change));
    // The plugin receives the slot's address, not that of the next function, so the value it keeps
    // stays right when the slot is later given another target.
    if (kind != ChangeKind::pointer_swap && original_cell != nullptr &&
        change->jump_slot != nullptr)
        exchange_plugin_cell(original_cell, reinterpret_cast<uint64_t>(change->jump_slot));

    if (id_cell != nullptr) exchange_plugin_cell(id_cell, change->id);
    record_owner.pending.push_back(change->id);
    if (record_owner.group_open) return change_status::done;

    std::vector<uint64_t> ids = std::move(record_owner.pending);
    record_owner.pending.clear();
    const ChangeStatus status = apply_changes(held, ids);
    // apply_changes has already taken the change out, so the plugin's cells must not go on naming
    // it: the old value returns and the id becomes 0.
    if (status != change_status::done) {
        if (original_cell != nullptr) exchange_plugin_cell(original_cell, remembered);
        if (id_cell != nullptr) exchange_plugin_cell(id_cell, 0);
    }
    return status;
}

// All or nothing: either every listed change is applied, or all of them are taken out. An empty
// list is done at once.
ChangeStatus ChangeRegistry::apply_changes(const TableHold& held,
                                           const std::vector<uint64_t>& ids) {
    assert_held(held);
    // The room comes first, so that no change's state moves before an allocation fails.
    std::vector<ChangeSite*> noted;
    std::vector<Change*> listed;
    noted.reserve(ids.size());
    listed.reserve(ids.size());
    for (uint64_t id : ids) {
        Change& change = *changes_[id - 1];
        // An id whose change has already left the recorded state is skipped, which also makes a
        // repeated id harmless.
        if (change.state != ChangeState::recorded) continue;
        change.state =
            owners_[change.owner].suspended ? ChangeState::suspended : ChangeState::active;
        listed.push_back(&change);
        if (std::find(noted.begin(), noted.end(), change.site) == noted.end())
            noted.push_back(change.site);
    }
    ChangeSite* failed = nullptr;
    for (ChangeSite* site : noted) {
        if (!write_site(held, *site)) {
            failed = site;
            break;
        }
    }
    if (failed == nullptr) return change_status::done;
    // Every change of this call goes out, including those on sites that were written successfully.
    // All chains are cleaned before the second round of writes, so no site is rewritten with a
    // change that is about to go.
    for (Change* change : listed) {
        change->state = ChangeState::out;
        take_off_chain(*change);
    }
    for (ChangeSite* site : noted) write_site(held, *site);
    // A failed site implies at least one listed change, so back() has an element here.
    return report(held, listed.back()->owner, change_status::internal,
                  std::string(change_kind_name(failed->kind)) + " " +
                      describe_address(failed->address) +
                      ": cannot write the game's memory; none enabled");
}

ChangeStatus ChangeRegistry::remove_change(uint32_t owner, uint64_t id) {
    const TableHold held = hold();
    if (id == 0 || id > changes_.size()) return change_status::not_found;
    Change& change = *changes_[id - 1];
    // A change of another owner answers just as an unknown id does.
    if (change.owner != owner || change.state == ChangeState::out) return change_status::not_found;

    auto& pending = owners_[owner].pending;
    const auto pending_at = std::find(pending.begin(), pending.end(), id);
    const bool was_pending = pending_at != pending.end();
    // Indexes are kept instead of iterators, because the erase invalidates those and a failed
    // write needs the old places.
    const size_t pending_index = pending_at - pending.begin();
    if (was_pending) pending.erase(pending_at);
    auto& chain = change.site->chain;
    const auto chain_at = std::find(chain.begin(), chain.end(), &change);
    const size_t chain_index = chain_at - chain.begin();
    if (chain_at != chain.end()) chain.erase(chain_at);
    const ChangeState old_state = change.state;
    change.state = ChangeState::out;
    // The write follows the edits, because it has to see the chain without this change.
    if (write_site(held, *change.site)) return change_status::done;

    change.state = old_state;
    // Taking B from A, B, C remembers index 1, and inserting there restores the order that decides
    // which change is called next.
    chain.insert(chain.begin() + std::min(chain_index, chain.size()), &change);
    if (was_pending && old_state == ChangeState::recorded)
        pending.insert(pending.begin() + std::min(pending_index, pending.size()), id);
    write_site(held, *change.site);
    return report(held, owner, change_status::internal,
                  change.label + ": cannot restore the game's memory; the change stays in place");
}

ChangeStatus ChangeRegistry::report(const TableHold& held, uint32_t owner, ChangeStatus status,
                                    const std::string& text) const {
    assert_held(held);
    // The sink runs with the table lock held. Handing the status back lets callers log and refuse
    // in one return statement.
    if (log_) log_(owner, text);
    return status;
}

std::string ChangeRegistry::describe_address(uint64_t address) const {
    // With an image base of 0x140000000, the address 0x140001234 is shown as the offset 0x1234.
    // The first comparison keeps the subtraction from wrapping for addresses below the base, which
    // are shown in full.
    if (address >= image_base_ && address - image_base_ <= image_size_)
        return "rva " + hex_text(address - image_base_);
    return "at " + hex_text(address);
}

}  // namespace trevn
