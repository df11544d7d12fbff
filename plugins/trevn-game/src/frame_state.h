#pragma once
// What the frame hook knows between frames. Written only by the two detours and the
// end-of-frame work on the game's main thread; the fields other threads read are atomic.
#include <atomic>
#include <cstdint>

namespace trevn_game {

struct FrameState {
    // 0 until the first outer frame, then the thread that ran it.
    std::atomic<uint32_t> main_thread_id{0};
    // While the end-of-frame work runs (main thread only).
    bool in_frame = false;
    // Frames drawn inside a game update or a save load that are running now.
    std::atomic<uint32_t> inner_frame_depth{0};
    // Calls of the game's set_session so far, and the count this outer frame began with.
    std::atomic<uint64_t> session_swaps{0};
    uint64_t frame_start_swaps = 0;
    std::atomic<uint64_t> last_frame_count{0};
    // The frame count of the outer frame whose work runs now (main thread): the commands'
    // budget counts per frame, also for work that runs before last_frame_count moves on.
    uint64_t frame_in_work = 0;
    std::atomic<bool> ready{false};
    std::atomic<bool> main_menu{false};
    bool queue_failure_logged = false;
    // The warnings of a frame whose events were dropped for want of memory and of frame work
    // that ended with an exception, each written once.
    bool events_dropped_logged = false;
    bool frame_failure_logged = false;
    bool crash_notes_offered = false;
};

// A game function that faulted is named in the log once: the fault repeats every frame.
struct FaultLog {
    std::atomic<bool> is_multiplayer{false};
    std::atomic<bool> is_paused{false};
    std::atomic<bool> write_dir{false};
};

// Logs at warning "the game's {function} raised an access violation; {consequence} (logged
// once)" the first time for this flag.
void log_game_fault(std::atomic<bool>& logged, const char* function, const char* consequence);

}  // namespace trevn_game
