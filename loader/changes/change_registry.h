#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/image/symbols_toml.h"  // hex_text
#include "loader/hooks/inline_hook.h"
#include "trevn/trevn.h"

namespace trevn {

enum class ChangeKind : uint8_t {
    function_hook = 0,
    mid_hook = 1,
    block_replacement = 2,
    call_redirect = 3,
    byte_patch = 4,
    pointer_swap = 5,
    import_replacement = 6,
};

enum class ChangeState : uint8_t { recorded = 0, active = 1, suspended = 2, out = 3 };

// The result of every registry operation that can fail.
using ChangeStatus = uint32_t;
namespace change_status {
inline constexpr ChangeStatus done = 0;
inline constexpr ChangeStatus invalid_argument = 1;
inline constexpr ChangeStatus not_declared = 2;
inline constexpr ChangeStatus wrong_kind = 3;
inline constexpr ChangeStatus conflict = 4;
inline constexpr ChangeStatus unsafe_site = 5;
inline constexpr ChangeStatus bytes_mismatch = 6;
inline constexpr ChangeStatus no_stub_memory = 7;
inline constexpr ChangeStatus wrong_phase = 8;
inline constexpr ChangeStatus not_found = 9;
inline constexpr ChangeStatus internal = 10;
}  // namespace change_status

const char* change_kind_name(ChangeKind kind);
bool is_chainable(ChangeKind kind);

// What a change operation works on: an address and, for a declared symbol, the bytes the
// plugin expects there ("??" bytes have mask 0x00).
struct ChangeTarget {
    uint64_t address = 0;
    bool declared = false;
    const uint8_t* expected = nullptr;
    const uint8_t* mask = nullptr;
    uint64_t length = 0;
    const char* symbol = nullptr;
};

using MidHookCallback = void (*)(TrevnRegisters* registers, void* user);

struct MidHookEntry {
    MidHookCallback callback = nullptr;
    void* user = nullptr;
    uint32_t owner = 0;
    bool mid_hook = true;
    uint64_t* counter = nullptr;
};

// One published list of a site's callbacks. Never changed after it is published, and never
// freed while its site lives: a game thread may still walk it.
struct MidHookChain {
    MidHookChain* previous = nullptr;
    uint64_t resume = 0;
    uint64_t count = 0;
    std::unique_ptr<MidHookEntry[]> entries;
};

class ChangeRegistry;

struct MidHookHolder {
    uint64_t entry_stub = 0;
    ChangeRegistry* registry = nullptr;
    uint64_t site_address = 0;
    std::atomic<MidHookChain*> current{nullptr};
    std::atomic<bool> reported{false};
    ~MidHookHolder();
};

struct Change;

struct ChangeSite {
    ChangeKind kind = ChangeKind::function_hook;  // function_hook stands for every inline kind
    uint64_t address = 0;
    uint64_t length = 0;
    std::vector<uint8_t> saved;  // the game's bytes before the site was first written
    uint64_t original_entry = 0;
    uint8_t* entry_slot = nullptr;
    std::unique_ptr<hooks::InlineHook> hook;
    std::unique_ptr<MidHookHolder> holder;
    uint8_t* call_stub = nullptr;
    bool written = false;
    std::vector<Change*> chain;  // changes not out, by owner index
};

// A change's call count: the first word, raised with a locked increment; a cache line of its
// own so that counters of busy functions do not share one.
struct alignas(64) CounterCell {
    uint64_t calls = 0;
    uint64_t unused[7] = {};
};

struct Change {
    uint64_t id = 0;
    ChangeSite* site = nullptr;
    uint32_t owner = 0;
    uint32_t covered = 0;
    ChangeKind kind = ChangeKind::function_hook;
    ChangeState state = ChangeState::recorded;
    uint64_t function = 0;
    uint8_t* jump_slot = nullptr;
    uint64_t* plugin_cell = nullptr;
    void* user = nullptr;
    uint64_t resume = 0;
    std::vector<uint8_t> bytes;
    std::string label;
    std::string symbol;
    std::unique_ptr<CounterCell> counter;
    uint8_t* counting_stub = nullptr;
};

struct ChangeOwner {
    std::string name;
    bool group_open = false;
    bool suspended = false;
    bool closed = false;
    std::vector<uint64_t> pending;
};

struct StubBlock {
    uint8_t* base = nullptr;
    uint64_t used = 0;
    uint64_t capacity = 0;
};

enum class RegionKind : uint32_t {
    none = 0,
    changed_bytes = 1,
    stub = 2,
    trampoline = 3,
    stub_memory = 4,
};
const char* region_kind_name(RegionKind kind);

struct RegionChange {
    uint64_t id = 0;
    uint32_t owner = 0;
    ChangeKind kind = ChangeKind::function_hook;
    const char* label = "";
    const char* symbol = "";
};

struct RegionInfo {
    RegionKind kind = RegionKind::none;
    uint64_t site_address = 0;
    uint64_t original_address = 0;
    bool dispatch_return = false;
    uint64_t listed = 0;
    uint64_t total = 0;
    RegionChange changes[8];
};

using ChangeLogSink = std::function<void(unsigned owner, const std::string& text)>;

// Every change to the game's code and data: who made it, where, in which state; applied alone
// or in groups, suspended and resumed per owner, and taken out again.
class ChangeRegistry {
public:
    ChangeRegistry(uint64_t image_base, uint32_t image_size);
    ~ChangeRegistry();
    ChangeRegistry(const ChangeRegistry&) = delete;
    ChangeRegistry& operator=(const ChangeRegistry&) = delete;

    void set_log(ChangeLogSink sink);
    void set_dispatch_log(ChangeLogSink sink);

