/*
 * Turns a snapshot of the profiler and its last report into the list of rows the window shows.
 * window_rows decides which rows appear and in what order; the small builders above it make single
 * rows, and the formatters turn ticks into milliseconds and then into text. Every sentence goes
 * through the table from window_texts, with the English text as the key, so wording changed here
 * must change there too. Nothing is kept between calls: the same input gives the same rows.
 */
#include "window_rows.h"

#include <cstdio>

namespace script_profiler {
namespace {

// Formats with a point first, then column_number adapts the number to the language: 12.34 becomes
// "12.3", or "12,3" in French.
std::string one_decimal(double value, int language) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return trevn::i18n::column_number(language, text);
}

// The English text is the lookup key, and `arguments` fill {0}, {1} and so on by position.
std::string text_of(int language, std::string_view english,
                    const std::vector<std::string>& arguments = {}) {
    return trevn::i18n::translate_plugin_text(window_texts(), language, english, arguments);
}

// A count-dependent text in the form `count` takes in the window's language.
std::string count_of(int language, std::string_view english, std::int64_t count,
                     const std::vector<std::string>& arguments) {
    return trevn::i18n::translate_plugin_count(window_texts(), language, english, count, arguments);
}

// A text row whose value is empty counts as having none. has_value must be set before the move,
// because `value` has unspecified contents afterwards.
WindowRow text_row(std::string label, std::string value = {}) {
    WindowRow row;
    row.label = std::move(label);
    row.has_value = !value.empty();
    row.value = std::move(value);
    return row;
}

// The id tells the buttons apart and comes from ButtonId, whose values start at 1; other rows keep
// 0.
WindowRow button_row(std::string label, std::uint64_t id) {
    WindowRow row;
    row.kind = RowKind::button;
    row.label = std::move(label);
    row.id = id;
    return row;
}

WindowRow separator_row() {
    WindowRow row;
    row.kind = RowKind::separator;
    return row;
}

// The enum's number is the index, so the titles must stay in the order of OwnerKind. A number past
// the last title, such as 11, falls back to "No owner found". The result is still English and
// serves as a key for text_of.
const char* kind_title(OwnerKind kind) {
    static constexpr const char* kTitles[] = {
        "No owner found", "Event",         "Event option",       "Decision",
        "On action",      "Casus belli",   "Triggered modifier", "Province triggered modifier",
        "Mission",        "Church aspect", "Scripted trigger"};
    const auto index = static_cast<std::size_t>(kind);
    return index < std::size(kTitles) ? kTitles[index] : kTitles[0];
}

// 3,000,000 ticks at 3,000,000,000 per second give 1.0 ms. A rate of 0 gives 0 instead of a
// division by zero.
double milliseconds(std::uint64_t ticks, double rate) {
    return rate > 0 ? static_cast<double>(ticks) * 1000.0 / rate : 0.0;
}

// Builds one owner's row. An event option named ev.1 with option 2 and role "trigger" is labelled
// "Event option ev.1 #2 · trigger"; the title is translated, the name and role are shown as they
// come.
WindowRow list_row(const ReportRow& row, double rate, int language) {
    std::string label = text_of(language, kind_title(row.owner_kind));
    const auto kind = static_cast<int>(row.owner_kind);
    // Kind 0 has no owner and so no name. The other titled kinds show "?" when the name is empty,
    // and an option number below 1 adds nothing.
    if (kind >= 1 && kind <= 10) {
        label += ' ';
        label += row.name.empty() ? "?" : row.name;
        if (row.option >= 1) label += " #" + std::to_string(row.option);
    }
    if (!row.role.empty()) label += " · " + row.role;
    // Divides after the conversion so that fractions survive: 6,000,000 ticks at 3,000,000,000 per
    // second are 2 ms, and over 4 calls the mean is 0.5 ms, shown as "500 µs". A row without calls
    // has mean 0.
    const double mean =
        row.calls != 0 ? milliseconds(row.total_ticks, rate) / static_cast<double>(row.calls) : 0.0;
    // The raw call count picks the singular or plural form, while the grouped text is what gets
    // printed.
    return text_row(
        std::move(label),
        count_of(language, "{0}, {1} call, mean {2}, max {3}|{0}, {1} calls, mean {2}, max {3}",
                 static_cast<std::int64_t>(row.calls),
                 {duration_text(milliseconds(row.total_ticks, rate), language),
                  grouped_count(row.calls), duration_text(mean, language),
                  duration_text(milliseconds(row.max_ticks, rate), language)}));
}

}  // namespace

// Picks unit and decimals by size, largest unit first, so each branch can rely on the ones before
// it having failed. 1500 gives "1.50 s", 12 gives "12.0 ms", 0.05 gives "50 µs" and 0 ends in the
// last branch as "0.00 µs".
std::string duration_text(double ms, int language) {
    char text[64];
    if (ms >= 1000) {
        std::snprintf(text, sizeof text, "%.2f s", ms / 1000);
    } else if (ms >= 10) {
        std::snprintf(text, sizeof text, "%.1f ms", ms);
    } else if (ms >= 1) {
        std::snprintf(text, sizeof text, "%.2f ms", ms);
    } else if (ms * 1000 >= 10) {
        std::snprintf(text, sizeof text, "%.0f µs", ms * 1000);
    } else {
        std::snprintf(text, sizeof text, "%.2f µs", ms * 1000);
    }
    return trevn::i18n::column_number(language, text);
}

