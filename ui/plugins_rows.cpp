// The Plugins tab's widgets of modules and settings: the on/off switch, the side note, the
// setting rows, the settings block, the module row and the where-it-runs choice.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/i18n/texts.h"
#include "ui/plugins_drawing.h"
#include "ui/plugins_model.h"
#include "ui/plugins_tab.h"
#include "ui/style.h"
#include "ui/text_fit.h"
#include "ui/widgets.h"

namespace trevn::ui {

namespace {

float text_width(const char* text) {
    return ImGui::CalcTextSize(text).x;
}

float text_width(const std::string& text) {
    return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
}

// The widest piece of the text that the shared line breaking keeps whole (a word, a Chinese or
// Japanese character, the last such character with the one before it: "言語" never "言" /
// "語").
float widest_piece(std::string_view text) {
    // Measured with the font and size in force at the call, so call it while the font that will
    // draw the text is active.
    return ui::widest_piece(text, ImGui::GetFont(), ImGui::GetFontSize());
}

void coloured_text(ImU32 colour, std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    text_line(text);
    ImGui::PopStyleColor();
}

// One short remark about a module. draw_module_row builds a single list of these, draws them in
// colour beside the name and joins the same texts for the tooltip, so the two cannot disagree.
struct Badge {
    std::string text;
    ImU32 colour;
};

struct Choice {
    std::int32_t value;
    const char* button;
};

// The order here is the order of the buttons. The normal choice must stay first:
// draw_where_it_runs starts the line with it and puts the others after it with SameLine. The texts
// are keys and are translated when drawn.
constexpr Choice kChoices[] = {
    {WhereItRuns::normal, i18n::text_key("Normal games")},
    {WhereItRuns::ironman, i18n::text_key("+ Ironman")},
    {WhereItRuns::multiplayer, i18n::text_key("+ Multiplayer")},
    {WhereItRuns::everywhere, i18n::text_key("Everywhere")},
};

// These two are translation keys, not translated text: a user of them passes them through
// i18n::tr. They serve both the tooltips of the refused choices and the sentence from
// where_it_runs_text.
const char* kKeptOutOfIronman = i18n::text_key("Its author keeps it out of ironman.");
const char* kKeptOutOfMultiplayer = i18n::text_key("Its author keeps it out of multiplayer.");

// The tooltip of a choice the author does not allow; null for one allowed.
const char* choice_tooltip(std::int32_t value, bool allows_ironman, bool allows_multiplayer) {
    if (allowed_in(allows_ironman, allows_multiplayer, value)) return nullptr;
    switch (value) {
        case WhereItRuns::ironman:
            return kKeptOutOfIronman;
        case WhereItRuns::multiplayer:
            return kKeptOutOfMultiplayer;
        case WhereItRuns::everywhere:
            // This choice needs both permissions, so one of them is missing here. If ironman is
            // allowed, multiplayer must be the refused one; if both are refused, the ironman
            // sentence alone is given.
            return allows_ironman ? kKeptOutOfMultiplayer : kKeptOutOfIronman;
        default:
            return nullptr;
    }
}

}  // namespace

// Draws the switch by hand over an invisible button and returns true in the frame of a click. It
// keeps no state: it shows the value passed in, and the caller has to apply the opposite value
// itself. The optional text lies outside the button, so a click on the text does not toggle.
bool toggle_switch(const char* id, bool on, const char* text, bool disabled, bool compact,
                   const char* tooltip) {
    const float fh = ImGui::GetFrameHeight();
    // The compact form shrinks the drawn track to the font size, while the clickable area keeps
    // the full frame height. With a font size of 17 the track is 17 high and 1.9 * 17 = 32.3 wide.
    // draw_module_row computes the same width to reserve room, so change both together.
    const float h = compact ? rounded(ImGui::GetFontSize()) : fh;
    const float w = 1.9f * h;
    ImGui::BeginDisabled(disabled);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton(id, ImVec2(w, fh));
    const bool hovered = ImGui::IsItemHovered();
    const bool held = ImGui::IsItemActive();

    ImDrawList* list = ImGui::GetWindowDrawList();
    const float top = rounded(pos.y + (fh - h) / 2.0f);
    const ImU32 fill = on ? (held      ? colour::accent_pressed
                             : hovered ? colour::accent_hovered
                                       : colour::accent)
                          : (held      ? colour::pressed
                             : hovered ? colour::hovered
                                       : colour::track);
    const ImU32 outline = on ? colour::accent : hovered ? colour::secondary : colour::border;
    const ImVec2 track_min(pos.x, top);
    const ImVec2 track_max(pos.x + w, top + h);
    // GetColorU32 applies the current style alpha, which BeginDisabled lowers; a raw colour given
    // to the draw list would not fade when the switch is disabled.
    list->AddRectFilled(track_min, track_max, ImGui::GetColorU32(fill), h / 2.0f);
    list->AddRect(track_min, track_max, ImGui::GetColorU32(outline), h / 2.0f, 0, 1.0f);
    // The gap between knob and track is at least 2 pixels, so that a small switch still shows its
    // track: for h = 10 the share is 1.6, the gap becomes 2 and the radius 5 - 2 = 3.
    const float radius = h / 2.0f - std::max(rounded(0.16f * h), 2.0f);
    // The knob's centre stays half a height from the end of the track, which lines it up with the
    // round cap. Between off and on it travels w - h, that is 0.9 * h.
    const float cx = on ? pos.x + w - h / 2.0f : pos.x + h / 2.0f;
    const ImU32 knob = on ? colour::on_accent : hovered ? colour::text : colour::secondary;
    list->AddCircleFilled(ImVec2(cx, top + h / 2.0f), radius, ImGui::GetColorU32(knob));

    if (text != nullptr) {
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(text);
    }
    ImGui::EndDisabled();
    // Tests a rectangle instead of the item, since IsItemHovered is false for a disabled item by
    // default and the tooltip should also cover the text. The last item is the text if there is
    // one, else the button, so its right edge closes the rectangle in both cases.
    if (tooltip != nullptr && ImGui::IsWindowHovered() &&
        ImGui::IsMouseHoveringRect(pos, ImVec2(ImGui::GetItemRectMax().x, pos.y + fh))) {
        ImGui::SetTooltip("%s", tooltip);
    }
    return clicked && !disabled;
}

// Writes a note after the item just drawn, hence the SameLine first. It shares two window-relative
// positions with draw_setting_row: side_note_wrap_x is the right limit set before the field is
// drawn, and side_note_x tells the row afterwards where the note began.
void side_note(std::string_view text) {
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemInnerSpacing.x);
    // Beside the field only when no word of it has to be broken there; else under it.
    const float right = side_note_wrap_x > 0.0f
                            ? side_note_wrap_x
                            : ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    const float room = right - ImGui::GetCursorPosX();
    // A note that is too long still stays beside the field if it can wrap between words. With 60
    // pixels of room, a 200 pixel text whose widest word is 50 stays and wraps; with a widest word
    // of 80 it moves to the next line.
    if (text_width(std::string(text)) > room && widest_piece(text) > room) ImGui::NewLine();
    ImGui::AlignTextToFramePadding();
    // Recorded after the possible NewLine, so it holds the true start of the note whether it went
    // beside the field or under it.
    side_note_x = ImGui::GetCursorPosX();
    wrapped_text(text, side_note_wrap_x);
}

