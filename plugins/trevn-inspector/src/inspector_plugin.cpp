/*
 * Runs the inspector's panel from a worker thread while the game is read on its main thread. A
 * worker pass opens or checks the panel, queues a read and sends rows if they are marked dirty;
 * the read stores a new snapshot when the view has changed and wakes the worker to show it. Both
 * meet in one InspectorState, where the mutex guards the shared part and atomic flags carry
 * requests. setup_services comes first: set_window and the worker's pass do nothing while
 * panel_api is null.
 */
#include "inspector_plugin.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "inspector_settings.hpp"
#include "inspector_texts.h"

namespace inspector {
namespace {

// Both tables up to the panel's language slot and the game's date slot.
constexpr std::uint64_t kMinTableSize = 56;
// The longest wait between passes; a wake ends it sooner.
constexpr auto kWorkerPeriod = std::chrono::seconds(1);

// Filled on first use by inspector_state().
std::atomic<InspectorState*> g_inspector{nullptr};

// A missing language slot and a null code both fall back to English.
int language_column(const TrevnOverlayPanelApi& api) {
    const char* code = api.language != nullptr ? api.language() : nullptr;
    return trevn::i18n::language_index(code != nullptr ? code : "en");
}

// The window's part of a pass with the setting on; false when it is not open (or cannot be
// made), and then the pass ends.
bool keep_window_open(InspectorState& state, const TrevnOverlayPanelApi& api) {
    // The panel is made once and kept; later passes only open or close it.
    if (state.panel == nullptr) {
        const std::string title(
            trevn::i18n::lookup_plugin_text(inspector_texts(), language_column(api), "Inspector"));
        TrevnOverlayPanel* panel = nullptr;
        if (api.create_panel(title.c_str(), &panel) != TREVN_OK || panel == nullptr) {
            trevn::Host{}.log(TREVN_LOG_WARNING,
                              "the inspector: the overlay has no room for another panel");
            // Quiet until the setting is turned on again.
            state.window_on.store(false);
            return false;
        }
        state.panel = panel;
        // No context is passed, because on_button finds the state itself.
        api.set_callback(panel, &on_button, nullptr);
    }
    // The exchange uses up the request, so one request opens the window once and a player who then
    // closes it does not see it reopen on the next pass.
    if (state.open_request.exchange(false)) api.set_open(state.panel, 1);
    const bool open = api.is_open(state.panel) != 0;
    // Opened by the setting or by the player from the overlay: read everything again.
    if (open && !state.was_open) state.force_read.store(true);
    // Remembered so that only the change from closed to open forces a read, not every pass with
    // the window open.
    state.was_open = open;
    return open;
}

}  // namespace

InspectorState& inspector_state() {
    InspectorState* state = g_inspector.load();
    if (state != nullptr) return *state;
    auto* made = new InspectorState();
    // Two threads may both get here. The exchange lets one store its object; for the other it
    // fails and loads the winner into state, so the spare is deleted and both return the same one.
    if (g_inspector.compare_exchange_strong(state, made)) return *made;
    delete made;
    return *state;
}

InspectorState& renew_inspector_state() {
    // The earlier state is not deleted, so references already taken to it stay valid, but they no
    // longer see what later callers see.
    auto* made = new InspectorState();
    g_inspector.store(made);
    return *made;
}

void setup_services(const trevn::Host& host, bool window) {
    InspectorState& state = inspector_state();
    state.panel_api = static_cast<const TrevnOverlayPanelApi*>(
        host.get_service(TREVN_OVERLAY_PANEL_SERVICE, TREVN_OVERLAY_PANEL_VERSION));
    state.game = static_cast<const TrevnGameApi*>(host.get_service("trevn-game.game", 1));
    state.world = static_cast<const TrevnGameWorldApi*>(host.get_service("trevn-game.world", 1));
    // The sizes are checked before any slot is used, since a provider with a shorter table would
    // not have the later slots.
    const bool available = state.panel_api != nullptr && state.panel_api->size >= kMinTableSize &&
                           state.game != nullptr && state.game->size >= kMinTableSize;
    if (!available) {
        // A null panel_api is the mark for "not available" that set_window, worker_pass and
        // push_rows test. A missing world table does not set it.
        state.panel_api = nullptr;
        host.log(TREVN_LOG_INFO,
                 "no trevn-overlay.panel or no trevn-game with dates: the inspector is not "
                 "available");
        return;
    }
    if (state.world == nullptr) {
        host.log(TREVN_LOG_INFO,
                 "no trevn-game.world on this build: the inspector shows only the date");
    }
    if (!window) return;
    state.window_on.store(true);
    state.open_request.store(true);
    // The window opens now, while the game loads, not a worker's period later: with the other
    // windows of the start, which the overlay shows together, and in the panel list at the
    // same place at every start. The worker's first pass reads the game at once.
    keep_window_open(state, *state.panel_api);
    // Started only after the panel is made, so that the worker and this thread do not both run
    // keep_window_open for the first opening.
    start_worker();
    state.wake.wake();
    host.log(TREVN_LOG_INFO, "the inspector is on");
}

// Only sets flags and wakes the worker, which does the panel calls in its next pass. Turning the
// window off leaves the thread running, ready for the next time.
void set_window(bool on) {
    InspectorState& state = inspector_state();
    if (state.panel_api == nullptr) return;
    state.window_on.store(on);
    if (on) {
        state.open_request.store(true);
        start_worker();
    }
    state.wake.wake();
}

void start_worker() {
    InspectorState& state = inspector_state();
    // Only the caller that changes the flag from false to true goes on, so repeated calls start
    // one thread. A failed start clears it again, and turning the setting on later makes another
    // attempt.
    if (state.worker_started.exchange(true)) return;
    if (!state.start_thread([] { worker_loop(); })) {
        state.worker_started.store(false);
        trevn::Host{}.log(TREVN_LOG_WARNING, "the inspector: cannot start its thread");
    }
}

void worker_loop() {
    InspectorState& state = inspector_state();
    for (;;) {
        // The try is inside the loop, so an exception costs one pass and not the thread.
        try {
            state.wake.wait(kWorkerPeriod);
            worker_pass();
        } catch (...) {
            // The next pass starts as usual.
        }
    }
}

void worker_pass() {
    InspectorState& state = inspector_state();
    const TrevnOverlayPanelApi* api = state.panel_api;
    if (api == nullptr) return;
    if (!state.window_on.load()) {
        if (state.panel != nullptr && api->is_open(state.panel) != 0) {
            api->set_open(state.panel, 0);
        }
        // Without this, turning the window on again would not count as an opening and would not
        // force a fresh read.
        state.was_open = false;
        return;
    }
    // A closed window causes no reads.
    if (!keep_window_open(state, *api)) return;
    // Allows one queued read at a time: if the flag was already true, the main thread is not asked
    // again. When the request is refused, the flag must be cleared, or no later pass could queue a
    // read.
    if (!state.read_pending.exchange(true) &&
        state.game->run_on_main_thread(&read_on_main_thread, nullptr) != TREVN_OK) {
        state.read_pending.store(false);
    }
    push_rows();
}

void read_on_main_thread(void*) noexcept {
    InspectorState& state = inspector_state();
    // Cleared before anything can return or throw, so the next pass can always queue another read.
    state.read_pending.store(false);
    try {
        ViewKey key = read_key(*state.game, state.world);
        // Taken before the snapshot is read, so a refresh asked for during the read stays set for
        // the next one.
        const bool forced = state.force_read.exchange(false);
        {
            std::lock_guard<std::mutex> hold(state.mutex);
            // The cheap way out: the key alone shows that nothing changed, and neither the
            // snapshot nor the rows are touched.
            if (!forced && state.shared.have_snapshot && state.shared.key == key) return;
        }
        // Read with no lock held; only the swap is under it.
        Snapshot snapshot = read_snapshot(*state.game, state.world);
        {
            std::lock_guard<std::mutex> hold(state.mutex);
            state.shared.snapshot = std::move(snapshot);
            state.shared.key = std::move(key);
            state.shared.have_snapshot = true;
            state.shared.rows_dirty = true;
        }
        // The woken pass sends the rows and queues one more read. That read normally finds the
        // same key and returns above without a wake, so the two threads do not keep waking each
        // other.
        state.wake.wake();
    } catch (...) {
        // The request was already used up, so it is set again and the next read does not stop at
        // an equal key.
        state.force_read.store(true);
    }
}

void on_button(void*, std::uint64_t row_id) noexcept {
    try {
        InspectorState& state = inspector_state();
        // The upper 32 bits of a row id tell which button it is; anything but refresh is tried as
        // a section to fold or unfold.
        if (row_id >> 32 == kRefreshButton) {
            state.force_read.store(true);
        } else {
            std::lock_guard<std::mutex> hold(state.mutex);
            // Folding needs no new read: the rows are rebuilt from the snapshot already held.
            if (toggle_section(state.shared.collapsed, row_id)) state.shared.rows_dirty = true;
        }
        state.wake.wake();
    } catch (...) {
        // The next timed pass of the worker does the rest.
    }
}

void push_rows() {
    InspectorState& state = inspector_state();
    const TrevnOverlayPanelApi* api = state.panel_api;
    if (api == nullptr || state.panel == nullptr) return;
    const int column = language_column(*api);
    RowList rows;
    {
        std::lock_guard<std::mutex> hold(state.mutex);
        if (!state.shared.rows_dirty) return;
        // Cleared under the same lock that covers the build, so a change made afterwards marks the
        // rows dirty again and is not lost.
        state.shared.rows_dirty = false;
        rows = build_rows(state.shared.snapshot, state.shared.collapsed, column);
    }
    const std::vector<Row>& built = rows.rows();
    // These rows only borrow their text from rows, which must stay alive and unchanged until
    // set_rows returns.
    std::vector<TrevnPanelRow> panel_rows(built.size());
    for (std::size_t i = 0; i < built.size(); ++i) {
        const Row& row = built[i];
        TrevnPanelRow& out = panel_rows[i];
        out.kind = row.kind;
        out.text = row.kind == TREVN_PANEL_ROW_SEPARATOR ? nullptr : row.text.c_str();
        out.value = row.value ? row.value->c_str() : nullptr;
        out.id = row.id;
    }
    const TrevnResult result =
        api->set_rows(state.panel, panel_rows.data(), static_cast<std::uint32_t>(panel_rows.size()),
                      sizeof(TrevnPanelRow));
    if (result != TREVN_OK) {
        trevn::Host{}.log(TREVN_LOG_WARNING, "the inspector: set_rows failed ({}) for {} rows",
                          result, built.size());
    }
}

void Inspector::load(trevn::Host& host) {
    setup_services(host, cfg::window.get());
    // The callback reads the setting afresh, so it acts on the current value.
    host.subscribe_setting(cfg::window, [] { set_window(cfg::window.get()); });
}

}  // namespace inspector
