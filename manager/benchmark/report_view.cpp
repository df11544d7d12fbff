// The Benchmark page's report view: each section of the report in readable lines and tables,
// the report text itself, the choice of the Workshop ids and the send panel.
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "manager/benchmark/benchmark_tab.h"
#include "manager/benchmark/series_result.h"
#include "manager/json/json_writer.h"
#include "ui/i18n/texts.h"
#include "ui/plugins_tab.h"
#include "ui/style.h"
#include "ui/text_fit.h"
#include "ui/widgets.h"

namespace trevn::manager {
namespace {

// The most starts the state table shows: one column each, beside the plugin's.
constexpr std::size_t kStateColumns = 64;

// Shared by the versions and the states table, so both look alike; the states table adds sideways
// scrolling.
constexpr ImGuiTableFlags kReportTableFlags =
    ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH;

// A missing list, or a value of another kind, counts as 0.
std::int64_t list_size(const JsonValue& list) {
    return list.kind == JsonKind::Array ? static_cast<std::int64_t>(list.items.size()) : 0;
}

// A count of the report in the plural form its number takes; "-" when the report has none.
std::string count_text(const char* templ, const JsonValue& value) {
    if (value.kind != JsonKind::Number) return "-";
    // The plural form needs a whole number, so a fraction is cut off: 7.9 counts as 7.
    const auto count = value.integer ? value.int_value : static_cast<std::int64_t>(value.number);
    return i18n::format_count(templ, count);
}

// Only a real JSON true passes; a missing value, a number or the text "true" does not.
bool is_true(const JsonValue& value) {
    return value.kind == JsonKind::Bool && value.boolean;
}

// A table cell's text, cut with "…" to the column's width and then shown whole in a tooltip:
// ids, versions and hashes are long in a narrow window.
void cell_text(const std::string& text) {
    bool cut = false;
    ui::text_line(ui::fit_with_ellipsis(ImGui::GetFont(), ImGui::GetFontSize(),
                                        ImGui::GetContentRegionAvail().x, text, &cut));
    // The text goes through "%s" because SetTooltip takes a format, and a percent sign in an id or
    // version would otherwise be read as one.
    if (cut && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text.c_str());
}

// Every plugin id of the starts, in the order first seen.
std::vector<std::string> plugins_of_starts(const JsonValue& starts) {
    // A plugin may be missing from some starts, so all of them are searched. The order found here
    // is the order of the rows in draw_states.
    std::vector<std::string> ids;
    for (const JsonValue& start : starts.items) {
        for (const JsonMember& member : start.get("plugins").members) {
            bool seen = false;
            for (const std::string& id : ids) seen = seen || id == member.key;
            if (!seen) ids.push_back(member.key);
        }
    }
    return ids;
}

// The positions of the starts in which the plugin took part.
std::vector<std::int64_t> participant_starts(const JsonValue& starts, const std::string& id) {
    std::vector<std::int64_t> positions;
    for (const JsonValue& start : starts.items) {
        // A start without an entry for the plugin, or without the flag, is passed over.
        if (is_true(start.get("plugins").get(id).get("participant"))) {
            positions.push_back(start.get("position").int_value);
        }
    }
    return positions;
}

void draw_summary(const BenchmarkTab& tab, const JsonValue& shown) {
    using i18n::format;
    const JsonValue& result = shown.get("result");
    // Every separator between the parts is a text of the language: Chinese and Japanese
    // write full-width ones.
    std::string paragraph;
    // Builds one sentence from both arms, joined by the language's separator. An arm without warm
    // starts still gets its part, such as "no warm start (n = 0)", so a one-sided result is
    // visible.
    for (const char* arm : {"without", "with"}) {
        const JsonValue& stats = result.get("warm").get(arm);
        if (!paragraph.empty()) paragraph += i18n::tr("; ");
        const std::string median =
            stats.get("median_ms").kind == JsonKind::Number
                ? format("median {0}", {seconds_text(stats.get("median_ms").number)})
                : std::string(i18n::tr("no warm start"));
        paragraph += format("{0}: {1} (n = {2})",
                            {tab.arm_label(arm), median, whole_number_text(stats.get("n"))});
    }
    // The difference is added only when the report holds one as an object; otherwise the paragraph
    // ends with the two arms.
    const JsonValue& difference = result.get("difference");
    if (difference.kind == JsonKind::Object) {
        paragraph += i18n::tr("; ") +
                     difference_text(difference.get("ms").number, difference.get("percent").number);
    }
    ui::wrapped_text(format("{0}.", {paragraph}));
    // Three separately counted texts, so that each takes the plural form of its own number. The
    // numbers are the lengths of the report's lists, and a missing list reads as 0.
    ui::text_line(
        format("{0}, {1}, {2}.",
               {i18n::format_count("{0} start|{0} starts", list_size(shown.get("starts"))),
                i18n::format_count("{0} cold start|{0} cold starts",
                                   list_size(result.get("cold").get("starts"))),
                i18n::format_count("{0} start that does not count|{0} starts that do not count",
                                   list_size(result.get("not_counted")))}));
}

void draw_computer(const JsonValue& system) {
    using i18n::format;
    ui::separator_text(i18n::tr("Your computer"));
    ui::wrapped_text(format("{0}, {1}, {2} GB of memory",
                            {system.get("cpu").text,
                             count_text(i18n::text_key("{0} logical core|{0} logical cores"),
                                        system.get("logical_cores")),
                             whole_number_text(system.get("ram_gb"))}));
    const JsonValue& drives = system.get("drives");
    ui::wrapped_text(
        format("Drives: game folder {0}, EU4 user folder {1}, Workshop folder {2}",
               {drives.get("game").text, drives.get("user").text, drives.get("workshop").text}));
    // The names are collected first because an empty list needs words of its own rather than a
    // blank after the colon.
    std::vector<std::string> antivirus;
    for (const JsonValue& name : system.get("antivirus").items) antivirus.push_back(name.text);
    ui::wrapped_text(format("Windows build {0}; antivirus: {1}",
                            {whole_number_text(system.get("windows_build")),
                             antivirus.empty() ? std::string(i18n::tr("none reported"))
                                               : i18n::joined_list(antivirus)}));
}

// One row of the versions table: plugin, version, source and hash.
struct VersionRow {
    // The order is that of the table's columns and of the widths array. version_column_widths
    // measures the first three cells and treats the fourth as the hash, so a column added or moved
    // must change there too.
    std::array<std::string, 4> cells;
};

// Words each plugin once, so that version_column_widths measures the very texts that draw_versions
// then draws. A source other than "workshop" is shown as local.
std::vector<VersionRow> version_rows(const JsonValue& plugins) {
    std::vector<VersionRow> rows;
    for (const JsonValue& plugin : plugins.items) {
        rows.push_back({{plugin.get("id").text, plugin.get("version").text,
                         plugin.get("source").text == "workshop"
                             ? i18n::format("Workshop {0}", {plugin.get("workshop_item").text})
                             : std::string(i18n::tr("local")),
                         plugin.get("sha256").text}});
    }
    return rows;
}

// The widths of the versions table's columns, for the table to share out in proportion. A
// player reads the ids, versions and sources, so they get their whole width first; the hash,
// only ever compared, takes what is left, cut with "…" and whole in its tooltip, though never
// less than its heading. Only in a window too narrow for both do the first three give way in
// proportion.
std::array<float, 4> version_column_widths(const std::vector<VersionRow>& rows) {
    const char* headings[] = {i18n::tr("Plugin"), i18n::tr("Version"), i18n::tr("Source")};
    std::array<float, 4> widths{};
    for (std::size_t column = 0; column < 3; ++column) {
        // The heading sets the least width, so a table without rows still has columns that can be
        // read.
        widths[column] = ImGui::CalcTextSize(headings[column]).x;
        for (const VersionRow& row : rows) {
            const std::string& cell = row.cells[column];
            widths[column] = std::max(
                widths[column], ImGui::CalcTextSize(cell.data(), cell.data() + cell.size()).x);
        }
        // A whole pixel more: the table rounds each share down.
        widths[column] = std::ceil(widths[column]) + 1.0f;
    }
    // Room for the heading or for eight digits and the ellipsis, whichever is wider.
    const float hash_least = std::ceil(std::max(ImGui::CalcTextSize("SHA-256").x,
                                                ImGui::CalcTextSize("00000000\xE2\x80\xA6").x)) +
                             1.0f;
    // What the table shares out: its width without the spacing between the four cells.
    const float space =
        std::max(ImGui::GetContentRegionAvail().x - 6.0f * ImGui::GetStyle().CellPadding.x, 4.0f);
    const float named = widths[0] + widths[1] + widths[2];
    // Named widths of 400 in a space of 600 with a hash minimum of 90 keep scale 1 and leave the
    // hash 200. Named widths of 680 get scale 510 / 680 = 0.75, and the hash gets exactly its 90.
    // The inner maximum keeps the scale above zero in a tiny window, and named is never zero
    // because each width had a pixel added.
    const float scale = std::min(1.0f, std::max(space - hash_least, 1.0f) / named);
    for (std::size_t column = 0; column < 3; ++column) widths[column] *= scale;
    // The hash takes the rest; the lower bound keeps its weight above zero.
    widths[3] = std::max(space - named * scale, 1.0f);
    return widths;
}

void draw_versions(const JsonValue& versions) {
    using i18n::format;
    ui::separator_text(i18n::tr("Versions"));
    const JsonValue& game = versions.get("game");
    // A build the report cannot name is identified by the hash of eu4.exe instead, so two unknown
    // builds can still be told apart.
    const std::string build =
        game.get("build").kind == JsonKind::String
            ? game.get("build").text
            : format("unknown build, eu4.exe SHA-256 {0}", {game.get("sha256").text});
    ui::wrapped_text(format("EU4: {0}; Trevn {1}", {build, versions.get("trevn").text}));
    const std::vector<VersionRow> rows = version_rows(versions.get("plugins"));
    // Measured before BeginTable, because inside a table the available width would be that of a
    // cell.
    const std::array<float, 4> widths = version_column_widths(rows);
    if (ImGui::BeginTable("versions", 4, kReportTableFlags)) {
        // The weights are the widths in pixels. As they normally add up to the space the table
        // shares out, each column gets about the width measured for it.
        ImGui::TableSetupColumn(i18n::tr("Plugin"), ImGuiTableColumnFlags_WidthStretch, widths[0]);
        ImGui::TableSetupColumn(i18n::tr("Version"), ImGuiTableColumnFlags_WidthStretch, widths[1]);
        ImGui::TableSetupColumn(i18n::tr("Source"), ImGuiTableColumnFlags_WidthStretch, widths[2]);
        ImGui::TableSetupColumn("SHA-256", ImGuiTableColumnFlags_WidthStretch, widths[3]);
        ImGui::TableHeadersRow();
        for (const VersionRow& row : rows) {
            ImGui::TableNextRow();
            for (const std::string& cell : row.cells) {
                ImGui::TableNextColumn();
                cell_text(cell);
            }
        }
        ImGui::EndTable();
    }
}

// Draws a grid with one row for each plugin and one column for each start, so a plugin that
// behaved differently in one start stands out in its row.
void draw_states(const JsonValue& starts) {
    ui::separator_text(i18n::tr("Plugin state in each start"));
    const std::vector<std::string> ids = plugins_of_starts(starts);
    const std::size_t columns = starts.items.size() + 1;
    // Only the heading remains when there is nothing to list or there are too many columns.
    if (ids.empty() || columns > kStateColumns) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    // A table that scrolls sideways needs a height of its own, or it would take the rest of the
    // window. Three plugins with a font size of 16 and a padding of 2 make 4 lines of 20, so 80,
    // and a scroll bar of 14 and the spare 2 bring it to 96.
    const float height =
        static_cast<float>(ids.size() + 1) * (ImGui::GetFontSize() + 2.0f * style.CellPadding.y) +
        style.ScrollbarSize + 2.0f;
    if (!ImGui::BeginTable("states", static_cast<int>(columns),
                           ImGuiTableFlags_ScrollX | kReportTableFlags, ImVec2(-FLT_MIN, height))) {
        return;
    }
    // Keeps the plugin ids and the start numbers in view while the rest scrolls.
    ImGui::TableSetupScrollFreeze(1, 1);
    ImGui::TableSetupColumn(i18n::tr("Plugin"), ImGuiTableColumnFlags_WidthFixed);
    for (const JsonValue& start : starts.items) {
        const std::string header = "#" + whole_number_text(start.get("position"));
        ImGui::TableSetupColumn(header.c_str(), ImGuiTableColumnFlags_WidthFixed);
    }
    ImGui::TableHeadersRow();
    for (const std::string& id : ids) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ui::text_line(id);
        for (const JsonValue& start : starts.items) {
            ImGui::TableNextColumn();
            // A start that has no entry for this plugin gets "-", so the columns stay aligned.
            ui::text_line(plugin_state_text(start.get("plugins").get(id)));
        }
    }
    ImGui::EndTable();
}

// A field's value as the report view shows it.
std::string field_value_text(const JsonValue& value, const JsonValue& unit) {
    std::string text;
    switch (value.kind) {
        case JsonKind::Null:
            // Returns at once, so that no unit follows "not set".
            return i18n::tr("not set");
        case JsonKind::String:
            text = value.text;
            break;
        case JsonKind::Bool:
            text = value.boolean ? i18n::tr("yes") : i18n::tr("no");
            break;
        default:
            // Numbers, lists and objects appear in their JSON form.
            text = dump_json(value, false);
            break;
    }
    if (unit.kind == JsonKind::String) text += " " + unit.text;
    return text;
}

}  // namespace

