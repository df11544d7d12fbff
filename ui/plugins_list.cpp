// The Plugins tab's body and its list pane: the search line, the filter chips, the count line
// and the three groups of plugin rows.
#include <imgui.h>
#include <imgui_internal.h>
#include <misc/cpp/imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "ui/i18n/texts.h"
#include "ui/plugins_drawing.h"
#include "ui/plugins_model.h"
#include "ui/plugins_tab.h"
#include "ui/style.h"
#include "ui/text_fit.h"
#include "ui/widgets.h"

namespace trevn::ui {

namespace {

// Draws the list beside the detail pane, with the selection, the search text and the chosen
// filters kept in the tab between frames. The list is drawn first and may change the selection, so
// the detail pane shows a newly clicked row in the same frame. Each frame the list counts the rows
// that match, then goes through the groups and draws their matching rows. Rows are remembered by
// key rather than by index, so the selection is looked up again in each view.
struct Chip {
    // One bit of the tab's filters mask, which is tested and flipped with it. It also serves as
    // the chip's ImGui id.
    std::uint32_t bit;
    // An untranslated key: the table is built at compile time, so the translation is looked up
    // when the chip is drawn.
    const char* text;
};

// The chips appear in this order.
constexpr Chip kChips[] = {
    {Filter::needs_attention, i18n::text_key("Needs attention")},
    {Filter::changes_game, i18n::text_key("Changes the game")},
    {Filter::changed_settings, i18n::text_key("Changed settings")},
    {Filter::waits_next_start, i18n::text_key("Waits for the next start")},
    {Filter::off, i18n::text_key("Off")},
};

struct Group {
    std::int32_t group;
    const char* heading;
    // Follows "###" in the heading, so a group keeps its open state when its count or the language
    // changes.
    const char* id;
};

// The groups are drawn in this order, whatever their numeric values are.
constexpr Group kGroups[] = {
    {RowGroup::yours, i18n::text_key("Your plugins"), "own"},
    {RowGroup::from_mods, i18n::text_key("From mods"), "mods"},
    {RowGroup::standard, i18n::text_key("Comes with Trevn"), "trevn"},
};

// The numbers are the labels that row_summary_text words, so both switches must change together.
// Plain "off" (1) is dim, "cannot load" and "failed" (4 and 5) are errors, and the needs,
// approvals and kept-out labels fall to the warning default.
ImU32 summary_colour(std::int32_t label) {
    switch (label) {
        case 0:
            return colour::secondary;
        case 1:
            return colour::dim;
        case 4:
        case 5:
            return colour::error;
        default:
            return colour::warning;
    }
}

// Takes the icon kinds that draw_list passes for its group marks: 2 for warnings, 3 for errors.
ImU32 icon_colour(int kind) {
    return kind == 3 ? colour::error : kind == 2 ? colour::warning : colour::dim;
}

// A group's heading as it fits into `space` pixels: its name and " (count)" on one line when
// they fit; else the name, broken into lines where its language allows (line_starts), with the
// count after its last line when it fits there, or on a line of its own.
std::string heading_lines(const std::string& name, const std::string& count, float space) {
    const std::string tail = " (" + count + ")";
    ImFont* font = ImGui::GetFont();
    const float fs = ImGui::GetFontSize();
    const auto width = [&](std::string_view text) {
        return font->CalcTextSizeA(fs, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
    };
    if (width(name) + width(tail) <= space) return name + tail;
    const std::string lines = broken_lines(name, space, font, fs);
    // Only the last line matters for the count. In "Comes with\nTrevn" the break is at 10, so the
    // last line starts at 11, "Trevn". Without a break the whole text is the last line.
    const std::size_t last = lines.rfind('\n');
    const std::string_view last_line =
        std::string_view(lines).substr(last == std::string::npos ? 0 : last + 1);
    if (width(last_line) + width(tail) <= space) return lines + tail;
    // The tail's leading space is left out here, as it would indent the count on its own line.
    return lines + "\n(" + count + ")";
}

// The Win32 backend fills KeysDown by virtual-key code; 'F' is the code of the F key.
constexpr int kKeyF = 'F';

}  // namespace

// Labels 1 to 9 stand for a state that replaces the whole line. Label 0, or an unknown one, falls
// through to the counts below, which are joined into one line.
std::string row_summary_text(const RowSummary& summary) {
    switch (summary.label) {
        case 1:
            return i18n::tr("off");
        case 2:
            return i18n::format("off: needs {0}", {summary.argument});
        case 3:
            return i18n::format("off: needs {0}, which is not installed", {summary.argument});
        case 4:
            return i18n::tr("cannot load");
        case 5:
            return i18n::tr("failed");
        case 6:
            return i18n::tr("waits for approval");
        case 7:
            return i18n::format("update {0} waits for approval", {summary.argument});
        case 8:
            return i18n::tr("kept out of ironman");
        case 9:
            return i18n::tr("kept out of multiplayer");
        default:
            break;
    }
    std::string text;
    // A plugin with modules shows how many are on and leaves out its number of settings. With 4
    // modules, 2 of them on, and 3 changes, the parts are "2 of 4 modules on" and "3 changed".
    if (summary.modules != 0) {
        append_part(text, i18n::format_count("{1} of {0} module on|{1} of {0} modules on",
                                             static_cast<std::int64_t>(summary.modules),
                                             {std::to_string(summary.modules_on)}));
    } else if (summary.settings != 0) {
        append_part(text, i18n::format_count("{0} setting|{0} settings",
                                             static_cast<std::int64_t>(summary.settings)));
    }
    if (summary.changed != 0) {
        append_part(text, i18n::format_count("{0} changed|{0} changed",
                                             static_cast<std::int64_t>(summary.changed)));
    }
    // Reached with no modules, settings or changes to count, so the line is not left blank.
    if (text.empty()) text = summary.changes_game ? i18n::tr("changes the game") : i18n::tr("on");
    return text;
}

// Makes sure the selection names a row of this view before either pane is drawn.
void PluginsTab::draw(const PluginsView& view, PluginsHost& host) {
    // A row can be gone from the new view, and then its key finds nothing. The replacement is the
    // first row of the lowest group number: for groups 2, 0, 0 it is index 1, since the strict
    // comparison keeps the earlier of equals. With no rows the selection stays empty.
    if (selected.empty() || find_row(view, selected) == npos) {
        selected.clear();
        std::int32_t smallest = 0;
        std::size_t first = npos;
        for (std::size_t i = 0; i < view.rows.size(); ++i) {
            if (first == npos || view.rows[i].group < smallest) {
                smallest = view.rows[i].group;
                first = i;
            }
        }
        if (first != npos) selected = row_key(view, first);
    }

    const float fs = ImGui::GetFontSize();
    // The list takes about a third of the width, bounded in font heights so that it scales with
    // the text. At a font size of 17 the bounds are 272 and 408, so 1000 pixels give 340 and 2000
    // give 408.
    const float w = std::clamp(ImGui::GetContentRegionAvail().x * 0.34f, 16.0f * fs, 24.0f * fs);
    if (ImGui::BeginChild("list", ImVec2(w, 0.0f), true)) draw_list(view, host);
    ImGui::EndChild();
    ImGui::SameLine();
    if (ImGui::BeginChild("detail", ImVec2(0.0f, 0.0f), true)) {
        // Looked up after the list is drawn, because a click there may just have changed the
        // selection.
        const std::size_t index = find_row(view, selected);
        if (index != npos) draw_detail(view, index, host);
    }
    ImGui::EndChild();
}

// Returns early when a search or filter matches nothing; otherwise goes on to the groups. All
// style colours pushed on the way must be popped before that return.
void PluginsTab::draw_list(const PluginsView& view, PluginsHost& host) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float fs = ImGui::GetFontSize();

