#pragma once
// The widgets the Plugins tab draws with besides the tab's own members: the on/off switch,
// the side note after a value editor, setting rows and their groups, the where-it-runs choice
// and a row's status line. The manager's value editor uses the switch and the side note too.
#include <imgui.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ui/plugins_model.h"

namespace trevn::ui {

// The side-note channel between a setting row and the host's editor it wraps, on the UI
// thread only: the window-local x at which a side note must wrap (0: no limit) and the x at
// which the last side note started (0: none).
inline float side_note_wrap_x = 0.0f;
inline float side_note_x = 0.0f;

// An on/off switch; true when clicked and not disabled. Draws only: the caller changes the
// value. A tooltip shows over the switch and its text, also while disabled.
bool toggle_switch(const char* id, bool on, const char* text, bool disabled, bool compact,
                   const char* tooltip);
// A note after the last item on the same line, wrapped at side_note_wrap_x.
void side_note(std::string_view text);

// The context of a list of setting rows.
struct SettingContext {
    const PluginRow& row;
    PluginsTab& tab;
    const PluginsView& view;
    std::size_t row_index;
    bool disabled;
    PluginsHost& host;
};

void draw_setting_row(PluginsTab& tab, const PluginsView& view, std::size_t row,
                      std::size_t setting, bool disabled, PluginsHost& host);
void draw_setting_group(const SettingContext& context, const std::vector<std::size_t>& settings);
// A plugin's (empty module id) or module's settings, the advanced ones in a closed node.
void draw_advanced_settings(PluginsTab& tab, const PluginsView& view, std::size_t row,
                            std::string_view module, bool disabled, PluginsHost& host);
void draw_where_it_runs(PluginsTab& tab, const PluginsView& view, std::size_t row,
                        std::string_view module, const Switches& next, bool allows_ironman,
                        bool allows_multiplayer, bool disabled, PluginsHost& host);
std::string where_it_runs_text(const Switches& switches, bool allows_ironman,
                               bool allows_multiplayer);

// A row's status line in the list.
std::string row_summary_text(const RowSummary& summary);

// A separator with a text at its start.
void separator_text(std::string_view text);

// The colours of the tab.
namespace colour {
constexpr ImU32 rgb(int r, int g, int b, int a = 255) {
    return IM_COL32(r, g, b, a);
}
constexpr ImU32 text = rgb(236, 232, 225);
constexpr ImU32 secondary = rgb(163, 158, 150);
constexpr ImU32 dim = rgb(138, 133, 126);
constexpr ImU32 accent = rgb(232, 133, 61);
constexpr ImU32 accent_hovered = rgb(240, 154, 87);
constexpr ImU32 accent_pressed = rgb(208, 112, 42);
constexpr ImU32 on_accent = rgb(26, 18, 9);
constexpr ImU32 warning = rgb(229, 192, 75);
constexpr ImU32 error = rgb(239, 106, 94);
constexpr ImU32 info = rgb(122, 167, 224);
constexpr ImU32 panel = rgb(31, 29, 27);
constexpr ImU32 track = rgb(36, 34, 32);
constexpr ImU32 hovered = rgb(46, 43, 40);
constexpr ImU32 pressed = rgb(56, 52, 47);
constexpr ImU32 separator = rgb(44, 41, 38);
constexpr ImU32 border = rgb(117, 111, 102);
constexpr ImU32 with_alpha(ImU32 colour, float alpha) {
    return (colour & ~IM_COL32_A_MASK) |
           (static_cast<ImU32>(alpha * 255.0f + 0.5f) << IM_COL32_A_SHIFT);
}
}  // namespace colour

}  // namespace trevn::ui
