#pragma once
// trevn-game.commands: the checks a request passes, and its execution over an abstract
// backend (the real game's in game_commands.h, a fake one in the tests). Main thread only,
// inside the frame work.
#include <cstdint>
#include <vector>

#include "trevn/trevn_game.h"

namespace trevn_game {

inline constexpr uint32_t kCommandBudget = 256;  // game commands per frame, all callers
inline constexpr uint32_t kMaxCommandUnits = 64;

// A unit reference resolved to the player's own unit.
struct ResolvedUnit {
    void* unit = nullptr;
    uint64_t id = 0;
    int32_t kind = 0;  // 0 army, 1 fleet
    int32_t location = 0;
    bool drilling = false;
    int32_t regiments = 0;
    int32_t mission_type = -1;
};

// An event window's state for one option.
struct OptionState {
    void* window = nullptr;
    bool keep_alive = false;  // the window still takes a choice
    bool found = false;       // a button for the option exists
    bool enabled = false;     // that button is not disabled
};

// Everything a request asks of the game, in this slot order.
class CommandBackend {
public:
    virtual ~CommandBackend() = default;
    virtual bool caller_flags(TrevnPlugin* caller, bool* gameplay, bool* suspended) = 0;
    virtual bool supports(uint32_t type) = 0;
    virtual bool open_session() = 0;
    virtual bool hotjoin() = 0;
    virtual uint64_t frame_count() = 0;
    virtual TrevnResult find_unit(const TrevnGameUnitRef* ref, ResolvedUnit* out) = 0;
    virtual void* make_drill(const ResolvedUnit* unit) = 0;
    virtual void* make_split(const ResolvedUnit* unit, int32_t count) = 0;
    virtual void* make_merge(const std::vector<ResolvedUnit>& units) = 0;
    virtual bool post(void* command) = 0;
    virtual void destroy_command(void* command) = 0;
    virtual TrevnResult find_option(uint32_t pending, int32_t option, OptionState* out) = 0;
    virtual bool can_post() = 0;
    virtual void select_option(const OptionState* state, int32_t option) = 0;
    virtual bool speed_state(int32_t* speed, bool* may_change) = 0;
    virtual void* make_speed(bool up) = 0;
    virtual void* make_explore(const ResolvedUnit* unit, uint32_t mission, int32_t target) = 0;
    virtual void* make_move(const ResolvedUnit* unit, int32_t province, bool clear_previous) = 0;
    virtual bool command_valid(void* command) = 0;
    virtual bool province_valid(int32_t province) = 0;
    virtual TrevnResult province_area(int32_t province, void** area) = 0;
    virtual bool toggle_area(uint32_t type, const ResolvedUnit* unit, void* area) = 0;
    // Whether a game function the type needs has faulted, in this request or an earlier one:
    // it is not called again, and what needs it answers 10.
    virtual bool switched_off(uint32_t type) = 0;
};

// Game commands built in one frame, across all callers (main thread only).
struct CommandBudget {
    uint64_t frame = 0;
    uint32_t used = 0;
};

// The checks every request passes before anything is built: 0 or the answer.
TrevnResult check_command(CommandBackend& backend, TrevnPlugin* caller,
                          const TrevnGameCommand* command, const TrevnGameCommandResult* result);

// Checks and carries out one request; never throws but std::bad_alloc.
TrevnResult run_command(CommandBudget& budget, CommandBackend& backend, TrevnPlugin* caller,
                        const TrevnGameCommand* command, TrevnGameCommandResult* result);

}  // namespace trevn_game
