/* Does for the stand-in what the game plugin does for the game in a benchmark start: in an
   armed start it subscribes to trevn.benchmark_quit and then makes the game quit, here by
   asking the stand-in to leave its frames (it then calls ExitProcess as a game does). */
#include <windows.h>

#include "../fixture.h"
#include "trevn/trevn_benchmark.h"

static void on_quit(const char* event, const void* payload, void* context) {
    (void)event;
    (void)context;
    volatile LONG* quit =
        (volatile LONG*)(void*)GetProcAddress(GetModuleHandleW(0), "standin_quit_requested");
    say("%s (payload %s)", event, payload == 0 ? "null" : "set");
    if (quit != 0) InterlockedExchange(quit, 1);
}

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    const TrevnBenchmarkApi* bench =
        (const TrevnBenchmarkApi*)host->get_service(self, TREVN_BENCHMARK_SERVICE, 1);
    if (bench == 0 || bench->size < TREVN_BENCHMARK_API_SIZE || !bench->armed(self)) {
        return TREVN_OK;
    }
    say("armed: waiting for %s", TREVN_BENCHMARK_QUIT_EVENT);
    return host->subscribe(self, TREVN_BENCHMARK_QUIT_EVENT, on_quit, 0);
}
