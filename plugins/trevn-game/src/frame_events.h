#pragma once
// The trackers behind the per-frame events: each keeps what an earlier outer frame saw and
// compares it with this frame's. They live on the game's main thread (but the out-of-sync
// state, which TrevnGameApi.out_of_sync reads from any thread). A failed world read leaves
// its tracker as it was, so the comparison runs again in a later frame; no tracker publishes
// in the first frame it sees a session (but the out-of-sync one, for a session that starts
// out of sync).
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "trevn/trevn_game.h"
#include "world_layout.h"
#include "world_routines.h"

namespace trevn_game {

// trevn-game.day, .month and .year: which to publish, with their one payload.
struct DayEvents {
    bool day = false;
    bool month = false;
    bool year = false;
    TrevnGameDayEvent payload{};
};

struct DateTracker {
    bool valid = false;
    uint64_t session = 0;
    int32_t hours = 0;
    // open: a session is open; hours: the game's date.
    DayEvents update(bool open, uint64_t session_number, int32_t hours_now);
};

struct PlayerTracker {
    uint32_t tag = 0;
    uint64_t session = 0;
};

struct WarEntry {
    uint64_t war = 0;
    uint32_t attacker = 0;
    uint32_t defender = 0;
    int32_t start = 0;
    std::string name;
};

struct WarTracker {
    bool valid = false;
    uint64_t session = 0;
    std::vector<WarEntry> wars;
    // Where a day's wars are read before they become `wars`: the two lists trade places, so
    // that a day whose wars are those of the day before allocates nothing, names included.
    std::vector<WarEntry> reading;
    std::vector<uint64_t> handles;
};

// A war that started or ended, as trevn-game.war tells it.
struct WarChange {
    uint32_t change = 0;  // TREVN_GAME_WAR_STARTED or TREVN_GAME_WAR_ENDED
    WarEntry war;
};

struct PendingEventTracker {
    // Part 1, every frame: the game's entries in the previous and in this frame.
    bool listed = false;
    uint64_t listed_session = 0;
    std::vector<PendingEntryKey> previous;
    std::vector<PendingEntryKey> current;
    // Where a frame's listing is read before it becomes current: the three lists trade places,
    // so that a frame's listing allocates nothing once they have grown.
    std::vector<PendingEntryKey> listing;
    // Part 2: the stable entries of the player's country as last compared.
    bool kept_valid = false;
    uint64_t kept_session = 0;
    uint32_t kept_tag = 0;
    std::vector<PendingEntryKey> kept;
    // Part 2's lists of one frame (the listing read again, its stable entries and the entries
    // to keep), reused from frame to frame; `keeping` trades places with `kept`.
    std::vector<PendingEntryKey> relisting;
    std::vector<PendingEntryKey> stable;
    std::vector<PendingEntryKey> keeping;
};

struct PendingChange {
    uint32_t change = 0;  // TREVN_GAME_PENDING_ADDED or TREVN_GAME_PENDING_GONE
    int32_t entry = 0;
};

struct OosTracker {
    uint64_t session = 0;
    // The TREVN_GAME_OOS_* bits as the last outer frame left them; read from any thread.
    std::atomic<uint32_t> state{0};
};

struct EventTrackers {
    DateTracker date;
    PlayerTracker player;
    WarTracker wars;
    PendingEventTracker pending;
    OosTracker oos;
};

// The player's country: true with the payload when it changed within the session.
bool update_player(PlayerTracker& tracker, uint32_t tag, uint64_t session,
                   TrevnGamePlayerEvent& payload);

// The running wars, compared with the tracker's (ended wars first, then started ones, each in
// list order). Reads only on a day frame or when the tracker holds no list of this session.
TrevnResult update_wars(WarTracker& tracker, const WorldLayout& layout, uint64_t session,
                        bool new_day, std::vector<WarChange>& changes);

// Part 1, early in every frame: this frame's pending entries. Without a session or the
// pending-event group both parts are reset.
void list_frame_pending_entries(PendingEventTracker& tracker, const WorldLayout& layout, bool open,
                                uint64_t session);
// Whether an entry was in the game's list in both the previous and this frame.
bool pending_entry_stable(const PendingEventTracker& tracker, const PendingEntryKey& key);
// The game's entries that stood in its list in the previous and in this frame, in its order.
TrevnResult stable_pending_entries(const PendingEventTracker& tracker, const WorldLayout& layout,
                                   std::vector<PendingEntryKey>& stable);
// Part 2: the stable entries of the player's country compared with the kept ones (gone
// entries first, then added ones).
TrevnResult update_pending_events(PendingEventTracker& tracker, const WorldLayout& layout,
                                  uint64_t session, uint32_t& player_tag,
                                  std::vector<PendingChange>& changes);

// The out-of-sync bits of this frame: true with the payload when they changed.
bool update_out_of_sync(OosTracker& tracker, bool open, uint64_t session, uint32_t bits,
                        TrevnGameOosEvent& payload);

}  // namespace trevn_game
