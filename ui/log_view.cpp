/*
 * Draws a log as a filtered, scrolling list with its two filter buttons. The caller owns the split
 * lines and the filters: log_filter_buttons changes the filters, and log_view reduces the lines to
 * the positions that pass and lays out the rows in view. The lines hold views, so the log text
 * must stay alive while they are drawn.
 */
#include "ui/log_view.h"

#include <imgui.h>

#include <string>

#include "ui/i18n/texts.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace trevn::ui {
namespace {

constexpr ImU32 kFilterOn = IM_COL32(232, 133, 61, 71);  // 0.28 of the accent orange
constexpr ImU32 kLogAccent = IM_COL32(232, 133, 61, 255);
constexpr ImU32 kBoxBackground = IM_COL32(13, 12, 11, 255);
constexpr ImU32 kBoxBorder = IM_COL32(44, 41, 38, 255);

// With both filters on, levels 2 and 3 pass; with neither, lines without a level pass too.
bool passes(const LogLine& line, const LogFilters& filters) {
    if (!filters.warnings_only && !filters.errors_only) return true;
    return (filters.warnings_only && line.level == 2) || (filters.errors_only && line.level == 3);
}

// A small button that toggles `on`, drawn as a filter that is on while it is.
void filter_button(const std::string& label, bool& on) {
    // The click below may flip `on`, so the pops must follow the state the pushes saw.
    const bool was_on = on;
    if (was_on) {
        ImGui::PushStyleColor(ImGuiCol_Button, kFilterOn);
        ImGui::PushStyleColor(ImGuiCol_Border, kLogAccent);
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    }
    if (ImGui::SmallButton(label.c_str())) on = !on;
    if (was_on) {
        ImGui::PopStyleVar();
        ImGui::PopStyleColor(2);
    }
}

}  // namespace

std::vector<std::size_t> visible_log_lines(const std::vector<LogLine>& lines,
                                           const LogFilters& filters) {
    std::vector<std::size_t> shown;
    shown.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (passes(lines[i], filters)) shown.push_back(i);
    }
    return shown;
}

bool log_filters_shown(const std::vector<LogLine>& lines, const LogFilters& filters) {
    if (filters.warnings_only || filters.errors_only) return true;
    for (const LogLine& line : lines) {
        if (line.level == 2 || line.level == 3) return true;
    }
    return false;
}

void log_filter_buttons(const std::vector<LogLine>& lines, LogFilters& filters) {
    if (!log_filters_shown(lines, filters)) return;
    std::int64_t warnings = 0;
    std::int64_t errors = 0;
    // Counts the whole log, not the filtered lines, so the numbers do not change when a filter is
    // switched.
    for (const LogLine& line : lines) {
        warnings += line.level == 2 ? 1 : 0;
        errors += line.level == 3 ? 1 : 0;
    }
    const std::string warning_count = std::to_string(warnings);
    const std::string error_count = std::to_string(errors);
    // ImGui hides what follows ## but includes it in the button's ID. It is added after the
    // translation, so the tables hold only the visible text.
    filter_button(i18n::format("Warnings ({0})", {warning_count}) + "##warnings",
                  filters.warnings_only);
    ImGui::SameLine();
    filter_button(i18n::format("Errors ({0})", {error_count}) + "##errors", filters.errors_only);
}

void log_view(const char* id, const std::vector<LogLine>& lines, const LogFilters& filters,
              bool scroll_to_end) {
    const std::vector<std::size_t> shown = visible_log_lines(lines, filters);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, kBoxBackground);
    ImGui::PushStyleColor(ImGuiCol_Border, kBoxBorder);
    const bool visible =
        ImGui::BeginChild(id, ImVec2(0.0f, 0.0f), true, ImGuiWindowFlags_HorizontalScrollbar);
    // The child has taken its colours by now; popping them here keeps them from its contents and
    // happens whether or not it is visible.
    ImGui::PopStyleColor(2);
    if (visible) {
        ImGui::PushFont(mono_font != nullptr ? mono_font : ImGui::GetFont());
        const float size = ImGui::GetFontSize();
        // Applied to every row, so lines with and without an icon start in the same column.
        const float text_offset = size + 2.0f * ImGui::GetStyle().ItemInnerSpacing.x;
        // The clipper relies on rows of equal height, which unwrapped single lines have.
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(shown.size()));
        while (clipper.Step()) {
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                // A row counts the filtered lines; `shown` turns it into a position in the log.
                const LogLine& line = lines[shown[static_cast<std::size_t>(row)]];
                const ImVec2 start = ImGui::GetCursorScreenPos();
                if (line.level == 2 || line.level == 3) {
                    draw_status_icon(ImGui::GetWindowDrawList(), start, size, line.level);
                }
                ImGui::SetCursorScreenPos(ImVec2(start.x + text_offset, start.y));
                // Needs the end pointer, because a line's view is not NUL-terminated.
                ImGui::TextUnformatted(line.text.data(), line.text.data() + line.text.size());
            }
        }
        clipper.End();
        // After End the cursor is below the last row, so this scrolls to the end of the log.
        if (scroll_to_end) ImGui::SetScrollHereY(1.0f);
        ImGui::PopFont();
    }
    // ImGui wants EndChild even when BeginChild returned false.
    ImGui::EndChild();
}

}  // namespace trevn::ui
