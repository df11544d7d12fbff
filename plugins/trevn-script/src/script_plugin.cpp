/*
 * Sets the plugin up at load and reports on it once the game is ready. The load takes the control
 * table first, then tests three groups of symbols and sets up those that are complete, with a
 * warning for each that is not. It throws when the table is unusable or all three groups are
 * incomplete. The flags it keeps in the shared state later choose the wording of the ready line.
 */
#include "script_plugin.h"

#include "day_end.h"
#include "has_dlc.h"
#include "plugin_effects.h"
#include "script_state.h"
#include "script_symbols.hpp"
#include "trevn/trevn_control.h"

namespace trevn_script {
namespace {

// The table must reach plugin_of (slot 19).
constexpr uint64_t kControlTableNeeded = 168;

// One absent symbol makes the whole group absent, so a setup never starts with half of what it
// needs.
template <class... Symbols>
bool group_present(const trevn::Host& host, const Symbols&... symbols) {
    return (host.has(symbols) && ...);
}

// Needs both daily_tick symbols. The date offset is stored before the hook goes in, because the
// detour may run as soon as it is installed.
void setup_day_end(trevn::Host& host) {
    ScriptState& state = script_state();
    state.date_offset = static_cast<uint32_t>(host.symbol_value(sym::daily_tick_date_site, "date"));
    host.hook_function(state.daily_tick_hook, sym::daily_tick, &on_daily_tick);
    host.register_service(TREVN_SCRIPT_DAY_END_SERVICE, TREVN_SCRIPT_VERSION, &day_end_api());
}

}  // namespace

std::string game_ready_line() {
    const ScriptState& state = script_state();
    const std::string tail = day_end_summary() + "; " + has_dlc_summary();
    if (!state.effects_present) return "game ready: no effects on this build; " + tail;
    return "game ready: " + effects_summary() + "; " + tail;
}

void on_game_ready() {
    trevn::Host{}.log(TREVN_LOG_INFO, "{}", game_ready_line());
}

}  // namespace trevn_script

using namespace trevn_script;

void TrevnScript::load(trevn::Host& host) {
    ScriptState& state = script_state();
    const auto* control = static_cast<const TrevnControlApi*>(
        host.get_service(TREVN_CONTROL_SERVICE, TREVN_CONTROL_VERSION));
    // Checked before any hook or service is set up, so this throw leaves nothing half installed.
    if (control == nullptr || control->size < kControlTableNeeded) {
        throw trevn::Error(TREVN_ERROR_UNSUPPORTED,
                           "trevn.control has no plugin_of; this Trevn is older than the plugin");
    }
    // Stored ahead of the setups below, since hooks they install may run at once and share this
    // state.
    state.control = control;

    state.effects_present =
        group_present(host, sym::effect_read_member, sym::effect_lhs_site, sym::effect_assign_site,
                      sym::effect_set_token, sym::effect_ctor, sym::effect_vtable_site,
                      sym::effect_dtor, sym::array_append, sym::scope_province_site,
                      sym::scope_country_site, sym::cstring_from_text);
    state.day_end_present = group_present(host, sym::daily_tick, sym::daily_tick_date_site);
    const bool has_dlc_present =
        group_present(host, sym::has_dlc_assign, sym::set_session, sym::has_dlc_make);

    // has_dlc alone is enough to load: with only its group present the plugin goes on, and the two
    // warnings below are logged.
    if (!state.effects_present && !state.day_end_present) {
        if (!has_dlc_present) {
            throw trevn::Error(TREVN_ERROR_NOT_DECLARED,
                               "neither the effects', the day end's nor has_dlc's symbols are on "
                               "this build");
        }
        setup_has_dlc(host);
    } else if (has_dlc_present) {
        setup_has_dlc(host);
    } else {
        host.log(TREVN_LOG_WARNING,
                 "has_dlc's symbols are absent on this build: no plugin names in has_dlc");
    }
    if (state.effects_present) {
        setup_effects(host);
    } else {
        host.log(TREVN_LOG_WARNING,
                 "the effects' symbols are absent on this build: no trevn-script.effects");
    }
    if (state.day_end_present) {
        setup_day_end(host);
    } else {
        host.log(TREVN_LOG_WARNING,
                 "the day end's symbols are absent on this build: no trevn-script.day_end");
    }
    host.subscribe("trevn-game.ready", [](const void*) { on_game_ready(); });
}
