#pragma once
// The change registry: every change that plugins and the loader make to the game's code and
// data goes through one object, which knows who made it, where, and in which state.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "loader/changes/call_counters.h"
#include "loader/changes/change_records.h"
#include "loader/srw_mutex.h"

namespace trevn {

// Receives the registry's messages: the owner index the message is about, and its text.
using ChangeLogSink = std::function<void(unsigned owner, const std::string& text)>;

class ChangeRegistry;

// Proof that the calling thread holds a registry's table lock. The operations from which
// the kinds of change are built take one, so none of them can be reached without the lock.
// Made only by ChangeRegistry::hold; the lock is released when it goes out of scope. While
// a hold lives, its thread calls only operations that take one: the others take the lock
// themselves, which is not recursive.
class TableHold {
public:
    ~TableHold();
    TableHold(const TableHold&) = delete;
    TableHold& operator=(const TableHold&) = delete;

private:
    friend class ChangeRegistry;
    explicit TableHold(const ChangeRegistry& registry);            // waits for the lock
    TableHold(const ChangeRegistry& registry, std::adopt_lock_t);  // already taken
    const ChangeRegistry* registry_;
};

// One per process, for the loaded game image. Owners (a plugin, one of its modules, the
// loader) are registered once and named by their index; changes by their id (1, 2, ... in
// the order they are made, never given twice; 0 is none). Every operation that can fail
// answers a ChangeStatus and passes its refusal text to the log sink under the owner.
//
// Threads: every public operation without a TableHold parameter takes the table lock for
// its whole run (including its writes into the game and its log-sink calls) except the two
// crash lookups, which only try it. Game threads run through changed code without any lock.
class ChangeRegistry {
public:
    ChangeRegistry(uint64_t image_base, uint32_t image_size);
    // Takes every change out of the game. Stub memory and trampolines stay allocated: a
    // thread may still run in them.
    ~ChangeRegistry();
    ChangeRegistry(const ChangeRegistry&) = delete;
    ChangeRegistry& operator=(const ChangeRegistry&) = delete;

    uint64_t image_base() const { return image_base_; }
    uint32_t image_size() const { return image_size_; }

    // --- Log sinks and settings.

    // The sink of every refusal and failure of the registry.
    void set_log(ChangeLogSink sink);
    // The sink of the mid-hook dispatcher's notes from game threads; it has a lock of its
    // own and is never called with the table lock held.
    void set_dispatch_log(ChangeLogSink sink);
    // Passes a note to the dispatch sink under the dispatch sink's own lock.
    void dispatch_report(uint32_t owner, const std::string& text);
    // Changes recorded while it is on get call counters; set once, before the first change.
    void set_profile(bool on);

    // --- Owners and groups.

    // Registers an owner (a plugin's id, a module's key, "trevn"); answers its index.
    uint32_t add_owner(const std::string& name);
    // Opens the owner's group: its changes are recorded, not written, until the commit.
    // 1 for an index out of range; 8 when the owner is closed or a group is already open.
    ChangeStatus begin_group(uint32_t owner);
    // Closes the group and applies its changes at once: all or none. 8 when none is open;
    // 10 when a site could not be written, and then every change of the group is out.
    ChangeStatus commit_group(uint32_t owner);
    // Closes the group and drops its changes; nothing when none is open.
    void cancel_group(uint32_t owner);
    // Changes recorded in the owner's open group; 0 for an index out of range.
    uint64_t group_size(uint32_t owner);
    // Marks the owner closed for good (every later change request answers 8) and takes its
    // changes out; answers how many of them were active or suspended.
    uint64_t close_owner(uint32_t owner);
    // Takes every change of the owner out; answers how many were active or suspended.
    uint64_t remove_owner_changes(uint32_t owner);
    // Takes the owner's changes out of the game and puts them back; `changed` (may be null)
    // is set when the owner's mark changed. 1 out of range; 10 when a site could not be
    // written (that site keeps its changes as they were, the others are moved).
    ChangeStatus suspend_owner(uint32_t owner, bool* changed);
    ChangeStatus resume_owner(uint32_t owner, bool* changed);
    uint64_t count_active(uint32_t owner);
    uint64_t count_suspended(uint32_t owner);
    // Labels of the owner's active changes, in id order.
    std::vector<std::string> active_labels(uint32_t owner);

