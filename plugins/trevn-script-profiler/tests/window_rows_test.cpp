// The window's rows in each state, its lists and its number texts.
#include "window_rows.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace script_profiler {
namespace {

// Flattens the rows to plain strings so that a whole window compares as one vector. A separator
// becomes "---", a row with a value "label = value", and a button or a note its label alone. Row
// ids are lost here, so the tests read them from the rows themselves.
std::vector<std::string> labels(const std::vector<WindowRow>& rows) {
    std::vector<std::string> out;
    for (const WindowRow& row : rows) {
        out.push_back(row.kind == RowKind::separator ? "---"
                      : row.has_value                ? row.label + " = " + row.value
                                                     : row.label);
    }
    return out;
}

// The English text expected as the last row whenever nothing is being measured; the measuring
// window ends at its Stop button instead.
constexpr const char* kDescription =
    "Times the game's triggers and effects by the event, decision, on_action, casus belli, "
    "triggered modifier or mission they belong to. The game runs slower while it measures.";

TEST(WindowRows, EachStateWithoutAReport) {
    // A default ViewState is outside a session, so a hint to load a game stands where the buttons
    // would be.
    ViewState outside;
    EXPECT_EQ(labels(window_rows(outside, nullptr, 0)),
              (std::vector<std::string>{"State = Not measuring: nothing in the game is hooked.",
                                        "Load a game to measure.", kDescription}));
    ViewState session;
    session.in_session = true;
    session.multiplayer = true;
    // The setting only words the second button here; nothing is measured yet.
    session.days_setting = 30;
    const auto rows = window_rows(session, nullptr, 0);
    EXPECT_EQ(labels(rows), (std::vector<std::string>{
                                "State = Not measuring: nothing in the game is hooked.",
                                "In multiplayer the measurement slows your game down, and every "
                                "player waits for the slowest.",
                                "Start", "Measure 30 days", kDescription}));
    // The ids sit at 2 and 3 because the multiplayer warning takes index 1. Without that warning
    // both buttons move up by one.
    EXPECT_EQ(rows[2].id, kStartButton);
    EXPECT_EQ(rows[3].id, kMeasureButton);
    ViewState measuring;
    measuring.in_session = true;
    measuring.measuring = true;
    measuring.days_counted = 4;
    measuring.day_limit = 30;
    // 2.25 is exact in binary and lies halfway between 2.2 and 2.3, so the expected "2.2 s" also
    // pins how a tie is rounded at one decimal.
    measuring.seconds = 2.25;
    const auto limited = window_rows(measuring, nullptr, 0);
    EXPECT_EQ(labels(limited),
              (std::vector<std::string>{"State = Measuring: 4 of 30 days, 2.2 s", "Stop"}));
    EXPECT_EQ(limited[1].id, kStopButton);
    // A limit of 0 means no limit: the text drops "of 30" rather than showing "of 0".
    measuring.day_limit = 0;
    EXPECT_EQ(labels(window_rows(measuring, nullptr, 0))[0], "State = Measuring: 4 days, 2.2 s");
    // Korean puts the placeholders in its own order.
    measuring.day_limit = 30;
    // The limit comes before the count here, so this fails if the values are filled in by position
    // instead of by placeholder number.
    EXPECT_EQ(window_rows(measuring, nullptr, 7)[0].value, "측정 중: 30일 중 4일, 2.2초");
}

TEST(WindowRows, ListsShowTheirTotalsOverAllRowsAndTheFirstRowsSetting) {
    Report report;
    report.ticks_per_second = 1000;  // a tick is a millisecond
    report.wall_seconds = 0.5;
    report.status = SpanStatus::interrupted_session;
    // Twelve rows against a setting of five shown. The heading must still count all of them: 12 x
    // 100 ticks = 1200 ms = "1.20 s", and 12 x 1000 calls = "12 000". The mean of one row is 100
    // ms / 1000 = 100 µs.
    for (int i = 0; i < 12; ++i) {
        ReportRow row;
        row.owner_kind = OwnerKind::event;
        row.name = "ev." + std::to_string(i);
        row.role = "trigger";
        row.calls = 1000;
        row.total_ticks = 100;
        row.max_ticks = 1;
        report.lists[0].push_back(row);
    }
    ReportRow option;
    option.list = 1;
    option.owner_kind = OwnerKind::event_option;
    option.name = "trevn_test.1";
    // The option number shows as "#2" after the event's name. The mean is 6 ms / 4 calls = 1.50
    // ms.
    option.option = 2;
    option.role = "effect";
    option.calls = 4;
    option.total_ticks = 6;
    option.max_ticks = 3;
    report.lists[1].push_back(option);
    // Keeps the default owner kind and zero calls: the row must read "No owner found", and its
    // mean must come out as 0.00 µs although there are no calls to divide by.
    ReportRow unowned;
    unowned.list = 1;
    unowned.role = "effect";
    report.lists[1].push_back(unowned);
    ViewState view;
    view.rows_setting = 5;
    view.csv_path_text = "logs\\script_profile_x.csv";
    // Swaps the "Saved to" row for "Could not write" with the same path; both stand at index 5, as
    // the second half of the test shows.
    view.write_failed = true;
    const auto rows = labels(window_rows(view, &report, 0));
    const std::vector<std::string> expected = {
        "State = Not measuring: nothing in the game is hooked.",
        "Load a game to measure.",
        "---",
        "Last measurement = no day passed, 0.5 s",
        "Interrupted: the game was loaded or left. The results are what was measured until "
        "then.",
        "Could not write logs\\script_profile_x.csv",
        "---",
        "Triggers = 1.20 s in 12 000 calls",
        "Event ev.0 · trigger = 100.0 ms, 1 000 calls, mean 100 µs, max 1.00 ms",
        "Event ev.1 · trigger = 100.0 ms, 1 000 calls, mean 100 µs, max 1.00 ms",
        "Event ev.2 · trigger = 100.0 ms, 1 000 calls, mean 100 µs, max 1.00 ms",
        "Event ev.3 · trigger = 100.0 ms, 1 000 calls, mean 100 µs, max 1.00 ms",
        "Event ev.4 · trigger = 100.0 ms, 1 000 calls, mean 100 µs, max 1.00 ms",
        "---",
        "Effects = 6.00 ms in 4 calls",
        "Event option trevn_test.1 #2 · effect = 6.00 ms, 4 calls, mean 1.50 ms, max 3.00 ms",
        "No owner found · effect = 0.00 µs, 0 calls, mean 0.00 µs, max 0.00 µs",
        kDescription};
    EXPECT_EQ(rows, expected);
    // The same report with days counted: the row at index 3 changes from "no day passed" to the
    // count and the range of dates, and the lists stay as they were.
    report.days = 3;
    report.first_day = "1444.11.11";
    report.last_day = "1444.11.13";
    view.write_failed = false;
    const auto saved = labels(window_rows(view, &report, 0));
    EXPECT_EQ(saved[3], "Last measurement = 3 days (1444.11.11 to 1444.11.13), 0.5 s");
    // German changes the words between the dates and the decimal sign, while the dates keep the
    // form the report gave them.
    EXPECT_EQ(labels(window_rows(view, &report, 2))[3],
              "Letzte Messung = 3 Tage (1444.11.11 bis 1444.11.13), 0,5 s");
    EXPECT_EQ(saved[5], "Saved to logs\\script_profile_x.csv");
}

// A count of one takes the singular, and Polish its three forms: never "1 days".
TEST(WindowRows, DaysAndCallsTakeTheFormOfTheirNumber) {
    struct Case {
        int language;
        std::int64_t days;
        const char* button;
        const char* measuring;
    };
    // Polish needs more than one singular: the button takes "dzień", but after "z" the measuring
    // line takes "dnia". 3 and 25 belong to different plural forms, which for days happen to be
    // spelled alike.
    const Case cases[] = {
        {0, 1, "Measure 1 day", "State = Measuring: 1 of 1 day, 0.0 s"},
        {0, 2, "Measure 2 days", "State = Measuring: 1 of 2 days, 0.0 s"},
        {1, 1, "Mesurer 1 jour", "\u00C9tat = Mesure : 1 sur 1 jour, 0,0 s"},
        {3, 1, "Medir 1 d\u00EDa", "Estado = Midiendo: 1 de 1 d\u00EDa, 0,0 s"},
        {2, 1, "1 Tag messen", "Zustand = Messung: 1 von 1 Tag, 0,0 s"},
        {8, 1, "Mierz przez 1 dzie\u0144", "Stan = Pomiar: 1 z 1 dnia, 0,0 s"},
        {8, 3, "Mierz przez 3 dni", "Stan = Pomiar: 1 z 3 dni, 0,0 s"},
        {8, 25, "Mierz przez 25 dni", "Stan = Pomiar: 1 z 25 dni, 0,0 s"},
    };
    for (const Case& c : cases) {
        ViewState session;
        session.in_session = true;
        session.days_setting = c.days;
        // Index 2 is the measure button: this session is not multiplayer, so the rows are state,
        // Start, Measure.
        EXPECT_EQ(labels(window_rows(session, nullptr, c.language))[2], c.button) << c.days;
        ViewState measuring;
        measuring.in_session = true;
        measuring.measuring = true;
        // One day counted against limits of 1, 2, 3 and 25 shows that the noun follows the limit
        // and not the count: "1 of 2 days".
        measuring.days_counted = 1;
        measuring.day_limit = static_cast<std::uint32_t>(c.days);
        EXPECT_EQ(labels(window_rows(measuring, nullptr, c.language))[0], c.measuring) << c.days;
    }
    Report report;
    report.ticks_per_second = 1000;
    report.days = 1;
    report.first_day = "1444.11.11";
    // First and last day are equal, and the row still prints both ends of the range.
    report.last_day = "1444.11.11";
    ReportRow one;
    one.owner_kind = OwnerKind::event;
    one.name = "ev.0";
    one.role = "trigger";
    one.calls = 1;
    one.total_ticks = 2;
    one.max_ticks = 2;
    report.lists[0] = {one};
    ViewState view;
    const std::vector<std::string> rows = labels(window_rows(view, &report, 3));
    // Searched by text, not by index, so rows added around these do not break the test; a failure
    // prints the whole window.
    EXPECT_NE(std::find(rows.begin(), rows.end(),
                        "\u00DAltima medici\u00F3n = 1 d\u00EDa (1444.11.11 a 1444.11.11), 0,0 s"),
              rows.end())
        << ::testing::PrintToString(rows);
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Desencadenantes = 2,00 ms en 1 llamada"),
              rows.end())
        << ::testing::PrintToString(rows);
    EXPECT_NE(std::find(rows.begin(), rows.end(),
                        "Evento ev.0 \u00B7 trigger = 2,00 ms, 1 llamada, media 2,00 ms, m\u00E1x. "
                        "2,00 ms"),
              rows.end())
        << ::testing::PrintToString(rows);
}

