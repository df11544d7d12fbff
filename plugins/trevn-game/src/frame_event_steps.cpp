/*
 * Turns the state seen in a frame into published events. publish_frame_events updates the date
 * first, then compares the player, wars and pending events while the world is open, and finally
 * the out-of-sync state. The trackers in plugin.events remember what was seen before, so the
 * helpers publish only what their update call reports as changed. The session number goes into
 * those updates.
 */
#include "frame_event_steps.h"

#include <cstring>
#include <vector>

#include "trevn/trevn.hpp"
#include "world_readers.h"

namespace trevn_game {
namespace {

void publish_days(const DayEvents& days) {
    // One payload serves all three events, and on a shared boundary the day goes out before the
    // month and the month before the year.
    trevn::Host host{};
    if (days.day) host.publish("trevn-game.day", &days.payload);
    if (days.month) host.publish("trevn-game.month", &days.payload);
    if (days.year) host.publish("trevn-game.year", &days.payload);
}

void publish_player(GamePlugin& plugin, uint64_t session) {
    uint32_t tag = 0;
    // A failed read returns before the tracker is touched, so the last known player stays in place
    // for the next comparison.
    if (read_player_country(plugin.world, tag) != TREVN_OK) return;
    TrevnGamePlayerEvent payload{};
    if (update_player(plugin.events.player, tag, session, payload)) {
        trevn::Host{}.publish("trevn-game.player", &payload);
    }
}

void publish_wars(GamePlugin& plugin, uint64_t session, bool new_day) {
    std::vector<WarChange> changes;
    if (update_wars(plugin.events.wars, plugin.world, session, new_day, changes) != TREVN_OK) {
        return;
    }
    trevn::Host host{};
    for (const WarChange& change : changes) {
        TrevnGameWarEvent payload{};
        payload.size = sizeof payload;
        payload.change = change.change;
        payload.war = change.war.war;
        std::memcpy(payload.attacker, &change.war.attacker, 4);
        std::memcpy(payload.defender, &change.war.defender, 4);
        // Points into the local changes vector, so the name is valid only during the publish call;
        // a subscriber that keeps it must copy it.
        payload.name = change.war.name.c_str();
        payload.session = session;
        host.publish("trevn-game.war", &payload);
    }
}

void publish_pending_events(GamePlugin& plugin, uint64_t session) {
    std::vector<PendingChange> changes;
    uint32_t tag = 0;
    if (update_pending_events(plugin.events.pending, plugin.world, session, tag, changes) !=
        TREVN_OK) {
        return;
    }
    trevn::Host host{};
    for (const PendingChange& change : changes) {
        TrevnGamePendingEventEvent payload{};
        payload.size = sizeof payload;
        payload.change = change.change;
        payload.entry = change.entry;
        // The same country tag goes into every change of this batch.
        std::memcpy(payload.country, &tag, 4);
        payload.session = session;
        host.publish("trevn-game.pending_event", &payload);
    }
}

void publish_out_of_sync(GamePlugin& plugin, const GameSnapshot& snapshot, bool session_open) {
    const uint64_t session = plugin.tracker.number();
    TrevnGameOosEvent payload{};
    // Nothing is logged or published unless the tracker reports a change.
    if (!update_out_of_sync(plugin.events.oos, session_open, session, snapshot.out_of_sync,
                            payload)) {
        return;
    }
    trevn::Host host{};
    host.log(TREVN_LOG_INFO, "out of sync: detected {}, paused {} (session {})",
             (payload.state & TREVN_GAME_OOS_DETECTED) != 0,
             (payload.state & TREVN_GAME_OOS_PAUSED) != 0, session);
    host.publish("trevn-game.oos", &payload);
}

}  // namespace

void warn_events_dropped(GamePlugin& plugin) noexcept {
    if (plugin.frame.events_dropped_logged) return;
    // Set before logging, so later calls stay silent.
    plugin.frame.events_dropped_logged = true;
    trevn::Host{}.log(TREVN_LOG_WARNING,
                      "out of memory: a frame's player, war or pending-event events were dropped; "
                      "they are compared again in a later frame (logged once)");
}

void publish_frame_events(GamePlugin& plugin, const GameSnapshot& snapshot, bool session_open) {
    const uint64_t session = plugin.tracker.number();
    // Runs without an open session too, and must come before the war step, which takes days.day.
    const DayEvents days = plugin.events.date.update(session_open, session, snapshot.date);
    publish_days(days);
    // A save loaded by this frame's work closed the world for the rest of the frame.
    const bool world_open = session_open && plugin.world_registered &&
                            plugin.frame.session_swaps.load() == plugin.frame.frame_start_swaps;
    if (world_open) {
        // Each comparison is its own tracker step, in the order player, wars, pending events.
        run_tracker_step(plugin, [&] { publish_player(plugin, session); });
        run_tracker_step(plugin, [&] { publish_wars(plugin, session, days.day); });
        run_tracker_step(plugin, [&] { publish_pending_events(plugin, session); });
    }
    // Depends on a readable snapshot and not on world_open, so the state is still followed when
    // the world is closed or no session is open.
    if (snapshot.readable) publish_out_of_sync(plugin, snapshot, session_open);
}

}  // namespace trevn_game
