/*
 * Reads the running wars from the list held by the game's root. A handle is a raw address, so the
 * plain readers first search the current list for it and then pass it to the matching read_listed
 * function, which does the reading. The read_listed functions and listed_war_start skip that
 * search, so their caller must hold a non-null handle from a list_wars call just made. The start
 * date comes from walking the war's linked history.
 */
#include "world_wars.h"

#include <algorithm>
#include <cstring>

#include "game_date.h"
#include "world_memory.h"
#include "world_routines.h"
#include "world_text.h"

namespace trevn_game {
namespace {

constexpr uint64_t kSideBytesCap = 8192;  // 1,024 countries
constexpr uint32_t kHistoryCap = 100000;

bool wars_declared(const WorldLayout& layout) {
    return layout.war_list.wars != 0;
}

}  // namespace

TrevnResult list_wars(const WorldLayout& layout, std::vector<uint64_t>& handles) {
    if (!wars_declared(layout)) return TREVN_ERROR_NOT_DECLARED;
    uint64_t wars = 0;
    int32_t count = 0;
    if (const TrevnResult located = root_array(layout, layout.war_list.wars,
                                               layout.war_list.war_count, kWarCap, wars, count);
        located != TREVN_OK) {
        return located;
    }
    // Into the caller's list, whose room is reused: the frame's war step lists the wars every
    // day and allocates nothing for it once the list has grown.
    handles.resize(static_cast<size_t>(count));
    // The guarded copy takes the array of pointers in one step. If it faults, the list is emptied
    // so that its resized entries cannot pass for handles.
    if (count > 0 && !guarded_copy(reinterpret_cast<const void*>(wars), handles.data(),
                                   handles.size() * sizeof(uint64_t))) {
        handles.clear();
        return TREVN_ERROR_INTERNAL;
    }
    return TREVN_OK;
}

// Lists all wars anew for each check and compares addresses only, so an unknown handle is refused
// without being dereferenced.
TrevnResult check_war(const WorldLayout& layout, uint64_t handle) {
    std::vector<uint64_t> handles;
    if (const TrevnResult listed = list_wars(layout, handles); listed != TREVN_OK) return listed;
    // A null entry of the list is never a war to read.
    if (handle == 0 || std::find(handles.begin(), handles.end(), handle) == handles.end()) {
        return TREVN_ERROR_NOT_FOUND;
    }
    return TREVN_OK;
}

TrevnResult read_war(const WorldLayout& layout, uint64_t handle, TrevnGameWar& out) {
    if (const TrevnResult checked = check_war(layout, handle); checked != TREVN_OK) return checked;
    return read_listed_war(layout, handle, out);
}

TrevnResult read_listed_war(const WorldLayout& layout, uint64_t handle, TrevnGameWar& out) {
    uint64_t attacker = 0;
    uint64_t defender = 0;
    // Both tags are read before `out` is touched, so a failed read leaves the caller's record
    // unchanged.
    if (!read_value(handle + layout.war_attacker.attacker, attacker) ||
        !read_value(handle + layout.war_defender.defender, defender)) {
        return TREVN_ERROR_INTERNAL;
    }
    out.war = handle;
    const uint32_t attacker_text = tag_text(attacker, layout);
    const uint32_t defender_text = tag_text(defender, layout);
    std::memcpy(out.attacker, &attacker_text, sizeof out.attacker);
    std::memcpy(out.defender, &defender_text, sizeof out.defender);
    return TREVN_OK;
}

TrevnResult read_war_name(const WorldLayout& layout, uint64_t handle, std::string& out) {
    if (const TrevnResult checked = check_war(layout, handle); checked != TREVN_OK) return checked;
    return read_listed_war_name(layout, handle, out);
}

TrevnResult read_listed_war_name(const WorldLayout& layout, uint64_t handle, std::string& out) {
    std::string name;
    if (!read_game_string(handle + layout.war_list.name, name)) return TREVN_ERROR_INTERNAL;
    out = game_text_to_utf8(name);
    return TREVN_OK;
}

TrevnResult read_war_side(const WorldLayout& layout, uint64_t handle, uint32_t side,
                          std::vector<uint32_t>& tags) {
    // The order decides which error wins: a missing group comes before a bad side, and a bad side
    // before an unknown handle.
    if (!wars_declared(layout)) return TREVN_ERROR_NOT_DECLARED;
    if (side > 1) return TREVN_ERROR_INVALID_ARGUMENT;
    if (const TrevnResult checked = check_war(layout, handle); checked != TREVN_OK) return checked;
    // Both sides have the same layout of begin and end offsets, so one reader serves them; the cap
    // of 8,192 bytes limits what it accepts.
    const auto& vector = side == 0 ? layout.war_attackers : layout.war_defenders;
    return read_tag_vector(layout, handle, vector.begin, vector.end, kSideBytesCap, tags)
               ? TREVN_OK
               : TREVN_ERROR_INTERNAL;
}

TrevnResult war_start(const WorldLayout& layout, uint64_t handle, int32_t& hours) {
    if (!wars_declared(layout) || layout.war_start.history == 0) return TREVN_ERROR_NOT_DECLARED;
    if (const TrevnResult checked = check_war(layout, handle); checked != TREVN_OK) return checked;
    return listed_war_start(layout, handle, hours);
}

// Repeats the declaration test of war_start because it is also called directly. Success does not
// promise a date: when no entry qualifies, `hours` is the unset date, which callers must tell
// apart.
TrevnResult listed_war_start(const WorldLayout& layout, uint64_t handle, int32_t& hours) {
    if (!wars_declared(layout) || layout.war_start.history == 0) return TREVN_ERROR_NOT_DECLARED;
    uint64_t node = 0;
    if (!read_value(handle + layout.war_start.history, node)) return TREVN_ERROR_INTERNAL;
    for (uint32_t walked = 0; node != 0; ++walked) {
        // Stops a damaged list that loops back on itself. A history of exactly 100,000 entries is
        // still walked to its end; one more is an error.
        if (walked >= kHistoryCap) return TREVN_ERROR_INTERNAL;
        uint64_t entry = 0;
        int32_t date = 0;
        // A node starts with the pointer to its entry. The step to the next node comes last, since
        // it overwrites `node`, and the date already read is judged after it.
        if (!read_value(node, entry) || entry == 0 ||
            !read_value(entry + layout.war_start.date, date) ||
            !read_value(node + layout.war_start.next, node)) {
            return TREVN_ERROR_INTERNAL;
        }
        // The game dates some entries in year 1, its unset date: they say nothing of the start.
        if (date_from_hours(date).year > 1) {
            hours = date;
            return TREVN_OK;
        }
    }
    hours = kUnsetDate;
    return TREVN_OK;
}

}  // namespace trevn_game
