#pragma once
// The machine code of the registry's stubs: built here, copied into stub memory by the
// registry.
#include <cstdint>
#include <vector>

namespace trevn {

inline constexpr size_t kContextStubSize = 391;
inline constexpr size_t kContextStubDispatcher = 375;  // 8 bytes: the dispatcher's entry
inline constexpr size_t kContextStubDispatchReturn = 207;
inline constexpr size_t kEntryStubSize = 24;
inline constexpr size_t kCallStubSize = 40;
inline constexpr size_t kCallStubTarget = 32;  // 8 bytes: where the stub's jump leads

// The shared context stub: saves every register into a TrevnRegisters record, calls the
// dispatcher entry with it, and loads them back.
std::vector<uint8_t> context_stub_bytes(uint64_t dispatcher_entry);

// A site's entry stub: pushes the holder's address and enters the context stub past its start.
std::vector<uint8_t> entry_stub_bytes(uint64_t entry_stub, uint64_t context_stub, uint64_t holder);

// Stands in for a hooked 5-byte relative call: pushes the return address after the call in
// the game and jumps through its 8-byte target (at offset 32).
std::vector<uint8_t> call_stub_bytes(uint64_t site_address, uint64_t target);

inline constexpr size_t kCountingStubSize = 32;

// Raises a change's call count with a locked increment and jumps on to its function.
std::vector<uint8_t> counting_stub_bytes(uint64_t counter, uint64_t function);

}  // namespace trevn
