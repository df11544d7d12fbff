/* A map mode of a plugin, as a plugin author makes one: registered on tab 4 at load with a
   legend of three entries and a tooltip line, coloured and shown in the first frame of each
   session; the map's events are logged. */
#include "../fixture.h"
#include "trevn/trevn_game.h"
#include "trevn/trevn_map.h"

static const TrevnMapModesApi* g_map;
static TrevnMapMode* g_mode;
static int g_session_began;

/* The dummy province 0, then Stockholm, Uppsala, Paris and Orleans painted; the Baltic Sea
   left to the political map. */
static const uint32_t kColours[6] = {0,
                                     TREVN_MAP_RGB(200, 50, 50),
                                     TREVN_MAP_RGB(50, 200, 50),
                                     TREVN_MAP_RGB(50, 50, 200),
                                     TREVN_MAP_RGB(200, 200, 50),
                                     TREVN_MAP_UNPAINTED};

static size_t tooltip(void* user, TrevnMapMode* mode, int32_t province, char* buffer, size_t size) {
    (void)user;
    (void)mode;
    /* U+2013, an en dash: the game gets it as its own text. */
    const int written = snprintf(buffer, size, "Sample \xE2\x80\x93 province %d", (int)province);
    return written < 0 ? 0 : (size_t)written;
}

static void on_session(const char* event, const void* payload, void* context) {
    (void)event;
    (void)context;
    const TrevnGameSession* session = (const TrevnGameSession*)payload;
    g_session_began = session != NULL && session->change == TREVN_GAME_SESSION_STARTED;
}

static void on_frame(const char* event, const void* payload, void* context) {
    (void)event;
    (void)payload;
    (void)context;
    if (!g_session_began) return;
    g_session_began = 0;
    say("colours: %d", g_map->set_colors(g_mode, kColours, 6));
    say("show: %d", g_map->show_mode(g_mode));
}

static void on_map_event(const char* event, const void* payload, void* context) {
    (void)context;
    const TrevnMapModeEvent* change = (const TrevnMapModeEvent*)payload;
    say("%s %s (shown now: %s)", event, change->id,
        g_map->shown_mode() == change->mode ? "this mode" : "none");
}

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    g_map = (const TrevnMapModesApi*)host->get_service(self, TREVN_MAP_MODES_SERVICE,
                                                       TREVN_MAP_MODES_VERSION);
    if (g_map == NULL || g_map->size < sizeof *g_map) {
        say("no map modes");
        return TREVN_OK;
    }
    TrevnMapModeInfo info;
    memset(&info, 0, sizeof info);
    info.size = sizeof info;
    info.tab = 4;
    info.id = "fixture-map-mode.sample";
    info.label = "Sample \xE2\x80\x93 relief";
    info.description = "The fixture's colours, province by province";
    info.sprite = "GFX_mapmode_sample";
    info.tooltip = tooltip;
    const TrevnResult registered = g_map->register_mode(&info, &g_mode);
    say("register: %d", registered);
    if (registered != TREVN_OK) return TREVN_OK;
    const char* lender = g_map->mode_id_of_number(80);
    say("map mode 80: %s", lender != NULL ? lender : "(none)");

    TrevnMapLegendEntry legend[3];
    memset(legend, 0, sizeof legend);
    legend[0].colour = kColours[1];
    legend[0].label = "Low";
    legend[1].colour = kColours[2];
    legend[1].label = "Middle";
    legend[2].colour = kColours[3];
    legend[2].label = "High";
    say("legend: %d", g_map->set_legend(g_mode, legend, 3, sizeof legend[0]));
    say("show before a session: %d", g_map->show_mode(g_mode));

    host->subscribe(self, "trevn-game.session", on_session, NULL);
    host->subscribe(self, "trevn-game.frame", on_frame, NULL);
    host->subscribe(self, TREVN_MAP_SHOWN_EVENT, on_map_event, NULL);
    host->subscribe(self, TREVN_MAP_HIDDEN_EVENT, on_map_event, NULL);
    return TREVN_OK;
}
