// Nanoseconds per call of the control and benchmark services' slots that a plugin may call on
// every frame (the overlay draws the loader's state and its own translated texts; a plugin
// may count into a benchmark field), with the record, texts and field name on the caller's
// stack as plugins pass them. Each reads and writes the caller's memory under the guard. Not
// a test: run it by hand under Wine.
#include <cstdio>

#include "loader/benchmark/benchmark_service.h"
#include "loader/benchmarks/benchmark_plugin_world.h"
#include "loader/control/control_api.h"
#include "loader/control/control_state.h"

namespace {

constexpr int kCalls = 1'000'000;

template <class Call>
void report(const char* slot, int& failures, Call call) {
    std::printf("%-22s %7.1f ns per call\n", slot,
                trevn::bench::nanoseconds_per_call(kCalls, [&] { failures += call() ? 0 : 1; }));
}

}  // namespace

int main() {
    trevn::bench::PluginWorld world("bench-overlay");
    TrevnPlugin* self = world.self;
    trevn::PreparedControlState prepared;
    prepared.plugin_manager = world.manager.get();
    prepared.session_gate = &world.gate;
    prepared.language = "de";
    prepared.plugin_translations["bench-overlay"]["Plugins loaded at this start"] =
        "Bei diesem Start geladene Plugins";
    trevn::ControlState state(std::move(prepared));
    const TrevnControlApi* control = trevn::control_api_table();

    trevn::BenchmarkService benchmark(false, {});
    const TrevnBenchmarkApi* bench = trevn::benchmark_api_table();
    const TrevnBenchmarkField field = {"frames.drawn", TREVN_BENCHMARK_INT, 0, nullptr, nullptr, 0};
    self->in_load = true;
    if (bench->declare(self, &field, 1) != TREVN_OK) return 1;
    self->in_load = false;

    int failures = 0;
    report("control status:", failures, [&] {
        TrevnControlStatus status{};
        status.size = sizeof status;
        control->status(&status);
        return status.plugin_count == 1;
    });
    report("control plugin_at:", failures, [&] {
        TrevnControlPlugin plugin{};
        plugin.size = sizeof plugin;
        return control->plugin_at(0, &plugin) == 1;
    });
    report("control setting_count:", failures,
           [&] { return control->setting_count("bench-overlay") == 0; });
    report("control translate:", failures, [&] {
        const char* english = "Plugins loaded at this start";
        return control->translate("bench-overlay", english) != english;
    });
    report("control switch_state:", failures, [&] {
        TrevnControlSwitch now{};
        now.size = sizeof now;
        return control->switch_state("bench-overlay", 0, &now) == 1;
    });
    report("benchmark set_int:", failures,
           [&] { return bench->set_int(self, "frames.drawn", 1) == TREVN_OK; });
    return failures == 0 ? 0 : 1;
}
