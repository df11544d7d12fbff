/*
 * Works out which colour each province gets from a mode's rules, and the texts that explain it. An
 * Evaluator first turns flag and modifier names into ids; province_colors then asks matching_rule
 * for each province, which walks the rules in order and takes the first that passes.
 * province_result answers from the World, or through country_result when a rule looks at the
 * owner, where answers are kept per tag and rule for the evaluator's life. A changed world
 * therefore needs a new Evaluator. The legend and text functions read only the rules and numbers,
 * not the world.
 */
#include "rule_eval.h"

#include <algorithm>
#include <cmath>

namespace trevn_map::files {
namespace {

constexpr std::size_t kLegendRows = 32;
// Equal to the longest label the rule parser accepts, so a plain rule's label fits uncut and only
// scale rows need cutting.
constexpr std::size_t kLegendTextBytes = 64;

// Bounds are held in thousandths, as the parser stores them: at_least = 2.5 is 2500, so 2500
// passes and 2499 does not. Given bounds must all hold; at_least and at_most include their number,
// above and below leave it out.
bool passes(const Rule& rule, int64_t value) {
    switch (rule.kind) {
        case RuleKind::always:
            return true;
        case RuleKind::variable:
        case RuleKind::modifier:
        case RuleKind::value:
            // With no bound given, a negative value passes as well as a positive one; only zero
            // fails.
            if (!has_comparison(rule)) return value != 0;
            return (!rule.at_least || value >= *rule.at_least) &&
                   (!rule.at_most || value <= *rule.at_most) &&
                   (!rule.above || value > *rule.above) && (!rule.below || value < *rule.below);
        default:
            return value != 0;
    }
}

RuleResult yes_no(bool value) {
    return {value ? 1 : 0, true};
}
// No answer, which differs from the answer no: matching_rule passes over the rule, so a test
// written with "no" does not paint a province the question does not fit.
RuleResult absent() {
    return {};
}
RuleResult key_result(const std::string& key, const std::string& operand) {
    if (key.empty()) return absent();
    return yes_no(key == operand);
}

uint32_t channel(uint32_t colour, int shift) {
    return (colour >> shift) & 0xFFu;
}

// std::lround without its library call, which was most of a scale's cost over a whole map:
// the fraction of a double is exact, so halves round away from zero as lround's do. Other
// values (negative, out of range, not a number) go to lround itself.
long rounded(double x) {
    // The negated comparison also catches not-a-number, for which x < 0.0 would be false. The
    // upper limit keeps both the cast and whole + 1 within a 32-bit long.
    if (!(x >= 0.0) || x >= 2147483647.0) return std::lround(x);
    const long whole = static_cast<long>(x);
    return x - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole;
}

// Mixes the two colours channel by channel. With a scale of 0 to 10 (0 and 10000) and value 2500,
// t is 0.25, so a channel going from 0 to 255 gives 63.75, rounded to 64. Needs a rule with both
// scale ends set.
uint32_t scaled_colour(const Rule& rule, int64_t value) {
    const double low = static_cast<double>(*rule.scale_low);
    const double high = static_cast<double>(*rule.scale_high);
    // The parser refuses a scale whose low is not below its high, so the divisor is not zero.
    double t = (static_cast<double>(value) - low) / (high - low);
    // Values beyond the scale take the colour of the nearer end.
    t = std::clamp(t, 0.0, 1.0);
    uint32_t out = 0;
    for (const int shift : {16, 8, 0}) {
        const double from = channel(rule.color, shift);
        const double to = channel(rule.high_color, shift);
        const long mixed = rounded(from + (to - from) * t);
        out |= static_cast<uint32_t>(std::clamp(mixed, 0L, 255L)) << shift;
    }
    return out;
}

void add_row(std::vector<LegendRow>& rows, uint32_t colour, std::string text) {
    if (rows.size() >= kLegendRows) return;
    // The same text in another colour, or the same colour with another text, still gets its own
    // row.
    for (const LegendRow& row : rows)
        if (row.colour == colour && row.text == text) return;
    rows.push_back({colour, std::move(text)});
}

}  // namespace

Evaluator::Evaluator(const Mode& mode, World& world) : mode_(mode), world_(world) {
    // ids_ runs parallel to mode.rules, so an entry is pushed for every rule, empty for kinds
    // without an id. An empty id on a flag or modifier rule later means no answer. A modifier
    // named by two rules and unknown to the world is listed twice.
    ids_.reserve(mode.rules.size());
    for (const Rule& rule : mode.rules) {
        std::optional<int32_t> id;
        if (rule.kind == RuleKind::flag) {
            id = world.flag_id(rule.operand);
        } else if (rule.kind == RuleKind::modifier) {
            id = world.modifier_id(rule.operand);
            if (!id) unknown_modifiers_.push_back(rule.operand);
        }
        ids_.push_back(id);
    }
}

const std::string& Evaluator::owner_of(int32_t province, OwnerCache& owner) {
    // A separate mark is needed because an empty tag is itself an answer (no owner) and must not
    // be asked for again.
    if (!owner.asked) {
        owner.tag = world_.owner_tag(province);
        owner.asked = true;
    }
    return owner.tag;
}

const Rule* Evaluator::matching_rule(int32_t province, int64_t& value) {
    // A fresh cache for each call, so one province's owner is not carried over to the next.
    // `value` is written only on a match and left alone when nullptr is returned.
    OwnerCache owner;
    for (std::size_t i = 0; i < mode_.rules.size(); ++i) {
        const RuleResult result = province_result(i, province, owner);
        if (!result.present || !passes(mode_.rules[i], result.value)) continue;
        value = result.value;
        return &mode_.rules[i];
    }
    return nullptr;
}

// Owner rules go to country_result, and have no answer on a province without an owner. The index,
// not the rule, is passed because ids_ and the country results are looked up by it.
RuleResult Evaluator::province_result(std::size_t index, int32_t p, OwnerCache& owner) {
    const Rule& rule = mode_.rules[index];
    if (rule.owner) {
        const std::string& tag = owner_of(p, owner);
        if (tag.empty()) return absent();
        return country_result(index, tag);
    }
    switch (rule.kind) {
        case RuleKind::always:
            return {1, true};
        case RuleKind::flag:
            if (!ids_[index]) return absent();
            return yes_no(world_.province_has_flag(p, *ids_[index]));
        case RuleKind::variable:
            return {world_.province_variable(p, rule.operand), true};
        case RuleKind::modifier:
            if (!ids_[index]) return absent();
            return {world_.province_modifier(p, *ids_[index]), true};
        case RuleKind::value:
            return world_.province_value(p, rule.value_kind);
        case RuleKind::owned_by:
            // An unowned province has an empty tag, which equals no three-character operand, so
            // the answer is no.
            return yes_no(owner_of(p, owner) == rule.operand);
        case RuleKind::core_yes_no: {
            const std::string& tag = owner_of(p, owner);
            // Without an owner there is nobody to hold the core, so neither core = yes nor core =
            // no paints the province.
            if (tag.empty()) return absent();
            return yes_no(world_.province_has_core(p, tag) == rule.expected);
        }
        case RuleKind::occupied: {
            const std::string& tag = owner_of(p, owner);
            if (tag.empty()) return absent();
            const std::string controller = world_.controller_tag(p);
            // An unknown controller counts as not occupied, so such a province passes occupied =
            // no.
            const bool occupied = !controller.empty() && controller != tag;
            return yes_no(occupied == rule.expected);
        }
        case RuleKind::controlled_by:
            return yes_no(world_.controller_tag(p) == rule.operand);
        case RuleKind::core_tag:
            return yes_no(world_.province_has_core(p, rule.operand));
        case RuleKind::religion:
        case RuleKind::culture:
        case RuleKind::trade_goods:
        case RuleKind::religion_group:
        case RuleKind::culture_group:
        case RuleKind::area:
        case RuleKind::region:
        case RuleKind::superregion:
        case RuleKind::continent:
        case RuleKind::trade_node:
            return key_result(world_.province_key(p, rule.kind), rule.operand);
        case RuleKind::capital: {
            const std::string& tag = owner_of(p, owner);
            if (tag.empty()) return absent();
            // For this kind country_result gives the id of the owner's capital province, not a yes
            // or no; the comparison with p happens here, so the id is asked for once per country.
            const RuleResult capital = country_result(index, tag);
            if (!capital.present) return absent();
            return yes_no((capital.value == p) == rule.expected);
        }
        case RuleKind::hre:
        case RuleKind::city:
        case RuleKind::state:
        case RuleKind::coastal: {
            // Being coastal does not depend on an owner; the other three tests have no answer on
            // unowned land.
            if (rule.kind != RuleKind::coastal && owner_of(p, owner).empty()) return absent();
            const std::optional<bool> flag = world_.province_flag(p, rule.kind);
            if (!flag) return absent();
            return yes_no(*flag == rule.expected);
        }
        default:
            return absent();  // subject tests are the owner's only
    }
}

// Looks up or creates the country's entry, with one slot per rule, and asks the world only when
// the slot is not yet computed.
RuleResult Evaluator::country_result(std::size_t index, const std::string& tag) {
    auto it = countries_.find(tag);
    if (it == countries_.end()) {
        CountryEntry entry;
        entry.results.resize(mode_.rules.size());
        entry.computed.resize(mode_.rules.size());
        it = countries_.emplace(tag, std::move(entry)).first;
    }
    CountryEntry& entry = it->second;
    // `computed` is kept apart from the results so that a missing answer is remembered too.
    if (entry.computed[index]) return entry.results[index];
    const Rule& rule = mode_.rules[index];
    RuleResult result;
    switch (rule.kind) {
        case RuleKind::always:
            result = {1, true};
            break;
        case RuleKind::flag:
            if (ids_[index]) result = yes_no(world_.country_has_flag(tag, *ids_[index]));
            break;
        case RuleKind::variable:
            result = {world_.country_variable(tag, rule.operand), true};
            break;
        case RuleKind::modifier:
            if (ids_[index]) result = {world_.country_modifier(tag, *ids_[index]), true};
            break;
        case RuleKind::value:
            result = world_.country_value(tag, rule.value_kind);
            break;
        case RuleKind::subject:
        case RuleKind::subject_of: {
            const std::optional<std::string> overlord = world_.overlord_tag(tag);
            // No overlord answer leaves the result absent, while an empty tag means the country is
            // nobody's subject: subject = no then passes.
            if (!overlord) break;
            result = rule.kind == RuleKind::subject ? yes_no(!overlord->empty() == rule.expected)
                                                    : yes_no(*overlord == rule.operand);
            break;
        }
        case RuleKind::religion:
        case RuleKind::culture:
        case RuleKind::religion_group:
        case RuleKind::culture_group:
            result = key_result(world_.country_key(tag, rule.kind), rule.operand);
            break;
        case RuleKind::capital:
            result = {world_.capital_province(tag), true};
            break;
        default:
            break;
    }
    entry.results[index] = result;
    entry.computed[index] = true;
    return result;
}

std::vector<uint32_t> province_colors(Evaluator& evaluator) {
    const int32_t count = evaluator.world().province_count();
    if (count <= 0) return {};
    // Parsed and mixed colours stay within 0xFFFFFF, so kUnpainted, with its top byte set, cannot
    // be mistaken for a painted one.
    std::vector<uint32_t> colours(static_cast<std::size_t>(count), kUnpainted);
    for (int32_t p = 1; p < count; ++p) {
        int64_t value = 0;
        const Rule* rule = evaluator.matching_rule(p, value);
        if (!rule) continue;
        colours[static_cast<std::size_t>(p)] =
            rule->scale_low ? scaled_colour(*rule, value) : rule->color;
    }
    return colours;
}

// Rows follow the order of the rules, so once the legend is full it is the later rules that are
// left out. A scale of 0 to 30 labelled Wealth gives "Wealth 0" and "Wealth 30".
std::vector<LegendRow> legend_rows(const Mode& mode) {
    std::vector<LegendRow> rows;
    for (const Rule& rule : mode.rules) {
        if (rule.scale_low) {
            add_row(rows, rule.color, legend_text(rule.label, *rule.scale_low));
            add_row(rows, rule.high_color, legend_text(rule.label, *rule.scale_high));
        } else {
            add_row(rows, rule.color, rule.label);
        }
    }
    return rows;
}

std::string legend_text(const std::string& label, int64_t number) {
    // The number is kept whole and the label gives way: with " 2.5" taking 4 bytes, 60 are left
    // for the label. If byte 60 continues a character, the cut moves back to that character's
    // first byte.
    const std::string number_part = " " + thousandths_text(number);
    std::size_t cut =
        kLegendTextBytes > number_part.size() ? kLegendTextBytes - number_part.size() : 0;
    if (cut < label.size()) {
        while (cut > 0 && (static_cast<unsigned char>(label[cut]) & 0xC0u) == 0x80u) --cut;
    } else {
        cut = label.size();
    }
    return label.substr(0, cut) + number_part;
}

std::string thousandths_text(int64_t number) {
    // Negating as unsigned keeps the lowest int64_t, which has no positive counterpart, from
    // overflowing.
    const uint64_t magnitude =
        number < 0 ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
    std::string text = number < 0 ? "-" : "";
    text += std::to_string(magnitude / 1000);
    if (const uint64_t rest = magnitude % 1000; rest != 0) {
        // Adding 1000 keeps the leading zeros: 7 becomes "1007", then "007". A rest of 500 gives
        // "500" and then "5"; as the rest is not zero, the trimming stops at a digit.
        std::string digits = std::to_string(rest + 1000).substr(1);
        while (digits.back() == '0') digits.pop_back();
        text += "." + digits;
    }
    return text;
}

// A modifier without a scale shows its label alone. A value rule on development labelled Rich,
// with 12500, gives "Rich (development 12.5)".
std::string rule_tooltip_text(const Rule& rule, int64_t value) {
    std::string text = rule.label;
    if (rule.kind == RuleKind::variable || rule.kind == RuleKind::value || rule.scale_low)
        text += " (" + rule.operand + " " + thousandths_text(value) + ")";
    return text;
}

}  // namespace trevn_map::files
