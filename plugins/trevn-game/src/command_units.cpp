/*
 * Looks up a unit through the world's reader and copies the fields the commands work with from its
 * record into a ResolvedUnit.
 */
#include "command_units.h"

#include "world_units.h"

namespace trevn_game {
namespace {

// The mission type of a unit that drills.
constexpr int32_t kDrillingMission = 15;

}  // namespace

bool command_units_readable(const WorldLayout& layout) {
    return layout.unit_list.units != 0;
}

TrevnResult find_command_unit(const WorldLayout& layout, std::string_view tag, uint64_t id,
                              ResolvedUnit& out) {
    TrevnGameUnit record{};
    record.size = sizeof record;
    uint64_t unit = 0;
    // A failed lookup passes the reader's answer on unchanged and leaves out untouched, so out may
    // be used only after TREVN_OK.
    if (const TrevnResult found = read_unit(layout, tag, id, record, unit); found != TREVN_OK) {
        return found;
    }
    out.unit = reinterpret_cast<void*>(unit);
    out.id = id;
    out.kind = static_cast<int32_t>(record.kind);
    out.location = record.location;
    // Drilling is derived from the mission type, so both come from the same read.
    out.drilling = record.mission == kDrillingMission;
    out.regiments = static_cast<int32_t>(record.regiments);
    out.mission_type = record.mission;
    return TREVN_OK;
}

RegimentList world_regiment_list(const WorldLayout& layout) {
    return {layout.unit_strength.begin, layout.unit_strength.end};
}

}  // namespace trevn_game
