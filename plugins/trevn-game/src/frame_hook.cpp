/*
 * Runs the plugin's work after the game's own frame. frame_detour lets through only outer frames
 * on the main thread while the game is not quitting, and calls on_frame, which takes one snapshot
 * of the game and bases the frame's steps on it: sessions, main menu, queued work, events and
 * restart. Their order matters, since later steps read state that earlier ones stored.
 * set_session_detour counts session swaps, and on_frame compares that count with the one its
 * snapshot was taken under to notice a load during its work.
 */
#include "frame_hook.h"

#include <windows.h>

#include <string>

#include "crash_notes.h"
#include "frame_event_steps.h"
#include "game_date.h"
#include "game_memory.h"
#include "game_plugin.h"
#include "restart.h"
#include "snapshot.h"

namespace trevn_game {
namespace {

using FrameFn = uintptr_t (*)(void*, uint8_t);
using SetSessionFn = void (*)(void*, void*);

trevn::Hook g_frame_hook;
trevn::Hook g_set_session_hook;

// Counts a frame drawn inside another while it runs, also when it throws.
struct InnerFrame {
    // A count and not a flag, so that an inner frame drawn inside another keeps it above 0 until
    // both have ended.
    std::atomic<uint32_t>& depth;
    explicit InnerFrame(std::atomic<uint32_t>& depth) : depth(depth) { depth.fetch_add(1); }
    ~InnerFrame() { depth.fetch_sub(1); }
    InnerFrame(const InnerFrame&) = delete;
    InnerFrame& operator=(const InnerFrame&) = delete;
};

// Set while on_frame runs, also when it throws.
struct InFrame {
    bool& flag;
    explicit InFrame(bool& flag) : flag(flag) { flag = true; }
    ~InFrame() { flag = false; }
    InFrame(const InFrame&) = delete;
    InFrame& operator=(const InFrame&) = delete;
};

void check_ready(GamePlugin& plugin, uint64_t frame_count) {
    FrameState& frame = plugin.frame;
    // Once `ready` is stored the game's flag is not looked at again, so the event goes out once.
    if (frame.ready.load() || *plugin.layout.ready_flag != 1) return;
    frame.ready.store(true);
    trevn::Host host{};
    host.log(TREVN_LOG_INFO, "game ready (frame {})", frame_count);
    offer_crash_notes();
    host.publish("trevn-game.ready", nullptr);
}

void publish_sessions(GamePlugin& plugin, const GameSnapshot& snapshot,
                      const SessionChanges& changes) {
    TrevnGameDate date{};
    if (snapshot.in_session) {
        date = date_from_hours(snapshot.date);
        date.session = plugin.tracker.number();
    }
    // With changes, store_change below carries the same date and speed. It runs for one change at
    // a time and before its event, so that a handler reading the shared state finds the change it
    // is told of.
    if (changes.count == 0 && snapshot.in_session) {
        plugin.shared.store_frame(date, snapshot.speed, snapshot.paused);
    }
    trevn::Host host{};
    for (size_t i = 0; i < changes.count; ++i) {
        const TrevnGameSession& change = changes.items[i];
        plugin.shared.store_change(change, date, snapshot.speed, snapshot.paused);
        host.log(TREVN_LOG_INFO, "session {} {} ({})", change.number,
                 change.change == TREVN_GAME_SESSION_STARTED ? "started" : "ended",
                 session_kinds_text(change.ironman != 0, change.multiplayer != 0));
        host.publish("trevn-game.session", &change);
    }
}

// The front end's state when it is the root's session: 0 is the main menu.
struct FrontEndRead {
    const GameLayout& layout;
    bool found = false;
    uint32_t state = 0;
    void operator()() {
        const uintptr_t root = *layout.root;
        if (root == 0) return;
        // The vtable tells whether the session object is the front end; only then does the offset
        // of its state hold. `found` is set last, so a fault on the way cannot leave it true.
        const auto session = game_value<uintptr_t>(root + layout.session);
        if (session == 0 || game_value<const void*>(session) != layout.frontend_vtable) return;
        state = game_value<uint32_t>(session + layout.frontend_state);
        found = true;
    }
};

// Answers the front end's state as read this frame (found false: no front end).
FrontEndRead track_main_menu(GamePlugin& plugin, const GameSnapshot& snapshot) {
    // Only a ready game outside a session shows its menu; a fault counts as no front end.
    FrontEndRead read{plugin.layout};
    if (plugin.frame.ready.load() && !snapshot.in_session && !read_guarded(read)) {
        read.found = false;
    }
    const bool shown = read.found && read.state == 0;
    // Only a change is published. The event has no payload and is the same for shown and left, so
    // the flag is stored before it goes out.
    if (shown == plugin.frame.main_menu.load()) return read;
    plugin.frame.main_menu.store(shown);
    trevn::Host host{};
    if (shown) {
        host.log(TREVN_LOG_INFO, "main menu shown");
    } else if (read.found) {
        host.log(TREVN_LOG_INFO, "main menu left (front end state {})", read.state);
    } else {
        host.log(TREVN_LOG_INFO, "main menu left (no front end)");
    }
    host.publish("trevn-game.main_menu", nullptr);
    return read;
}

void run_queued_work(GamePlugin& plugin) {
    uint64_t failures = 0;
    plugin.queue.run_all(&failures);
    // The number logged is that of the first frame with a failure; later failures are not logged.
    if (failures == 0 || plugin.frame.queue_failure_logged) return;
    plugin.frame.queue_failure_logged = true;
    trevn::Host{}.log(TREVN_LOG_WARNING,
                      "{} item(s) queued with run_on_main_thread ended with a C++ exception; the "
                      "others ran (logged once)",
                      failures);
}

}  // namespace

trevn::Hook& frame_hook() {
    return g_frame_hook;
}

trevn::Hook& set_session_hook() {
    return g_set_session_hook;
}

uintptr_t frame_detour(void* app, uint8_t outer) {
    GamePlugin& plugin = game_plugin();
    FrameState& frame = plugin.frame;
    const auto game_frame = reinterpret_cast<FrameFn>(g_frame_hook.original);
    // An inner frame runs in the middle of the game's own work, so none of the plugin's
    // end-of-frame work follows it.
    if (outer == 0) {
        InnerFrame inner(frame.inner_frame_depth);
        return game_frame(app, 0);
    }
    const uintptr_t result = game_frame(app, outer);
    uint32_t owner = 0;
    const auto me = static_cast<uint32_t>(GetCurrentThreadId());
    // The first outer frame turns 0 into its thread's id. Afterwards the exchange fails and loads
    // the kept id into `owner`: with 8 kept, thread 8 goes on and thread 12 returns.
    if (!frame.main_thread_id.compare_exchange_strong(owner, me) && owner != me) return result;
    const GameLayout& layout = plugin.layout;
    const auto* bytes = static_cast<const volatile uint8_t*>(app);
    // While the game asks to quit no frame work runs, so nothing queued could run; the game
    // may take the request back, and the queue follows it.
    const bool quitting = bytes[layout.quit_flag] != 0 || bytes[layout.quit_request] != 0;
    plugin.queue.set_closed(quitting);
    if (quitting) return result;
    const uint64_t frame_count =
        game_value<uint64_t>(reinterpret_cast<uintptr_t>(app) + layout.frame_counter);
    InFrame in_frame(frame.in_frame);
    // Nothing may unwind into the game's main loop: what the steps do not answer for
    // themselves ends the frame's work here.
    try {
        on_frame(app, frame_count);
    } catch (...) {
        if (!frame.frame_failure_logged) {
            frame.frame_failure_logged = true;
            trevn::Host{}.log(TREVN_LOG_WARNING,
                              "the work of frame {} ended with a C++ exception; the game went on "
                              "(logged once)",
                              frame_count);
        }
    }
    return result;
}

void set_session_detour(void* root, void* session) {
    // The count moves only after the game's function has returned, when its work on the new
    // session is done.
    reinterpret_cast<SetSessionFn>(g_set_session_hook.original)(root, session);
    game_plugin().frame.session_swaps.fetch_add(1);
}

void on_frame(void* app, uint64_t frame_count) {
    GamePlugin& plugin = game_plugin();
    FrameState& frame = plugin.frame;
    frame.frame_in_work = frame_count;
    check_ready(plugin, frame_count);

    // The swap count is read before the snapshot is taken, so a swap during the rest of the frame
    // shows as a difference at the end.
    const GameSnapshot snapshot =
        read_snapshot(plugin.layout, frame.session_swaps.load(), plugin.faults);
    frame.frame_start_swaps = snapshot.swap_count;
    const SessionChanges changes = plugin.tracker.update(snapshot);
    const bool session_open = snapshot.in_session && plugin.tracker.open();
    // Runs before the session events and the queued work, so both find this frame's listing. A
    // frame without a readable snapshot leaves the kept listings as they are.
    if (plugin.world_registered && snapshot.readable) {
        run_tracker_step(plugin, [&] {
            list_frame_pending_entries(plugin.events.pending, plugin.world, session_open,
                                       plugin.tracker.number());
        });
    }
    publish_sessions(plugin, snapshot, changes);
    // An unreadable snapshot says nothing about the menu, so the kept flag stands.
    const FrontEndRead front_end =
        snapshot.readable ? track_main_menu(plugin, snapshot) : FrontEndRead{plugin.layout};
    run_queued_work(plugin);
    // Queued work still sees the previous frame's count here; handlers of the events below see
    // this one's.
    frame.last_frame_count.store(frame_count);
    publish_frame_events(plugin, snapshot, session_open);

    const TrevnGameFrameEvent event{sizeof(TrevnGameFrameEvent), 0, frame_count};
    trevn::Host{}.publish("trevn-game.frame", &event);
    if (session_open && frame.session_swaps.load() != frame.frame_start_swaps) {
        trevn::Host{}.log(TREVN_LOG_INFO,
                          "a save was loaded inside frame {}: the world stayed closed for the "
                          "rest of it",
                          frame_count);
    }
    if (snapshot.readable) restart_worker(plugin, app, snapshot, front_end.found, front_end.state);
}

}  // namespace trevn_game