    // Search line.
    ImGui::AlignTextToFramePadding();
    text_line(i18n::tr("Find"));
    ImGui::SameLine();
    // A tiny negative width makes the field reach to the right edge.
    ImGui::SetNextItemWidth(-FLT_MIN);
    const ImGuiIO& io = ImGui::GetIO();
    // The shortcut works only while this window or one of its children has the focus.
    // SetKeyboardFocusHere acts on the next widget, so it must come right before the search field.
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && io.KeyCtrl &&
        ImGui::IsKeyPressed(kKeyF, true)) {
        ImGui::SetKeyboardFocusHere();
    }
    // The field gives up its activity on Escape while it is drawn, so it is read before.
    const bool was_active = ImGui::GetActiveID() == ImGui::GetID("##find");
    ImGui::InputText("##find", &search);
    if (was_active && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
        search.clear();
    }

    // Filter chips: those with a count or chosen. While the mouse is over the list they stay as
    // they were drawn, only their counts change: an answer to a save that changes what the
    // counts are (a refused switch, say) moves no row under the mouse.
    const bool keep_chips = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows |
                                                   ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    std::uint32_t chips_drawn = 0;
    bool first_chip = true;
    float left = 0.0f;
    for (const Chip& chip : kChips) {
        const std::uint64_t count = count_matching_filter(view, chip.bit);
        const bool active = (filters & chip.bit) != 0;
        // Under the mouse, exactly the chips of the last frame are drawn, even one whose count
        // fell to 0, and a chip that gains its first row waits until the mouse leaves. Otherwise a
        // chip needs a count, or to be active so that it can be switched off again.
        if (keep_chips ? (chips_shown & chip.bit) == 0 : count == 0 && !active) continue;
        chips_drawn |= chip.bit;
        const std::string label =
            i18n::format("{0} ({1})", {i18n::tr(chip.text), std::to_string(count)});
        const float width = ImGui::CalcTextSize(label.c_str()).x + 2.0f * style.FramePadding.x;
        // The variable left holds the room that remains after the last chip. With 300 pixels, a
        // spacing of 8 and chips of 120, 110 and 90, it goes to 180, then to 62; the third needs
        // 98, so it starts a new line and leaves 210.
        if (!first_chip && left >= width + style.ItemSpacing.x) {
            ImGui::SameLine();
            left -= width + style.ItemSpacing.x;
        } else {
            left = ImGui::GetContentRegionAvail().x - width;
        }
        first_chip = false;
        ImGui::PushID(static_cast<int>(chip.bit));
        if (active) {
            ImGui::PushStyleColor(ImGuiCol_Button, colour::with_alpha(colour::accent, 0.28f));
            ImGui::PushStyleColor(ImGuiCol_Border, colour::accent);
        }
        if (ImGui::SmallButton((label + "##chip").c_str())) filters ^= chip.bit;
        // Uses the value read before the click. The button may have flipped the bit in filters,
        // and testing that here would pop a different number of colours than were pushed.
        if (active) ImGui::PopStyleColor(2);
        ImGui::PopID();
    }
    // Read in the next frame to hold the chips in place.
    chips_shown = chips_drawn;

