#pragma once
// The overlay's host of the shared Plugins tab: it answers from the snapshot of the loader's
// state and the view built from it, and sends the player's edits through trevn.control one at
// a time. Stateless: the panel makes one on the stack where it draws the tab.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugins_view.h"
#include "ui/plugins_model.h"

namespace overlay {

class OverlayHost final : public trevn::ui::PluginsHost {
public:
    bool read_only() override;
    void apply_edits(const std::vector<trevn::ui::Edit>& edits,
                     trevn::ui::OnRefusal on_refusal) override;
    bool can_switch(std::size_t row) override;
    std::string switch_lock_reason(std::size_t row) override;
    void edit_setting(std::size_t row, std::size_t setting, bool disabled) override;
    std::string value_text(std::size_t row, std::size_t setting, const std::string& value) override;
    bool in_game() override { return true; }
    bool has_header_actions(std::size_t) override { return false; }
    float header_actions_width(std::size_t) override { return 0.0f; }
    void draw_header_actions(std::size_t) override {}
    void draw_facts(std::size_t row) override;
    void draw_notes(std::size_t row) override;
    bool show_empty_group(int) override { return false; }
    void draw_group_note(int, const trevn::ui::GroupCounts&) override {}
};

// Sends the edits (nothing before the first refresh); a refusal becomes the panel's error
// message, and the next panel frame reads the snapshot again.
void apply_edits(const std::vector<trevn::ui::Edit>& edits, trevn::ui::OnRefusal on_refusal);
// Saves off the frame what the edits ask (`save`, reported to `report`), showing each in the
// view from this frame until the save's answer comes, over every refresh of the view.
void save_edits(const std::vector<trevn::ui::Edit>& edits, std::function<std::string()> save,
                std::function<void(const std::string&)> report);
// After a refresh of the view: the edits whose answers have not come, shown over it.
void show_asked_edits();
// One edit; the loader's refusal text, or empty.
std::string apply_one_edit(const trevn::ui::Edit& edit);
// What one edit asks of the loader, read from the view on the frame and called off it; empty
// when the edit names nothing in the view.
using EditCall = std::function<std::string()>;
EditCall edit_call(const trevn::ui::Edit& edit);
// The id a switch edit is sent for: the plugin, or "<plugin>.<module>".
std::string switch_id(const trevn::ui::Edit& edit);
// The action of the approval confirmation, with the plugin's facts as they were shown.
void approve_mod_plugin(const ModPluginFacts& plugin);
// The approval state of a plugin from a mod, translated.
std::string approval_label(const ModPluginFacts& plugin);
// The overlay's panel key as the loader writes it ("Ctrl+Shift+F12"), or empty.
std::string panel_key_text();
// One tab of the panel's tab bar: `name` is English; `number` selects it when it equals the
// requested tab (1 Plugins, 2 Crashes, 3 Log); the body runs while the tab is open.
void tab_item(const char* name, std::int32_t number, const std::function<void()>& body);

}  // namespace overlay
