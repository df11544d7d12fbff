/* Takes part in benchmark starts: declares a field of every kind in its load, sets them from
   its frame hook in the first frame, reports its own open cost and calls done at frame 4.
   Its setting open_cost_ms (1.5 unless TREVN_FIXTURE_BENCH_OPEN_COST_MS gives another) is the
   time it reports for opening its 7 files: 1.5 ms is a cold start by a plugin's measure, a
   tenth of a millisecond a warm one. */
#include <stdlib.h>

#include "../fixture.h"
#include "trevn/trevn_benchmark.h"

static const TrevnBenchmarkApi* bench;
static int (*original_frame)(int);
static const char* const cache_options[] = {"cold", "warm"};
static const char* const never_options[] = {"a", "b"};

static double open_cost_ms(void) {
    const char* text = getenv("TREVN_FIXTURE_BENCH_OPEN_COST_MS");
    char* end = 0;
    double value = text != 0 ? strtod(text, &end) : 0.0;
    return text != 0 && end != text && *end == 0 && value >= 0.0 ? value : 1.5;
}

static int frame_detour(int frame) {
    if (frame == 1) {
        say("set: %d %d %d %d %d", bench->set_int(g_self, "load.files", 42),
            bench->set_number(g_self, "load.ms", 12.5),
            bench->set_enum(g_self, "cache.state", "warm"),
            bench->set_flag(g_self, "cache.used", 2), bench->open_cost(g_self, 7, open_cost_ms()));
    }
    if (frame == 4) say("done: %d", bench->done(g_self));
    return original_frame(frame);
}

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    bench = (const TrevnBenchmarkApi*)host->get_service(self, TREVN_BENCHMARK_SERVICE, 1);
    if (bench == 0 || bench->size < TREVN_BENCHMARK_API_SIZE) {
        say("no trevn.benchmark");
        return TREVN_OK;
    }
    const TrevnBenchmarkField fields[] = {
        {"load.files", TREVN_BENCHMARK_INT, TREVN_BENCHMARK_UNIT_COUNT, "Files loaded", 0, 0},
        {"load.ms", TREVN_BENCHMARK_NUMBER, TREVN_BENCHMARK_UNIT_MS, 0, 0, 0},
        {"cache.state", TREVN_BENCHMARK_ENUM, 0, "Cache", cache_options, 2},
        {"cache.used", TREVN_BENCHMARK_FLAG, 0, 0, 0, 0},
        {"never", TREVN_BENCHMARK_ENUM, 0, 0, never_options, 2},
    };
    say("armed %d, declared: %d", bench->armed(self), bench->declare(self, fields, 5));
    return host->hook_function(self, FRAME_SYMBOL, (void*)frame_detour, (void**)&original_frame, 0);
}