    // --- Changes.

    // Takes one change of that very owner out. 9 when the id is not the owner's or the
    // change is already out; 10 when the game's memory could not be restored (the change
    // stays in place).
    ChangeStatus remove_change(uint32_t owner, uint64_t id);
    // A function hook: the game calls `detour`; `original_cell` receives the pointer through
    // which the detour reaches the rest of the chain; `id_cell` (may be null) the change id.
    ChangeStatus hook_function(uint32_t owner, const ChangeTarget& target, uint64_t detour,
                               uint64_t* original_cell, uint64_t* id_cell);
    // A mid hook: `callback` runs with the game's registers before the code at the target.
    ChangeStatus mid_hook(uint32_t owner, const ChangeTarget& target, MidHookCallback callback,
                          void* user, uint64_t* id_cell);
    // Overwrites 1 to 4096 bytes of the game with the plugin's; patches of the same bytes at
    // one address share a site, and the game's bytes come back when the last one goes.
    ChangeStatus patch_bytes(uint32_t owner, const ChangeTarget& target, const void* bytes,
                             size_t length, uint64_t* id_cell);
    // Skips a block of 5 to 4096 bytes of whole instructions: `callback` runs with the game's
    // registers, then the game goes on at `resume` (0: the block's end).
    ChangeStatus replace_block(uint32_t owner, const ChangeTarget& target, size_t length,
                               uint64_t resume, MidHookCallback callback, void* user,
                               uint64_t* id_cell);
    // Points an E8 call at `replacement`; `previous_cell` receives the pointer through which
    // the replacement reaches the rest of the chain and in the end the original callee.
    ChangeStatus redirect_call(uint32_t owner, const ChangeTarget& target, uint64_t replacement,
                               uint64_t* previous_cell, uint64_t* id_cell);
    // Exchanges an 8-byte-aligned pointer of the game for `value`. `expected` (0: not tested)
    // is what the slot must hold before any change. `previous_cell` (may be null) always holds
    // the value behind this change, until the change is taken out.
    ChangeStatus swap_pointer(uint32_t owner, const ChangeTarget& target, uint64_t expected,
                              uint64_t value, uint64_t* previous_cell, uint64_t* id_cell);
    // Points the import address table slot of `dll`!`function` (the DLL's name in any case,
    // the function's exactly) of the image at `module` at `replacement`; `original_cell`
    // receives the pointer that reaches the rest of the chain and in the end the function.
    ChangeStatus replace_import(uint32_t owner, const void* module, const char* dll,
                                const char* function, uint64_t replacement, uint64_t* original_cell,
                                uint64_t* id_cell);
    // "rva 0x..." inside the game image (its end included), "at 0x..." outside it.
    std::string describe_address(uint64_t address) const;
    // The game image's bytes as they shipped: beneath every change in place. False outside
    // the image or when the memory is not readable.
    bool read_original(const void* address, void* out, size_t size);

    // --- Call counters.

    // Every counted change that is in or has counted a call, in id order. With `wait` false
    // it only tries the table lock: false at once, `out` untouched, when another thread (or
    // the calling one) holds it.
    bool read_call_counters(std::vector<CounterEntry>& out, bool wait) const;

    // --- Crash lookups: they never wait and never allocate; false when the table lock is
    // held, by another thread or by the calling one.

    // What the address is: changed bytes, a stub, a trampoline, stub memory, or nothing
    // (true with kind none).
    bool find_region(uint64_t address, RegionInfo& out) const;
    // The site whose mid hooks the holder dispatches; false also when no site has it.
    bool find_mid_hook_site(const MidHookHolder* holder, RegionInfo& out) const;

    // --- With the table lock held: what the kinds of change are built from.

