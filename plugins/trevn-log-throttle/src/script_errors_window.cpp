/*
 * Keeps one long-lived thread that, pass by pass, applies queued button presses, pulls changed
 * rows of the message table into the entry list, then builds the panel's rows and sends them.
 * Searches and link openings run on threads of their own: they store their outcome under the
 * window mutex, set `rebuild` and wake the window thread, which shows it. Reading the playset,
 * searching it and locating files happen with the mutex released, so entries are looked up again
 * before a result is stored. The window thread can start only once `plugins_loaded` is set,
 * whichever of load or a settings change asks for it.
 */
#include "script_errors_window.h"

#include <windows.h>

#include <utility>

#include "core/base/text.h"
#include "playset_search.h"
#include "plugin_state.h"
#include "plugins/common/table_slot.h"
#include "window_rows.h"
#include "window_texts.h"

namespace log_throttle {
namespace {

// Rows asked for per changed_rows call; a page that comes back shorter than this ends the pull.
constexpr std::uint64_t kPullPage = 4096;
constexpr auto kWindowPeriod = std::chrono::seconds(1);

const trevn::Host& plugin_host() {
    static const trevn::Host host{};
    return host;
}

// The panel's button callback: the window is the plugin's one.
void panel_button(void*, std::uint64_t row_id) {
    try {
        on_button(plugin_state().window, row_id);
    } catch (...) {
        // A press that fails is dropped; the game's frame goes on.
    }
}

// A copy of what a file lookup needs, so that it can run without the window mutex. The path and
// layer start empty and are filled by locate_file; `index` leads back to the entry afterwards.
struct LocateRequest {
    std::uint64_t index = 0;
    std::string script_file;
    std::string full_path;
    std::string layer_name;
};

// Entries of the file-and-line group are located as soon as they appear, those of other groups
// only while their message is selected. The caller holds the window mutex.
std::vector<LocateRequest> locate_requests(ScriptErrorsWindow::Shared& shared) {
    std::vector<LocateRequest> requests;
    auto wants = [](const ErrorEntry& e) {
        return !e.located && !e.script_file.empty() && e.group != kGroupFiles;
    };
    for (const ErrorEntry& e : shared.entries.entries()) {
        if (e.group == kGroupFileAndLine && wants(e))
            requests.push_back({e.index, e.script_file, {}, {}});
    }
    // Takes just the groups the loop above passes over, so the two loops never request the same
    // entry.
    for (const std::size_t position : shared.entries.entries_of(shared.view.selected)) {
        const ErrorEntry& e = shared.entries.entries()[position];
        if (e.group != kGroupFileAndLine && wants(e))
            requests.push_back({e.index, e.script_file, {}, {}});
    }
    return requests;
}

// The texts are lent to the overlay, not copied here: every pointer leads into a string of `rows`,
// which must stay unchanged until set_rows returns.
void send_rows(ScriptErrorsWindow& window, const std::vector<WindowRow>& rows) {
    std::vector<TrevnPanelRow> panel_rows(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const WindowRow& row = rows[i];
        TrevnPanelRow& out = panel_rows[i];
        out.kind = row.kind;
        out.text = row.kind == TREVN_PANEL_ROW_SEPARATOR ? nullptr : row.text.c_str();
        // Null marks a row without a value, as opposed to one whose value is an empty text.
        out.value = row.has_value ? row.value.c_str() : nullptr;
        out.id = row.id;
    }
    const auto count = static_cast<std::uint32_t>(panel_rows.size());
    const TrevnResult result =
        window.panel_api->set_rows(window.panel, panel_rows.data(), count, sizeof(TrevnPanelRow));
    if (result != TREVN_OK) {
        plugin_host().log(TREVN_LOG_WARNING,
                          "the script errors panel: set_rows failed ({}) for {} rows", result,
                          count);
    }
}

// With 256 presses waiting, the next one is refused and wakes nobody.
constexpr std::size_t kMaxWaitingPresses = 256;

void set_search_state(ErrorList& entries, std::uint64_t key, std::int32_t state) {
    for (const std::size_t position : entries.entries_of(key)) {
        entries.entries()[position].search_state = state;
    }
}

// Actions 5 to 8, on the entry whose details the window shows for the selected message.
// Needs the window mutex.
void act_on_selection(ScriptErrorsWindow& window, ScriptErrorsWindow::Shared& shared,
                      std::uint8_t action, std::uint64_t argument) {
    // Presses are applied later than they are made, so the selection may have no entry to show by
    // now.
    ErrorEntry* e = shared.entries.shown_of(shared.view.selected, shared.view.only_new);
    if (e == nullptr) return;
    switch (action) {
        case kActionOpen:
            // The path stays empty until the file is located, and for a file no layer has; the
            // press then does nothing.
            if (!e->full_path.empty()) {
                // The number is taken here, in the order of the presses, and not on the open
                // thread, whose finishing order is open.
                open_link(window, shared.view.number_press(),
                          vscode_link(e->full_path, e->script_line),
                          place_text(e->script_file, e->script_line));
            }
            break;
        case kActionCopy:
            if (!e->full_path.empty()) {
                const std::string text = place_text(e->full_path, e->script_line);
                const bool copied = window.copy_text(trevn::wide_from_utf8(text));
                shared.view.say(shared.view.number_press(),
                                window_text(language_column(window),
                                            copied ? "Copied {0}" : "Could not copy {0}", {text}));
            }
            break;
        case kActionFind:
            // A search belongs to the message line: every entry of the key shows it.
            if (e->search_state == kNotSearched && !e->search_word.empty()) {
                const std::uint64_t key = shared.view.selected;
                set_search_state(shared.entries, key, kSearching);
                // The new thread's body locks the window mutex, which is held here, so
                // start_thread must never run it on the calling thread. The same lock keeps a
                // finished search from being overwritten by the states set around this call.
                if (!start_search(window, key, e->search_word, e->word_kind)) {
                    set_search_state(shared.entries, key, kNotSearched);
                }
            }
            break;
        case kActionOpenHit:
            // The shown entry may differ from the one the button was made for, so the hit number
            // is checked against the present list.
            if (argument < e->search_result.hits.size()) {
                const SearchHit& hit = e->search_result.hits[argument];
                open_link(window, shared.view.number_press(), vscode_link(hit.full_path, hit.line),
                          place_text(hit.relative_path, hit.line));
            }
            break;
        default:
            break;
    }
}

}  // namespace

// Nothing is cached, so the rows follow a change of language at their next rebuild; the panel's
// title is built once, when the panel is created.
int language_column(const ScriptErrorsWindow& window) {
    return trevn::i18n::language_index(trevn::kit::panel_language_code(window.panel_api));
}

// `table`, `panel_api` and `counting_from_load` are plain fields without a lock. They are written
// here, before trevn.plugins_loaded lets the window thread start, and must not change later.
void init_window(const trevn::Host& host, ScriptErrorsWindow& window, MessageTable& table,
                 bool panel) {
    window.table = &table;
    const auto* api = static_cast<const TrevnOverlayPanelApi*>(
        host.get_service(TREVN_OVERLAY_PANEL_SERVICE, TREVN_OVERLAY_PANEL_VERSION));
    // A table without one of the slots the window calls counts as missing.
    if (api == nullptr || api->size < sizeof(TrevnOverlayPanelApi) ||
        trevn::kit::usable_panel_table(api) == nullptr) {
        // Null switches the feature off: on_panel_setting returns at once, and without the
        // subscription below the thread never starts.
        window.panel_api = nullptr;
        host.log(TREVN_LOG_INFO,
                 "no trevn-overlay.panel: the script errors panel is not available");
        return;
    }
    window.panel_api = api;
    // Subscribed even when the setting is off, since start_window_thread refuses to run until this
    // event has come and the player may turn the panel on later.
    host.subscribe("trevn.plugins_loaded",
                   [](const void*) { on_plugins_loaded(plugin_state().window); });
    if (!panel) return;
    // Counting begins already at load, ahead of the thread and the panel, so messages logged in
    // between are not lost to the list.
    table.start_counting(GetTickCount64());
    window.counting_from_load = true;
    window.on.store(true);
    window.open_request.store(true);
    host.log(TREVN_LOG_INFO,
             "the script errors panel is on: it counts every message of the throttled logs from "
             "now on");
}

// Turning the panel off ends neither the thread nor the table's counting: the next pass merely
// closes the panel.
void on_panel_setting(ScriptErrorsWindow& window, bool panel) {
    if (window.panel_api == nullptr) return;
    if (panel) {
        window.table->start_counting(GetTickCount64());
        window.on.store(true);
        // One request opens the panel once; if the player closes it afterwards, later passes leave
        // it closed.
        window.open_request.store(true);
    } else {
        window.on.store(false);
    }
    start_window_thread(window);
    // Without this the change would show only when the current wait runs out, up to a second
    // later.
    window.wake.wake();
}

void on_plugins_loaded(ScriptErrorsWindow& window) {
    // Stored before `on` is read, while on_panel_setting stores `on` before reading this flag.
    // Whichever of the two comes second therefore sees the other's value and starts the thread;
    // swapping either order could leave it unstarted.
    window.plugins_loaded.store(true);
    if (window.on.load()) start_window_thread(window);
}

void start_window_thread(ScriptErrorsWindow& window) {
    if (!window.plugins_loaded.load()) return;
    // The exchange lets a single caller through when two arrive together.
    if (window.thread_started.exchange(true)) return;
    // The body holds a reference and never returns, so the window has to outlive the thread.
    if (!window.start_thread([&window] { window_thread(window); })) {
        // Taken back so that the next change of the setting can try again.
        window.thread_started.store(false);
        plugin_host().log(TREVN_LOG_WARNING, "the script errors panel: cannot start its thread");
    }
}

void window_thread(ScriptErrorsWindow& window) {
    for (;;) {
        try {
            window.wake.wait(kWindowPeriod);
        } catch (...) {
            // A wait that cannot lock its mutex: the pass runs all the same.
        }
        window_pass(window);
    }
}

void window_pass(ScriptErrorsWindow& window) {
    try {
        const TrevnOverlayPanelApi* api = window.panel_api;
        if (api == nullptr) return;
        if (window.on.load()) {
            if (window.panel == nullptr) {
                const std::string title(window_text(language_column(window), "Script errors"));
                TrevnOverlayPanel* panel = nullptr;
                if (api->create_panel(title.c_str(), &panel) != TREVN_OK || panel == nullptr) {
                    plugin_host().log(TREVN_LOG_WARNING,
                                      "the script errors panel: the overlay has no room for "
                                      "another panel");
                    // Turned off so that the failure is logged once and not at every pass; turning
                    // the setting on again retries.
                    window.on.store(false);
                    return;
                }
                window.panel = panel;
                // The user pointer is null because panel_button reaches the window through
                // plugin_state().
                api->set_callback(panel, &panel_button, nullptr);
            }
            // Opened before is_open is asked, so a panel just opened gets its rows in this same
            // pass.
            if (window.open_request.exchange(false)) api->set_open(window.panel, 1);
            // Comes before the refresh, so that a press shows its effect in the pass that applies
            // it.
            apply_presses(window);
            // While the panel is closed nothing is pulled and `last_lines_seen` stands still; the
            // first pass after opening catches up on everything since.
            if (api->is_open(window.panel)) {
                pull_messages(window);
                refresh_rows(window);
            }
        } else if (window.panel != nullptr && api->is_open(window.panel)) {
            api->set_open(window.panel, 0);
        }
    } catch (...) {
        // The pass ends here; the next one starts afresh.
    }
}

void pull_messages(ScriptErrorsWindow& window) {
    ScriptErrorsWindow::Locked shared(window);
    const MessageTotals totals = window.table->totals();
    if (totals.lines == shared->last_lines_seen) return;
    std::vector<ChangedRow> changed;
    changed.reserve(kPullPage);
    std::uint64_t from = 0;
    // With 5000 changed rows the pages hold 4096 and 904, and the second ends the loop. Exactly
    // 4096 rows cost one more call, which brings none.
    for (;;) {
        changed.clear();
        from = window.table->changed_rows(from, shared->last_lines_seen, kPullPage, changed);
        for (const ChangedRow& item : changed) {
            shared->entries.update(item.index, item.row->source_file, item.row->line,
                                   item.row->message, item.written, item.only_counted);
        }
        if (changed.size() < kPullPage) break;
    }
    shared->last_lines_seen = totals.lines;
    shared->rebuild = true;
}

// Works in three steps: collect requests under the mutex, look for the files without it, then
// store the answers and build the rows under it again.
void refresh_rows(ScriptErrorsWindow& window) {
    std::vector<LocateRequest> requests;
    {
        ScriptErrorsWindow::Locked shared(window);
        if (!shared->rebuild) return;
        // Cleared before the work starts, so a search or link thread that sets it meanwhile gets a
        // rebuild of its own.
        shared->rebuild = false;
        requests = locate_requests(*shared);
    }
    if (!requests.empty()) {
        // playset_layers locks the window mutex itself, so no Locked may be alive here. The layers
        // are needed only when a file is to be found.
        const std::vector<PlaysetLayer> layers = playset_layers(window);
        for (LocateRequest& request : requests) {
            locate_file(layers, request.script_file, request.full_path, request.layer_name);
        }
    }
    std::vector<WindowRow> rows;
    {
        ScriptErrorsWindow::Locked shared(window);
        for (LocateRequest& request : requests) {
            ErrorEntry* e = shared->entries.find(request.index);
            // The mutex was free during the lookup: an answer is dropped when its entry is gone,
            // already located or now names another file.
            if (e == nullptr || e->located || e->script_file != request.script_file) continue;
            // A file no layer has is not looked for again.
            e->located = true;
            e->full_path = std::move(request.full_path);
            e->layer_name = std::move(request.layer_name);
        }
        const MessageTotals totals = window.table->totals();
        rows = build_rows(shared->entries, shared->view, totals.not_counted,
                          window.counting_from_load, language_column(window));
    }
    // The rows own their texts, so the overlay is called with the mutex released.
    send_rows(window, rows);
}

bool ScriptErrorsWindow::Presses::add(std::uint64_t row_id) {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (waiting_.size() >= kMaxWaitingPresses) return false;
    waiting_.push_back(row_id);
    return true;
}

std::vector<std::uint64_t> ScriptErrorsWindow::Presses::take() {
    std::vector<std::uint64_t> taken;
    const std::lock_guard<std::mutex> hold(mutex_);
    // The swap empties the queue without copying presses, which keeps the lock short for the
    // game's thread.
    taken.swap(waiting_);
    return taken;
}

void on_button(ScriptErrorsWindow& window, std::uint64_t row_id) {
    // The window thread may hold the window mutex for a while (a large batch of new
    // messages): the game's frame must not wait for it.
    if (window.presses.add(row_id)) window.wake.wake();
}

void apply_presses(ScriptErrorsWindow& window) {
    const std::vector<std::uint64_t> presses = window.presses.take();
    if (presses.empty()) return;
    ScriptErrorsWindow::Locked shared(window);
    // Set for the whole batch, even if none of its presses changes anything.
    shared->rebuild = true;
    for (const std::uint64_t row_id : presses) {
        // The top byte of a row id is the action, the rest its argument: 0x0600000000000000 is
        // action 6 with argument 0.
        const auto action = static_cast<std::uint8_t>(row_id >> 56);
        const std::uint64_t argument = row_id & kArgumentMask;
        // Both range checks rely on the action constants being consecutive; an id outside the two
        // ranges is ignored.
        if (action >= kActionOnlyNew && action <= kActionMessage) {
            shared->view.apply(shared->entries, action, argument);
        } else if (action >= kActionOpen && action <= kActionOpenHit) {
            act_on_selection(window, *shared, action, argument);
        }
    }
}

// Must be called without the window mutex, which it takes twice: to look for a stored list and,
// after reading without it, to store one. Callers get a copy they can use without the lock.
std::vector<PlaysetLayer> playset_layers(ScriptErrorsWindow& window) {
    {
        ScriptErrorsWindow::Locked shared(window);
        if (shared->layers_loaded) return shared->layers;
    }
    std::vector<PlaysetLayer> layers = window.read_layers();
    ScriptErrorsWindow::Locked shared(window);
    // Two threads may read at once: the first list stored stays.
    if (!shared->layers_loaded) {
        shared->layers = std::move(layers);
        shared->layers_loaded = true;
    }
    return shared->layers;
}

// Runs with the window mutex held by act_on_selection, so it must not lock it. On false the caller
// puts the entries back to not searched.
bool start_search(ScriptErrorsWindow& window, std::uint64_t key, std::string word,
                  std::uint8_t kind) {
    bool started = false;
    try {
        // Captured by value, since the thread outlives this call and its arguments.
        started = window.start_thread(
            [&window, key, word, kind] { search_thread(window, key, word, kind); });
    } catch (...) {
        // Out of memory for the thread's body: as a thread that cannot start, the entry
        // offers the search again.
    }
    if (!started) {
        plugin_host().log(TREVN_LOG_WARNING,
                          "the script errors panel: cannot start a thread to search for '{}'",
                          word);
    }
    return started;
}

void search_thread(ScriptErrorsWindow& window, std::uint64_t key, const std::string& word,
                   std::uint8_t kind) {
    try {
        const std::vector<PlaysetLayer> layers = playset_layers(window);
        // Started after the layers are there, so the time shown covers the search alone.
        const auto start = window.now();
        SearchResult result = search_playset(layers, word, kind);
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(window.now() - start).count();
        // A clock that reports no progress or a step back gives 0 and not a huge unsigned number.
        const std::uint64_t ms = elapsed > 0 ? static_cast<std::uint64_t>(elapsed) : 0;
        plugin_host().log(TREVN_LOG_INFO,
                          "the script errors panel: '{}' has {} uses in {} files ({} ms)", word,
                          result.uses, result.files, ms);
        ScriptErrorsWindow::Locked shared(window);
        // Looked up after the search, so entries of the key that were added while it ran get the
        // result too.
        for (const std::size_t position : shared->entries.entries_of(key)) {
            ErrorEntry& e = shared->entries.entries()[position];
            e.search_result = result;
            e.search_ms = ms;
            e.search_state = kSearched;
        }
        shared->rebuild = true;
    } catch (...) {
        try {
            ScriptErrorsWindow::Locked shared(window);
            // Leaving the state at searching would block the button for good, because a search
            // starts only from not searched.
            set_search_state(shared->entries, key, kNotSearched);
            shared->rebuild = true;
        } catch (...) {
        }
    }
    try {
        // Woken after the lock is released, on success and failure alike, so the window thread can
        // take the mutex at once.
        window.wake.wake();
    } catch (...) {
    }
}

void open_link(ScriptErrorsWindow& window, std::uint64_t press, std::string link,
               std::string label) {
    plugin_host().log(TREVN_LOG_INFO, "the script errors panel opens {}", link);
    const bool started = window.start_thread(
        [&window, press, link, label] { open_thread(window, press, link, label); });
    if (!started) {
        plugin_host().log(TREVN_LOG_WARNING,
                          "the script errors panel: cannot start a thread to open {}", link);
    }
}

void open_thread(ScriptErrorsWindow& window, std::uint64_t press, const std::string& link,
                 const std::string& label) {
    try {
        // The shell is called without the window mutex, so a slow program start holds up neither
        // passes nor searches.
        const bool opened = window.open_link_in_shell(trevn::wide_from_utf8(link));
        std::string status = window_text(language_column(window),
                                         opened ? "Opened {0}" : "No program opened {0}.", {label});
        ScriptErrorsWindow::Locked shared(window);
        shared->view.say(press, std::move(status));
        shared->rebuild = true;
    } catch (...) {
    }
    try {
        window.wake.wake();
    } catch (...) {
    }
}

}  // namespace log_throttle
