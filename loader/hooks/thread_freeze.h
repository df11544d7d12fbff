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

    // Calls `move(rip)` for every held thread; when it answers another address, the thread
    // goes on from there once it is released. `move` must not allocate.
    template <class Move>
    void move_instruction_pointers(Move&& move) {
        for (HANDLE thread : threads_) {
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
    bool freeze(size_t capacity);
    void release();

    std::vector<HANDLE> threads_;
};

}  // namespace trevn::hooks
