#pragma once
// The colours, tooltips and legend of a mode read from a rule file: the first rule a province
// passes paints it. World answers are asked once per country and rule within one paint.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "rule_language.h"
#include "world_view.h"

namespace trevn_map::files {

inline constexpr uint32_t kUnpainted = 0xFF000000u;

struct LegendRow {
    uint32_t colour = 0;  // 0x00RRGGBB
    std::string text;     // at most 64 bytes
};

class Evaluator {
public:
    // The mode is read by reference and must outlive the evaluator unchanged.
    Evaluator(const Mode& mode, World& world);

    // The first rule the province passes, its result value stored in `value`.
    const Rule* matching_rule(int32_t province, int64_t& value);

    // The owner tag of a province, asked once per matching_rule call.
    struct OwnerCache {
        bool asked = false;
        std::string tag;
    };
    RuleResult province_result(std::size_t rule, int32_t province, OwnerCache& owner);
    RuleResult country_result(std::size_t rule, const std::string& tag);

    const std::vector<std::string>& unknown_modifiers() const { return unknown_modifiers_; }
    const Mode& mode() const { return mode_; }
    World& world() { return world_; }

private:
    struct CountryEntry {
        std::vector<RuleResult> results;
        std::vector<bool> computed;
    };
    const std::string& owner_of(int32_t province, OwnerCache& owner);

    const Mode& mode_;
    World& world_;
    std::vector<std::optional<int32_t>> ids_;
    std::vector<std::string> unknown_modifiers_;
    std::map<std::string, CountryEntry, std::less<>> countries_;
};

// One entry per province id from 0; kUnpainted where no rule matches (and at id 0).
std::vector<uint32_t> province_colors(Evaluator& evaluator);

// The legend of a mode: a row per plain rule, two per scale, no duplicates, at most 32.
std::vector<LegendRow> legend_rows(const Mode& mode);

// The label cut (at a character's start) so that it and " " + the number fit in 64 bytes.
std::string legend_text(const std::string& label, int64_t number);

// Thousandths as a decimal number: 2500 "2.5", 7 "0.007", -500 "-0.5", 3000 "3".
std::string thousandths_text(int64_t number);

// The tooltip line of a matched rule: its label, and for a variable, a value or a scale
// " (" operand value ")".
std::string rule_tooltip_text(const Rule& rule, int64_t value);

}  // namespace trevn_map::files
