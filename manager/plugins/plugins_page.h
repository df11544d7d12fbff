#pragma once
// The manager's Plugins page around the shared tab, the texts its host shows, and the sidebar
// entries with their page icons.
#include <imgui.h>

#include <cstdint>
#include <string>

#include "core/formats/setting_value.h"
#include "ui/plugins_model.h"

namespace trevn::manager {

struct Diagnosis;
struct ModPluginRow;

// One entry of the sidebar.
struct NavItem {
    const char* label = "";  // the page's English label, translated when drawn
    std::int32_t icon = 0;  // 0 Trevn, 1 Plugins, 2 Catalog, 3 Benchmark, 4 Crashes, 5 Log, 6 About
    std::uint64_t count = 0;  // 0: none
    bool attention = false;   // the count asks for the player's action
    std::string tooltip;      // may be empty
};

// Draws one sidebar entry; true when it was clicked.
bool draw_nav_item(const NavItem& item, bool selected, bool compact);
// One page icon in a square of `size` at `position` (top-left); other numbers draw nothing.
void draw_nav_icon(ImDrawList* draw_list, ImVec2 position, float size, int icon, ImU32 colour);
// The triangle of the Play button.
void draw_play_icon(ImDrawList* draw_list, ImVec2 centre, float size, ImU32 colour);
// Height of one sidebar entry in whole pixels.
float nav_item_height();

// "from mod '{0}' ({1})" with the mod's name and its Workshop item or "local mod": one text,
// so that the noun takes the case its preposition needs ("z moda", "aus dem Mod").
std::string from_mod_label(const ModPluginRow& plugin);
// The headline of a mod plugin's approval box; `row` is the plugin's row, which says whether
// it loads.
std::string approval_text(const Diagnosis& diagnosis, const ModPluginRow& plugin,
                          const ui::PluginRow& row);
// How one setting value reads to the player.
std::string value_display_text(const SettingDecl& decl, const SettingValue& value);
// The name an edit addresses in the lists of trevn.toml: "<plugin>" or "<plugin>.<module>".
std::string edit_target(const ui::Edit& edit);

}  // namespace trevn::manager