// A blank goes in wherever the number of digits still to come is a multiple of three. For 1234567
// that is before i = 1 (6 left) and i = 4 (3 left), giving "1 234 567".
std::string grouped_count(std::uint64_t count) {
    const std::string digits = std::to_string(count);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // The test for i = 0 keeps 123 from starting with a blank.
        if (i != 0 && (digits.size() - i) % 3 == 0) out += ' ';
        out += digits[i];
    }
    return out;
}

// Lays the window out from top to bottom: state, multiplayer warning, buttons, last report,
// explanation. `report` may be null, which leaves its whole part out.
std::vector<WindowRow> window_rows(const ViewState& view, const Report* report, int language) {
    std::vector<WindowRow> rows;
    const std::string seconds = one_decimal(view.seconds, language);
    std::string state;
    // A day_limit of 0 means the span has no limit, and then the days counted so far choose the
    // plural form instead of the limit.
    if (view.measuring && view.day_limit != 0) {
        state =
            count_of(language, "Measuring: {0} of {1} day, {2} s|Measuring: {0} of {1} days, {2} s",
                     view.day_limit,
                     {std::to_string(view.days_counted), std::to_string(view.day_limit), seconds});
    } else if (view.measuring) {
        state = count_of(language, "Measuring: {0} day, {1} s|Measuring: {0} days, {1} s",
                         view.days_counted, {std::to_string(view.days_counted), seconds});
    } else {
        state = text_of(language, "Not measuring: nothing in the game is hooked.");
    }
    rows.push_back(text_row(text_of(language, "State"), std::move(state)));
    if (view.multiplayer) {
        rows.push_back(text_row(text_of(
            language,
            "In multiplayer the measurement slows your game down, and every player waits for "
            "the slowest.")));
    }
    // A running span offers only Stop, whether or not a session is open. Starting needs a session,
    // so without one a hint takes the place of the buttons.
    if (view.measuring) {
        rows.push_back(button_row(text_of(language, "Stop"), kStopButton));
    } else if (view.in_session) {
        rows.push_back(button_row(text_of(language, "Start"), kStartButton));
        rows.push_back(button_row(count_of(language, "Measure {0} day|Measure {0} days",
                                           view.days_setting, {std::to_string(view.days_setting)}),
                                  kMeasureButton));
    } else {
        rows.push_back(text_row(text_of(language, "Load a game to measure.")));
    }
    // The last report stays visible while a new span runs, because this does not depend on
    // view.measuring.
    if (report != nullptr) {
        rows.push_back(separator_row());
        const std::string wall = one_decimal(report->wall_seconds, language);
        // A span in which no day passed uses a text without dates, leaving first_day and last_day
        // unused.
        rows.push_back(text_row(
            text_of(language, "Last measurement"),
            report->days != 0
                ? count_of(
                      language, "{0} day ({1} to {2}), {3} s|{0} days ({1} to {2}), {3} s",
                      report->days,
                      {std::to_string(report->days), report->first_day, report->last_day, wall})
                : text_of(language, "no day passed, {0} s", {wall})));
        if (report->status == SpanStatus::interrupted_session) {
            rows.push_back(text_row(text_of(
                language,
                "Interrupted: the game was loaded or left. The results are what was measured "
                "until then.")));
        }
        // An empty path means there is no file to speak of, so neither message is shown.
        if (!view.csv_path_text.empty()) {
            rows.push_back(text_row(
                text_of(language, view.write_failed ? "Could not write {0}" : "Saved to {0}",
                        {view.csv_path_text})));
        }
        // Lists are shown as triggers, scripted triggers, effects, though their numbers are 0, 2,
        // 1. kHeaders is indexed by list number, not by position on screen.
        static constexpr std::uint32_t kListOrder[] = {0, 2, 1};
        static constexpr const char* kHeaders[] = {"Triggers", "Effects", "Scripted triggers"};
        const double rate = report->ticks_per_second;
        for (const std::uint32_t list : kListOrder) {
            const auto& list_rows = report->lists[list];
            // Only the scripted trigger section disappears when empty; the other two keep their
            // header with a total of 0 calls.
            if (list == 2 && list_rows.empty()) continue;
            // The header's totals run over all rows of the list, including those the row limit
            // hides below. Sums of different lists overlap, since an AND block run by a root
            // effect counts in both.
            std::uint64_t ticks = 0;
            std::uint64_t calls = 0;
            for (const ReportRow& row : list_rows) {
                ticks += row.total_ticks;
                calls += row.calls;
            }
            rows.push_back(separator_row());
            rows.push_back(text_row(
                text_of(language, kHeaders[list]),
                count_of(
                    language, "{0} in {1} call|{0} in {1} calls", static_cast<std::int64_t>(calls),
                    {duration_text(milliseconds(ticks, rate), language), grouped_count(calls)})));
            // A negative setting is raised to 0 before the cast, which would otherwise turn it
            // into a huge limit. At 0 only the header is left. Rows keep the order the report has
            // them in.
            const auto shown =
                static_cast<std::size_t>(std::max<std::int64_t>(view.rows_setting, 0));
            for (std::size_t i = 0; i < list_rows.size() && i < shown; ++i) {
                rows.push_back(list_row(list_rows[i], rate, language));
            }
        }
    }
    // The explanation gives way to the live figures while a span runs.
    if (!view.measuring) {
        rows.push_back(text_row(text_of(
            language,
            "Times the game's triggers and effects by the event, decision, on_action, casus "
            "belli, triggered modifier or mission they belong to. The game runs slower while it "
            "measures.")));
    }
    return rows;
}

}  // namespace script_profiler
