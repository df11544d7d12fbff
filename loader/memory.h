#pragma once
// Writing over code whatever its page protection, and the stack guarantee threads need so
// that the processor state of an exception still fits on their stack.
#include <cstddef>
#include <cstdint>

namespace trevn {

// Copies the bytes over the address whatever the protection of its pages. False when a
// protection change failed; then nothing was copied and every page has its old protection.
bool write_unprotected(void* address, const void* bytes, size_t size);

// The stack guarantee, in bytes, that threads need for the processor state of an
// exception; 0 when the default suffices.
uint32_t xstate_context_size();
// The guarantee for a context of the given length: 0 up to 8192 bytes, else the length
// plus 8192 rounded up to whole pages.
uint32_t xstate_guarantee_for(uint32_t context_length);

// Gives the calling thread that guarantee; false for 0 bytes, for a stack under 256 KB,
// or when the system refuses.
bool ensure_stack_guarantee(uint32_t bytes);

}  // namespace trevn
