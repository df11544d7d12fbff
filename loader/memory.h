#pragma once
// Reading and writing memory whatever its page protection, and the stack guarantee threads
// need so that the processor state of an exception still fits on their stack.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace trevn {

// Every byte of the range lies in committed, readable memory without a guard page. Size 0
// answers true.
bool is_readable_memory(const void* address, size_t size);

// Stores an 8-byte value by one atomic exchange: a thread reading the cell at the same time
// sees the old value or the new one, never a mix.
void exchange_cell(uint64_t* cell, uint64_t value);

// Makes the pages of a range writable (and executable) for its lifetime, each by its own
// protection change, and gives each page its own old protection back when it ends, so a
// range across code and data leaves both as they were. It allocates only when it is made:
// its owner may hold the process's other threads while it writes.
class WritableRange {
public:
    WritableRange(void* address, size_t size);
    ~WritableRange();
    WritableRange(const WritableRange&) = delete;
    WritableRange& operator=(const WritableRange&) = delete;

    // False when a page's protection could not be changed; then every page that was changed
    // has its old protection back already.
    explicit operator bool() const { return writable_; }

private:
    struct Page {
        void* address;
        size_t size;
        uint32_t old_protection;
    };
    void restore();

    std::vector<Page> changed_;
    bool writable_ = false;
};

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

// Makes a stack overflow on the calling thread leave at least about `bytes` of stack for its
// exception dispatch (the thread's guarantee is raised to it), so that a guard can catch it.
// Windows grows the stack behind a guard page and raises the overflow while the guarantee is
// still free. Wine commits the whole stack with its one guard page at the very bottom: the
// overflow comes with no room left, and Wine ends the thread without a word. There a guard
// page is put where Windows would raise the overflow, and Wine's own handling of stack guard
// pages does the rest. False when the stack is already too deep for that.
bool ensure_overflow_room(uint32_t bytes);

}  // namespace trevn
