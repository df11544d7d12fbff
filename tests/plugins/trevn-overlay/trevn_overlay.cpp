// Stands in for the overlay where tests need it. Its crash note, registered through
// trevn.control, lets the control service's tests fill the note slots (they also copy this
// folder under other ids, each then one more plugin with a note). Its panel service,
// trevn-overlay.panel version 1 with the overlay's limits, lets in-game tests of the feature
// plugins see their windows: at every set_rows and set_open it writes the panel's title, open
// state and rows to panel-<n>.txt of its data folder (n: the panel's index, from 0).
//   TREVN_TEST_PANEL_PRESS=<title>#<row id>@<frame>[;...]  presses that button row on the
//       game's main thread at that frame of trevn-game.frame, or at the first frame after it
//       in which a panel of that title exists (a main-phase plugin may make it late); nothing
//       without trevn-game
//   TREVN_TEST_PANEL_LANGUAGE=<code>  what language() answers ("en" without it)
//   TREVN_TEST_PANEL_NO_COLOUR=1      colour rows are refused, as by an overlay without them
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "plugins/common/panel_rows.h"
#include "trevn/trevn.h"
#include "trevn/trevn_control.h"
#include "trevn/trevn_game.h"
#include "trevn/trevn_overlay.h"

namespace {

const TrevnHost* g_host = nullptr;
TrevnPlugin* g_self = nullptr;

void say(const std::string& text) {
    g_host->log(g_self, TREVN_LOG_INFO, text.c_str());
}

std::string environment(const char* name) {
    char value[1024];
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

struct Panel {
    size_t index = 0;
    std::string title;
    std::vector<trevn::kit::StoredPanelRow> rows;
    bool open = false;
    TrevnPanelFn callback = nullptr;
    void* user = nullptr;
};

struct Press {
    std::string title;
    uint64_t row = 0;
    uint64_t frame = 0;
    bool done = false;
};

std::mutex g_lock;
std::deque<Panel> g_panels;  // a panel's address is its handle
std::vector<Press> g_presses;
std::string g_language = "en";
bool g_colours = true;

// Needs g_lock.
Panel* known(TrevnOverlayPanel* handle) {
    for (Panel& panel : g_panels) {
        if (reinterpret_cast<TrevnOverlayPanel*>(&panel) == handle) return &panel;
    }
    return nullptr;
}

const char* kind_word(uint32_t kind) {
    switch (kind) {
        case TREVN_PANEL_ROW_TEXT:
            return "text";
        case TREVN_PANEL_ROW_BUTTON:
            return "button";
        case TREVN_PANEL_ROW_SEPARATOR:
            return "separator";
        default:
            return "colour";
    }
}

// The panel as a text file: "title <title>", "open 0|1", then one line per row:
// "<kind> <id>: <text>[ | <value>][ #RRGGBB]". Needs g_lock.
void write_panel(const Panel& panel) {
    std::string text = "title " + panel.title + "\nopen " + (panel.open ? "1" : "0") + "\n";
    for (const trevn::kit::StoredPanelRow& row : panel.rows) {
        text += std::string(kind_word(row.kind)) + " " + std::to_string(row.id) + ": " + row.text;
        if (row.has_value) text += " | " + row.value;
        if (row.kind == TREVN_PANEL_ROW_COLOUR) {
            char colour[16];
            std::snprintf(colour, sizeof colour, " #%06X", row.colour);
            text += colour;
        }
        text += "\n";
    }
    const wchar_t* folder = g_host->data_dir(g_self);
    if (folder == nullptr) return;
    const std::wstring path =
        std::wstring(folder) + L"\\panel-" + std::to_wstring(panel.index) + L".txt";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

TrevnResult create_panel(const char* title, TrevnOverlayPanel** out) {
    if (out == nullptr || trevn::kit::check_panel_title(title) != TREVN_OK) {
        return TREVN_ERROR_INVALID_ARGUMENT;
    }
    std::lock_guard hold(g_lock);
    if (g_panels.size() >= TREVN_PANEL_MAX_PANELS) return TREVN_ERROR_OUT_OF_MEMORY;
    Panel& panel = g_panels.emplace_back();
    panel.index = g_panels.size() - 1;
    panel.title = title;
    *out = reinterpret_cast<TrevnOverlayPanel*>(&panel);
    return TREVN_OK;
}

TrevnResult set_rows(TrevnOverlayPanel* handle, const void* rows, uint32_t count, uint32_t stride) {
    std::vector<trevn::kit::StoredPanelRow> copies;
    try {
        const TrevnResult result =
            trevn::kit::copy_panel_rows(rows, count, stride, g_colours, copies);
        if (result != TREVN_OK) return result;
        std::lock_guard hold(g_lock);
        Panel* panel = known(handle);
        if (panel == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
        panel->rows = std::move(copies);
        write_panel(*panel);
        return TREVN_OK;
    } catch (...) {
        return TREVN_ERROR_OUT_OF_MEMORY;
    }
}

TrevnResult set_callback(TrevnOverlayPanel* handle, TrevnPanelFn callback, void* user) {
    std::lock_guard hold(g_lock);
    Panel* panel = known(handle);
    if (panel == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    panel->callback = callback;
    panel->user = user;
    return TREVN_OK;
}

TrevnResult set_open(TrevnOverlayPanel* handle, int open) {
    std::lock_guard hold(g_lock);
    Panel* panel = known(handle);
    if (panel == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    panel->open = open != 0;
    try {
        write_panel(*panel);
    } catch (...) {
    }
    return TREVN_OK;
}

int is_open(TrevnOverlayPanel* handle) {
    std::lock_guard hold(g_lock);
    const Panel* panel = known(handle);
    return panel != nullptr && panel->open ? 1 : 0;
}

const char* language() {
    return g_language.c_str();
}

constexpr TrevnOverlayPanelApi kPanelApi = {
    sizeof(TrevnOverlayPanelApi),
    &create_panel,
    &set_rows,
    &set_callback,
    &set_open,
    &is_open,
    &language,
};

// "<title>#<row id>@<frame>" entries separated by ';'.
std::vector<Press> parse_presses(const std::string& text) {
    std::vector<Press> presses;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(start, end - start);
        const size_t at = entry.rfind('@');
        const size_t hash = at == std::string::npos ? at : entry.rfind('#', at);
        if (hash != std::string::npos) {
            presses.push_back({entry.substr(0, hash),
                               std::strtoull(entry.c_str() + hash + 1, nullptr, 10),
                               std::strtoull(entry.c_str() + at + 1, nullptr, 10), false});
        }
        start = end + 1;
    }
    return presses;
}

// trevn-game.frame, on the game's main thread: the presses due whose panel exists, each once,
// outside the lock.
void on_frame(const char*, const void* payload, void*) {
    if (payload == nullptr) return;
    TrevnGameFrameEvent frame{};
    std::memcpy(&frame, payload, sizeof frame);
    for (Press& press : g_presses) {
        if (press.done || frame.frame < press.frame) continue;
        TrevnPanelFn callback = nullptr;
        void* user = nullptr;
        {
            std::lock_guard hold(g_lock);
            const auto panel = std::find_if(g_panels.begin(), g_panels.end(),
                                            [&](const Panel& p) { return p.title == press.title; });
            if (panel == g_panels.end()) continue;
            callback = panel->callback;
            user = panel->user;
        }
        press.done = true;
        say("panel press: '" + press.title + "' row " + std::to_string(press.row) + " at frame " +
            std::to_string(frame.frame) + (callback == nullptr ? ": no callback" : ""));
        if (callback != nullptr) callback(user, press.row);
    }
}

size_t note(void*, const TrevnCrashContext*, char* buffer, size_t capacity) {
    return static_cast<size_t>(std::snprintf(buffer, capacity, "overlay stand-in\n"));
}

}  // namespace

extern "C" __declspec(dllexport) TrevnResult
    trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    g_host = host;
    g_self = self;
    const auto* control = static_cast<const TrevnControlApi*>(
        host->get_service(self, TREVN_CONTROL_SERVICE, TREVN_CONTROL_VERSION));
    if (control == nullptr || control->size < sizeof *control) {
        say("no control service");
    } else {
        say("crash note: " + std::to_string(control->set_crash_note(self, note, nullptr)));
    }

    const std::string language_code = environment("TREVN_TEST_PANEL_LANGUAGE");
    if (!language_code.empty()) g_language = language_code;
    g_colours = environment("TREVN_TEST_PANEL_NO_COLOUR") != "1";
    g_presses = parse_presses(environment("TREVN_TEST_PANEL_PRESS"));
    // A copy of the stand-in under another id may not offer the overlay's service: it goes on
    // with its crash note alone.
    const TrevnResult registered = host->register_service(self, TREVN_OVERLAY_PANEL_SERVICE,
                                                          TREVN_OVERLAY_PANEL_VERSION, &kPanelApi);
    if (registered != TREVN_OK) return TREVN_OK;
    if (!g_presses.empty()) {
        const TrevnResult subscribed = host->subscribe(self, "trevn-game.frame", on_frame, nullptr);
        if (subscribed != TREVN_OK) return subscribed;
    }
    return TREVN_OK;
}
