// The Crashes page: the loader's crash reports, newest first, and the selected one.
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "core/base/text.h"
#include "core/formats/limited_reads.h"
#include "manager/app/manager_app.h"
#include "manager/app/page_texts.h"
#include "manager/app/page_widgets.h"
#include "manager/app/wrapped_lines.h"
#include "manager/json/json_reader.h"
#include "manager/neighbours.h"
#include "ui/i18n/texts.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace trevn::manager {
namespace {

// Draws a page of two panes, a list of crash reports on the left and the selected report on the
// right. The report names come from the snapshot; each name stands for a .json file, which gives
// the row and the notice, and a .txt file, which gives the text in the box. Summaries are read
// once per name and kept, while the text is read when a report is selected. Each frame the
// selection is first brought in line with the snapshot, then the list is drawn, then the pane, so
// a click in the list already shows in the pane of the same frame.
constexpr ImU32 kCrashMark = IM_COL32(239, 106, 94, 255);
constexpr ImU32 kRowHover = IM_COL32(31, 29, 27, 255);
constexpr ImU32 kBoxBackground = IM_COL32(13, 12, 11, 255);
// The most lines a list row gives the crash title; the pane shows it whole.
constexpr std::size_t kTitleLines = 3;

// The red cross of a list row, in a square of one font size.
void draw_crash_mark(ImDrawList* draw_list, ImVec2 at, float size) {
    // The arms run from 0.22 to 0.78 of the size, which centres the cross. At size 17 that is from
    // 3.74 to 13.26 with a stroke of 2.04; the stroke stays at 1.5 or more for small fonts.
    const float width = std::max(1.5f, 0.12f * size);
    const float a = 0.22f * size;
    const float b = 0.78f * size;
    draw_list->AddLine(ImVec2(at.x + a, at.y + a), ImVec2(at.x + b, at.y + b), kCrashMark, width);
    draw_list->AddLine(ImVec2(at.x + b, at.y + a), ImVec2(at.x + a, at.y + b), kCrashMark, width);
}

// The size is that of the current font, even when `font` is another one. The view is passed as a
// begin and an end because it need not end in a null character.
void logged_text(ImDrawList* draw_list, ImFont* font, ImVec2 at, ImU32 colour,
                 std::string_view text) {
    draw_list->AddText(font, ImGui::GetFontSize(), at, colour, text.data(),
                       text.data() + text.size());
    log_drawn_text(at, text);
}

}  // namespace

// Built from game_folder on each call, so it follows a change of folder at once. The cached
// summaries do not, which is why set_game_folder clears them.
std::filesystem::path ManagerApp::crash_folder() const {
    return std::filesystem::path(game_folder) / L"trevn" / L"crashes";
}

std::optional<CrashSummary> read_page_crash_summary(const std::filesystem::path& folder,
                                                    const std::string& name) {
    const std::optional<std::string> text =
        read_file_limited(folder / wide_from_utf8(name + ".json"), kCrashReportLimit);
    if (!text) return std::nullopt;
    // The summary reader takes keys where the crash writer puts them and would make an empty
    // summary of any bytes: a report that is no JSON object counts as unreadable.
    std::string error;
    // This parse only tests the report: its error text is dropped, and the summary is taken from
    // the raw text below.
    const std::optional<JsonValue> json = parse_json(*text, error);
    if (!json || json->kind != JsonKind::Object) return std::nullopt;
    CrashSummary summary = parse_crash_summary(*text);
    // The name is the one asked for, not anything the report says about itself.
    summary.name = name;
    return summary;
}

// The reference points into crash_summaries and ends when the map is cleared. select_crash leaves
// the map alone, so a row may keep its reference across a click.
const std::optional<CrashSummary>& ManagerApp::crash_summary(const std::string& name) {
    auto found = crash_summaries.find(name);
    if (found == crash_summaries.end()) {
        // A report that cannot be read is remembered as such and not read again.
        found = crash_summaries.emplace(name, read_page_crash_summary(crash_folder(), name)).first;
    }
    return found->second;
}

// Reads the text once per selection, not per frame. A file changed on disk shows only after its
// report is selected again.
void ManagerApp::select_crash(const std::string& name) {
    selected_crash = name;
    std::optional<std::string> text =
        read_file_limited(crash_folder() / wide_from_utf8(name + ".txt"), kCrashReportLimit);
    // The replacement sentence takes the place of the report's text, so the box shows it and the
    // copy button copies it.
    crash_text =
        text ? std::move(*text) : std::string(i18n::tr("(the report's text cannot be read)"));
}

