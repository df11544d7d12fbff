// Nanoseconds per publish of an event with one subscriber that does nothing: straight through
// the services registry, and as a plugin publishes it through the host table (handle check,
// the event name read under the guard, the exception guard). The game plugin publishes its
// per-frame events this way. Then one publish through the host made cold, as the first of a
// frame is (loader/benchmarks/cold_call.h). Not a test: run it by hand under Wine.
#include <cstdio>
#include <vector>

#include "loader/benchmarks/benchmark_plugin_world.h"
#include "loader/benchmarks/cold_call.h"

namespace {

constexpr int kPublishes = 2'000'000;

void on_tick(const char*, const void*, void* context) {
    auto* ticks = static_cast<volatile uint64_t*>(context);
    *ticks = *ticks + 1;
}

}  // namespace

int main() {
    trevn::bench::PluginWorld world("bench");
    volatile uint64_t ticks = 0;
    if (world.host.subscribe(world.self, "bench.tick", on_tick, const_cast<uint64_t*>(&ticks)) !=
        TREVN_OK)
        return 1;
    const uint64_t payload[2] = {sizeof payload, 0};
    std::printf("services registry:  %7.1f ns per publish\n",
                trevn::bench::nanoseconds_per_call(
                    kPublishes, [&] { world.services.publish("bench.tick", payload); }));
    std::printf("through the host:   %7.1f ns per publish\n",
                trevn::bench::nanoseconds_per_call(
                    kPublishes, [&] { world.host.publish(world.self, "bench.tick", payload); }));
    using trevn::bench::Before;
    std::vector<uint8_t> memory(trevn::bench::kEvictedBytes, 1);
    auto publish = [&] { world.host.publish(world.self, "bench.tick", payload); };
    std::printf("one publish through the host, median of %d (ns): hot %.0f, after 10 ms %.0f, "
                "after 32 MB %.0f\n",
                trevn::bench::kColdCalls,
                trevn::bench::nanoseconds_of_one_call(Before::nothing, memory, publish),
                trevn::bench::nanoseconds_of_one_call(Before::sleep, memory, publish),
                trevn::bench::nanoseconds_of_one_call(Before::eviction, memory, publish));
    return ticks == 2ull * kPublishes + 3ull * trevn::bench::kColdCalls ? 0 : 1;
}
