#pragma once
// The Trevn badge on the left edge of the game's main menu: the loader's status at a glance,
// and a click that opens or closes the panel. Render thread, inside the frame
// (draw_menu_badge is declared with the frame's steps).
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <string>
#include <vector>

#include "trevn/trevn_control.h"

namespace overlay {

// The tooltip's lines after the badge's own text: the counts of this start, the plugins that
// wait for this game version, and what a click does.
std::vector<std::string> badge_tooltip_lines(const TrevnControlStatus& status,
                                             std::int32_t waiting_count, bool panel_open,
                                             const std::string& key_name);

// The badge's top-left corner within the work area: 12 px from the left, centred vertically
// but never closer than 12 px to the top.
ImVec2 badge_position(float work_height, float badge_width, float badge_height);

// The badge's rectangle in this frame as it is drawn, or would be in the main menu: the plugins'
// windows keep their titles clear of it also while it is not shown. Empty when the badge is off
// or has no game plugin to show it.
ImRect menu_badge_rect();

// The badge's status icon: 3 the red cross with a failed plugin, else 2 the yellow triangle
// while plugins wait, else 0 the check mark.
int badge_icon(const TrevnControlStatus& status, std::int32_t waiting_count);

}  // namespace overlay
