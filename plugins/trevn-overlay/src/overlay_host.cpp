#include "overlay_host.h"

#include <imgui.h>

#include "frame_steps.h"
#include "overlay_state.h"
#include "plugin_facts.h"
#include "setting_editor.h"
#include "ui/i18n/texts.h"
#include "ui_state.h"

namespace overlay {

bool OverlayHost::read_only() {
    return true;
}
void OverlayHost::apply_edits(const std::vector<trevn::ui::Edit>& edits,
                              trevn::ui::OnRefusal on_refusal) {
    overlay::apply_edits(edits, on_refusal);
}
bool OverlayHost::can_switch(std::size_t) {
    return false;
}
std::string OverlayHost::switch_lock_reason(std::size_t) {
    return {};
}
void OverlayHost::edit_setting(std::size_t row, std::size_t setting, bool) {
    draw_setting_editor(row, setting);
}
std::string OverlayHost::value_text(std::size_t, std::size_t, const std::string& value) {
    return value;
}
void OverlayHost::draw_facts(std::size_t row) {
    draw_plugin_facts(row);
}
void OverlayHost::draw_notes(std::size_t row) {
    draw_plugin_notes(row);
}

void apply_edits(const std::vector<trevn::ui::Edit>&, trevn::ui::OnRefusal) {}
std::string apply_one_edit(const trevn::ui::Edit&) {
    return {};
}
std::string switch_id(const trevn::ui::Edit& edit) {
    return edit.module.empty() ? edit.plugin : edit.plugin + "." + edit.module;
}
void approve_mod_plugin(const ModPluginFacts&) {}
std::string approval_label(const ModPluginFacts&) {
    return {};
}
std::string panel_key_text() {
    return {};
}
void tab_item(const char* name, std::int32_t, const std::function<void()>& body) {
    if (ImGui::BeginTabItem(name)) {
        body();
        ImGui::EndTabItem();
    }
}

}  // namespace overlay