    TableHold hold() const { return TableHold(*this); }
    // 1 for an index out of range, 8 for a closed owner, else 0.
    ChangeStatus check_owner(const TableHold& held, uint32_t owner) const;
    // A new site (nothing but these three set, not written); sites are never removed.
    ChangeSite* add_site(const TableHold& held, uint64_t address, ChangeKind site_kind,
                         uint64_t length);
    ChangeSite* find_site(const TableHold& held, uint64_t address, ChangeKind site_kind) const;
    // Makes a change on the site and applies it, or records it while the owner's group is
    // open. The original cell receives the change's original (for a pointer swap it is the
    // plugin's cell itself); the id cell the change id. On failure both cells are put back.
    ChangeStatus add_change(const TableHold& held, uint32_t owner, ChangeSite* site,
                            ChangeKind kind, uint64_t function, std::vector<uint8_t> bytes,
                            const std::string& label, uint64_t* original_cell, uint64_t* id_cell,
                            void* user, uint64_t resume, uint32_t covered, const char* symbol);
    // Puts recorded changes into the game, all or none.
    ChangeStatus apply_changes(const TableHold& held, const std::vector<uint64_t>& ids);
    // What the change's next cell must hold: the entry point of the first active chainable
    // change after it, else the site's original entry.
    uint64_t next_in_chain(const TableHold& held, const ChangeSite& site,
                           const Change& change) const;
    // Passes the text to the log sink under the owner; answers the status unchanged.
    ChangeStatus report(const TableHold& held, uint32_t owner, ChangeStatus status,
                        const std::string& text) const;
    // Brings the game's memory at the site in line with its chain; false when it could not
    // be written. Idempotent.
    bool write_site(const TableHold& held, ChangeSite& site);
    // As read_original, for any readable range.
    bool copy_original_bytes(const TableHold& held, const void* address, void* out,
                             size_t size) const;
    // Executable memory within reach of the game image, in 16-byte steps; null when none.
    uint8_t* alloc_stub(const TableHold& held, size_t size);
    // A 16-byte jump slot leading to the target; null when no stub memory is left.
    uint8_t* make_jump_slot(const TableHold& held, uint64_t target);
    // The target lies where its kind may change it, is readable, and holds the declared
    // bytes beneath every change in place.
    ChangeStatus check_target(const TableHold& held, uint32_t owner, const ChangeTarget& target,
                              size_t min_length, const char* kind_text) const;
    // Every byte an inline hook moves is declared, and not all of them are "??".
    ChangeStatus check_declared_bytes(const TableHold& held, uint32_t owner,
                                      const ChangeTarget& target, size_t copied,
                                      const std::string& label) const;
    // No site with changes shares a byte with the range, apart from the two excluded ones.
    ChangeStatus check_overlap(const TableHold& held, uint32_t owner, const ChangeSite* excluded,
                               uint64_t address, size_t length, ChangeKind kind,
                               const std::string& label, const ChangeSite* also_excluded) const;
    // Finds or makes the inline site at the target for a function hook, mid hook or block
    // replacement (with its block length), after the checks that joining it needs.
    ChangeStatus make_inline_site(const TableHold& held, uint32_t owner, const ChangeTarget& target,
                                  ChangeKind kind, uint64_t block_length, const std::string& label,
                                  ChangeSite*& site);
    // Owner and placement checks, then the inline site of a function or mid hook.
    ChangeStatus place_hook_site(const TableHold& held, uint32_t owner, const ChangeTarget& target,
                                 ChangeKind kind, const char* kind_text, std::string& label,
                                 ChangeSite*& site);

private:
    friend class TableHold;
    friend struct RegistryInternals;  // the tests' white-box checks

    // A hold proves the lock of the registry it was made for.
    void assert_held(const TableHold& held) const;
    uint64_t take_out_owner_changes(const TableHold& held, uint32_t owner);
    ChangeStatus set_owner_suspended(const TableHold& held, uint32_t owner, bool suspend);
    void fill_site_changes(const TableHold& held, const ChangeSite& site, RegionInfo& out) const;

    // In this order; all but the dispatch sink are guarded by the table lock. Records and
    // sites never move or go away while the registry lives: chains, snapshots and crash
    // reports hold plain pointers to them and to their texts.
    uint64_t image_base_;
    uint32_t image_size_;
    // Tried by the crash lookups on a thread that may hold it: trying must be defined for
    // its owner and must not allocate.
    mutable SrwMutex table_lock_;
    std::vector<ChangeOwner> owners_;
    std::vector<std::unique_ptr<ChangeSite>> sites_;
    std::vector<std::unique_ptr<Change>> changes_;  // change id n at n - 1
    ChangeLogSink log_;
    SrwMutex dispatch_log_lock_;
    ChangeLogSink dispatch_log_;
    bool call_counting_ = false;
    std::vector<StubBlock> stub_blocks_;
    std::vector<uint8_t*> context_stubs_;
};

}  // namespace trevn