// Draws a heading with a short line before the text and a longer one after it. The Dummy reserves
// the whole width and height first; the parts are then painted at positions counted from the saved
// start and do not move the layout.
void separator_text(std::string_view text) {
    const float fs = ImGui::GetFontSize();
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const float right = pos.x + ImGui::GetContentRegionAvail().x;
    const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
    const float pad_y = rounded(0.25f * fs);
    const float lead = fs;
    const float thickness = std::max(rounded(3.0f * fs / 17.0f), 1.0f);
    ImGui::Dummy(ImVec2(right - pos.x, size.y + 2.0f * pad_y));
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float mid = pos.y + pad_y + size.y / 2.0f;
    const ImU32 line = ImGui::GetColorU32(ImGuiCol_Separator);
    // The line stops one item spacing before the text. With a font size of 17 and a spacing of 8
    // it is 9 pixels long, and the text starts 17 pixels in.
    list->AddLine(ImVec2(pos.x, mid), ImVec2(pos.x + lead - style.ItemSpacing.x, mid), line,
                  thickness);
    const float text_x = pos.x + lead;
    list->AddText(ImVec2(text_x, pos.y + pad_y), ImGui::GetColorU32(ImGuiCol_Text), text.data(),
                  text.data() + text.size());
    // Text added straight to the draw list bypasses ImGui's own logging, so it is handed over
    // here; otherwise the heading would be absent from text captured to the clipboard or a file.
    if (ImGui::GetCurrentContext()->LogEnabled) {
        const ImVec2 at(text_x, pos.y + pad_y);
        ImGui::LogRenderedText(&at, text.data(), text.data() + text.size());
    }
    const float after = text_x + size.x + style.ItemSpacing.x;
    // Left out when the text already reaches the edge, where the line would run backwards.
    if (after < right) list->AddLine(ImVec2(after, mid), ImVec2(right, mid), line, thickness);
}

