/*
 * Carries out one gameplay command for a plugin: check_command judges the request without changing
 * anything, then run_command sends it to the event option, speed or unit path. Each path looks up
 * its targets and takes its share of the frame's budget before it posts, so a request over the
 * limit posts nothing. CommandBackend stands between this code and the game, and its switched_off
 * is how a faulted game call shows. Work stopped halfway is not undone; the counts tell the caller
 * how far it came.
 */
#include <algorithm>
#include <cstring>
#include <new>

#include "commands.h"

namespace trevn_game {
namespace {

// What became of one request: handed to the game, not needed, or not accepted. The unit is a
// command, not a request, so a speed change from 2 to 5 can count three.
struct Counts {
    uint32_t posted = 0;
    uint32_t skipped = 0;
    uint32_t refused = 0;
};

// At most 16 bytes and never more than the caller's size; the size field stays the caller's.
void write_result(TrevnGameCommandResult* result, const Counts& counts) {
    if (result == nullptr) return;
    const uint32_t fields[3] = {counts.posted, counts.skipped, counts.refused};
    // A size of 12 leaves 12 - 4 = 8 bytes, enough for posted and skipped but not for refused; a
    // size of 4 takes no counts at all.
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
    // Added in 64 bits so that the sum cannot wrap. A refusal takes nothing, which leaves the rest
    // of the frame's budget to a smaller request.
    if (budget.used + static_cast<uint64_t>(needed) > kCommandBudget) return false;
    budget.used += needed;
    return true;
}

// Each size must cover the fields that well_formed and the run functions read for that type. A new
// type with further fields needs its own case, or the default of 24 would let them be read past
// the caller's struct.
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
    // Must stay first: the cases below read speed, mission and province, which a shorter struct
    // does not have.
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
            // The append bit is the only one allowed; an unknown bit refuses the request instead
            // of being ignored.
            return (c.flags & ~TREVN_GAME_COMMAND_MOVE_APPEND) == 0 && c.province > 0;
        case TREVN_GAME_COMMAND_SIEGE_AREA:
        case TREVN_GAME_COMMAND_SUPPRESSION_AREA:
            return c.flags == 0 && c.province > 0;
        // A type without a case here is refused, even when it lies inside the range that
        // check_command accepts.
        default:
            return false;
    }
}

// Built and not taken by the game: the command's own destructor frees it. False when a game
// call faulted: a post that faulted may have handed the command to the game already, so it is
// left alone (a leak rather than a second free).
bool post_or_destroy(CommandBackend& backend, uint32_t type, void* command, Counts& counts) {
    if (backend.post(command)) {
        ++counts.posted;
        return true;
    }
    if (backend.switched_off(type)) return false;
    backend.destroy_command(command);
    ++counts.refused;
    // Destroying is a game call as well and can fault; the refusal is then counted, but the work
    // still stops.
    return !backend.switched_off(type);
}

// The work stopped before its end: what was posted stays, and the caller sees it. A builder
// that answered null ran out of the game's memory (7) unless a game call faulted (10).
TrevnResult stop(CommandBackend& backend, uint32_t type, TrevnGameCommandResult* result,
                 const Counts& counts) {
    write_result(result, counts);
    return backend.switched_off(type) ? TREVN_ERROR_INTERNAL : TREVN_ERROR_OUT_OF_MEMORY;
}

TrevnResult run_event_option(CommandBudget& budget, CommandBackend& backend,
                             const TrevnGameCommand& c, TrevnGameCommandResult* result) {
    OptionState state;
    const TrevnResult found = backend.find_option(c.pending_entry, c.option, &state);
    if (found != TREVN_OK) return found;
    Counts counts;
    // Comes before the tests of the option, so this case is a success with one skipped, whether or
    // not the option was found or enabled.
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
        // select_option returns nothing, so a fault shows only here; the caller's result is then
        // left unwritten.
        if (backend.switched_off(c.type)) return TREVN_ERROR_INTERNAL;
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
    // The range test also bounds the steps below: with both speeds in 1..5 there are at most four.
    if (!backend.speed_state(&current, &may_change) || current < 1 || current > 5) {
        return TREVN_ERROR_INTERNAL;
    }
    Counts counts;
    // Equality decides first, so asking for the present speed counts as skipped even when the
    // speed may not be changed.
    if (c.speed == current || !may_change) {
        (c.speed == current ? counts.skipped : counts.refused) = 1;
        write_result(result, counts);
        return TREVN_OK;
    }
    const bool up = c.speed > current;
    const auto steps = static_cast<uint32_t>(up ? c.speed - current : current - c.speed);
    // Speed moves one step per command: 2 to 5 takes three up, 4 to 1 three down. The budget for
    // all of them is taken at once, so it cannot run out midway.
    if (!take_budget(budget, backend, steps)) return TREVN_ERROR_OVER_LIMIT;
    for (uint32_t i = 0; i < steps; ++i) {
        // The steps already posted are real: the caller must see them before it retries.
        void* command = backend.make_speed(up);
        if (command == nullptr) return stop(backend, c.type, result, counts);
        // A step the game merely refuses is counted and the loop goes on; false means a fault.
        if (!post_or_destroy(backend, c.type, command, counts)) {
            return stop(backend, c.type, result, counts);
        }
    }
    write_result(result, counts);
    return TREVN_OK;
}

