/*
 * Declares the functions behind the script-related slots of the world table. world_service.cpp
 * lists them in kWorldApi, where position alone ties a function to its slot, so a signature here
 * has to match the slot's type in TrevnGameWorldApi. The nested namespace keeps short names such
 * as unit, monarch and region_name apart from names in trevn_game. Answers come back through the
 * pointer parameters, and the return value carries the outcome code.
 */
#pragma once
// The world operations on units, the selection, regions, rulers, flags, variables and
// modifiers, as the trevn-game.world table holds them.
#include <cstdint>

#include "trevn/trevn_game.h"

namespace trevn_game::script_slots {

// find_modifier in world_scripted.cpp gives a modifier's position in the game's definitions as its
// id, the number that read_country_modifier and read_province_modifier take.
TrevnResult modifier_id(const char* key, int32_t* out);
TrevnResult country_modifier(const char* tag, int32_t modifier, int32_t* out);
TrevnResult province_modifier(int32_t province, int32_t modifier, int32_t* out);
TrevnResult country_units(const char* tag, uint64_t* items, uint32_t capacity, uint32_t* count);
TrevnResult unit(const char* tag, uint64_t unit, TrevnGameUnit* out);
TrevnResult unit_name(const char* tag, uint64_t unit, char* buffer, uint32_t capacity,
                      uint32_t* length);
TrevnResult unit_leader_name(const char* tag, uint64_t unit, char* buffer, uint32_t capacity,
                             uint32_t* length);
TrevnResult selected_units(TrevnGameUnitRef* items, uint32_t capacity, uint32_t* count);
TrevnResult monarch(const char* tag, uint32_t kind, TrevnGameMonarch* out);
TrevnResult monarch_name(const char* tag, uint32_t kind, char* buffer, uint32_t capacity,
                         uint32_t* length);
TrevnResult monarch_dynasty(const char* tag, uint32_t kind, char* buffer, uint32_t capacity,
                            uint32_t* length);
TrevnResult flag_id(const char* name, int32_t* out);
TrevnResult flag_name(int32_t flag, char* buffer, uint32_t capacity, uint32_t* length);
TrevnResult country_flags(const char* tag, TrevnGameFlag* items, uint32_t capacity,
                          uint32_t* count);
TrevnResult province_flags(int32_t province, TrevnGameFlag* items, uint32_t capacity,
                           uint32_t* count);
TrevnResult monarch_flags(const char* tag, uint32_t kind, TrevnGameFlag* items, uint32_t capacity,
                          uint32_t* count);
TrevnResult global_flags(TrevnGameFlag* items, uint32_t capacity, uint32_t* count);
// VariableEntry keeps values in thousandths, so 1500 there stands for 1.5.
TrevnResult country_variable(const char* tag, const char* name, int32_t* out);
TrevnResult province_variable(int32_t province, const char* name, int32_t* out);
// needed is a size in bytes, not a number of names. Packed as pack_names does it, ab and cde take
// 3 + 4 = 7 bytes, their NULs included.
TrevnResult country_variable_names(const char* tag, char* buffer, uint32_t capacity,
                                   uint32_t* needed);
TrevnResult province_variable_names(int32_t province, char* buffer, uint32_t capacity,
                                    uint32_t* needed);
TrevnResult country_timed_modifiers(const char* tag, TrevnGameTimedModifier* items,
                                    uint32_t capacity, uint32_t* count);
// Text of varying length goes through a packed buffer of its own, while
// read_country_timed_modifiers yields key, flags and dates together, in the game's list order.
TrevnResult country_timed_modifier_keys(const char* tag, char* buffer, uint32_t capacity,
                                        uint32_t* needed);
TrevnResult province_timed_modifiers(int32_t province, TrevnGameTimedModifier* items,
                                     uint32_t capacity, uint32_t* count);
TrevnResult province_timed_modifier_keys(int32_t province, char* buffer, uint32_t capacity,
                                         uint32_t* needed);
TrevnResult exploration_regions(const TrevnGameUnitRef* fleet, uint32_t mission, int32_t* items,
                                uint32_t capacity, uint32_t* count);
TrevnResult region_name(int32_t region, char* buffer, uint32_t capacity, uint32_t* length);
TrevnResult region_key(int32_t region, char* buffer, uint32_t capacity, uint32_t* length);
// Keys are the whole answer for triggered modifiers: read_triggered_modifiers leaves flags, start
// and end at zero.
TrevnResult province_triggered_modifier_keys(int32_t province, char* buffer, uint32_t capacity,
                                             uint32_t* needed);

}  // namespace trevn_game::script_slots
