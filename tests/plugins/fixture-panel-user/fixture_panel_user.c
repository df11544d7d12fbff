/* Fills a panel of the overlay's panel service, as a feature plugin fills its window: every
   kind of row, a refused stride, its callback and its language; a pressed button adds a row. */
#include "../fixture.h"
#include "trevn/trevn_overlay.h"

/* The load function fetches the panel service, creates a panel, fills it, registers on_press and
   opens it, logging the answer of each call, including calls with bad arguments. Both globals are
   set during the load, before the callback is registered, so on_press uses them without a check. */
static const TrevnOverlayPanelApi* g_panel_api;
static TrevnOverlayPanel* g_panel;

/* Zeroes the row first, so a field not set here is 0. The text pointers are stored as given; the
   strings must outlive the row, as the literals used here do. */
static TrevnPanelRow row_of(uint32_t kind, const char* text, const char* value, uint64_t id,
                            uint32_t colour) {
    TrevnPanelRow row;
    memset(&row, 0, sizeof row);
    row.kind = kind;
    row.text = text;
    row.value = value;
    row.id = id;
    row.colour = colour;
    return row;
}

static void on_press(void* user, uint64_t row_id) {
    (void)user;
    say("pressed row %llu", (unsigned long long)row_id);
    TrevnPanelRow rows[2];
    rows[0] = row_of(TREVN_PANEL_ROW_TEXT, "Pressed", "yes", 0, 0);
    /* Keeps id 7 from the load, so another press of this button logs the same id. */
    rows[1] = row_of(TREVN_PANEL_ROW_BUTTON, "Press me", NULL, 7, 0);
    say("rows after the press: %d", g_panel_api->set_rows(g_panel, rows, 2, sizeof rows[0]));
}

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    g_panel_api = (const TrevnOverlayPanelApi*)host->get_service(
        self, TREVN_OVERLAY_PANEL_SERVICE, TREVN_OVERLAY_PANEL_VERSION);
    /* A table smaller than this header's struct could lack the later functions. The load still
       returns TREVN_OK, so a missing service is logged and is not a load failure. */
    if (g_panel_api == NULL || g_panel_api->size < sizeof *g_panel_api) {
        say("no panel service");
        return TREVN_OK;
    }
    TrevnOverlayPanel* unused = NULL;
    say("empty title: %d", g_panel_api->create_panel("", &unused));
    say("create: %d", g_panel_api->create_panel("Fixture panel", &g_panel));
    TrevnPanelRow rows[4];
    rows[0] = row_of(TREVN_PANEL_ROW_TEXT, "Stockholm", "12", 0, 0);
    rows[1] = row_of(TREVN_PANEL_ROW_BUTTON, "Press me", NULL, 7, 0);
    rows[2] = row_of(TREVN_PANEL_ROW_SEPARATOR, NULL, NULL, 0, 0);
    rows[3] = row_of(TREVN_PANEL_ROW_COLOUR, "Sweden", NULL, 0, 0x1E90FF);
    /* An odd stride cannot be the size of a struct that holds aligned pointers. */
    say("stride 31: %d", g_panel_api->set_rows(g_panel, rows, 4, 31));
    say("rows without the colour: %d", g_panel_api->set_rows(g_panel, rows, 3, sizeof rows[0]));
    say("rows: %d", g_panel_api->set_rows(g_panel, rows, 4, sizeof rows[0]));
    say("callback: %d", g_panel_api->set_callback(g_panel, on_press, NULL));
    const TrevnResult opened = g_panel_api->set_open(g_panel, 1);
    say("open: %d, is open %d", opened, g_panel_api->is_open(g_panel));
    /* The address of a local variable stands in for a handle that create_panel never gave out. */
    say("stray handle: %d", g_panel_api->set_open((TrevnOverlayPanel*)&unused, 1));
    say("language %s", g_panel_api->language());
    return TREVN_OK;
}
