// The Benchmark page after a series or for a kept report: everything read from the report
// itself, so that a kept report looks as it did when it was fresh.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/base/text.h"
#include "manager/benchmark/benchmark_tab.h"
#include "manager/benchmark/series_result.h"
#include "ui/i18n/texts.h"
#include "ui/plugins_tab.h"
#include "ui/widgets.h"

namespace trevn::manager {
namespace {

// Draws the Benchmark result page from a parsed JSON report, with small helpers that turn missing
// or non-numeric values into a dash or a zero count. While there is no report, draw_result shows
// progress or the reason there is none. With one, it goes down the page in order: state of the
// series, warm table and chart, cold table, starts left out, then the buttons. The chart takes its
// horizontal range from times_scale and draws nothing when that finds no usable time. The page is
// redrawn from the report each frame, so references into the report must stay valid until drawing
// ends.
constexpr ImU32 kFaster = ui::colour::rgb(108, 196, 138);

// Tests the kind and not the value, so a time of 0 is still a number and is not shown as a dash.
bool is_number(const JsonValue& value) {
    return value.kind == JsonKind::Number;
}

std::string seconds_of(const JsonValue& value) {
    return is_number(value) ? seconds_text(value.number) : "-";
}

// Reads both numbers without testing their kinds, so callers check first that the difference is an
// object.
std::string difference_of(const JsonValue& difference) {
    return difference_text(difference.get("ms").number, difference.get("percent").number);
}

// Anything but an array counts as 0, so a list that is null or of another kind takes the same
// "none" branches as an empty one.
std::size_t count_of(const JsonValue& list) {
    return list.kind == JsonKind::Array ? list.items.size() : 0;
}

constexpr ImGuiTableFlags kResultTableFlags =
    ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH;

}  // namespace

// Finds the shortest and longest time over both arms, so that the two rows of the chart share one
// scale and can be compared by eye. Entries that are not numbers are skipped.
std::optional<TimesScale> times_scale(const JsonValue& warm) {
    // The low bound starts far above any real time and the high bound at zero, so the first number
    // read replaces both.
    TimesScale scale{1e18, 0.0, 0.0, 0.0};
    for (const char* arm : {"without", "with"}) {
        for (const JsonValue& time : warm.get(arm).get("times_ms").items) {
            if (!is_number(time)) continue;
            scale.lo = std::min(scale.lo, time.number);
            scale.hi = std::max(scale.hi, time.number);
        }
    }
    // The high bound is still zero when neither arm has a time above zero. Without this exit the
    // low bound could still be 1e18 and the scale would be meaningless.
    if (scale.hi <= 0.0) return std::nullopt;
    // The margin is 8% of the span but at least 500 ms. Times of 20000 and 30000 give 800, so the
    // scale runs from 19200 to 30800. A single time of 12000 has no span and gets 500 on each
    // side, 11500 to 12500; this minimum keeps end above start, which the chart divides by.
    const double pad = std::max((scale.hi - scale.lo) * 0.08, 500.0);
    scale.start = scale.lo - pad;
    scale.end = scale.hi + pad;
    return scale;
}

// Paints straight into the window's draw list at absolute screen positions: one row for each arm
// with its range line, median mark and a dot for each time, then an axis below. Painting this way
// does not move the layout cursor, so the space is reserved by hand at the end.
void draw_times_chart(const JsonValue& warm, std::string_view without_label,
                      std::string_view with_label) {
    const std::optional<TimesScale> scale = times_scale(warm);
    if (!scale) return;
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float fs = ImGui::GetFontSize();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // Height of one arm's row. All vertical positions derive from it and the font size, so the
    // chart grows with the font.
    const float e = 1.6f * fs;
    const float width = std::max(ImGui::GetContentRegionAvail().x, 200.0f);
    const std::string_view labels[] = {without_label, with_label};
    // Both labels are measured so the plot area starts at the same x in each row. The end pointers
    // are passed because a string_view need not end in a null character.
    const float label_width =
        std::max(ImGui::CalcTextSize(labels[0].data(), labels[0].data() + labels[0].size()).x,
                 ImGui::CalcTextSize(labels[1].data(), labels[1].data() + labels[1].size()).x);
    const float xa = origin.x + label_width + 12.0f;
    const float xb = origin.x + width - 8.0f;
    // Maps milliseconds to a screen x between xa and xb. On a scale of 19200 to 30800, a time of
    // 20000 lies 800 / 11600, about 7%, of the way across.
    const auto x_of = [&](double t) {
        return xa +
               static_cast<float>((t - scale->start) / (scale->end - scale->start)) * (xb - xa);
    };
    const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
    const ImU32 arm_colours[] = {ui::colour::secondary, ui::colour::accent};
    const char* arms[] = {"without", "with"};
    for (int i = 0; i < 2; ++i) {
        const JsonValue& arm = warm.get(arms[i]);
        const float y = origin.y + (static_cast<float>(i) + 0.5f) * e;
        list->AddText(ImVec2(origin.x, y - fs / 2.0f), text, labels[i].data(),
                      labels[i].data() + labels[i].size());
        // An arm without a numeric minimum gets neither range line nor median mark, but its label
        // is still drawn.
        if (is_number(arm.get("min_ms"))) {
            list->AddLine(ImVec2(x_of(arm.get("min_ms").number), y),
                          ImVec2(x_of(arm.get("max_ms").number), y), arm_colours[i], 2.0f);
            if (is_number(arm.get("median_ms"))) {
                const float median = x_of(arm.get("median_ms").number);
                list->AddLine(ImVec2(median, y - 0.38f * e), ImVec2(median, y + 0.38f * e),
                              arm_colours[i], 2.5f);
            }
        }
        for (const JsonValue& time : arm.get("times_ms").items) {
            if (is_number(time)) {
                list->AddCircleFilled(ImVec2(x_of(time.number), y), 4.5f, arm_colours[i]);
            }
        }
    }
    const ImU32 axis = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    const float ya = origin.y + 2.0f * e + 2.0f;
    list->AddLine(ImVec2(xa, ya), ImVec2(xb, ya), axis, 1.0f);
    // The ticks mark the real shortest and longest time, not the padded ends of the scale, so
    // their labels are times that were measured.
    for (const double tick : {scale->lo, scale->hi}) {
        const float x = x_of(tick);
        list->AddLine(ImVec2(x, ya), ImVec2(x, ya + 4.0f), axis, 1.0f);
        const std::string value = seconds_text(tick);
        const float value_width = ImGui::CalcTextSize(value.c_str()).x;
        list->AddText(ImVec2(x - value_width / 2.0f, ya + 5.0f), axis, value.c_str());
    }
    // Moves the layout past the painted area. With a 16 pixel font the rows take 51.2, the axis
    // lies at 53.2 and its labels run from 58.2 to 74.2, inside the 77.2 reserved here. Change it
    // together with the offsets above, or the next widget overlaps the labels.
    ImGui::Dummy(ImVec2(width, fs + 2.0f * e + 10.0f));
}

void BenchmarkTab::draw_result() {
    using i18n::format;
    using i18n::tr;
    ImGui::Spacing();
    // Without a report there are three cases, tested in this order: it is still being made, making
    // it failed, or the series ended with nothing to report. Each one returns before the report is
    // read.
    if (!report) {
        if (making_report()) {
            ui::wrapped_text(tr("Making the report..."));
            return;
        }
        if (!report_error.empty()) {
            ui::notice("unmade", ui::notice_error,
                       format("The report could not be made: {0}", {report_error}));
        } else {
            ui::notice("ended", ui::notice_caution,
                       std::string(tr("The series ended before a start ran.")) + " " + message);
        }
        if (ui::primary_button(tr("New series"))) reset();
        return;
    }

    // These are references into the report, not copies, so nothing below may replace or drop it
    // while they are in use.
    const JsonValue& shown = *report;
    const JsonValue& series_part = shown.get("series");
    const JsonValue& result = shown.get("result");
    const std::string compared = series_part.get("compared").get("id").text;
    const std::string without = arm_label("without");
    const std::string with = arm_label("with");

    // Only the exact text "complete" counts as finished; any other state is shown as stopped, with
    // its reason.
    if (series_part.get("state").text == "complete") {
        ui::status_line(0, tr("Series complete."), ui::colour::text);
    } else {
        ui::begin_notice("stopped", ui::notice_caution);
        ui::wrapped_text(
            format("Series stopped: {0}", {stop_reason_text(series_part.get("stop_reason").text)}));
        // The message belongs to the page and not to the report, so it is shown only beside a
        // fresh one; next to a kept report it could speak of another series.
        if (report_fresh && !message.empty()) ui::dim_text(message);
        ui::end_notice(ui::notice_caution);
    }
    const std::string starts_text = i18n::format_count(
        "{0} start|{0} starts", static_cast<std::int64_t>(count_of(shown.get("starts"))));
    ui::dim_text(
        format("{0}, {1} of {2} extra starts used, target {3} valid warm starts without "
               "and with the plugin each.",
               {starts_text, whole_number_text(result.get("extra_starts_used")),
                std::to_string(kExtraStarts), whole_number_text(series_part.get("target"))}));

    ui::separator_text(tr("Warm starts"));
    const JsonValue& warm = result.get("warm");
    // ImGui wants EndTable only when BeginTable returned true, so it stays inside this block.
    if (ImGui::BeginTable("warm", 5, kResultTableFlags)) {
        ImGui::TableSetupColumn(tr("Arm"));
        ImGui::TableSetupColumn("n", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn(tr("Median"));
        ImGui::TableSetupColumn(tr("Min–max"));
        // A set stretch weight of 3 in place of one taken from the contents, to give the list of
        // times room before it wraps.
        ImGui::TableSetupColumn(tr("Every time"), 0, 3.0f);
        ImGui::TableHeadersRow();
        // The same arm order as in the chart. The key is compared through a string_view below,
        // which compares the characters and not the pointers.
        for (const char* arm_key : {"without", "with"}) {
            const JsonValue& arm = warm.get(arm_key);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            // "without <plugin id>" is as long as the id: it wraps in its column.
            ui::wrapped_text(arm_key == std::string_view("with") ? with : without);
            ImGui::TableNextColumn();
            ui::text_line(whole_number_text(arm.get("n")));
            ImGui::TableNextColumn();
            ui::text_line(seconds_of(arm.get("median_ms")));
            ImGui::TableNextColumn();
            ui::text_line(is_number(arm.get("min_ms")) ? seconds_of(arm.get("min_ms")) + " – " +
                                                             seconds_of(arm.get("max_ms"))
                                                       : "-");
            ImGui::TableNextColumn();
            // A time that is not a number stays in this list as a dash, whereas the chart leaves
            // it out.
            std::vector<std::string> times;
            for (const JsonValue& time : arm.get("times_ms").items)
                times.push_back(seconds_of(time));
            ui::wrapped_text(i18n::joined_list(times));
        }
        ImGui::EndTable();
    }
    draw_times_chart(warm, without, with);

    const JsonValue& difference = result.get("difference");
    // The difference is an object only when there is one to show; any other kind leads to the
    // sentence that says why it is absent.
    if (difference.kind == JsonKind::Object) {
        const std::string line = format("With {0}: {1}", {compared, difference_of(difference)});
        // Only a boolean true takes the uncertain branch, where the line keeps the plain text
        // colour. Otherwise the sign picks the colour: -350 ms takes kFaster and 350 ms the error
        // colour.
        if (difference.get("ranges_overlap").kind == JsonKind::Bool &&
            difference.get("ranges_overlap").boolean) {
            ui::wrapped_text(line);
            ui::status_line(2, tr("Ranges overlap: the difference is uncertain."),
                            ui::colour::text);
        } else {
            ImGui::PushStyleColor(ImGuiCol_Text,
                                  difference.get("ms").number < 0 ? kFaster : ui::colour::error);
            ui::wrapped_text(line);
            ImGui::PopStyleColor();
        }
    } else {
        ui::wrapped_text(tr("No difference: it needs a valid warm start in both arms."));
    }

    ui::separator_text(tr("Cold starts"));
    const JsonValue& cold = result.get("cold");
    // The table is begun only when it has at least one row to show.
    if (count_of(cold.get("starts")) == 0) {
        ui::wrapped_text(tr("No cold start in this series."));
    } else if (ImGui::BeginTable("cold", 4, kResultTableFlags)) {
        ImGui::TableSetupColumn(tr("Start"), ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn(tr("Arm"));
        ImGui::TableSetupColumn(tr("Time"));
        ImGui::TableSetupColumn(tr("Kind"));
        ImGui::TableHeadersRow();
        for (const JsonValue& start : cold.get("starts").items) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ui::text_line("#" + whole_number_text(start.get("position")));
            ImGui::TableNextColumn();
            ui::wrapped_text(arm_label(start.get("arm").text));
            ImGui::TableNextColumn();
            ui::text_line(seconds_of(start.get("time_ms")));
            ImGui::TableNextColumn();
            ui::text_line(cold_kind_text(start.get("kind").text));
        }
        ImGui::EndTable();
    }
    const JsonValue& cold_difference = cold.get("difference");
    // Tested apart from the list above: cold starts in one arm alone fill the table but leave no
    // difference.
    if (cold_difference.kind == JsonKind::Object) {
        ui::wrapped_text(format("Cold, with {0}: {1}", {compared, difference_of(cold_difference)}));
    } else {
        ui::wrapped_text(tr("A cold difference needs a cold start in both arms."));
    }

    ui::separator_text(tr("Starts that do not count"));
    const JsonValue& not_counted = result.get("not_counted");
    if (count_of(not_counted) == 0) {
        ui::text_line(tr("None."));
    } else {
        for (const JsonValue& entry : not_counted.items) {
            const std::string reason = entry.get("reason").text;
            std::string line = format(
                "#{0}: {1}", {whole_number_text(entry.get("position")), not_counted_text(reason)});
            // The entry itself gives the position and the reason; for an unclear start the cost of
            // opening files is looked up in the record of that start, found by its position.
            if (reason == "unclear") {
                const JsonValue& cost = report_start(shown, entry.get("position").int_value)
                                            .get("cold_start")
                                            .get("open_cost");
                // The file count must be above zero because it is the divisor: 45 ms over 300
                // files gives 0.15 ms per file.
                if (cost.kind == JsonKind::Object && cost.get("files").number > 0) {
                    const std::string per_file =
                        i18n::decimal_text(cost.get("ms").number / cost.get("files").number, 3);
                    line += tr(", ") + format("{0} ms per file", {per_file});
                }
            }
            ImGui::Bullet();
            ImGui::SameLine();
            ui::wrapped_text(line);
        }
    }
    std::vector<std::string> inputs;
    for (const JsonValue& position : result.get("input_during_start").items) {
        inputs.push_back("#" + whole_number_text(position));
    }
    if (!inputs.empty()) {
        // The count only picks the singular or plural sentence and is not printed, since the text
        // uses {1}, the list. One entry "#4" reads "during start #4; it still counts."
        ui::wrapped_text(i18n::format_count(
            "Keyboard or mouse was used during start {1}; it still counts.|Keyboard or mouse was "
            "used during starts {1}; they still count.",
            static_cast<std::int64_t>(inputs.size()), {i18n::joined_list(inputs)}));
    }
    std::vector<std::string> notes;
    for (const JsonValue& note : result.get("not_measured").items) {
        notes.push_back(note_text(note.text, without, with));
    }
    ui::dim_text(format("Not measured: {0}.", {i18n::joined_list(notes)}));

    ImGui::Spacing();
    // Only the state changes here; the rest of this view is still drawn from the same report in
    // this frame.
    if (ui::primary_button(tr("Review the report and send..."))) state = kReport;
    ImGui::SameLine();
    // The reset drops the report this view reads: it waits for the end of the view.
    const bool leave = ImGui::Button(report_fresh ? tr("New series") : tr("Back"));
    // Only the file name is shown, not its folder. An empty path means there is no kept file to
    // name.
    if (!report_path.empty()) {
        ImGui::SameLine();
        // Wrapped beside the buttons, which leave it little room in a narrow window.
        ui::wrapped_text(format("Kept as {0}", {utf8_from_wide(report_path.filename().wstring())}));
    }
    if (!file_error.empty()) {
        ui::notice("keep", ui::notice_error,
                   format("The report could not be kept: {0}", {file_error}));
    }
    if (leave) reset();
}

}  // namespace trevn::manager
