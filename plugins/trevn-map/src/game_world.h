#pragma once
// The rule evaluator's world over trevn-game.world: every question asked through the slot the
// table holds, answered as a failed call when an older game plugin's table is too short.
#include "trevn/trevn_game.h"
#include "world_view.h"

namespace trevn_map::files {

// The key kind of province_key and country_key for a rule kind (trade goods for any other).
uint32_t key_kind(RuleKind kind);

class GameWorld final : public World {
public:
    // The table stays the game plugin's; it must outlive this view.
    explicit GameWorld(const TrevnGameWorldApi* api) : api_(api) {}

    int32_t province_count() override;
    std::optional<int32_t> flag_id(const std::string& name) override;
    std::optional<int32_t> modifier_id(const std::string& name) override;
    bool province_has_flag(int32_t province, int32_t flag) override;
    int64_t province_variable(int32_t province, const std::string& name) override;
    int64_t province_modifier(int32_t province, int32_t modifier) override;
    std::string owner_tag(int32_t province) override;
    bool country_has_flag(const std::string& tag, int32_t flag) override;
    int64_t country_variable(const std::string& tag, const std::string& name) override;
    int64_t country_modifier(const std::string& tag, int32_t modifier) override;
    RuleResult province_value(int32_t province, ValueKind kind) override;
    RuleResult country_value(const std::string& tag, ValueKind kind) override;
    std::string controller_tag(int32_t province) override;
    bool province_has_core(int32_t province, const std::string& tag) override;
    std::optional<std::string> overlord_tag(const std::string& tag) override;
    int32_t capital_province(const std::string& tag) override;
    std::optional<bool> province_flag(int32_t province, RuleKind kind) override;
    std::string province_key(int32_t province, RuleKind kind) override;
    std::string country_key(const std::string& tag, RuleKind kind) override;

private:
    bool province_record(int32_t province, TrevnGameProvince& out);
    bool country_record(const std::string& tag, TrevnGameCountry& out);
    const TrevnGameWorldApi* api_;
};

}  // namespace trevn_map::files