// Draws one setting: the field through the host, the help mark, then up to three notes (state,
// value in force, change with its Reset link). The note texts are built and measured before
// anything is drawn, because their width decides how wide the field may be and where its side note
// has to wrap.
void draw_setting_row(PluginsTab& tab, const PluginsView& view, std::size_t row_index,
                      std::size_t setting_index, bool disabled, PluginsHost& host) {
    (void)tab;
    const PluginRow& row = view.rows[row_index];
    const SettingRow& setting = row.settings[setting_index];
    const ImGuiStyle& style = ImGui::GetStyle();
    const float sp = style.ItemSpacing.x;
    const float fs = ImGui::GetFontSize();
    const bool in_game = host.in_game();
    // The lock counts only during a game; outside one the setting stays editable even when its
    // locked flag is set.
    const bool locked = in_game && setting.locked;

    std::string badge;
    std::string now;
    if (in_game) {
        if (locked) {
            badge = i18n::tr("locked in a multiplayer game");
        } else if (setting.restart) {
            badge = i18n::tr("next start");
        }
        // A pending change takes precedence over the live value, so at most one "now" note
        // appears. Outside a game both this note and the badge stay empty.
        if (setting.is_pending()) {
            now = i18n::format("now: {0}",
                               {host.value_text(row_index, setting_index, setting.value_now)});
        } else if (!setting.live_value.empty()) {
            now = i18n::format("now: {0}",
                               {host.value_text(row_index, setting_index, setting.live_value)});
        }
    }
    std::string changed;
    if (setting.is_changed()) {
        changed = i18n::format("changed · default: {0}",
                               {host.value_text(row_index, setting_index, setting.default_value)});
    }
    const char* reset = i18n::tr("Reset");
    const float reset_w = text_width(reset) + 2.0f * style.FramePadding.x;

    const float help_w = sp + text_width("(?)");
    float note_w = help_w;
    if (!badge.empty()) note_w += sp + text_width(badge);
    if (!now.empty()) note_w += sp + text_width(now);
    // Two spacings: one before the text and one between text and link. With a spacing of 8, a help
    // mark of 20, a badge of 60, a change text of 100 and a link of 40, the sum is 28 + 68 + 156 =
    // 252.
    if (!changed.empty()) note_w += text_width(changed) + 2.0f * sp + reset_w;
    const float available = ImGui::GetContentRegionAvail().x;
    const float label_w = text_width(setting.label) + style.ItemInnerSpacing.x;
    // Notes go beside the label only when the whole label fits there too; else under it, and
    // "(?)" stays beside the label.
    note_w = note_width_if_fits(available, note_w, 12.0f * fs + label_w);
    // Zero is the answer for "does not fit". The second try reserves room for the help mark alone
    // and asks for the field's width without the label's, so it can succeed in a pane too narrow
    // for the notes.
    if (note_w == 0.0f) note_w = note_width_if_fits(available, help_w, 12.0f * fs);
    const float row_x = ImGui::GetCursorPosX();
    // In a narrow pane the field gives up width (down to 8 font sizes) so that the label
    // beside it keeps its words whole.
    float field_w = 12.0f * fs;
    // Example with a font size of 17, so a field of 204 and a floor of 136: with 300 available, 28
    // for notes and a widest label word of 100, only 68 would remain for the label, so the field
    // shrinks to 300 - 28 - 100 = 172. If the widest word needed 60, the field would stay at 204
    // and the label could break between words.
    if (available - note_w - field_w < label_w) {
        const float word_w = widest_piece(setting.label) + style.ItemInnerSpacing.x;
        if (available - note_w - field_w < word_w) {
            field_w = std::max(8.0f * fs, available - note_w - word_w);
        }
    }

    ImGui::PushID(static_cast<int>(setting_index));
    ImGui::BeginDisabled(disabled || locked);
    ImGui::SetNextItemWidth(field_w);
    side_note_wrap_x =
        note_w > 0.0f ? ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - note_w : 0.0f;
    // Cleared before the field is drawn, so that a position left by an earlier row is not taken
    // for this one's; it stays zero if no side note is written.
    side_note_x = 0.0f;
    host.edit_setting(row_index, setting_index, disabled || locked);
    // Taken back at once, since side_note would otherwise apply this row's limit to notes drawn
    // later.
    side_note_wrap_x = 0.0f;
    const float note_x = side_note_x;
    // The disabled part ends before the help mark, so its tooltip still opens for a locked or
    // disabled setting.
    ImGui::EndDisabled();

    ImGui::SameLine();
    ImGui::TextDisabled("(?)");
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(28.0f * fs);
        if (!setting.description.empty()) wrapped_text(setting.description);
        wrapped_text(i18n::format(
            "Default: {0}", {host.value_text(row_index, setting_index, setting.default_value)}));
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        wrapped_text(setting.key);
        ImGui::PopStyleColor();
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    // A note goes on the same line when it fits, else under the label, else at the row's start.
    const auto place_note = [&](float width) {
        same_line_if_fits(width, note_x);
        // If the line chosen above still lacks room, the note falls back to the row's start, which
        // offers the most width. A note already there is left alone, as moving it would gain
        // nothing.
        if (ImGui::GetContentRegionAvail().x < width && ImGui::GetCursorPosX() > row_x) {
            ImGui::SetCursorPosX(row_x);
        }
    };
    if (!badge.empty()) {
        place_note(text_width(badge));
        ImGui::TextDisabled("%s", badge.c_str());
    }
    if (!now.empty()) {
        place_note(text_width(now));
        coloured_text(colour::info, now);
    }
    if (!changed.empty()) {
        place_note(text_width(changed) + sp + reset_w);
        const float changed_x = ImGui::GetCursorPosX();
        coloured_text(colour::info, changed);
        // In a narrow pane the link goes under the text rather than past the edge.
        same_line_if_fits(reset_w, changed_x);
        // The link needs its own disabled block, because the one around the field has been closed
        // already for the sake of the help mark.
        ImGui::BeginDisabled(disabled || locked);
        const bool clicked = link_button(reset);
        ImGui::EndDisabled();
        if (clicked) host.apply_edits(reset_setting_edits(row, setting.key), OnRefusal::apply_rest);
    }
    ImGui::PopID();
}