TEST(WindowRows, DurationAndCountTexts) {
    struct Case {
        double ms;
        const char* text;
    };
    // One case for each format: seconds and small values have two decimals, 12 ms has one, 50 µs
    // has none. Zero falls through to the smallest unit.
    const Case cases[] = {{1500, "1.50 s"}, {12, "12.0 ms"},    {1.5, "1.50 ms"},
                          {0.05, "50 µs"},  {0.005, "5.00 µs"}, {0, "0.00 µs"}};
    for (const Case& c : cases) EXPECT_EQ(duration_text(c.ms), c.text) << c.ms;
    // French (1), German (2), Spanish (3) and Polish (8) write a decimal comma.
    EXPECT_EQ(duration_text(1500, 1), "1,50 s");
    EXPECT_EQ(duration_text(12, 8), "12,0 ms");
    // A language outside those four keeps the decimal point.
    EXPECT_EQ(duration_text(1.5, 6), "1.50 ms");
    EXPECT_EQ(grouped_count(0), "0");
    // 999 and 1000 are the two sides of the first group; the last case needs two separators.
    EXPECT_EQ(grouped_count(999), "999");
    EXPECT_EQ(grouped_count(1000), "1 000");
    EXPECT_EQ(grouped_count(1234567), "1 234 567");
}

TEST(WindowTexts, EveryRowIsTranslatedAndKeepsItsPlaceholders) {
    for (const auto& row : window_texts()) {
        // Column 0 is the English source, so the comparison starts at 1.
        for (int column = 1; column < trevn::i18n::kPluginTextColumns; ++column) {
            const std::string english = row[0];
            const std::string text = row[column];
            EXPECT_FALSE(text.empty()) << english;
            // Compares only whether {0} to {3} occur, since a translation may reorder them. A
            // placeholder lost in translation would drop a number from the window, and an extra
            // one would have no value to show.
            for (char digit = '0'; digit <= '3'; ++digit) {
                const std::string placeholder = std::string("{") + digit + "}";
                EXPECT_EQ(english.find(placeholder) == std::string::npos,
                          text.find(placeholder) == std::string::npos)
                    << english << " / " << text;
            }
        }
    }
}

}  // namespace
}  // namespace script_profiler
