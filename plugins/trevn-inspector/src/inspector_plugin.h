#pragma once
// trevn-inspector: for modders, a window of the overlay with the flags, variables and timed
// modifiers of the province in view, its owner and the player's country. It only reads, and
// it polls: a worker thread asks the game's main thread to read a cheap key at most once a
// second (at once when woken), and the world is read in full only when the key changed, the
// window opened or the player pressed Refresh.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "inspector_rows.h"
#include "plugins/common/worker_wake.h"
#include "trevn/trevn.hpp"
#include "trevn/trevn_game.h"
#include "trevn/trevn_overlay.h"
#include "world_reads.h"

namespace inspector {

class Inspector : public trevn::Plugin {
public:
    void load(trevn::Host& host) override;
};

// What InspectorState::mutex guards.
struct SharedState {
    Snapshot snapshot;
    ViewKey key;  // the key the snapshot was read at
    bool have_snapshot = false;
    bool rows_dirty = false;
    CollapsedSet collapsed;
};

// The plugin's process-wide state, made at the first use and never freed: the worker is a
// detached thread and queued reads may still run.
struct InspectorState {
    // Set by the load. A null panel table makes the plugin inert for good.
    const TrevnOverlayPanelApi* panel_api = nullptr;
    const TrevnGameApi* game = nullptr;
    const TrevnGameWorldApi* world = nullptr;  // may be null

    std::atomic<bool> window_on{false};
    std::atomic<bool> open_request{false};
    std::atomic<bool> worker_started{false};
    std::atomic<bool> read_pending{false};
    // The first read after start always rebuilds.
    std::atomic<bool> force_read{true};

    trevn::plugin_kit::WorkerWake wake;

    // Never held across a call into the game, the game plugin or the overlay.
    std::mutex mutex;
    SharedState shared;

    // The worker's own.
    TrevnOverlayPanel* panel = nullptr;
    bool was_open = false;

    // How the worker thread starts; tests run its passes themselves.
    trevn::plugin_kit::ThreadStarter start_thread = trevn::plugin_kit::start_detached_thread;
};

InspectorState& inspector_state();
// For tests: a fresh state from now on; the old one is kept, as a thread may still use it.
InspectorState& renew_inspector_state();

// Finds the three services and decides whether the plugin is available; with `window` on,
// starts the worker.
void setup_services(const trevn::Host& host, bool window);
// The window setting's value in effect; ignored while the plugin is inert.
void set_window(bool on);
// Starts the worker thread once; a failure is logged and a later turn-on tries again.
void start_worker();
// The worker thread: a pass at most a second after the last, at once after a wake.
[[noreturn]] void worker_loop();
// One pass of the worker: keeps the window, queues a read, pushes dirty rows.
void worker_pass();
// Queued with run_on_main_thread (null context): reads the key and, when it changed or a
// read is forced, the snapshot.
void read_on_main_thread(void* context) noexcept;
// The panel's buttons, on the game's main thread: Refresh and section headers.
void on_button(void* user, std::uint64_t row_id) noexcept;
// Builds the rows when they are dirty and hands them to the panel.
void push_rows();

}  // namespace inspector
