#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

namespace trevn::hooks {

// Holds every other thread of the process suspended for its lifetime. While they are held,
// the owner must not allocate from the heap or log: a suspended thread may hold those locks.
class FrozenThreads {
public:
    FrozenThreads();
    ~FrozenThreads();
    FrozenThreads(const FrozenThreads&) = delete;
    FrozenThreads& operator=(const FrozenThreads&) = delete;

    // Calls `move(rip)` for every held thread that has run; when it answers another address,
    // the thread goes on from there once it is released. `move` must not allocate.
    template <class Move>
    void move_instruction_pointers(Move&& move) {
        for (HANDLE thread : threads_) {
            if (!has_run(thread)) continue;
            CONTEXT context{};
            context.ContextFlags = CONTEXT_CONTROL;
            if (!GetThreadContext(thread, &context)) continue;
            const uint64_t moved = move(static_cast<uint64_t>(context.Rip));
            if (moved != context.Rip) {
                context.Rip = moved;
                SetThreadContext(thread, &context);
            }
        }
    }

private:
    // False for a thread that exists but has not run a single instruction: nothing of it can
    // be inside the bytes being rewritten. Its context must not be asked for: under Wine that
    // waits for the thread to reach its suspension, which it never does while the thread
    // that was creating it is held half-way.
    static bool has_run(HANDLE thread);
    bool freeze(size_t capacity);
    void release();

    std::vector<HANDLE> threads_;
};

}  // namespace trevn::hooks
