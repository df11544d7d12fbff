/*
 * Shows one crash report from the UI state, or a single line when there is none. draw_crashes_tab
 * goes from top to bottom: heading, notice with the explanation and the plugins involved, copy and
 * disable buttons, then the full text. Ids in the report are matched against the plugins of the
 * current start, both to show names and to decide which buttons to offer.
 */
#include "crashes_tab.h"

#include <imgui.h>

#include <algorithm>

#include "core/base/text.h"
#include "frame_steps.h"
#include "notices.h"
#include "start_notices.h"
#include "ui/i18n/texts.h"
#include "ui/style.h"
#include "ui/widgets.h"
#include "ui_state.h"

namespace overlay {
namespace {

constexpr ImU32 kReportBackground = IM_COL32(13, 12, 11, 255);
constexpr ImU32 kReportBorder = IM_COL32(44, 41, 38, 255);

// The result points into the given vector, so it is valid only while that vector is unchanged;
// null means this start has no plugin with that id.
const PluginFacts* plugin_of_this_start(const std::vector<PluginFacts>& plugins,
                                        const std::string& id) {
    const auto found = std::find_if(plugins.begin(), plugins.end(),
                                    [&](const PluginFacts& plugin) { return plugin.id == id; });
    return found != plugins.end() ? &*found : nullptr;
}

// On the row of "Copy report": a button per blamed plugin of this start, or the line that says
// it is off already.
void draw_disable_buttons(const CrashFacts& crash, const std::vector<PluginFacts>& plugins) {
    // Buttons are offered only for these two causes; a report with another cause can still name
    // plugins in the notice above.
    if (crash.cause != "in_plugin_code" && crash.cause != "in_plugin_change") return;
    for (const std::string& id : crash.plugins) {
        const PluginFacts* plugin = plugin_of_this_start(plugins, id);
        // A plugin that is not part of this start gets neither a button nor a line.
        if (plugin == nullptr) continue;
        ImGui::SameLine();
        if (plugin->off_next) {
            ImGui::AlignTextToFramePadding();
            trevn::ui::dim_text(trevn::i18n::format("{0}: disabled from the next start", {id}));
        } else {
            // The part after ## is not displayed but belongs to the button's ID, which keeps it
            // tied to the plugin id whatever the translated label says.
            const std::string label =
                trevn::i18n::format("Disable {0} at the next start", {id}) + "##disable-" + id;
            if (ImGui::Button(label.c_str())) disable_plugin_next_start(id);
        }
    }
}

}  // namespace

std::vector<std::string> crash_plugin_names(const CrashFacts& crash,
                                            const std::vector<PluginFacts>& plugins) {
    // The result keeps the report's order and has one entry per id, so its size is also the number
    // of plugins involved.
    std::vector<std::string> names;
    for (const std::string& id : crash.plugins) {
        const PluginFacts* plugin = plugin_of_this_start(plugins, id);
        names.push_back(plugin != nullptr && !plugin->name.empty() ? plugin->name : id);
    }
    return names;
}

void draw_crashes_tab() {
    UiState& ui = ui_state();
    if (!ui.crash) {
        trevn::ui::dim_text(trevn::i18n::tr("No crash report from an earlier start."));
        return;
    }
    const CrashFacts& crash = *ui.crash;
    // The push and the pop below test the same pointer, so they stay paired when no heading font
    // was loaded.
    if (trevn::ui::heading_font != nullptr) ImGui::PushFont(trevn::ui::heading_font);
    const std::string heading =
        crash.before_ready
            ? trevn::i18n::format("Report {0}, before the game was ready", {crash.name})
            : trevn::i18n::format("Report {0}", {crash.name});
    ImGui::TextUnformatted(heading.c_str());
    if (trevn::ui::heading_font != nullptr) ImGui::PopFont();

    trevn::ui::begin_notice("crash", 2);
    trevn::ui::wrapped_text(explain_crash(crash));
    if (!crash.plugins.empty()) {
        const std::vector<std::string> names = crash_plugin_names(crash, ui.plugins);
        trevn::ui::wrapped_text(trevn::i18n::format_count(
            "Plugin involved: {1}|Plugins involved: {1}", static_cast<std::int64_t>(names.size()),
            {trevn::i18n::joined_list(names)}));
    }
    // Without an address for reports, both the line and its copy button are left out.
    if (!crash.issues.empty()) {
        trevn::ui::wrapped_text(trevn::i18n::format("Report it at {0}", {crash.issues}));
        if (trevn::ui::link_button(trevn::i18n::tr("Copy link"))) {
            copy_to_clipboard(crash.issues);
        }
    }
    trevn::ui::end_notice(2);

    ImGui::Spacing();
    if (trevn::ui::primary_button(trevn::i18n::tr("Copy report"))) {
        // Only the clipboard: nothing leaves the machine.
        copy_to_clipboard(crash.text);
        set_panel_message(trevn::i18n::tr("The report is in the clipboard. Nothing is uploaded."),
                          false);
    }
    // Has to follow the copy button directly, since each entry continues the row of the last item
    // drawn.
    draw_disable_buttons(crash, ui.plugins);

    ImGui::Spacing();
    // Both colours apply to the report field alone and are popped together after it. The buffer
    // size counts the terminating zero, hence the text's size plus one. The negative extents
    // stretch the field over the remaining room, so it comes last.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, kReportBackground);
    ImGui::PushStyleColor(ImGuiCol_Border, kReportBorder);
    // Read-only: the library never writes into the buffer it is given.
    ImGui::InputTextMultiline("##report", const_cast<char*>(crash.text.c_str()),
                              crash.text.size() + 1, ImVec2(-1.0f, -1.0f),
                              ImGuiInputTextFlags_ReadOnly);
    ImGui::PopStyleColor(2);
}

}  // namespace overlay
