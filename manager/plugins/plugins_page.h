#pragma once
#include <imgui.h>

#include <string>

namespace trevn::manager {

struct ModPluginRow;

// One entry of the sidebar.
struct NavEntry {
    const char* label = "";  // the page's English label, translated when drawn
    int icon = 0;        // 0 Trevn, 1 Plugins, 2 Catalog, 3 Benchmark, 4 Crashes, 5 Log, 6 About
    unsigned count = 0;  // badge count; no badge at 0
    bool count_is_warning = false;
    std::string hover_text;  // in the narrow sidebar; empty: the translated label
};

// Draws one selectable sidebar entry; true when it was clicked.
bool draw_nav_item(const NavEntry& entry, bool selected, bool narrow);

// A filled triangle pointing right.
void draw_play_icon(ImDrawList* draw_list, ImVec2 centre, float size, ImU32 colour);

// Height of one sidebar entry in pixels.
float nav_item_height();

// "mod '{0}' ({1})" with the mod's name and its Workshop item or "local mod".
std::string mod_label(const ModPluginRow& plugin);

}  // namespace trevn::manager
