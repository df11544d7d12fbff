/*
 * Compares what the game shows in this frame with what a tracker kept from an earlier one, and
 * turns the differences into payloads and change lists for the caller to publish. The war and
 * pending-event comparisons read into spare lists of the tracker and swap them in only after every
 * read has succeeded, so a failed read leaves the kept lists for a later comparison. Within a
 * frame list_frame_pending_entries comes before update_pending_events, which counts an entry only
 * if it stands in the two listings kept there and in the list as it is read again.
 */
#include "frame_events.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game_date.h"
#include "world_pending.h"
#include "world_readers.h"
#include "world_wars.h"

namespace trevn_game {
namespace {

// Rounds down rather than toward zero, so that a day is 24 hours long below zero too: hours 23 and
// 24 give 0 and 1, and hour -1 gives -1 where integer division would give 0.
int64_t whole_days(int32_t hours) {
    return static_cast<int64_t>(std::floor(static_cast<double>(hours) / 24.0));
}

// A handle that comes back with another start or other tags counts as another war. The name plays
// no part, so a lookup can run before the name is read.
bool same_war(const WarEntry& a, const WarEntry& b) {
    return a.war == b.war && a.start == b.start && a.attacker == b.attacker &&
           a.defender == b.defender;
}

template <class T, class Same>
bool contains(const std::vector<T>& list, const T& item, Same same) {
    return std::any_of(list.begin(), list.end(), [&](const T& other) { return same(other, item); });
}

bool same_key(const PendingEntryKey& a, const PendingEntryKey& b) {
    return a == b;
}

// The wars as they run now, into the tracker's reading list, names taken over from its list
// where the war is the same. The reading list's entries are overwritten in place.
TrevnResult read_wars(WarTracker& tracker, const WorldLayout& layout, uint64_t session) {
    std::vector<uint64_t>& handles = tracker.handles;
    if (const TrevnResult listed = list_wars(layout, handles); listed != TREVN_OK) return listed;
    const bool ours = tracker.valid && tracker.session == session;
    std::vector<WarEntry>& wars = tracker.reading;
    wars.resize(handles.size());
    for (size_t i = 0; i < handles.size(); ++i) {
        const uint64_t handle = handles[i];
        // A null entry of the list is never a war to read.
        if (handle == 0) return TREVN_ERROR_NOT_FOUND;
        TrevnGameWar record{};
        if (const TrevnResult read = read_listed_war(layout, handle, record); read != TREVN_OK) {
            return read;
        }
        WarEntry& entry = wars[i];
        entry.war = handle;
        std::memcpy(&entry.attacker, record.attacker, 4);
        std::memcpy(&entry.defender, record.defender, 4);
        const TrevnResult started = listed_war_start(layout, handle, entry.start);
        if (started == TREVN_ERROR_NOT_DECLARED) {
            entry.start = 0;
        } else if (started != TREVN_OK) {
            return started;
        }
        // Needs the handle, the tags and the start filled in above. A name is taken over only from
        // a list of this session, which spares reading the game's string again.
        const auto known = std::find_if(tracker.wars.begin(), tracker.wars.end(),
                                        [&](const WarEntry& old) { return same_war(old, entry); });
        if (ours && known != tracker.wars.end()) {
            entry.name = known->name;
        } else if (const TrevnResult named = read_listed_war_name(layout, handle, entry.name);
                   named != TREVN_OK) {
            return named;
        }
    }
    return TREVN_OK;
}

// The stable entries of this frame's listing, read into `entries`.
TrevnResult list_stable(const PendingEventTracker& tracker, const WorldLayout& layout,
                        std::vector<PendingEntryKey>& entries,
                        std::vector<PendingEntryKey>& stable) {
    // Reads the list afresh, since work done in the frame may have changed it after the early
    // listing. Stable keys are appended to whatever `stable` already holds.
    if (const TrevnResult listed = list_pending_entries(layout, entries); listed != TREVN_OK) {
        return listed;
    }
    for (const PendingEntryKey& key : entries) {
        if (pending_entry_stable(tracker, key)) stable.push_back(key);
    }
    return TREVN_OK;
}

}  // namespace

DayEvents DateTracker::update(bool open, uint64_t session_number, int32_t hours_now) {
    DayEvents events;
    if (!open) {
        valid = false;
        return events;
    }
    const bool compare = valid && session == session_number;
    const int32_t before = hours;
    valid = true;
    session = session_number;
    hours = hours_now;
    if (!compare) return events;
    // Counts the day boundaries passed, not spans of 24 hours: from hour 47 to 49 is 1 day (2 -
    // 1), from 25 to 47 none. A date that went back publishes nothing, but the next update
    // compares with it.
    const int64_t days = whole_days(hours_now) - whole_days(before);
    if (days <= 0) return events;
    TrevnGameDayEvent& payload = events.payload;
    payload.size = sizeof payload;
    payload.days = static_cast<int32_t>(std::min<int64_t>(days, INT32_MAX));
    payload.now = date_from_hours(hours_now);
    payload.now.session = session_number;
    payload.before = date_from_hours(before);
    payload.before.session = session_number;
    events.day = true;
    events.year = payload.now.year != payload.before.year;
    // A change of year counts as one of month too, as the month's number alone would miss a jump
    // of exactly twelve months.
    events.month = events.year || payload.now.month != payload.before.month;
    return events;
}

bool update_player(PlayerTracker& tracker, uint32_t tag, uint64_t session,
                   TrevnGamePlayerEvent& payload) {
    // Worked out before the tracker takes the new values; `payload` is left alone when nothing is
    // published.
    const bool publish = tracker.session == session && tracker.tag != tag;
    const uint32_t previous = tracker.tag;
    tracker.tag = tag;
    tracker.session = session;
    if (!publish) return false;
    payload = TrevnGamePlayerEvent{};
    payload.size = sizeof payload;
    std::memcpy(payload.tag, &tag, 4);
    std::memcpy(payload.previous, &previous, 4);
    payload.session = session;
    return true;
}

TrevnResult update_wars(WarTracker& tracker, const WorldLayout& layout, uint64_t session,
                        bool new_day, std::vector<WarChange>& changes) {
    changes.clear();
    const bool ours = tracker.valid && tracker.session == session;
    // Between day frames the kept list stands, so a war that starts during a day is told on the
    // next day frame.
    if (ours && !new_day) return TREVN_OK;
    if (const TrevnResult read = read_wars(tracker, layout, session); read != TREVN_OK) {
        return read;
    }
    const std::vector<WarEntry>& wars = tracker.reading;
    if (ours) {
        for (const WarEntry& old : tracker.wars) {
            if (!contains(wars, old, same_war)) changes.push_back({TREVN_GAME_WAR_ENDED, old});
        }
        for (const WarEntry& now : wars) {
            if (!contains(tracker.wars, now, same_war)) {
                changes.push_back({TREVN_GAME_WAR_STARTED, now});
            }
        }
    }
    // Comes after all that can fail or allocate, so that an error or an exception on the way
    // leaves the old list to be compared again.
    tracker.valid = true;
    tracker.session = session;
    tracker.wars.swap(tracker.reading);
    return TREVN_OK;
}

void list_frame_pending_entries(PendingEventTracker& tracker, const WorldLayout& layout, bool open,
                                uint64_t session) {
    if (!open || layout.pending_events.entries == 0) {
        tracker = PendingEventTracker{};
        return;
    }
    std::vector<PendingEntryKey>& entries = tracker.listing;
    if (list_pending_entries(layout, entries) != TREVN_OK) return;
    // Turns the three lists round: with A previous, B current and C just read, B becomes previous,
    // C current and A the next frame's buffer.
    if (tracker.listed && tracker.listed_session == session) {
        tracker.previous.swap(tracker.current);
    } else {
        // With no earlier frame of the session to go by, the entries found now count as stable at
        // once.
        tracker.previous = entries;
    }
    tracker.current.swap(entries);
    tracker.listed = true;
    tracker.listed_session = session;
}

bool pending_entry_stable(const PendingEventTracker& tracker, const PendingEntryKey& key) {
    return tracker.listed && contains(tracker.previous, key, same_key) &&
           contains(tracker.current, key, same_key);
}

TrevnResult stable_pending_entries(const PendingEventTracker& tracker, const WorldLayout& layout,
                                   std::vector<PendingEntryKey>& stable) {
    std::vector<PendingEntryKey> entries;
    return list_stable(tracker, layout, entries, stable);
}

TrevnResult update_pending_events(PendingEventTracker& tracker, const WorldLayout& layout,
                                  uint64_t session, uint32_t& player_tag,
                                  std::vector<PendingChange>& changes) {
    changes.clear();
    if (layout.pending_events.entries == 0) return TREVN_OK;
    uint32_t tag = 0;
    const TrevnResult played = read_player_tag(layout, tag);
    if (played == TREVN_ERROR_NOT_FOUND) {
        tag = 0;
    } else if (played != TREVN_OK) {
        return played;
    }
    std::vector<PendingEntryKey>& stable = tracker.stable;
    stable.clear();
    if (const TrevnResult listed = list_stable(tracker, layout, tracker.relisting, stable);
        listed != TREVN_OK) {
        return listed;
    }
    std::vector<PendingEntryKey>& kept = tracker.keeping;
    kept.clear();
    for (const PendingEntryKey& key : stable) {
        TrevnGamePendingEvent record{};
        // One unreadable entry ends the whole comparison: merely left out of the list, it would be
        // told as gone.
        if (const TrevnResult read = read_pending_event(layout, key, record); read != TREVN_OK) {
            return read;
        }
        uint32_t country = 0;
        std::memcpy(&country, record.country, 4);
        if (tag != 0 && country == tag) kept.push_back(key);
    }
    // After a change of session or country the new list is only taken over, since comparing it
    // with another country's entries would report changes that never happened.
    if (tracker.kept_valid && tracker.kept_session == session && tracker.kept_tag == tag) {
        for (const PendingEntryKey& old : tracker.kept) {
            if (!contains(kept, old, same_key))
                changes.push_back({TREVN_GAME_PENDING_GONE, old.id});
        }
        for (const PendingEntryKey& now : kept) {
            if (!contains(tracker.kept, now, same_key)) {
                changes.push_back({TREVN_GAME_PENDING_ADDED, now.id});
            }
        }
    }
    tracker.kept_valid = true;
    tracker.kept_session = session;
    tracker.kept_tag = tag;
    tracker.kept.swap(kept);
    player_tag = tag;
    return TREVN_OK;
}

bool update_out_of_sync(OosTracker& tracker, bool open, uint64_t session, uint32_t bits,
                        TrevnGameOosEvent& payload) {
    if (!open) {
        tracker.session = 0;
        tracker.state.store(0);
        return false;
    }
    // A new session starts from 0, so bits set in its very first frame are published with previous
    // 0. A closed session drops to 0 without an event.
    if (tracker.session != session) {
        tracker.session = session;
        tracker.state.store(0);
    }
    const uint32_t state = tracker.state.load();
    if (bits == state) return false;
    payload = TrevnGameOosEvent{};
    payload.size = sizeof payload;
    payload.state = static_cast<int32_t>(bits);
    payload.previous = static_cast<int32_t>(state);
    payload.session = session;
    tracker.state.store(bits);
    return true;
}

}  // namespace trevn_game