// Resolves the references in order; the kind each type takes is checked here. Two references
// that reach the same unit are refused whatever their bytes: the lookup folds the tag's case,
// so "swe" and "SWE" name one unit, which must not get its command twice.
TrevnResult resolve_units(CommandBackend& backend, const TrevnGameCommand& c,
                          std::vector<ResolvedUnit>& units) {
    // check_command has already limited unit_count to kMaxCommandUnits, which also bounds the
    // pairwise search for duplicates below.
    units.reserve(c.unit_count);
    for (uint32_t i = 0; i < c.unit_count; ++i) {
        const TrevnGameUnitRef& ref = c.units[i];
        ResolvedUnit unit;
        const TrevnResult found = backend.find_unit(&ref, &unit);
        if (found != TREVN_OK) return found;
        const bool again = std::any_of(units.begin(), units.end(), [&](const ResolvedUnit& seen) {
            return seen.unit == unit.unit;
        });
        if (again) return TREVN_ERROR_INVALID_ARGUMENT;
        if (unit.kind != static_cast<int32_t>(ref.kind)) return TREVN_ERROR_INVALID_ARGUMENT;
        const bool armies_only =
            c.type == TREVN_GAME_COMMAND_DRILL || c.type == TREVN_GAME_COMMAND_SIEGE_AREA ||
            c.type == TREVN_GAME_COMMAND_SUPPRESSION_AREA ||
            (c.type == TREVN_GAME_COMMAND_EXPLORE && c.mission == TREVN_GAME_EXPLORE_LAND);
        const bool fleets_only =
            c.type == TREVN_GAME_COMMAND_EXPLORE && c.mission == TREVN_GAME_EXPLORE_CIRCUMNAVIGATE;
        // Kind 0 is what the army commands take and 1 what the fleet command takes. Stopping an
        // exploration accepts either. One unsuitable unit refuses the whole request, as nothing
        // has been posted yet.
        if ((armies_only && unit.kind != 0) || (fleets_only && unit.kind != 1)) {
            return TREVN_ERROR_INVALID_ARGUMENT;
        }
        units.push_back(unit);
    }
    return TREVN_OK;
}

// A split needs one unit of at least two regiments. A merge needs two or more units of one kind in
// one place, and location 0 does not count as a place. Other types have no rule about the group.
bool grouping_valid(const TrevnGameCommand& c, const std::vector<ResolvedUnit>& units) {
    if (c.type == TREVN_GAME_COMMAND_SPLIT) return units.size() == 1 && units[0].regiments > 1;
    if (c.type != TREVN_GAME_COMMAND_MERGE) return true;
    if (units.size() < 2 || units[0].location == 0) return false;
    return std::all_of(units.begin(), units.end(), [&](const ResolvedUnit& unit) {
        return unit.kind == units[0].kind && unit.location == units[0].location;
    });
}

// False when the unit is already as the request wants it. This keeps a repeated request from
// spending budget, and such units are reported as skipped.
bool needs_command(const TrevnGameCommand& c, const ResolvedUnit& unit) {
    if (c.type == TREVN_GAME_COMMAND_DRILL) {
        return unit.drilling != ((c.flags & TREVN_GAME_COMMAND_DRILL_ON) != 0);
    }
    if (c.type != TREVN_GAME_COMMAND_EXPLORE) return true;
    const int32_t m = unit.mission_type;
    switch (c.mission) {
        case TREVN_GAME_EXPLORE_STOP:
            // Only these three mission types are stopped; a unit with another one is skipped.
            return m == 5 || m == 11 || m == 12;
        case TREVN_GAME_EXPLORE_LAND:
            return m != 12;
        // Only circumnavigation gets here, because well_formed admits just three missions.
        default:
            return m != 11;
    }
}

