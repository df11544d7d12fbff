// Microseconds that trevn-script adds to the game's work: the day end with 8 subscribers (once
// a game day, on the game's thread), the member reader for a word that is no plugin's with 256
// keys registered (every member of every effect the game parses), and the evaluation of a
// has_dlc trigger naming a plugin. The game's own functions and the subscribers are empty, so
// the figures are the plugin's cost alone. Not a test: run it by hand under Wine.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "day_end.h"
#include "has_dlc.h"
#include "plugin_effects.h"
#include "plugins/common/benchmarks/stopwatch.h"
#include "script_state.h"
#include "sdk/host_state.h"

namespace {

using trevn::kit::microseconds_each;

using namespace trevn_script;

void no_log(TrevnPlugin*, TrevnLogLevel, const char*) {}

// Every plugin of the control table: loaded, gameplay, early, acting.
int32_t plugin_of(TrevnPlugin*, TrevnControlPlugin* out) {
    out->id = "bench";
    out->state = "loaded";
    out->early = 1;
    out->affects_gameplay = 1;
    return 1;
}

void game_daily_tick(void*) {}
void game_read_member(void*, void*, int) {}
void subscriber(void*, const TrevnScriptDayEnd*) {}
void execute(void*, const TrevnScriptEffectCall*) {}

}  // namespace

int main() {
    static TrevnGameInfo game_info{};
    static TrevnHost host{};
    host.size = sizeof host;
    host.api_version = TREVN_HOST_API_VERSION;
    host.version = "1.27.0";
    host.game = &game_info;
    host.log = &no_log;
    trevn::keep_host(&host, reinterpret_cast<TrevnPlugin*>(0x1000));
    static TrevnControlApi control{};
    control.size = sizeof control;
    control.plugin_of = &plugin_of;

    ScriptState& state = script_state();
    state.control = &control;
    state.day_end_present = true;
    state.date_offset = 0x1DD0;
    state.daily_tick_hook.original = reinterpret_cast<void*>(&game_daily_tick);
    state.read_member_hook.original = reinterpret_cast<void*>(&game_read_member);
    TrevnPlugin* caller = reinterpret_cast<TrevnPlugin*>(0x2000);
    for (int i = 0; i < 8; ++i) state.day_end.subscribe(caller, owner_facts(&control, caller), subscriber, nullptr);
    for (int i = 0; i < 256; ++i) {
        const std::string key = "bench_key_" + std::to_string(i);
        TrevnScriptEffect effect{sizeof effect, 0, key.c_str(), execute, nullptr, nullptr};
        state.effects.register_effect(caller, owner_facts(&control, caller), &effect);
    }
    static uint8_t game_state[0x2000] = {};
    static uint8_t reader[0x600] = {};
    state.effect_places.lhs = 0x30;
    std::memcpy(reader + 0x30 + 4, "bench_key_unknown", 18);
    std::printf("day end, 8 subscribers: %.3f us\n",
                microseconds_each(100000, [] { on_daily_tick(game_state); }));
    std::printf("member reader, a word of no plugin, 256 keys: %.3f us\n",
                microseconds_each(100000, [] { on_read_member(nullptr, reader, 15); }));
    std::memcpy(reader + 0x30 + 4, "add_treasury", 13);
    std::printf("member reader, a first byte no key has: %.3f us\n",
                microseconds_each(100000, [] { on_read_member(nullptr, reader, 40); }));
    state.names.open_session(true, {"bench"});
    state.names.find_or_add("bench");
    state.trigger_places.index_offset = 0x6C;
    static uint8_t trigger[0x70] = {};
    std::printf("has_dlc evaluation: %.3f us\n",
                microseconds_each(1000000, [] {
                    trevn_script_has_dlc_evaluate(trigger, nullptr, nullptr, nullptr);
                }));
    return 0;
}
