/* An early plugin on the overlay's services, written in C against trevn_overlay.h: it binds
   Ctrl+K (hidden from the game) and the middle button, shows an open panel of a text, three
   texts with values, a separator, an orange square and a button, and logs each callback with
   whether it ran on the game's main thread; at frames 4 and 10 it logs who holds the input.
   With FIXTURE_OVERLAY_MORE_PANELS=1 it opens four more panels shaped like the feature
   plugins' windows, made in reverse order of their titles, one of them taller than the
   screen's room below its place. */
#include <windows.h>

#include "../fixture.h"
#include "trevn/trevn_game.h"
#include "trevn/trevn_overlay.h"

static const TrevnGameApi* g_game;
static const TrevnOverlayInputApi* g_input;

static const char* thread_name(void) {
    return g_game->main_thread_id() == GetCurrentThreadId() ? "on the main thread"
                                                            : "on another thread";
}

static void on_ctrl_k(void* user, const TrevnInputEvent* event) {
    (void)user;
    say("Ctrl+K %s at frame %llu", thread_name(), (unsigned long long)event->frame);
}

static void on_middle_button(void* user, const TrevnInputEvent* event) {
    (void)user;
    say("middle button %s at %d,%d, frame %llu", thread_name(), (int)event->x, (int)event->y,
        (unsigned long long)event->frame);
}

static void on_button(void* user, uint64_t row_id) {
    (void)user;
    say("button %llu %s", (unsigned long long)row_id, thread_name());
}

static void on_frame(const char* event, const void* payload, void* context) {
    (void)event;
    (void)context;
    const TrevnGameFrameEvent* frame = (const TrevnGameFrameEvent*)payload;
    if (frame->frame == 4 || frame->frame == 10) {
        say("capture_flags at frame %llu: %u", (unsigned long long)frame->frame,
            g_input->capture_flags());
    }
}

static TrevnPanelRow row(uint32_t kind, const char* text, const char* value) {
    TrevnPanelRow made;
    memset(&made, 0, sizeof made);
    made.kind = kind;
    made.text = text;
    made.value = value;
    return made;
}

static const char* const kLine =
    "A line as long as the feature windows' lines get in other languages";

static int has_environment(const char* name) {
    char value = 0;
    return GetEnvironmentVariableA(name, &value, 1) != 0;
}

static void more_panels(const TrevnOverlayPanelApi* panels) {
    static const char* const kTitles[] = {"Script errors", "Model reload", "Map legend",
                                          "Inspector"};
    TrevnPanelRow rows[40];
    if (!has_environment("FIXTURE_OVERLAY_MORE_PANELS")) return;
    for (int i = 0; i < 40; ++i) rows[i] = row(TREVN_PANEL_ROW_TEXT, kLine, 0);
    for (int i = 0; i < 4; ++i) {
        TrevnOverlayPanel* panel = 0;
        if (panels->create_panel(kTitles[i], &panel) != TREVN_OK) continue;
        /* The script-errors window grows taller than the room below its place. */
        panels->set_rows(panel, rows, i == 0 ? 40 : 4, sizeof(TrevnPanelRow));
        panels->set_open(panel, 1);
    }
    say("four more panels");
}

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    g_game = (const TrevnGameApi*)host->get_service(self, "trevn-game.game", 1);
    g_input = (const TrevnOverlayInputApi*)host->get_service(self, TREVN_OVERLAY_INPUT_SERVICE,
                                                             TREVN_OVERLAY_INPUT_VERSION);
    const TrevnOverlayPanelApi* panels = (const TrevnOverlayPanelApi*)host->get_service(
        self, TREVN_OVERLAY_PANEL_SERVICE, TREVN_OVERLAY_PANEL_VERSION);
    if (g_game == 0 || g_input == 0 || g_input->size < sizeof(TrevnOverlayInputApi) ||
        panels == 0 || panels->size < sizeof(TrevnOverlayPanelApi)) {
        say("the overlay's services are missing");
        return TREVN_ERROR_NOT_FOUND;
    }

    TrevnOverlayBinding* ctrl_k = 0;
    TrevnOverlayBinding* middle = 0;
    TrevnResult bound =
        g_input->bind(TREVN_KEY_CTRL | 'K', TREVN_INPUT_HIDE_FROM_GAME, on_ctrl_k, 0, &ctrl_k);
    say("bind Ctrl+K: %d; bind the middle button: %d", (int)bound,
        (int)g_input->bind(4, 0, on_middle_button, 0, &middle));

    TrevnPanelRow rows[7];
    rows[0] = row(TREVN_PANEL_ROW_TEXT, "Rows of a plugin", 0);
    rows[1] = row(TREVN_PANEL_ROW_TEXT, "Treasury", "120");
    rows[2] = row(TREVN_PANEL_ROW_TEXT, "Manpower", "18.5k");
    rows[3] = row(TREVN_PANEL_ROW_TEXT, "Stability", "+1");
    rows[4] = row(TREVN_PANEL_ROW_SEPARATOR, 0, 0);
    rows[5] = row(TREVN_PANEL_ROW_COLOUR, "Orange", 0);
    rows[5].colour = 0xFF8000;
    rows[6] = row(TREVN_PANEL_ROW_BUTTON, "Press me", 0);
    rows[6].id = 7;
    TrevnOverlayPanel* panel = 0;
    TrevnResult created = panels->create_panel("Overlay user", &panel);
    TrevnResult filled = panels->set_rows(panel, rows, 7, sizeof(TrevnPanelRow));
    TrevnResult called = panels->set_callback(panel, on_button, 0);
    TrevnResult opened = panels->set_open(panel, 1);
    say("panel: create %d, rows %d, callback %d, open %d, language %s", (int)created, (int)filled,
        (int)called, (int)opened, panels->language());
    more_panels(panels);
    return host->subscribe(self, "trevn-game.frame", on_frame, 0);
}
