#include <algorithm>
#include <cstring>
#include <new>

#include "commands.h"

namespace trevn_game {
namespace {

struct Counts {
    uint32_t posted = 0;
    uint32_t skipped = 0;
    uint32_t refused = 0;
};

// At most 16 bytes and never more than the caller's size; the size field stays the caller's.
void write_result(TrevnGameCommandResult* result, const Counts& counts) {
    if (result == nullptr) return;
    const uint32_t fields[3] = {counts.posted, counts.skipped, counts.refused};
    const size_t room = std::min<size_t>(result->size, sizeof(TrevnGameCommandResult));
    if (room <= sizeof(uint32_t)) return;
    std::memcpy(reinterpret_cast<char*>(result) + sizeof(uint32_t), fields,
                room - sizeof(uint32_t));
}

// A new frame count starts the count again; false when `needed` more would pass the budget.
bool take_budget(CommandBudget& budget, CommandBackend& backend, uint32_t needed) {
    const uint64_t frame = backend.frame_count();
    if (budget.frame != frame) {
        budget.frame = frame;
        budget.used = 0;
    }
    if (budget.used + static_cast<uint64_t>(needed) > kCommandBudget) return false;
    budget.used += needed;
    return true;
}

uint32_t minimum_size(uint32_t type) {
    switch (type) {
        case TREVN_GAME_COMMAND_EVENT_OPTION:
            return 32;
        case TREVN_GAME_COMMAND_SPEED:
            return 36;
        case TREVN_GAME_COMMAND_EXPLORE:
            return 40;
        case TREVN_GAME_COMMAND_MOVE:
        case TREVN_GAME_COMMAND_SIEGE_AREA:
        case TREVN_GAME_COMMAND_SUPPRESSION_AREA:
            return 44;
        default:
            return 24;
    }
}

// The per-type shape of a request; fields past the caller's size are never read.
bool well_formed(const TrevnGameCommand& c) {
    if (c.size < minimum_size(c.type)) return false;
    switch (c.type) {
        case TREVN_GAME_COMMAND_DRILL:
            return c.flags <= 1;
        case TREVN_GAME_COMMAND_MERGE:
        case TREVN_GAME_COMMAND_SPLIT:
            return c.flags == 0;
        case TREVN_GAME_COMMAND_EVENT_OPTION:
            return c.flags == 0 && c.unit_count == 0 && c.units == nullptr;
        case TREVN_GAME_COMMAND_SPEED:
            return c.flags == 0 && c.unit_count == 0 && c.units == nullptr && c.speed >= 1 &&
                   c.speed <= 5;
        case TREVN_GAME_COMMAND_EXPLORE:
            return c.flags == 0 &&
                   (c.mission == TREVN_GAME_EXPLORE_STOP || c.mission == TREVN_GAME_EXPLORE_LAND ||
                    c.mission == TREVN_GAME_EXPLORE_CIRCUMNAVIGATE);
        case TREVN_GAME_COMMAND_MOVE:
            return (c.flags & ~TREVN_GAME_COMMAND_MOVE_APPEND) == 0 && c.province > 0;
        case TREVN_GAME_COMMAND_SIEGE_AREA:
        case TREVN_GAME_COMMAND_SUPPRESSION_AREA:
            return c.flags == 0 && c.province > 0;
        default:
            return false;
    }
}

// Built and not taken by the game: the command's own destructor frees it.
void post_or_destroy(CommandBackend& backend, void* command, Counts& counts) {
    if (backend.post(command)) {
        ++counts.posted;
    } else {
        backend.destroy_command(command);
        ++counts.refused;
    }
}

TrevnResult run_event_option(CommandBudget& budget, CommandBackend& backend,
                             const TrevnGameCommand& c, TrevnGameCommandResult* result) {
    OptionState state;
    const TrevnResult found = backend.find_option(c.pending_entry, c.option, &state);
    if (found != TREVN_OK) return found;
    Counts counts;
    if (!state.keep_alive) {
        counts.skipped = 1;
        write_result(result, counts);
        return TREVN_OK;
    }
    if (!state.found) return TREVN_ERROR_INVALID_ARGUMENT;
    if (!state.enabled) return TREVN_ERROR_WRONG_PHASE;
    if (backend.can_post()) {
        if (!take_budget(budget, backend, 1)) return TREVN_ERROR_OVER_LIMIT;
        backend.select_option(&state, c.option);
        counts.posted = 1;
    } else {
        counts.refused = 1;
    }
    write_result(result, counts);
    return TREVN_OK;
}

TrevnResult run_speed(CommandBudget& budget, CommandBackend& backend, const TrevnGameCommand& c,
                      TrevnGameCommandResult* result) {
    int32_t current = 0;
    bool may_change = false;
    if (!backend.speed_state(&current, &may_change) || current < 1 || current > 5) {
        return TREVN_ERROR_INTERNAL;
    }
    Counts counts;
    if (c.speed == current || !may_change) {
        (c.speed == current ? counts.skipped : counts.refused) = 1;
        write_result(result, counts);
        return TREVN_OK;
    }
    const bool up = c.speed > current;
    const auto steps = static_cast<uint32_t>(up ? c.speed - current : current - c.speed);
    if (!take_budget(budget, backend, steps)) return TREVN_ERROR_OVER_LIMIT;
    for (uint32_t i = 0; i < steps; ++i) {
        void* command = backend.make_speed(up);
        if (command == nullptr) {
            // The steps already posted are real: the caller must see them before it retries.
            write_result(result, counts);
            return TREVN_ERROR_OUT_OF_MEMORY;
        }
        post_or_destroy(backend, command, counts);
    }
    write_result(result, counts);
    return TREVN_OK;
}

bool same_reference(const TrevnGameUnitRef& a, const TrevnGameUnitRef& b) {
    return a.unit == b.unit && a.kind == b.kind && std::memcmp(a.tag, b.tag, 3) == 0;
}

// Resolves the references in order; the kind each type takes is checked here.
TrevnResult resolve_units(CommandBackend& backend, const TrevnGameCommand& c,
                          std::vector<ResolvedUnit>& units) {
    units.reserve(c.unit_count);
    for (uint32_t i = 0; i < c.unit_count; ++i) {
        const TrevnGameUnitRef& ref = c.units[i];
        for (uint32_t j = 0; j < i; ++j) {
            if (same_reference(ref, c.units[j])) return TREVN_ERROR_INVALID_ARGUMENT;
        }
        ResolvedUnit unit;
        const TrevnResult found = backend.find_unit(&ref, &unit);
        if (found != TREVN_OK) return found;
        if (unit.kind != static_cast<int32_t>(ref.kind)) return TREVN_ERROR_INVALID_ARGUMENT;
        const bool armies_only =
            c.type == TREVN_GAME_COMMAND_DRILL || c.type == TREVN_GAME_COMMAND_SIEGE_AREA ||
            c.type == TREVN_GAME_COMMAND_SUPPRESSION_AREA ||
            (c.type == TREVN_GAME_COMMAND_EXPLORE && c.mission == TREVN_GAME_EXPLORE_LAND);
        const bool fleets_only =
            c.type == TREVN_GAME_COMMAND_EXPLORE && c.mission == TREVN_GAME_EXPLORE_CIRCUMNAVIGATE;
        if ((armies_only && unit.kind != 0) || (fleets_only && unit.kind != 1)) {
            return TREVN_ERROR_INVALID_ARGUMENT;
        }
        units.push_back(unit);
    }
    return TREVN_OK;
}

bool grouping_valid(const TrevnGameCommand& c, const std::vector<ResolvedUnit>& units) {
    if (c.type == TREVN_GAME_COMMAND_SPLIT) return units.size() == 1 && units[0].regiments > 1;
    if (c.type != TREVN_GAME_COMMAND_MERGE) return true;
    if (units.size() < 2 || units[0].location == 0) return false;
    return std::all_of(units.begin(), units.end(), [&](const ResolvedUnit& unit) {
        return unit.kind == units[0].kind && unit.location == units[0].location;
    });
}

bool needs_command(const TrevnGameCommand& c, const ResolvedUnit& unit) {
    if (c.type == TREVN_GAME_COMMAND_DRILL) {
        return unit.drilling != ((c.flags & TREVN_GAME_COMMAND_DRILL_ON) != 0);
    }
    if (c.type != TREVN_GAME_COMMAND_EXPLORE) return true;
    const int32_t m = unit.mission_type;
    switch (c.mission) {
        case TREVN_GAME_EXPLORE_STOP:
            return m == 5 || m == 11 || m == 12;
        case TREVN_GAME_EXPLORE_LAND:
            return m != 12;
        default:
            return m != 11;
    }
}

TrevnResult run_units(CommandBudget& budget, CommandBackend& backend, const TrevnGameCommand& c,
                      TrevnGameCommandResult* result) {
    std::vector<ResolvedUnit> units;
    const TrevnResult resolved = resolve_units(backend, c, units);
    if (resolved != TREVN_OK) return resolved;
    if (!grouping_valid(c, units)) return TREVN_ERROR_INVALID_ARGUMENT;

    std::vector<const ResolvedUnit*> picked;
    for (const ResolvedUnit& unit : units) {
        if (needs_command(c, unit)) picked.push_back(&unit);
    }
    Counts counts;
    counts.skipped = static_cast<uint32_t>(units.size() - picked.size());

    void* area = nullptr;
    const bool is_area =
        c.type == TREVN_GAME_COMMAND_SIEGE_AREA || c.type == TREVN_GAME_COMMAND_SUPPRESSION_AREA;
    if (is_area) {
        const TrevnResult found = backend.province_area(c.province, &area);
        if (found != TREVN_OK) return found;
    }
    if (c.type == TREVN_GAME_COMMAND_MOVE && !backend.province_valid(c.province)) {
        return TREVN_ERROR_NOT_FOUND;
    }

    uint32_t needed = static_cast<uint32_t>(picked.size());
    if (c.type == TREVN_GAME_COMMAND_MERGE || c.type == TREVN_GAME_COMMAND_SPLIT) needed = 1;
    if (!take_budget(budget, backend, needed)) return TREVN_ERROR_OVER_LIMIT;

    // A builder answering null means the game's allocator failed: what was posted stays.
    auto built = [&](void* command) {
        if (command == nullptr) {
            write_result(result, counts);
            return false;
        }
        return true;
    };
    switch (c.type) {
        case TREVN_GAME_COMMAND_DRILL:
            for (const ResolvedUnit* unit : picked) {
                void* command = backend.make_drill(unit);
                if (!built(command)) return TREVN_ERROR_OUT_OF_MEMORY;
                post_or_destroy(backend, command, counts);
            }
            break;
        case TREVN_GAME_COMMAND_MERGE: {
            void* command = backend.make_merge(units);
            if (!built(command)) return TREVN_ERROR_OUT_OF_MEMORY;
            post_or_destroy(backend, command, counts);
            break;
        }
        case TREVN_GAME_COMMAND_SPLIT: {
            void* command = backend.make_split(&units[0], (units[0].regiments + 1) / 2);
            if (!built(command)) return TREVN_ERROR_OUT_OF_MEMORY;
            post_or_destroy(backend, command, counts);
            break;
        }
        case TREVN_GAME_COMMAND_EXPLORE:
            for (const ResolvedUnit* unit : picked) {
                const int32_t target = c.mission == TREVN_GAME_EXPLORE_LAND ? unit->location : 0;
                void* command = backend.make_explore(unit, c.mission, target);
                if (!built(command)) return TREVN_ERROR_OUT_OF_MEMORY;
                post_or_destroy(backend, command, counts);
            }
            break;
        case TREVN_GAME_COMMAND_MOVE:
            for (const ResolvedUnit* unit : picked) {
                const bool clear_previous = (c.flags & TREVN_GAME_COMMAND_MOVE_APPEND) == 0;
                void* command = backend.make_move(unit, c.province, clear_previous);
                if (!built(command)) return TREVN_ERROR_OUT_OF_MEMORY;
                if (backend.command_valid(command) && backend.post(command)) {
                    ++counts.posted;
                } else {
                    backend.destroy_command(command);
                    ++counts.refused;
                }
            }
            break;
        default:
            for (const ResolvedUnit* unit : picked) {
                (backend.toggle_area(c.type, unit, area) ? counts.posted : counts.refused) += 1;
            }
            break;
    }
    write_result(result, counts);
    return TREVN_OK;
}

}  // namespace

TrevnResult check_command(CommandBackend& backend, TrevnPlugin* caller,
                          const TrevnGameCommand* command, const TrevnGameCommandResult* result) {
    if (command == nullptr || command->size < 24 || (result != nullptr && result->size < 4)) {
        return TREVN_ERROR_INVALID_ARGUMENT;
    }
    bool gameplay = false;
    bool suspended = false;
    if (!backend.caller_flags(caller, &gameplay, &suspended) || !gameplay) {
        return TREVN_ERROR_UNSUPPORTED;
    }
    if (suspended) return TREVN_ERROR_SUSPENDED;
    const TrevnGameCommand& c = *command;
    if (c.type < TREVN_GAME_COMMAND_DRILL || c.type > TREVN_GAME_COMMAND_SUPPRESSION_AREA ||
        !well_formed(c)) {
        return TREVN_ERROR_INVALID_ARGUMENT;
    }
    if (!backend.supports(c.type)) return TREVN_ERROR_NOT_DECLARED;
    if (!backend.open_session() || backend.hotjoin()) return TREVN_ERROR_WRONG_PHASE;
    if (c.type == TREVN_GAME_COMMAND_EVENT_OPTION || c.type == TREVN_GAME_COMMAND_SPEED) {
        return TREVN_OK;
    }
    if (c.unit_count == 0 || c.units == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    if (c.unit_count > kMaxCommandUnits) return TREVN_ERROR_OVER_LIMIT;
    return TREVN_OK;
}

TrevnResult run_command(CommandBudget& budget, CommandBackend& backend, TrevnPlugin* caller,
                        const TrevnGameCommand* command, TrevnGameCommandResult* result) {
    try {
        const TrevnResult checked = check_command(backend, caller, command, result);
        if (checked != TREVN_OK) return checked;
        switch (command->type) {
            case TREVN_GAME_COMMAND_EVENT_OPTION:
                return run_event_option(budget, backend, *command, result);
            case TREVN_GAME_COMMAND_SPEED:
                return run_speed(budget, backend, *command, result);
            default:
                return run_units(budget, backend, *command, result);
        }
    } catch (const std::bad_alloc&) {
        return TREVN_ERROR_OUT_OF_MEMORY;
    }
}

}  // namespace trevn_game
