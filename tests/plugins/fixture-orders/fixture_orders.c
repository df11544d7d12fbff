/* A gameplay plugin on trevn-game.commands and trevn-game.camera: in every frame of a
   campaign it orders the game speed (5, and 1 once 5 is reached, and so on), chooses option
   1 of pending event 7, and pans the camera once; it logs each answer that differs from the
   one before. */
#include <string.h>

#include "../fixture.h"
#include "trevn/trevn_game.h"

/* Sends the same two orders in each frame while a session exists and turns every answer into text,
   which is logged only when it differs from the last text kept for that order. The speed order
   also feeds back into itself: its answer decides which speed the next frame asks for. Loading
   subscribes to the frame event only once all three services were found, so the frame code uses
   them without checking again. */
static const TrevnGameApi* g_game;
static const TrevnGameCommandsApi* g_commands;
static const TrevnGameCameraApi* g_camera;
static int32_t g_speed = 5;
static char g_last_speed[128];
static char g_last_option[128];
static int g_panned;

static TrevnResult run(TrevnGameCommand* command, char* text, size_t size, const char* what) {
    TrevnGameCommandResult result;
    memset(&result, 0, sizeof result);
    result.size = sizeof result;
    const TrevnResult answer = g_commands->run(g_self, command, &result);
    snprintf(text, size, "%s: answer %d, posted %u, skipped %u, refused %u", what, (int)answer,
             result.posted, result.skipped, result.refused);
    return answer;
}

static void log_changed(char* last, size_t size, const char* text) {
    /* The kept text starts empty, so the first answer to each order is logged. */
    if (strcmp(last, text) == 0) return;
    snprintf(last, size, "%s", text);
    say("%s", text);
}

static void on_frame(const char* event, const void* payload, void* context) {
    (void)event;
    (void)payload;
    (void)context;
    /* Called with no place for the details, since only whether there is a session matters here. */
    if (!g_game->session(0)) return;
    char text[128];
    char what[32];
    TrevnGameCommand command;
    memset(&command, 0, sizeof command);
    command.size = sizeof command;
    command.type = TREVN_GAME_COMMAND_SPEED;
    command.speed = g_speed;
    snprintf(what, sizeof what, "speed %d", (int)g_speed);
    run(&command, text, sizeof text, what);
    log_changed(g_last_speed, sizeof g_last_speed, text);
    /* The text built by run is searched for the answer that nothing was posted and one order was
       skipped. With g_speed 5, "speed 5: answer 0, posted 0, skipped 1, refused 0" makes the next
       frame order speed 1, and the same answer for 1 leads back to 5. */
    if (strstr(text, "answer 0, posted 0, skipped 1") != 0) g_speed = g_speed == 5 ? 1 : 5;

    /* Cleared again so that the speed of the first order does not travel along in the second. */
    memset(&command, 0, sizeof command);
    command.size = sizeof command;
    command.type = TREVN_GAME_COMMAND_EVENT_OPTION;
    command.pending_entry = 7;
    command.option = 1;
    run(&command, text, sizeof text, "event 7 option 1");
    log_changed(g_last_option, sizeof g_last_option, text);

    if (!g_panned) {
        /* Set before the calls, so the pan is tried once even if it fails. */
        g_panned = 1;
        TrevnGameCamera camera;
        memset(&camera, 0, sizeof camera);
        camera.size = sizeof camera;
        const TrevnResult panned = g_camera->pan(1.0f, 0.0f);
        const TrevnResult read = g_camera->read(&camera);
        say("camera: pan answered %d, read answered %d, position x %d, locked %u", (int)panned,
            (int)read, (int)camera.position[0], camera.locked);
    }
}

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    g_game = (const TrevnGameApi*)host->get_service(self, "trevn-game.game", 1);
    g_commands = (const TrevnGameCommandsApi*)host->get_service(self, "trevn-game.commands", 3);
    g_camera = (const TrevnGameCameraApi*)host->get_service(self, "trevn-game.camera", 1);
    if (g_game == 0 || g_commands == 0 || g_camera == 0) return TREVN_ERROR_NOT_FOUND;
    return host->subscribe(self, "trevn-game.frame", on_frame, 0);
}