// Draws the settings in the given order and writes a heading whenever the section differs from
// that of the setting before. Settings of one section therefore have to be neighbours: the order
// A, A, B, A gives three headings.
void draw_setting_group(const SettingContext& context, const std::vector<std::size_t>& settings) {
    const std::string* section = nullptr;
    static const std::string kNone;
    // Starting from an empty name means that leading settings without a section get no heading.
    section = &kNone;
    for (const std::size_t index : settings) {
        const SettingRow& setting = context.row.settings[index];
        if (setting.section != *section) {
            section = &setting.section;
            if (!section->empty()) {
                ImGui::Spacing();
                ImGui::TextDisabled("%s", section->c_str());
            }
        }
        draw_setting_row(context.tab, context.view, context.row_index, index, context.disabled,
                         context.host);
    }
}

// Draws all the settings of one module, not just the advanced ones: the ordinary ones openly, the
// advanced ones inside a tree node that is left out when there are none.
void draw_advanced_settings(PluginsTab& tab, const PluginsView& view, std::size_t row_index,
                            std::string_view module, bool disabled, PluginsHost& host) {
    const PluginRow& row = view.rows[row_index];
    const SettingLists lists = split_settings(row, module);
    const SettingContext context{row, tab, view, row_index, disabled, host};
    draw_setting_group(context, lists.ordinary);
    if (lists.advanced.empty()) return;
    // ImGui derives the id only from "###" onwards, so the node stays open when the count or the
    // language changes the visible label.
    const std::string label =
        i18n::format("Advanced ({0})", {std::to_string(lists.advanced.size())}) + "###advanced";
    if (ImGui::TreeNodeEx(label.c_str())) {
        draw_setting_group(context, lists.advanced);
        ImGui::TreePop();
    }
}

