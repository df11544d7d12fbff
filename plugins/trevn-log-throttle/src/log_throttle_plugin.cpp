/*
 * Brings the plugin up in one pass: settings go into the shared plugin state, then the message
 * service and the window are set up, and the game's sink slots are swapped last. Subscriptions
 * keep four of the settings current afterwards, while the selection of logs stays as read here.
 */
#include "log_throttle_plugin.h"

#include <string>

#include "log_throttle_settings.hpp"
#include "log_throttle_symbols.hpp"
#include "messages_service.h"
#include "plugin_state.h"
#include "script_errors_window.h"
#include "sink_swaps.h"

using namespace log_throttle;

void LogThrottle::load(trevn::Host& host) {
    PluginState& state = plugin_state();
    // The offsets that the verified bytes of channel_log_path hold.
    state.file_offset = sym::Types::channel_log_path::file;
    state.path_offset = sym::Types::channel_log_path::path;

    const std::string logs = cfg::logs.get();
    state.selection = parse_logs(logs);
    state.repeats.store(cfg::repeats.get());
    state.report_seconds.store(cfg::report_seconds.get());
    state.full_log.store(cfg::full_log.get());

    // The callbacks capture nothing: each fetches the state and the value in effect when it runs.
    host.subscribe_setting(cfg::repeats, [] { plugin_state().repeats.store(cfg::repeats.get()); });
    host.subscribe_setting(cfg::report_seconds,
                           [] { plugin_state().report_seconds.store(cfg::report_seconds.get()); });
    host.subscribe_setting(cfg::full_log,
                           [] { plugin_state().full_log.store(cfg::full_log.get()); });
    host.register_service(TREVN_LOG_THROTTLE_MESSAGES_SERVICE, TREVN_LOG_THROTTLE_MESSAGES_VERSION,
                          &messages_api());

    init_window(host, state.window, state.messages, cfg::panel.get());
    host.subscribe_setting(cfg::panel,
                           [] { on_panel_setting(plugin_state().window, cfg::panel.get()); });

    // An empty selection leaves both sink slots as they are, though the service and the window
    // have been set up by now.
    if (state.selection.empty()) {
        host.log(TREVN_LOG_INFO, "no logs to throttle (logs = \"{}\"); nothing changed", logs);
        return;
    }
    // From this swap on a write by the game can reach sink_write, so the offsets, selection and
    // limits are stored before it.
    host.swap_pointer(state.write_swap, sym::file_sink_write_slot, &sink_write);
    host.swap_pointer(state.destroy_swap, sym::file_sink_destroy_slot, &sink_destroy);
    host.log(TREVN_LOG_INFO, "throttling {} after {} lines per message, reports every {} s{}",
             state.selection.all ? std::string("every log") : logs, state.repeats.load(),
             state.report_seconds.load(), state.full_log.load() ? " (off: full_log)" : "");
}