// Runs in a fixed order: resolve, check the group, drop units that need nothing, check the target,
// take the budget, post. An error before the posting leaves the caller's result untouched; from
// there on stop() reports the counts.
TrevnResult run_units(CommandBudget& budget, CommandBackend& backend, const TrevnGameCommand& c,
                      TrevnGameCommandResult* result) {
    std::vector<ResolvedUnit> units;
    const TrevnResult resolved = resolve_units(backend, c, units);
    if (resolved != TREVN_OK) return resolved;
    if (!grouping_valid(c, units)) return TREVN_ERROR_INVALID_ARGUMENT;

    // Holds pointers into `units`, which must not grow or be reordered from here on.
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
        // Looked up once for all units and before the budget is taken, so an unknown province
        // costs nothing.
        const TrevnResult found = backend.province_area(c.province, &area);
        if (found != TREVN_OK) return found;
    }
    if (c.type == TREVN_GAME_COMMAND_MOVE && !backend.province_valid(c.province)) {
        return TREVN_ERROR_NOT_FOUND;
    }

    // Merge and split post one command however many units they name; the others need one per
    // picked unit. With none picked this is 0, the loops do nothing and the answer is OK with all
    // units skipped.
    uint32_t needed = static_cast<uint32_t>(picked.size());
    if (c.type == TREVN_GAME_COMMAND_MERGE || c.type == TREVN_GAME_COMMAND_SPLIT) needed = 1;
    if (!take_budget(budget, backend, needed)) return TREVN_ERROR_OVER_LIMIT;

    // A builder answering null (the game's allocator failed, or a game call faulted), or a
    // game call that faulted on the way, stops the work; what was posted stays.
    auto send = [&](void* command) {
        return command != nullptr && post_or_destroy(backend, c.type, command, counts);
    };
    switch (c.type) {
        case TREVN_GAME_COMMAND_DRILL:
            for (const ResolvedUnit* unit : picked) {
                if (!send(backend.make_drill(unit))) return stop(backend, c.type, result, counts);
            }
            break;
        case TREVN_GAME_COMMAND_MERGE:
            // Passes `units` rather than `picked`; both hold the same units here, since
            // needs_command is true for every merge.
            if (!send(backend.make_merge(units))) return stop(backend, c.type, result, counts);
            break;
        case TREVN_GAME_COMMAND_SPLIT:
            // Half the regiments, rounded up: 5 gives (5 + 1) / 2 = 3 and 2 gives 1. As
            // grouping_valid demands more than one, the number is at least 1 and below the whole.
            if (!send(backend.make_split(&units[0], (units[0].regiments + 1) / 2))) {
                return stop(backend, c.type, result, counts);
            }
            break;
        case TREVN_GAME_COMMAND_EXPLORE:
            for (const ResolvedUnit* unit : picked) {
                // A land exploration is aimed at the unit's own location; the other missions pass
                // 0.
                const int32_t target = c.mission == TREVN_GAME_EXPLORE_LAND ? unit->location : 0;
                if (!send(backend.make_explore(unit, c.mission, target))) {
                    return stop(backend, c.type, result, counts);
                }
            }
            break;
        case TREVN_GAME_COMMAND_MOVE:
            for (const ResolvedUnit* unit : picked) {
                const bool clear_previous = (c.flags & TREVN_GAME_COMMAND_MOVE_APPEND) == 0;
                void* command = backend.make_move(unit, c.province, clear_previous);
                // Tested here and not left to send, because command_valid needs a built command
                // first.
                if (command == nullptr) return stop(backend, c.type, result, counts);
                const bool valid = backend.command_valid(command);
                // A validity test that faulted leaves the command alone, as a faulted post does.
                if (backend.switched_off(c.type)) return stop(backend, c.type, result, counts);
                if (valid) {
                    if (!send(command)) return stop(backend, c.type, result, counts);
                    continue;
                }
                // An invalid move was never posted, so it is still ours to free. It counts as
                // refused and the next unit gets its turn.
                backend.destroy_command(command);
                ++counts.refused;
                if (backend.switched_off(c.type)) return stop(backend, c.type, result, counts);
            }
            break;
        // The two area types. No command object comes back from toggle_area, so there is nothing
        // to free here.
        default:
            for (const ResolvedUnit* unit : picked) {
                const bool done = backend.toggle_area(c.type, unit, area);
                // Asked before counting, so that a fault is reported as an error and not as a
                // refusal.
                if (backend.switched_off(c.type)) return stop(backend, c.type, result, counts);
                (done ? counts.posted : counts.refused) += 1;
            }
            break;
    }
    write_result(result, counts);
    return TREVN_OK;
}

}  // namespace

// Answers with the first rule that fails, so the order decides which error a caller sees. It
// spends no budget and posts nothing.
TrevnResult check_command(CommandBackend& backend, TrevnPlugin* caller,
                          const TrevnGameCommand* command, const TrevnGameCommandResult* result) {
    // Nothing else may be read before this: 24 bytes cover the fields shared by all types, and 4
    // cover the result's own size field.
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
    // These two types name no units; well_formed has already required an empty list, which the
    // next test would refuse.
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
        // A type switched off by an earlier fault is turned away before any lookup or budget.
        if (backend.switched_off(command->type)) return TREVN_ERROR_INTERNAL;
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
