/* An early plugin on trevn-game.game, written in C against trevn_game.h: at the end of each
   frame it logs what the service answers whenever that changed, and a thread of its own asks
   for work on the main thread once the game is ready. */
#include <string.h>
#include <windows.h>

#include "../fixture.h"
#include "trevn/trevn_game.h"

/* Turns the answers of the game service into one line of text per frame and logs it only when it
   differs from the last one logged. Loading fetches the service, starts a thread and subscribes to
   the frame event; from then on each event goes through describe, whose text is compared with
   g_shown. The thread polls until the game is ready, then hands over queued to be run on the main
   thread. Both paths read g_game, so it has to be set before either starts. */
static const TrevnGameApi* g_game;
static char g_shown[512];

static void describe(char* text, size_t size) {
    TrevnGameSession session;
    TrevnGameDate date;
    int32_t speed = 0;
    int32_t paused = 0;
    uint32_t keys = 0;
    char session_text[64] = "none";
    char date_text[32] = "none";
    if (g_game->session(&session)) {
        snprintf(session_text, sizeof session_text, "%llu (ironman %u, multiplayer %u)",
                 (unsigned long long)session.number, session.ironman, session.multiplayer);
    }
    if (g_game->date(&date)) {
        snprintf(date_text, sizeof date_text, "%d-%02d-%02d", date.year, date.month, date.day);
    }
    g_game->speed(&speed);
    g_game->paused(&paused);
    /* Asked in a statement of its own because C leaves the order of arguments open: inside the
       call below, keys could be read before it was filled. */
    uint32_t keyboard = g_game->keyboard(&keys);
    const char* folder = g_game->user_dir();
    snprintf(text, size,
             "ready %u, main thread %s, menu %u, session %s, date %s, speed %d, paused %d, "
             "out of sync %u, keyboard %u/%u, user dir %s",
             g_game->is_ready(), g_game->main_thread_id() == GetCurrentThreadId() ? "yes" : "no",
             g_game->in_main_menu(), session_text, date_text, (int)speed, (int)paused,
             g_game->out_of_sync(), keyboard, keys, folder != 0 ? folder : "none");
}

static void on_frame(const char* event, const void* payload, void* context) {
    (void)event;
    (void)context;
    const TrevnGameFrameEvent* frame = (const TrevnGameFrameEvent*)payload;
    char text[512];
    describe(text, sizeof text);
    /* g_shown starts empty, so the first frame is logged; both buffers hold 512 bytes, so the copy
       fits. */
    if (strcmp(text, g_shown) != 0) {
        strcpy(g_shown, text);
        say("frame %llu: %s", (unsigned long long)frame->frame, text);
    }
}

static void queued(void* context) {
    say("queued work ran on the main thread: %s",
        g_game->main_thread_id() == GetCurrentThreadId() && context == &g_game ? "yes" : "no");
}

static DWORD WINAPI asker(void* unused) {
    (void)unused;
    /* Stops waiting after 3000 short sleeps and asks anyway, so an answer is logged even if the
       game never gets ready. */
    for (int i = 0; i < 3000 && !g_game->is_ready(); ++i) Sleep(1);
    TrevnResult result = g_game->run_on_main_thread(queued, &g_game);
    say("run_on_main_thread from another thread answered %d", (int)result);
    return 0;
}

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    g_game = (const TrevnGameApi*)host->get_service(self, "trevn-game.game", 1);
    if (g_game == 0 || g_game->size < sizeof(TrevnGameApi)) return TREVN_ERROR_NOT_FOUND;
    say("run_on_main_thread(NULL) answers %d; restart answers %d",
        (int)g_game->run_on_main_thread(0, 0), (int)g_game->restart(self, 0));
    HANDLE thread = CreateThread(0, 0, asker, 0, 0, 0);
    if (thread != 0) CloseHandle(thread);
    return host->subscribe(self, "trevn-game.frame", on_frame, 0);
}
