/* Stands in for the game plugin where the loader needs it: from its frame hook it tells
   everyone, once, that the game is ready, and that a game session starts and ends at the
   frames the stand-in's command line names (--session FRAME:KINDS, --session-end FRAME). */
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "../fixture.h"

/* The game plugin's record of a session change. */
struct GameSession {
    uint32_t size;
    uint32_t change; /* 1 started, 2 ended */
    uint32_t ironman;
    uint32_t multiplayer;
    uint64_t number;
};

static int (*original_frame)(int);
static int published;
static int session_start = -1;
static int session_end = -1;
static uint32_t session_ironman;
static uint32_t session_multiplayer;

static void publish_session(uint32_t change) {
    struct GameSession session = {sizeof session, change, session_ironman, session_multiplayer, 1};
    g_host->publish(g_self, "trevn-game.session", &session);
}

static int frame_detour(int frame) {
    if (frame >= 2 && !published) {
        published = 1;
        g_host->publish(g_self, "trevn-game.ready", 0);
    }
    if (frame == session_start) publish_session(1);
    if (frame == session_end) publish_session(2);
    return original_frame(frame);
}

static void read_command_line(void) {
    const char* line = GetCommandLineA();
    const char* start = strstr(line, "--session ");
    if (start != 0) {
        char* after = 0;
        session_start = (int)strtol(start + strlen("--session "), &after, 10);
        char kinds[32] = {0};
        if (*after == ':') {
            for (int i = 0; i < 31 && after[1 + i] != '\0' && after[1 + i] != ' '; ++i) {
                kinds[i] = after[1 + i];
            }
        }
        session_ironman = strstr(kinds, "ironman") != 0;
        session_multiplayer = strstr(kinds, "multiplayer") != 0;
    }
    const char* end = strstr(line, "--session-end ");
    if (end != 0) session_end = atoi(end + strlen("--session-end "));
}

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    read_command_line();
    return host->hook_function(self, FRAME_SYMBOL, (void*)frame_detour, (void**)&original_frame, 0);
}