    const bool filtering = !search.empty() || filters != 0;
    std::size_t matches = 0;
    for (const PluginRow& row : view.rows) {
        if (row_matches(view, row, search, filters)) ++matches;
    }
    if (!filtering) {
        ImGui::Separator();
    } else {
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        ImGui::AlignTextToFramePadding();
        text_line(i18n::format_count("{1} of {0} plugin|{1} of {0} plugins",
                                     static_cast<std::int64_t>(view.rows.size()),
                                     {std::to_string(matches)}));
        ImGui::PopStyleColor();
        ImGui::SameLine();
        if (link_button(i18n::tr("Clear"))) {
            search.clear();
            filters = 0;
        }
        ImGui::Separator();
        if (matches == 0) {
            wrapped_text(
                filters == 0
                    ? i18n::format("No plugin matches \"{0}\".", {search})
                    : i18n::format("No plugin matches \"{0}\" with these filters.", {search}));
            dim_text(
                i18n::tr("The search looks in plugin names and ids, module names, setting "
                         "labels and descriptions."));
            if (ImGui::Button(i18n::tr("Clear the search and filters"))) {
                search.clear();
                filters = 0;
            }
            // No group has a row to show, so the headings are left out too.
            return;
        }
    }

    const ImVec2 pad = style.FramePadding;
    const float inner = style.ItemInnerSpacing.x;
    for (const Group& group : kGroups) {
        std::vector<std::size_t> rows;
        bool selected_here = false;
        for (std::size_t i = 0; i < view.rows.size(); ++i) {
            const PluginRow& row = view.rows[i];
            if (row.group != group.group || !row_matches(view, row, search, filters)) continue;
            // Indices into view.rows are collected, as the status, key and host calls below work
            // on the row's place in the view.
            rows.push_back(i);
            if (row_key(view, i) == selected) selected_here = true;
        }
        // These counts cover the whole group, without the search or filters, so a heading's
        // warnings and errors do not shrink with a search.
        const GroupCounts counts = group_counts(view, group.group);
        // The user's own group appears even when it is empty, with a line that says so. The other
        // two need a row or the host's wish to show them.
        if (group.group != RowGroup::yours && counts.rows == 0 &&
            !host.show_empty_group(group.group)) {
            continue;
        }
        if (filtering && rows.empty()) continue;

        const std::string count =
            filtering
                ? i18n::format_count("{0} found|{0} found", static_cast<std::int64_t>(rows.size()))
                : std::to_string(counts.rows);
        // Only the standard group starts closed. While filtering, or while a group holds the
        // selected row, ImGuiCond_Always opens it in each frame so that the hit or selection stays
        // visible; otherwise ImGuiCond_Once leaves the user's choice alone.
        const bool open = group.group != RowGroup::standard || selected_here || filtering;
        ImGui::SetNextItemOpen(open,
                               filtering || selected_here ? ImGuiCond_Always : ImGuiCond_Once);
        ImGui::PushStyleColor(ImGuiCol_HeaderHovered, colour::panel);
        ImGui::PushStyleColor(ImGuiCol_HeaderActive, colour::panel);
        // The name and its count show whole: a heading too long for the pane puts the count
        // under the name, and breaks the name where its language breaks lines.
        float marks_width = 0.0f;
        // Must add up the same pieces as the marks drawn after the heading. With a spacing of 8, a
        // font size of 17 and a number 7 wide, one mark takes 8 + 17 + 2 + 7 = 34. A zero count
        // has no mark and takes no room.
        for (const std::uint64_t number : {counts.warnings, counts.errors}) {
            if (number == 0) continue;
            marks_width += style.ItemSpacing.x + fs + 2.0f +
                           ImGui::CalcTextSize(std::to_string(number).c_str()).x;
        }
        // Takes off the tree arrow with its padding as well as the marks. In a very narrow pane
        // the result can be negative, so heading_lines gets at least one font height.
        const float space =
            ImGui::GetContentRegionAvail().x - fs - 2.0f * style.FramePadding.x - marks_width;
        const std::string heading =
            heading_lines(i18n::tr(group.heading), count, std::max(space, fs)) + "###" + group.id;
        // The node spans the full width, so overlap is allowed for the marks placed on its line.
        // It pushes no tree level, so no TreePop is needed, neither at the continue below nor
        // after the rows.
        const bool is_open =
            ImGui::TreeNodeEx(heading.c_str(), ImGuiTreeNodeFlags_SpanAvailWidth |
                                                   ImGuiTreeNodeFlags_AllowItemOverlap |
                                                   ImGuiTreeNodeFlags_NoTreePushOnOpen);
        ImGui::PopStyleColor(2);
        const std::pair<std::uint64_t, int> marks[] = {{counts.warnings, 2}, {counts.errors, 3}};
        for (const auto& [number, kind] : marks) {
            if (number == 0) continue;
            ImGui::SameLine();
            draw_status_icon(ImGui::GetWindowDrawList(), ImGui::GetCursorScreenPos(), fs, kind);
            ImGui::Dummy(ImVec2(fs, fs));
            ImGui::SameLine(0.0f, 2.0f);
            ImGui::PushStyleColor(ImGuiCol_Text, icon_colour(kind));
            text_line(std::to_string(number));
            ImGui::PopStyleColor();
        }
        // Skipped only after the marks are drawn, so a closed group still shows its warnings and
        // errors.
        if (!is_open) continue;

        host.draw_group_note(group.group, counts);
        // A search without hits in this group has already moved on to the next one, so an empty
        // list here is not the filter's doing.
        if (group.group == RowGroup::yours && rows.empty()) {
            ImGui::TextDisabled("%s", i18n::tr("No plugins are installed."));
        }
        for (const std::size_t index : rows) {
            const PluginRow& row = view.rows[index];
            const RowStatus status = row_status(view, row);
            const SearchHit hit = search_hit(row, search);
            // Kinds 2 and 3 are hits in a module or a setting, which the name and summary do not
            // show, so the row gets a third line to say where the text was found.
            const bool hit_line = hit.kind == 2 || hit.kind == 3;
            const ImVec2 origin = ImGui::GetCursorScreenPos();
            const std::string key = row_key(view, index);
            const bool is_selected = key == selected;

            if (!is_selected) ImGui::PushStyleColor(ImGuiCol_HeaderHovered, colour::panel);
            // The selectable has no visible label; it reserves the row's height and takes the
            // click, and the texts are painted over it. At a font size of 17 and a vertical
            // padding of 4 a row is 42 high, or 59 with the hit line.
            const bool clicked =
                ImGui::Selectable(("##entry-" + key).c_str(), is_selected, 0,
                                  ImVec2(0.0f, fs * (hit_line ? 3.0f : 2.0f) + 2.0f * pad.y));
            if (!is_selected) ImGui::PopStyleColor();
            // The hover state and rectangle belong to the last item, so they are read before
            // anything else is submitted.
            const bool hovered = ImGui::IsItemHovered();
            const ImVec2 item_min = ImGui::GetItemRectMin();
            const ImVec2 item_max = ImGui::GetItemRectMax();
            ImDrawList* list = ImGui::GetWindowDrawList();
            if (is_selected) {
                // Sizes such as this are given for a font size of 17 and scale with it: 3 pixels
                // wide there, 6 at 34.
                list->AddRectFilled(item_min,
                                    ImVec2(item_min.x + rounded(3.0f * fs / 17.0f), item_max.y),
                                    colour::accent);
            }
            // The row keeps its old look for the rest of this frame, as is_selected was read
            // before the click.
            if (clicked && !is_selected) selected = key;

            const float icon_x = origin.x + rounded(6.0f * fs / 17.0f);
            draw_status_icon(list, ImVec2(icon_x, origin.y + pad.y), fs, status.icon);
            const float text_x = icon_x + fs + 2.0f * inner;
            const float right = item_max.x - inner;

            bool name_cut = false;
            // With a change pending, the name gives up one font height at the right, so the dot
            // after it stays inside the row even when the name is cut.
            const float name_w = draw_text_with_ellipsis(
                list, semibold(), ImVec2(text_x, origin.y + pad.y),
                right - (status.pending != 0 ? fs : 0.0f),
                status.loads != 0 ? colour::text : colour::secondary, row.name, &name_cut);
            if (status.pending != 0) {
                // The dot sits in the middle of the reserved square: at a font size of 20 its
                // centre is 10 pixels after the name and its radius is 3.6.
                list->AddCircleFilled(
                    ImVec2(text_x + name_w + fs / 2.0f, origin.y + pad.y + fs / 2.0f), 0.18f * fs,
                    colour::info);
            }
            const std::string line = row_summary_text(status.summary);
            bool line_cut = false;
            draw_text_with_ellipsis(list, ImGui::GetFont(), ImVec2(text_x, origin.y + pad.y + fs),
                                    right, summary_colour(status.summary.label), line, &line_cut);
            std::string hit_text;
            bool hit_cut = false;
            if (hit_line) {
                hit_text = i18n::format(hit.kind == 2 ? i18n::text_key("found in module: {0}")
                                                      : i18n::text_key("found in setting: {0}"),
                                        {hit.text});
                draw_text_with_ellipsis(list, ImGui::GetFont(),
                                        ImVec2(text_x, origin.y + pad.y + 2.0f * fs), right,
                                        colour::info, hit_text, &hit_cut);
            }
            if (hovered) {
                std::string tip = row.name + " " + row.version + "\n" + row.id;
                // The summary and hit lines are added only when something in the row was cut,
                // since otherwise they can be read in place.
                if (name_cut || line_cut || hit_cut) {
                    tip += "\n\n" + line;
                    if (hit_line) tip += "\n" + hit_text;
                }
                // The text goes through "%s" because a percent sign in a plugin's name would
                // otherwise be taken as a format.
                ImGui::SetTooltip("%s", tip.c_str());
            }
        }
        ImGui::Spacing();
    }
}

}  // namespace trevn::ui
