#pragma once
// The vocabulary of the change registry: kinds, states and statuses of changes, what a change
// operation works on, and the records the registry keeps of sites and changes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "loader/changes/mid_hook_dispatch.h"
#include "loader/hooks/inline_hook.h"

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

// "function hook", "mid hook", ...; "change" for any other value.
const char* change_kind_name(ChangeKind kind);
// Function hooks, call redirects, pointer swaps and import replacements pass the call or the
// pointer on to the next change of their site.
bool is_chainable(ChangeKind kind);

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

struct Change;

// One changed address of the game and the chain of changes there.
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
    uint64_t* plugin_cell = nullptr;  // a pointer swap's next cell
    // A pointer swap made without a previous cell keeps the value behind it here instead, so
    // that no store goes through a null cell.
    uint64_t owned_cell = 0;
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
// "none", "changed bytes", "stub", "trampoline", "stub memory"; "?" for any other value.
const char* region_kind_name(RegionKind kind);

struct RegionChange {
    uint64_t id = 0;
    uint32_t owner = 0;
    ChangeKind kind = ChangeKind::function_hook;
    const char* label = "";  // the change record's texts, valid while the registry lives
    const char* symbol = "";
};

// What an address is to the registry, for crash reports.
struct RegionInfo {
    RegionKind kind = RegionKind::none;
    uint64_t site_address = 0;
    uint64_t original_address = 0;  // inside a trampoline: the game's moved instruction
    bool dispatch_return = false;
    uint64_t listed = 0;
    uint64_t total = 0;
    RegionChange changes[8];
};

}  // namespace trevn
