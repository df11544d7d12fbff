#pragma once
// What the game's scripts attach to countries, provinces, rulers and the world: flags with
// the dates they were set, variables, modifier values (asked of the game's own function),
// timed and triggered modifiers. Codes as the other world readers; a reader that fails may
// leave its output half filled, which the operations then drop.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "trevn/trevn_game.h"
#include "world_layout.h"

namespace trevn_game {

// One flag: its index in the game's flag names and the date it was set, in hours.
struct FlagPair {
    int32_t flag = 0;
    int32_t date = 0;
};

// Appends the flags of one flags object that the list does not hold yet (each index once,
// with its first date); false on a fault or an impossible shape.
bool collect_flags(const WorldLayout& layout, uint64_t object, std::vector<FlagPair>& flags);

struct VariableEntry {
    std::string name;   // as the game stores it
    int32_t value = 0;  // fixed point, thousandths
};

struct TimedModifierEntry {
    std::string key;     // as the game stores it
    uint32_t flags = 0;  // TREVN_GAME_TIMED_*
    int32_t start = 0;   // hours
    int32_t end = 0;
};

TrevnResult find_modifier(const WorldLayout& layout, std::string_view key, int32_t& id);
TrevnResult read_country_modifier(const WorldLayout& layout, std::string_view tag, int32_t id,
                                  int32_t& value);
TrevnResult read_province_modifier(const WorldLayout& layout, int32_t province, int32_t id,
                                   int32_t& value);
TrevnResult read_country_timed_modifiers(const WorldLayout& layout, std::string_view tag,
                                         std::vector<TimedModifierEntry>& entries);
TrevnResult read_province_timed_modifiers(const WorldLayout& layout, int32_t province,
                                          std::vector<TimedModifierEntry>& entries);
TrevnResult read_triggered_modifiers(const WorldLayout& layout, int32_t province,
                                     std::vector<TimedModifierEntry>& entries);

TrevnResult read_country_flags(const WorldLayout& layout, std::string_view tag,
                               std::vector<FlagPair>& flags);
// The province's flags, then its permanent flags; a flag in both once, with the first date.
TrevnResult read_province_flags(const WorldLayout& layout, int32_t province,
                                std::vector<FlagPair>& flags);
TrevnResult read_global_flags(const WorldLayout& layout, std::vector<FlagPair>& flags);
// A flag's index by its name, also a name the game holds in its 8-bit encoding asked in UTF-8.
TrevnResult find_flag(const WorldLayout& layout, std::string_view name, int32_t& index);
TrevnResult read_flag_name(const WorldLayout& layout, int32_t index, std::string& out);

TrevnResult read_country_variables(const WorldLayout& layout, std::string_view tag,
                                   std::vector<VariableEntry>& variables);
TrevnResult read_province_variables(const WorldLayout& layout, int32_t province,
                                    std::vector<VariableEntry>& variables);
// The entries of a variables map in the game's list order; false on a fault or a torn list.
bool collect_variables(const WorldLayout& layout, uint64_t map,
                       std::vector<VariableEntry>& variables);

// Packs names one after another, each NUL-ended, as long as every name so far fitted whole;
// gives the bytes all of them need. The names are converted to UTF-8 first.
uint32_t pack_names(const std::vector<std::string_view>& names, char* buffer, uint32_t capacity);

}  // namespace trevn_game
