#pragma once
// What the rule evaluator asks of the running game, behind one abstract class so that the
// evaluator is tested without the game. Values are in thousandths; tags are three-character
// country tags; an empty tag means none.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rule_language.h"

namespace trevn_map::files {

// One answer of a rule or the world: a value that is not present never matches.
struct RuleResult {
    int64_t value = 0;
    bool present = false;
};

class World {
public:
    virtual ~World() = default;
    // Province ids, id 0 (no province) included.
    virtual int32_t province_count() = 0;
    virtual std::optional<int32_t> flag_id(const std::string& name) = 0;
    virtual std::optional<int32_t> modifier_id(const std::string& name) = 0;
    virtual bool province_has_flag(int32_t province, int32_t flag) = 0;
    virtual int64_t province_variable(int32_t province, const std::string& name) = 0;
    virtual int64_t province_modifier(int32_t province, int32_t modifier) = 0;
    virtual std::string owner_tag(int32_t province) = 0;
    virtual bool country_has_flag(const std::string& tag, int32_t flag) = 0;
    virtual int64_t country_variable(const std::string& tag, const std::string& name) = 0;
    virtual int64_t country_modifier(const std::string& tag, int32_t modifier) = 0;
    virtual RuleResult province_value(int32_t province, ValueKind kind) = 0;
    virtual RuleResult country_value(const std::string& tag, ValueKind kind) = 0;
    virtual std::string controller_tag(int32_t province) = 0;
    virtual bool province_has_core(int32_t province, const std::string& tag) = 0;
    // None when unknown; empty when the country is no subject.
    virtual std::optional<std::string> overlord_tag(const std::string& tag) = 0;
    virtual int32_t capital_province(const std::string& tag) = 0;
    virtual std::optional<bool> province_flag(int32_t province, RuleKind kind) = 0;
    virtual std::string province_key(int32_t province, RuleKind kind) = 0;
    virtual std::string country_key(const std::string& tag, RuleKind kind) = 0;
};

}  // namespace trevn_map::files