// Needs a snapshot. With "b" selected and a new list of "d", "c", the selection is cleared and "d"
// is selected and read; a selection still in the list is left alone, with its text.
void ManagerApp::follow_crash_selection() {
    const std::vector<std::string>& names = snapshot->crash_reports;
    if (std::find(names.begin(), names.end(), selected_crash) == names.end()) {
        selected_crash.clear();
    }
    if (selected_crash.empty() && !names.empty()) select_crash(names.front());
}

void ManagerApp::draw_crashes_page() {
    if (ui::link_button(i18n::tr("Open the crashes folder"))) {
        neighbours().explore_folder(crash_folder());
    }
    ImGui::Separator();
    if (snapshot->crash_reports.empty()) {
        // An empty selection makes follow_crash_selection pick the first report as soon as one
        // appears.
        selected_crash.clear();
        ui::status_line(0,
                        i18n::tr("No crash reports. When the game crashes with Trevn, a report is "
                                 "written here (the last 10 are kept)."),
                        kTextColour);
        return;
    }
    follow_crash_selection();

    const float font = ImGui::GetFontSize();
    const ImGuiStyle& style = ImGui::GetStyle();
    const float available = ImGui::GetContentRegionAvail().x;
    // At font size 17 the limits are 238 and 374 pixels: 1000 available give 340, 600 give 204 and
    // so 238, and 1200 give 408 and so 374.
    const float list_width = std::clamp(0.34f * available, 14.0f * font, 22.0f * font);
    // The list names are copied: a click reloads the snapshot-independent selection only.
    const std::vector<std::string> names = snapshot->crash_reports;
    if (ImGui::BeginChild("list", ImVec2(list_width, 0.0f), true)) {
        ImFont* heading = ui::heading_font != nullptr ? ui::heading_font : ImGui::GetFont();
        // The distance from the row's left edge to its text: gap, cross and spacing. It must match
        // the sum behind text_x below, or the titles wrap at the wrong width.
        const float text_offset =
            std::round(6.0f * font / 17.0f) + font + 2.0f * style.ItemInnerSpacing.x;
        for (const std::string& name : names) {
            const std::optional<CrashSummary>& summary = crash_summary(name);
            const bool selected = name == selected_crash;
            const ImVec2 top = ImGui::GetCursorScreenPos();
            // The crash title wraps where its language breaks lines, not cut inside a word:
            // the row grows by the lines it needs.
            const std::string second = summary
                                           ? crash_title(*summary)
                                           : std::string(i18n::tr("The report cannot be read."));
            // The selectable reaches half the item spacing past the region on either side; the
            // lines end at its right edge.
            const std::vector<std::string> lines = wrapped_lines(
                second, ImGui::GetContentRegionAvail().x + style.ItemSpacing.x - text_offset,
                ImGui::GetFont(), font, kTitleLines);
            // One line for the time, then the title's lines. With font size 17, two title lines
            // and a vertical padding of 3 this is 3 * 17 + 6 = 57.
            const float row_height =
                static_cast<float>(1 + lines.size()) * font + 2.0f * style.FramePadding.y;
            if (!selected) ImGui::PushStyleColor(ImGuiCol_HeaderHovered, kRowHover);
            // The label is only an ID, so the selectable gives the click area and the background;
            // the row's texts are drawn over it.
            const bool clicked =
                ImGui::Selectable(("##" + name).c_str(), selected, 0, ImVec2(0.0f, row_height));
            if (!selected) ImGui::PopStyleColor();
            const ImVec2 min = ImGui::GetItemRectMin();
            const ImVec2 max = ImGui::GetItemRectMax();
            // A row scrolled out of view still takes its height, but its texts are neither drawn
            // nor logged.
            if (ImGui::IsItemVisible()) {
                ImDrawList* draw_list = ImGui::GetWindowDrawList();
                if (selected) {
                    draw_list->AddRectFilled(
                        min, ImVec2(min.x + std::round(3.0f * font / 17.0f), max.y), kAccentColour);
                }
                // The left edge comes from the selectable's rectangle, which starts before the
                // cursor; the height comes from the cursor position taken before the selectable
                // moved it.
                const ImVec2 mark(min.x + std::round(6.0f * font / 17.0f),
                                  top.y + style.FramePadding.y);
                draw_crash_mark(draw_list, mark, font);
                const float text_x = mark.x + font + 2.0f * style.ItemInnerSpacing.x;
                const std::string first = summary && !summary->time.empty() ? summary->time : name;
                logged_text(draw_list, heading, ImVec2(text_x, mark.y), kTextColour, first);
                for (std::size_t i = 0; i < lines.size(); ++i) {
                    logged_text(draw_list, ImGui::GetFont(),
                                ImVec2(text_x, mark.y + static_cast<float>(1 + i) * font),
                                kHintColour, lines[i]);
                }
            }
            // The clicked row gets its accent bar in the next frame, as `selected` was settled
            // before the click.
            if (clicked) select_crash(name);
        }
    }
    // ImGui wants EndChild even when BeginChild returned false, so it stands outside the
    // condition.
    ImGui::EndChild();

    ImGui::SameLine();
    if (ImGui::BeginChild("report", ImVec2(0.0f, 0.0f), true)) {
        const std::optional<CrashSummary>& summary = crash_summary(selected_crash);
        if (summary) {
            text_in_font(ui::heading_font, summary->time.empty() ? selected_crash : summary->time,
                         ImGui::GetColorU32(ImGuiCol_Text));
            ImGui::Separator();
            ui::begin_notice("crash", ui::notice_error);
            ui::wrapped_text(crash_title(*summary));
            if (!summary->plugins_involved.empty()) {
                ui::wrapped_text(
                    i18n::format_count("Plugin involved: {1}|Plugins involved: {1}",
                                       static_cast<std::int64_t>(summary->plugins_involved.size()),
                                       {i18n::joined_list(summary->plugins_involved)}));
            }
            if (summary->before_game_ready) ui::dim_text(i18n::tr("Before the game was ready."));
            if (!summary->url.empty()) {
                // Only a report with a link gets this button; without one, the copy button stands
                // alone and is not placed in a row.
                if (ui::primary_button(i18n::tr("Report it to the plugin's author"))) {
                    neighbours().open_https_link(summary->url);
                }
                next_in_row(i18n::tr("Copy the report"));
            }
            if (ui::link_button(i18n::tr("Copy the report"))) {
                neighbours().copy_to_clipboard(window, crash_text);
            }
            ui::end_notice(ui::notice_error);
            ImGui::Separator();
            // The box scrolls both ways, as the Log page's view does: the report's text stays
            // selectable in a read-only field as large as the text, in a scrolling child.
            ImGui::PushFont(ui::mono_font != nullptr ? ui::mono_font : ImGui::GetFont());
            ImGui::PushStyleColor(ImGuiCol_ChildBg, kBoxBackground);
            ImGui::PushStyleColor(ImGuiCol_FrameBg, kBoxBackground);
            ImGui::PushStyleColor(ImGuiCol_Border, kLineColour);
            // BeginChild takes the padding when it starts the box, so it is popped right after and
            // does not reach what is drawn inside. The colours stay until the box has ended.
            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
            const bool box = ImGui::BeginChild("text-box", ImVec2(0.0f, 0.0f), true,
                                               ImGuiWindowFlags_HorizontalScrollbar);
            ImGui::PopStyleVar();
            if (box) {
                const ImVec2 text =
                    ImGui::CalcTextSize(crash_text.data(), crash_text.data() + crash_text.size());
                const ImVec2 room = ImGui::GetContentRegionAvail();
                const ImVec2 padding = ImGui::GetStyle().FramePadding;
                const float margin = ImGui::GetFontSize();
                // The field fills the room or, if larger, holds the whole text, so that scrolling
                // is left to the child. With 600 pixels of room and a text 900 wide, padding 4 and
                // font size 17 give 900 + 8 + 17 = 925. The text was measured in the font pushed
                // above, the one the field draws with.
                const ImVec2 size(std::max(room.x, text.x + 2.0f * padding.x + margin),
                                  std::max(room.y, text.y + 2.0f * padding.y + margin));
                // The field's own border is made transparent, which leaves the box's border as the
                // only frame.
                ImGui::PushStyleColor(ImGuiCol_Border, IM_COL32(0, 0, 0, 0));
                // The size counts the null character that std::string keeps after its text. The
                // read-only flag keeps ImGui from editing the buffer, which is the string itself.
                ImGui::InputTextMultiline(
                    "##text", crash_text.data(), crash_text.size() + 1, size,
                    ImGuiInputTextFlags_ReadOnly | ImGuiInputTextFlags_NoHorizontalScroll);
                ImGui::PopStyleColor();
            }
            ImGui::EndChild();
            ImGui::PopStyleColor(3);
            ImGui::PopFont();
        } else {
            // The pane depends on the .json: without a summary, the text and the copy button are
            // left out too.
            ui::begin_notice("unreadable", ui::notice_error);
            ui::wrapped_text(i18n::tr("The report cannot be read."));
            ui::end_notice(ui::notice_error);
        }
    }
    ImGui::EndChild();
}

}  // namespace trevn::manager
