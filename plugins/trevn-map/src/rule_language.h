#pragma once
// The language of mods' map-mode rule files (trevn/map_modes/*.txt): modes of a name, a label
// and 1 to 64 rules, each rule one test of a province or its owner with a colour or a scale
// between two colours. The reader survives any bytes: every fault is a message with the file
// and line, and a faulty mode is dropped whole while the modes around it are kept.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevn_map::files {

enum class RuleKind : int32_t {
    always = 0,
    flag = 1,
    variable = 2,
    modifier = 3,
    value = 4,
    owned_by = 5,
    core_yes_no = 6,
    occupied = 7,
    subject = 8,
    controlled_by = 9,
    core_tag = 10,
    subject_of = 11,
    religion = 12,
    culture = 13,
    trade_goods = 14,
    religion_group = 15,
    culture_group = 16,
    area = 17,
    region = 18,
    superregion = 19,
    continent = 20,
    capital = 21,
    hre = 22,
    city = 23,
    trade_node = 24,
    coastal = 25,
    state = 26,
};

// Values 0 to 6 are the province's, 7 to 12 its owner's.
enum class ValueKind : int32_t {
    base_tax = 0,
    base_production = 1,
    base_manpower = 2,
    development = 3,
    local_autonomy = 4,
    devastation = 5,
    trade_power = 6,
    treasury = 7,
    stability = 8,
    prestige = 9,
    manpower = 10,
    monthly_income = 11,
    provinces = 12,
};
inline bool is_owner_value(ValueKind kind) {
    return static_cast<int32_t>(kind) >= 7;
}

// Numbers are fixed point in thousandths (2.5 is 2500).
struct Rule {
    RuleKind kind = RuleKind::always;
    std::string operand;
    ValueKind value_kind = ValueKind::development;
    bool owner = false;
    bool expected = true;
    std::optional<int64_t> at_least, at_most, above, below;
    uint32_t color = 0;  // 0x00RRGGBB
    std::optional<int64_t> scale_low, scale_high;
    uint32_t high_color = 0;
    std::string label;
    int32_t line = 0;  // of the key `rule`
};

inline bool has_comparison(const Rule& rule) {
    return rule.at_least || rule.at_most || rule.above || rule.below;
}

struct Mode {
    std::string name;
    std::string label;
    std::string description;
    std::string sprite;
    int32_t tab = 0;  // 0: not given
    bool legend = true;
    std::vector<Rule> rules;
    std::string file;  // the display name of its file
    int32_t line = 0;  // of the mode's name
};

enum class TokenKind : int32_t { word = 0, quoted = 1, open = 2, close = 3, equals = 4, end = 5 };

struct Token {
    TokenKind kind = TokenKind::end;
    std::string text;
    int32_t line = 0;
};

// UTF-8 as it stands (a leading byte order mark dropped), else every byte read as Windows-1252.
std::string to_utf8_text(std::string_view bytes);

// The key word of a test kind for messages; "this test" for kinds without one.
std::string_view kind_key(RuleKind kind);

// Reads one file: appends each mode read without fault (its file set to display_name) and one
// message per reported fault, at most 20 and then a count of the rest; after 100 faults the
// rest of the file is not read. Throws nothing but std::bad_alloc.
void parse_mode_file(std::string_view text, const std::string& display_name,
                     std::vector<Mode>& modes, std::vector<std::string>& messages);

}  // namespace trevn_map::files
