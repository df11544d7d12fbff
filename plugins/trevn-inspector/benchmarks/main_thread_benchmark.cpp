// What the inspector costs the game's main thread, where its reads run at the end of a frame:
// the read of the key that finds nothing changed (the common case, at most a few times a
// second), and a full read of the snapshot of a province, its owner and the player's country
// with sections at the window's limit, over a world whose answers cost nothing. Not a test:
// run it by hand under Wine.
#include <windows.h>

#include <cstdio>

#include "../tests/fake_world.h"
#include "inspector_plugin.h"
#include "plugins/common/benchmarks/stopwatch.h"

namespace {

TrevnGameDate g_date{sizeof(TrevnGameDate), 1444, 11, 11, 1};

uint32_t date(TrevnGameDate* out) {
    *out = g_date;
    return 1;
}

TrevnResult run_now(void (*fn)(void*), void* ctx) {
    fn(ctx);
    return TREVN_OK;
}

}  // namespace

int main() {
    TrevnGameApi game{};
    game.size = sizeof game;
    game.date = &date;
    game.run_on_main_thread = &run_now;

    inspector::testing::FakeWorld world;
    world.fill_campaign();
    world.view_result = TREVN_OK;
    world.viewed = 3;
    // Every section of the three entities at 60 entries or more.
    for (auto* scope : {&world.countries["SWE"], &world.countries["FRA"], &world.provinces[3]}) {
        world.many_flags(*scope, 80);
        scope->variable_order.clear();
        for (int i = 0; i < 60; ++i) {
            const std::string name = "variable_" + std::to_string(i);
            scope->variable_order.push_back(name);
            scope->variables[name] = {TREVN_OK, i * 250};
        }
    }

    inspector::InspectorState& state = inspector::inspector_state();
    state.game = &game;
    state.world = &world.table;

    inspector::read_on_main_thread(nullptr);
    const double unchanged =
        trevn::kit::microseconds_each(20000, [] { inspector::read_on_main_thread(nullptr); });
    const double full = trevn::kit::microseconds_each(500, [&] {
        state.force_read.store(true);
        inspector::read_on_main_thread(nullptr);
    });
    const double rows = trevn::kit::microseconds_each(500, [&] {
        std::lock_guard<std::mutex> hold(state.mutex);
        const inspector::RowList built =
            inspector::build_rows(state.shared.snapshot, state.shared.collapsed, 0);
        if (built.rows().empty()) std::printf("no rows\n");
    });
    std::printf("main thread, key unchanged: %.2f us a read\n", unchanged);
    std::printf("main thread, full snapshot (3 entities, sections at the limit): %.1f us\n", full);
    std::printf("worker thread, rows of that snapshot: %.1f us\n", rows);
    return 0;
}
