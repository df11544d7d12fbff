#pragma once
// What the shared Plugins tab asks of the manager: every change goes into the player's files
// of the game folder (trevn.toml, the plugins' values files, trust.toml, trevn/plugins).
#include <cstddef>
#include <string>
#include <vector>

#include "manager/app/manager_app.h"
#include "ui/plugins_model.h"

namespace trevn::manager {

// Made on the stack for one call over the application, which holds all the state.
class ManagerApp::PluginsHost final : public ui::PluginsHost {
public:
    explicit PluginsHost(ManagerApp& app) : app_(&app) {}

    bool read_only() override;
    void apply_edits(const std::vector<ui::Edit>& edits, ui::OnRefusal on_refusal) override;
    bool can_switch(std::size_t row) override;
    std::string switch_lock_reason(std::size_t row) override;
    void edit_setting(std::size_t row, std::size_t setting, bool disabled) override;
    std::string value_text(std::size_t row, std::size_t setting, const std::string& value) override;
    bool in_game() override;
    bool has_header_actions(std::size_t row) override;
    float header_actions_width(std::size_t row) override;
    void draw_header_actions(std::size_t row) override;
    void draw_facts(std::size_t row) override;
    void draw_notes(std::size_t row) override;
    bool show_empty_group(int group) override;
    void draw_group_note(int group, const ui::GroupCounts& counts) override;

private:
    ManagerApp* app_;
};

}  // namespace trevn::manager