// Builds one sentence for where the module runs and adds one for each mode it is kept out of. With
// ironman on, multiplayer off and both allowed by the author, the result is "Runs in normal games
// and ironman. Kept out of multiplayer unless you allow it." The on/off switch is not looked at.
std::string where_it_runs_text(const Switches& switches, bool allows_ironman,
                               bool allows_multiplayer) {
    std::string text;
    if (switches.ironman && switches.multiplayer) {
        text = i18n::tr("Runs in normal games, ironman and multiplayer.");
    } else if (switches.ironman) {
        text = i18n::tr("Runs in normal games and ironman.");
    } else if (switches.multiplayer) {
        text = i18n::tr("Runs in normal games and multiplayer.");
    } else {
        text = i18n::tr("Runs in normal games.");
    }
    if (!switches.ironman) {
        text += ' ';
        text += allows_ironman ? i18n::tr("Kept out of ironman unless you allow it.")
                               : i18n::tr(kKeptOutOfIronman);
    }
    if (!switches.multiplayer) {
        text += ' ';
        text += allows_multiplayer ? i18n::tr("Kept out of multiplayer unless you allow it.")
                                   : i18n::tr(kKeptOutOfMultiplayer);
    }
    return text;
}

void draw_where_it_runs(PluginsTab& tab, const PluginsView& view, std::size_t row_index,
                        std::string_view module, const Switches& next, bool allows_ironman,
                        bool allows_multiplayer, bool disabled, PluginsHost& host) {
    (void)tab;
    Switches shown = next;
    // The copy counts as switched on, so that the marked button follows the ironman and
    // multiplayer switches alone.
    shown.on = true;
    const std::int32_t current = where_it_runs(shown);
    ImGui::PushID("where");
    // No horizontal spacing makes the buttons touch and read as one control; the vertical spacing
    // is kept.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, ImGui::GetStyle().ItemSpacing.y));
    // The off value is not among the buttons, so it can stand for "nothing clicked". The edit
    // waits until the loop has ended and the style and id stacks are restored.
    std::int32_t chosen = WhereItRuns::off;
    for (const Choice& choice : kChoices) {
        if (choice.value != WhereItRuns::normal) ImGui::SameLine();
        ImGui::PushID(static_cast<int>(choice.value - 1));
        const bool is_current = choice.value == current;
        if (is_current) {
            ImGui::PushStyleColor(ImGuiCol_Button, colour::with_alpha(colour::accent, 0.28f));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered,
                                  colour::with_alpha(colour::accent, 0.36f));
            ImGui::PushStyleColor(ImGuiCol_Border, colour::accent);
        }
        const bool allowed = allowed_in(allows_ironman, allows_multiplayer, choice.value);
        ImGui::BeginDisabled(disabled || !allowed);
        const bool clicked = ImGui::Button(i18n::tr(choice.button));
        ImGui::EndDisabled();
        // Must match the three colours pushed above under the same condition.
        if (is_current) ImGui::PopStyleColor(3);
        const char* tooltip = choice_tooltip(choice.value, allows_ironman, allows_multiplayer);
        // The flag is essential: a choice has a tooltip exactly when it is refused, and its button
        // is then disabled, which hides hovering by default.
        if (tooltip != nullptr && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
            ImGui::SetTooltip("%s", i18n::tr(tooltip));
        }
        if (clicked && !is_current) chosen = choice.value;
        ImGui::PopID();
    }
    ImGui::PopStyleVar();
    ImGui::PopID();
    if (chosen != WhereItRuns::off) {
        host.apply_edits(where_it_runs_edits(view.rows[row_index], module, chosen),
                         OnRefusal::stop_at_first);
    }
    // Uses the copy made at the start, so in the frame of a click it still describes the earlier
    // choice.
    dim_text(where_it_runs_text(shown, allows_ironman, allows_multiplayer));
}