// Turns a plugin's entry of one start into the word for its cell. A state not known here is shown
// as the report spells it, so it does not vanish from the table.
std::string plugin_state_text(const JsonValue& entry) {
    if (entry.kind != JsonKind::Object) return "-";
    const std::string state = entry.get("state").text;
    std::string text;
    if (state == "loaded") {
        text = i18n::tr("loaded");
    } else if (state == "disabled") {
        // "arm" means the benchmark switched the plugin off for this start; any other value is put
        // down to the player's own choice.
        text =
            entry.get("by").text == "arm" ? i18n::tr("disabled (arm)") : i18n::tr("disabled (you)");
    } else if (state == "skipped") {
        text = i18n::format("skipped: {0}", {entry.get("reason").text});
    } else if (state == "failed") {
        text = i18n::tr("failed");
    } else if (state == "pending") {
        text = i18n::tr("pending");
    } else {
        text = state;
    }
    // Added to whatever the state is, for instance "loaded, not finished". A plugin that did not
    // take part is never called unfinished.
    if (is_true(entry.get("participant")) && !is_true(entry.get("done"))) {
        text += i18n::tr(", ") + std::string(i18n::tr("not finished"));
    }
    return text;
}

// Looks for a label the tab holds for this plugin and field, and otherwise falls back to the
// field's key.
std::string field_label(const BenchmarkTab& tab, const std::string& plugin,
                        const std::string& field) {
    if (const auto labels = tab.field_labels.find(plugin); labels != tab.field_labels.end()) {
        if (const auto label = labels->second.find(field); label != labels->second.end()) {
            return label->second;
        }
    }
    // Only the part up to the first dot is dropped, since draw_report shows it as the group's
    // heading: "a.b.c" becomes "b.c", and a key without a dot stays whole.
    const std::size_t dot = field.find('.');
    return dot == std::string::npos ? field : field.substr(dot + 1);
}

