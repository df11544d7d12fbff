#pragma once
// trevn-game.world version 1 for the inspector's tests and benchmark: the reads the inspector
// makes, answered from the fields below with the world's list and text conventions. The test
// may lower the table's size or clear slots. One lives at a time; its slots count their calls.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "trevn/trevn_game.h"

namespace inspector::testing {

struct FakeVariable {
    TrevnResult result = TREVN_OK;
    std::int32_t value = 0;
};

// A ruler, heir or consort; 11 (none) unless set.
struct FakePerson {
    TrevnResult result = TREVN_ERROR_NOT_FOUND;
    std::int32_t adm = 0, dip = 0, mil = 0;
    std::string name, dynasty;
    TrevnResult name_result = TREVN_OK;
    std::vector<TrevnGameFlag> flags;
};

// What a country or a province holds. Names and keys are written as the world writes them,
// each followed by a NUL.
struct FakeScope {
    TrevnResult result = TREVN_OK;  // the record (country) or the name (province)
    std::string name;               // a province's
    char owner[4] = {};             // a province's
    TrevnResult flags_result = TREVN_OK;
    std::vector<TrevnGameFlag> flags;
    TrevnResult names_result = TREVN_OK;
    std::vector<std::string> variable_order;
    std::map<std::string, FakeVariable> variables;
    std::vector<TrevnGameTimedModifier> timed;
    std::vector<std::string> timed_keys;
    std::array<FakePerson, 3> people;  // countries only
};

class FakeWorld {
public:
    FakeWorld();
    ~FakeWorld();
    FakeWorld(const FakeWorld&) = delete;
    FakeWorld& operator=(const FakeWorld&) = delete;

    TrevnGameWorldApi table{};

    // Answered by every read instead of its own answer when not 0 (8: outside the read gate).
    TrevnResult gate = TREVN_OK;
    std::string player = "SWE";
    TrevnResult view_result = TREVN_ERROR_NOT_FOUND;  // 11: no province view open
    std::int32_t viewed = 0;
    std::map<std::string, FakeScope> countries;
    std::map<std::int32_t, FakeScope> provinces;
    std::map<std::int32_t, std::string> flag_names;  // others answer 11

    // Calls by slot name ("flag_name", "country_flags", ...) and of flag_name by index.
    std::map<std::string, int> calls;
    std::map<std::int32_t, int> flag_name_calls;
    int total_calls() const;

    // A campaign: SWE (the player) with flags, variables, timed modifiers, a ruler Karl
    // Knutsson Bonde (3/4/5) with a flag, no heir, a consort; FRA with a ruler Louis de
    // Bourbon (3/4/2) and an heir; Stockholm (1, SWE's) and Paris (3, FRA's) with flags,
    // variables and a timed modifier; the Baltic Sea (5, no owner).
    void fill_campaign();
    // Makes `count` flags of `scope` (indexes 1000 onwards, each with a name).
    void many_flags(FakeScope& scope, int count);
};

TrevnGameFlag flag(std::int32_t index, int year, int month, int day);
TrevnGameTimedModifier timed_modifier(std::uint32_t flags, TrevnGameDate start, TrevnGameDate end);
TrevnGameDate date(int year, int month, int day);

}  // namespace inspector::testing