// Draws a module as one clickable line and, when expanded, its description, where-it-runs choice,
// settings and reset link. The line is a Selectable over the full width, with name, badges,
// chevron and switch painted on top. A duplicate blocks the settings and their reset, while the
// on/off switch obeys only the disabled argument.
void PluginsTab::draw_module_row(const PluginsView& view, std::size_t row_index,
                                 std::size_t module_index, bool disabled, bool duplicate,
                                 PluginsHost& host) {
    const PluginRow& row = view.rows[row_index];
    const ModuleRow& module = row.modules[module_index];
    const ImGuiStyle& style = ImGui::GetStyle();
    const float fs = ImGui::GetFontSize();
    const float fh = ImGui::GetFrameHeight();
    const float sp = style.ItemSpacing.x;
    const ImVec2 pad = style.FramePadding;

    ImGui::PushID(module.id.c_str());
    const SettingLists lists = split_settings(row, module.id);
    const std::size_t n = lists.ordinary.size() + lists.advanced.size();
    const std::uint64_t changed = changed_in_module(row, module.id);

    // The order matters: the line draws badges from the front and stops at the first one cut, so
    // those added last are the first to vanish in a narrow pane.
    std::vector<Badge> badges;
    if (module.changes_game && !module.next.on) {
        badges.push_back({i18n::tr("changes the game"), colour::secondary});
    }
    const GameFlags kept = kept_opt_ins(module);
    if (kept.ironman && kept.multiplayer) {
        badges.push_back({i18n::tr("allowed in ironman and multiplayer"), colour::secondary});
    } else if (kept.ironman) {
        badges.push_back({i18n::tr("allowed in ironman"), colour::secondary});
    } else if (kept.multiplayer) {
        badges.push_back({i18n::tr("allowed in multiplayer"), colour::secondary});
    }
    if (n > 0) {
        badges.push_back(
            {i18n::format_count("{0} setting|{0} settings", static_cast<std::int64_t>(n)),
             colour::secondary});
    }
    if (changed > 0) {
        badges.push_back(
            {i18n::format_count("{0} changed|{0} changed", static_cast<std::int64_t>(changed)),
             colour::info});
    }
    if (host.in_game()) {
        switch (module_in_game(view, row, module)) {
            case ModuleGameState::off_here:
                badges.push_back({i18n::tr("off in this game"), colour::secondary});
                break;
            case ModuleGameState::off_with_plugin:
                badges.push_back({i18n::tr("off with its plugin in this game"), colour::secondary});
                break;
            case ModuleGameState::kept_out_ironman:
                badges.push_back(
                    {i18n::tr("kept out of this game: not allowed in ironman"), colour::secondary});
                break;
            case ModuleGameState::kept_out_multiplayer:
                badges.push_back({i18n::tr("kept out of this game: not allowed in multiplayer"),
                                  colour::secondary});
                break;
            default:
                break;
        }
        // Compares the chosen switches with those in force in the running game; any difference is
        // announced as waiting for the next start.
        if (count_switch_differences(module.next, module.now) != 0) {
            badges.push_back({i18n::tr("at the next start"), colour::info});
        }
    }
    std::string badge_text;
    for (const Badge& badge : badges) append_part(badge_text, badge.text);

    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID open_id = ImGui::GetID("open");
    int expanded = storage->GetInt(open_id, -1);
    // -1 means that nothing is stored for this module yet. The first draw opens it if it has
    // changed settings and stores that, so later changes neither open a module the user closed nor
    // close one left open.
    if (expanded == -1) {
        expanded = changed > 0 ? 1 : 0;
        storage->SetInt(open_id, expanded);
    }

    const float row_h = fh + 2.0f;
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const float right = pos.x + ImGui::GetContentRegionAvail().x;
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, colour::hovered);
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, colour::pressed);
    // The overlap flag lets the switch, drawn later on the same area, receive the mouse; without
    // it the line would take the click and fold or unfold instead.
    if (ImGui::Selectable("##row", false, ImGuiSelectableFlags_AllowItemOverlap,
                          ImVec2(0.0f, row_h))) {
        expanded = expanded != 0 ? 0 : 1;
        storage->SetInt(open_id, expanded);
    }
    ImGui::PopStyleColor(2);
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(26.0f * fs);
        wrapped_text(module.name);
        if (!badge_text.empty()) dim_text(badge_text);
        if (!module.description.empty()) wrapped_text(module.description);
        dim_text(row.id + "." + module.id);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }

    // The wider of the two words is reserved, so the switch does not shift sideways when its text
    // changes.
    const float on_off = std::max(text_width(i18n::tr("Off")), text_width(i18n::tr("On")));
    const float full = right - (rounded(fs) * 1.9f + sp + on_off);
    // The switch takes the column in switch_x if that lies right of the row's start, but never
    // goes past the point where switch and word still fit. With the right edge at 600, a font size
    // of 17, a spacing of 8 and a word of 24, that point is 600 - 64.3 = 535.7: a column of 500 is
    // kept, one of 560 is pulled back.
    float x_sw = switch_x > pos.x ? switch_x : full;
    x_sw = std::min(x_sw, full);
    const bool with_text = x_sw - pos.x > 8.0f * fs;
    // With 8 font sizes or less left of the switch, the On/Off word is dropped and the switch
    // moves to the right edge, which gives the name more room.
    if (!with_text) x_sw = right - rounded(fs) * 1.9f;
    const float chevron_left = x_sw - sp - fs;
    const float name_limit = chevron_left - sp;

    ImDrawList* list = ImGui::GetWindowDrawList();
    bool name_cut = false;
    const ImVec2 name_at(pos.x + pad.x, pos.y + (row_h - fs) / 2.0f);
    const ImU32 name_colour = module.next.on && !disabled ? colour::text : colour::secondary;
    const float name_w = draw_text_with_ellipsis(list, semibold(), name_at, name_limit, name_colour,
                                                 module.name, &name_cut);
    const float badges_x = name_at.x + name_w + 1.5f * sp;
    // Badges appear only after a complete name and with more than 4 font sizes of room, 68 pixels
    // at a size of 17; otherwise they are found in the tooltip alone.
    if (!name_cut && name_limit - badges_x > 4.0f * fs) {
        float x = badges_x;
        for (std::size_t i = 0; i < badges.size(); ++i) {
            const std::string text = i == 0 ? badges[i].text : " · " + badges[i].text;
            bool cut = false;
            x += draw_text_with_ellipsis(list, ImGui::GetFont(), ImVec2(x, name_at.y), name_limit,
                                         badges[i].colour, text, &cut);
            if (cut) break;
        }
    }

    const float thickness = std::max(0.09f * fs, 1.5f);
    const float s = 0.22f * fs;
    const ImVec2 c(chevron_left + fs / 2.0f, pos.y + row_h / 2.0f);
    const ImU32 chevron = ImGui::GetColorU32(colour::secondary);
    // Points down while the module is open and to the right while it is closed.
    if (expanded != 0) {
        const ImVec2 points[] = {
            {c.x - s, c.y - s / 2.0f}, {c.x, c.y + s / 2.0f}, {c.x + s, c.y - s / 2.0f}};
        list->AddPolyline(points, 3, chevron, ImDrawFlags_None, thickness);
    } else {
        const ImVec2 points[] = {
            {c.x - s / 2.0f, c.y - s}, {c.x + s / 2.0f, c.y}, {c.x - s / 2.0f, c.y + s}};
        list->AddPolyline(points, 3, chevron, ImDrawFlags_None, thickness);
    }

    ImGui::SetCursorScreenPos(ImVec2(x_sw, pos.y + (row_h - fh) / 2.0f));
    const char* on_text = with_text ? i18n::tr(module.next.on ? "On" : "Off") : nullptr;
    if (toggle_switch("##on", module.next.on, on_text, disabled, true, nullptr)) {
        host.apply_edits(toggle_edits(row, module.id, 0, !module.next.on),
                         OnRefusal::stop_at_first);
    }
    // Placing the switch moved the cursor back into the line. This sets it below the line again,
    // and the empty item makes ImGui count that position in the layout.
    ImGui::SetCursorScreenPos(ImVec2(pos.x, pos.y + row_h));
    ImGui::Dummy(ImVec2(0.0f, 0.0f));

    if (expanded != 0) {
        ImGui::Indent(pad.x);
        if (!module.description.empty()) dim_text(module.description);
        if (module.changes_game && module.next.on) {
            draw_where_it_runs(*this, view, row_index, module.id, module.next,
                               module.allows_ironman, module.allows_multiplayer, disabled, host);
        }
        if (n > 0) {
            if (module.next.on) {
                draw_advanced_settings(*this, view, row_index, module.id, disabled || duplicate,
                                       host);
            } else {
                const std::string label =
                    i18n::format("Settings ({0}), kept while it is off", {std::to_string(n)}) +
                    "###kept";
                if (ImGui::TreeNodeEx(label.c_str())) {
                    // While the module is off its settings sit in a tree node and are passed as
                    // disabled, so they can be read but not edited.
                    draw_advanced_settings(*this, view, row_index, module.id, true, host);
                    ImGui::TreePop();
                }
            }
        }
        std::vector<Edit> edits = reset_module_settings_edits(row, module.id);
        // Offered from two edits upwards, since a single changed setting has its own Reset link in
        // its row. Unlike that link, this one goes through confirm_edits and does not apply the
        // edits directly.
        if (edits.size() >= 2) {
            const std::string label =
                i18n::format("Reset settings ({0})...", {std::to_string(edits.size())}) +
                "###reset";
            ImGui::BeginDisabled(disabled || duplicate);
            const bool clicked = link_button(label.c_str());
            ImGui::EndDisabled();
            if (clicked) {
                confirm_edits(view, host, i18n::format("Reset the settings of {0}", {module.name}),
                              i18n::tr("Reset"), std::move(edits));
            }
        }
        ImGui::Unindent(pad.x);
        ImGui::Spacing();
    }
    ImGui::PopID();
}

}  // namespace trevn::ui