    // Owners and groups.
    uint32_t add_owner(const std::string& name);
    ChangeStatus check_owner(uint32_t owner) const;  // lock held
    ChangeStatus begin_group(uint32_t owner);
    ChangeStatus commit_group(uint32_t owner);
    void cancel_group(uint32_t owner);
    uint64_t group_size(uint32_t owner);
    uint64_t close_owner(uint32_t owner);
    uint64_t remove_owner_changes(uint32_t owner);
    ChangeStatus suspend_owner(uint32_t owner, bool* changed);
    ChangeStatus resume_owner(uint32_t owner, bool* changed);
    uint64_t count_active(uint32_t owner);
    uint64_t count_suspended(uint32_t owner);
    std::vector<std::string> active_labels(uint32_t owner);

    // Changes (the lock-held ones are for the kinds' operations).
    ChangeSite* add_site(uint64_t address, ChangeKind site_kind, uint64_t length);
    ChangeStatus add_change(uint32_t owner, ChangeSite* site, ChangeKind kind, uint64_t function,
                            std::vector<uint8_t> bytes, const std::string& label,
                            uint64_t* original_cell, uint64_t* id_cell, void* user, uint64_t resume,
                            uint32_t covered, const char* symbol);
    ChangeStatus apply_changes(const std::vector<uint64_t>& ids);
    ChangeStatus remove_change(uint32_t owner, uint64_t id);
    uint64_t next_in_chain(const ChangeSite& site, const Change& change) const;
    ChangeStatus report(uint32_t owner, ChangeStatus status, const std::string& text);
    std::string describe_address(uint64_t address) const;

    // Function hooks and mid hooks.
    ChangeStatus hook_function(uint32_t owner, const ChangeTarget& target, uint64_t detour,
                               uint64_t* original_cell, uint64_t* id_cell);
    ChangeStatus mid_hook(uint32_t owner, const ChangeTarget& target, MidHookCallback callback,
                          void* user, uint64_t* id_cell);
    ChangeStatus make_inline_site(uint32_t owner, const ChangeTarget& target, ChangeKind kind,
                                  uint64_t block_length, const std::string& label,
                                  ChangeSite*& site);
    // Owner and placement checks, then the inline site of a function or mid hook (lock held).
    ChangeStatus place_hook_site(uint32_t owner, const ChangeTarget& target, ChangeKind kind,
                                 const char* kind_text, std::string& label, ChangeSite*& site);

    // Crash lookups: false when the table lock is busy.
    bool find_region(uint64_t address, RegionInfo& out);
    bool find_mid_hook_site(const MidHookHolder* holder, RegionInfo& out);

    // Stub memory (lock held).
    uint8_t* alloc_stub(size_t size);
    uint8_t* make_jump_slot(uint64_t target);

    // Placement checks (lock held).
    ChangeStatus check_target(uint32_t owner, const ChangeTarget& target, size_t min_length,
                              const char* kind_text);
    ChangeStatus check_declared_bytes(uint32_t owner, const ChangeTarget& target, size_t copied,
                                      const std::string& label);
    ChangeStatus check_overlap(uint32_t owner, const ChangeSite* excluded, uint64_t address,
                               size_t length, ChangeKind kind, const std::string& label,
                               const ChangeSite* also_excluded);

    // Game memory.
    bool write_site(ChangeSite& site);  // lock held
    bool read_original(const void* address, void* out, size_t size);
    bool copy_original_bytes(const void* address, void* out, size_t size);  // lock held

    // Fields, in this order; all but the dispatch log's are guarded by the table lock.
    uint64_t image_base;
    uint32_t image_size;
    mutable std::mutex table_lock;
    std::vector<ChangeOwner> owners;
    std::vector<std::unique_ptr<ChangeSite>> sites;
    std::vector<std::unique_ptr<Change>> changes;
    ChangeLogSink log;
    std::mutex dispatch_log_lock;
    ChangeLogSink dispatch_log;
    bool call_counting = false;
    std::vector<StubBlock> stub_blocks;
    std::vector<uint8_t*> context_stubs;

private:
    ChangeStatus set_owner_suspended(uint32_t owner, bool suspend);
    ChangeSite* find_site(uint64_t address, ChangeKind site_kind) const;
    void fill_site_changes(const ChangeSite& site, RegionInfo& out) const;
};

// The words for a site in overlap messages.
std::string describe_site(const ChangeSite& site);

// Decodes the game's original code at an inline hook's target; `stolen` receives the bytes
// the hook will move, or `text` the reason it cannot (not logged here).
ChangeStatus check_stolen_bytes(const uint8_t* code, size_t count, size_t& stolen,
                                std::string& text);

// The text and status for an error of the hook engine.
ChangeStatus hook_error_text(const hooks::HookError& error, std::string& text);

// Argument probes: a bad pointer from a plugin answers false instead of faulting.
bool probe_readable(const void* p, size_t n);
bool probe_writable(void* cell);
bool probe_c_string(const char* s);

// Every byte of the range lies in committed, readable memory without a guard page.
bool is_readable_memory(const void* address, size_t size);

// The dispatchers of mid hooks, entered from the context stub.
void run_mid_hook_chain(TrevnRegisters* registers);
void run_mid_hook_chain_counted(TrevnRegisters* registers);
void report_rip_change(MidHookHolder* holder, uint32_t owner, uint64_t new_rip);
// Where crash reporting finds the holder's address above the dispatcher's stack pointer.
inline constexpr uint64_t mid_hook_anchor_offset = 32;

// Atomic exchange of an aligned 8-byte cell.
void exchange_cell(uint64_t* cell, uint64_t value);

}  // namespace trevn