// The unit comes from the field's schema, and a schema without a text for it adds nothing.
std::string field_text(const JsonValue& value, const JsonValue& schema) {
    return field_value_text(value, value.kind == JsonKind::Null ? JsonValue() : schema.get("unit"));
}

// Draws one report in two forms: the readable sections come from the parsed value in report, the
// JSON box from report_text. The two must describe the same report, because the page promises that
// what is shown is what is sent.
void BenchmarkTab::draw_report() {
    using i18n::format;
    using i18n::tr;
    const float fs = ImGui::GetFontSize();
    ImGui::Spacing();
    // Only the state changes here; this frame is still drawn to its end.
    if (ui::link_button(tr("< Result"))) state = kResult;
    ImGui::SameLine();
    ui::text_line(tr("The report, exactly as it is sent"));
    if (!report) return;
    const JsonValue& shown = *report;

    ui::separator_text(tr("Result"));
    draw_summary(*this, shown);
    draw_computer(shown.get("system"));

    ui::separator_text(tr("Mods"));
    const JsonValue& mods = shown.get("mods");
    // The two counts each take their own plural form ("1 local", "2 locaux").
    const std::string enabled =
        count_text(i18n::text_key("{0} enabled|{0} enabled"), mods.get("enabled"));
    const std::string local = count_text(
        i18n::text_key("{0} local, counted only|{0} local, counted only"), mods.get("local"));
    ui::wrapped_text(
        format("{0} ({1}), {2} and {3} MB",
               {enabled, local,
                count_text(i18n::text_key("about {0} file|about {0} files"), mods.get("files")),
                whole_number_text(mods.get("size_mb"))}));
    ImGui::BeginDisabled(!workshop_choice_open());
    // The checkbox works on a copy, because the choice also affects the report: the change has to
    // go through set_include_workshop_ids, not straight into the member.
    bool include = include_workshop_ids;
    if (ui::checkbox(tr("Include the Workshop ids of my mods"), &include)) {
        set_include_workshop_ids(include);
    }
    ImGui::EndDisabled();
    // The report may have been rewritten just now.
    const JsonValue& ids = report->get("mods").get("workshop_ids");
    // No line appears when the report holds no list of ids. An empty list is different: it says
    // that there are no Workshop mods.
    if (ids.kind == JsonKind::Array) {
        std::vector<std::string> texts;
        for (const JsonValue& id : ids.items) texts.push_back(id.text);
        ui::text_line(texts.empty() ? std::string(tr("No Workshop mods."))
                                    : i18n::joined_list(texts));
    }

    draw_versions(shown.get("versions"));
    const JsonValue& starts = shown.get("starts");
    draw_states(starts);

    for (const JsonMember& schema : shown.get("plugin_schemas").members) {
        const std::string& id = schema.key;
        ui::separator_text(format("Fields reported by {0}", {id}));
        const std::vector<std::int64_t> positions = participant_starts(starts, id);
        // The plugin keeps its heading but has no start to choose. This leaves before PushID, so
        // ImGui's id stack stays balanced.
        if (positions.empty()) continue;
        // The choice is remembered for each plugin between frames. try_emplace sets the first
        // participating start only when there is no choice yet, and the reference lets the list
        // below change the stored value directly.
        std::int64_t& selected = field_start.try_emplace(id, positions.front()).first->second;
        // A remembered position may not occur among this report's starts. With positions 1, 3 and
        // 5, a stored 4 falls back to 1.
        bool listed = false;
        for (const std::int64_t position : positions) listed = listed || position == selected;
        if (!listed) selected = positions.front();

        // Each plugin's section has a list with the same "###start" id, and the plugin id keeps
        // them apart.
        ImGui::PushID(id.c_str());
        ImGui::SetNextItemWidth(8.0f * fs);
        // ImGui takes the id from the part beginning with "###", so the list keeps its identity
        // when the language changes the visible word.
        const std::string combo = std::string(tr("Start")) + "###start";
        const std::string preview = "#" + std::to_string(selected);
        if (ImGui::BeginCombo(combo.c_str(), preview.c_str())) {
            for (const std::int64_t position : positions) {
                const std::string item = "#" + std::to_string(position);
                if (ImGui::Selectable(item.c_str(), position == selected)) selected = position;
            }
            ImGui::EndCombo();
        }
        // Looked up after the list, so a new choice already shows in this frame.
        const JsonValue& entry = report_start(shown, selected).get("plugins").get(id);
        if (!is_true(entry.get("done"))) {
            // The icon goes straight into the draw list and takes no room in the layout; the
            // indent below moves the text clear of it.
            ui::draw_status_icon(ImGui::GetWindowDrawList(), ImGui::GetCursorScreenPos(), fs, 2);
            const float indent = fs + 2.0f * ImGui::GetStyle().ItemInnerSpacing.x;
            ImGui::Indent(indent);
            ui::wrapped_text(
                format("In this start {0} had not finished when the game quit: "
                       "values it set later are missing.",
                       {id}));
            ImGui::Unindent(indent);
        }
        if (entry.get("learning").kind == JsonKind::String) {
            ui::text_line(format("Learning: {0}", {entry.get("learning").text}));
        }
        // Unset at first, so it differs from the first field's group even when that group is
        // empty.
        std::optional<std::string> group;
        const float indent = ImGui::GetStyle().IndentSpacing;
        for (const JsonMember& field : schema.value.members) {
            const std::size_t dot = field.key.find('.');
            const std::string field_group =
                dot == std::string::npos ? "" : field.key.substr(0, dot);
            // A heading appears when the group changes from one field to the next, so the schema's
            // order matters: "a.x", "a.y", "b.z" give the headings "a" and "b", while "a.x",
            // "b.z", "a.y" would show "a" twice. Fields without a dot form a group without a
            // heading.
            if (group != field_group) {
                group = field_group;
                if (!field_group.empty()) ui::text_line(field_group);
            }
            ImGui::Indent(indent);
            ui::text_line(field_label(*this, id, field.key));
            // A fixed offset lines up the values of all fields, however long their labels are.
            ImGui::SameLine(16.0f * fs);
            ui::text_line(field_text(entry.get("fields").get(field.key), field.value));
            ImGui::Unindent(indent);
        }
        ImGui::PopID();
    }

    // A promise to the player about the report's content: whoever adds a field to the report has
    // to check it against this list.
    ui::dim_text(
        tr("Field labels appear only here, not in the report. Never in a report: computer and "
           "account names, paths, drive models and serial numbers, the GPU, free disk space, "
           "local mod names, dates and times of day, free text, log lines, crash reports, or any "
           "install or player identifier."));

    ImGui::Spacing();
    // As with the start list, the fixed id keeps the section open or closed when the language
    // changes.
    const std::string header = std::string(tr("Show the JSON")) + "###json-header";
    if (ImGui::CollapsingHeader(header.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
        ImGui::PushStyleColor(ImGuiCol_FrameBg, ui::colour::rgb(13, 12, 11));
        ImGui::PushStyleColor(ImGuiCol_Border, ui::colour::rgb(44, 41, 38));
        // The font may be missing; the same test guards the pop, so that pushes and pops match.
        if (ui::mono_font != nullptr) ImGui::PushFont(ui::mono_font);
        // Read-only: the field never writes into the text it is given.
        ImGui::InputTextMultiline("##json", report_text.data(), report_text.size() + 1,
                                  ImVec2(-FLT_MIN, 18.0f * fs), ImGuiInputTextFlags_ReadOnly);
        if (ui::mono_font != nullptr) ImGui::PopFont();
        ImGui::PopStyleColor(2);
        // Both tests are needed before the text may speak of a kept file: keep_report sets the
        // path before it writes, so a path alone does not show that the write succeeded.
        if (file_error.empty() && !report_path.empty()) {
            ui::dim_text(tr("These are exactly the bytes kept on this computer, sent and copied."));
        } else {
            ui::dim_text(tr("These are exactly the bytes sent and copied."));
        }
    }
    // Shown outside the JSON section, so the failure is seen even when that section is closed.
    if (!file_error.empty()) {
        ui::notice("keep", ui::notice_error,
                   format("The report could not be kept: {0}", {file_error}));
    }

    // Reached after a failed write as well, so a report that could not be kept still gets its send
    // panel.
    draw_send_panel();
}

}  // namespace trevn::manager
