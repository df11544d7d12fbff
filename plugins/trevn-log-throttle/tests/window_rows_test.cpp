// The script-errors window's rows, built from entry lists of the test's own: their order,
// texts, values and button ids.
#include "window_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "error_classification.h"

namespace log_throttle {
namespace {

// A row as one line: "text", "button", "separator"; a button's action and argument; the text
// and, after " | ", the value.
std::string render(const WindowRow& row) {
    // A kind other than 1 or 2 renders as a separator, so a wrong kind in a row shows up as a
    // failed text comparison.
    std::string line = row.kind == 1 ? "text" : row.kind == 2 ? "button" : "separator";
    if (row.kind == 2) {
        // The action sits in the top eight bits of the id and the argument is what the mask keeps,
        // so opening group 6 with action 3 reads "button 3/6".
        line += " " + std::to_string(row.id >> 56) + "/" + std::to_string(row.id & kArgumentMask);
    }
    line += ": " + row.text;
    // The value is keyed on the flag and not on its text, so a row that has an empty value still
    // ends in " | " and differs from a row without one.
    if (row.has_value) line += " | " + row.value;
    return line;
}

std::vector<std::string> rendered(const std::vector<WindowRow>& rows) {
    std::vector<std::string> lines;
    for (const WindowRow& row : rows) lines.push_back(render(row));
    return lines;
}

// An entry as the window makes it from a table row, with its counts.
void add(ErrorList& list, uint64_t index, const std::string& message, uint64_t written = 1,
         uint64_t only_counted = 0, const std::string& source = "ScriptedTriggers.cpp",
         int32_t line = 1138) {
    // The counts are totals so far, not increments: a second call with the same index replaces the
    // entry's counts. Adding index 1 with 12345 and then with 12346 leaves 12346.
    list.update(index, source, line, message, written, only_counted);
}

// The rows between the totals and the first group while every message is shown. Together with the
// totals they take indices 0 to 3, which is why a group's heading is expected at index 4 below.
// Once only new messages are shown, the first button's text changes and tests spell it out.
const std::vector<std::string> kTopRows = {
    "button 1/0: Show only new (0)",
    "button 2/0: Mark all seen",
    "separator: ",
};

TEST(WindowRows, AnEmptyListShowsTheTotalsTheSwitchesAndItsNote) {
    const ErrorList list;
    // The last three arguments of build_rows are the lines that found no room in the table,
    // whether counting began with the log's first line, and the language column, 0 being English.
    // The first and last leave no trace in the rows here; the second call below gives 12345 and
    // false and gains two notes.
    const WindowView view;
    EXPECT_EQ(rendered(build_rows(list, view, 0, true, 0)),
              (std::vector<std::string>{"text: Messages | 0, 0 times", kTopRows[0], kTopRows[1],
                                        kTopRows[2], "text: No message in the log yet."}));
    // Turned on later, and with a full table.
    EXPECT_EQ(rendered(build_rows(list, view, 12345, false, 0)),
              (std::vector<std::string>{
                  "text: Messages | 0, 0 times",
                  "text: Counted since the panel was turned on: earlier lines are not in it.",
                  "text: 12 345 lines of further messages are not counted: the table is full.",
                  kTopRows[0], kTopRows[1], kTopRows[2], "text: No message in the log yet."}));
}

TEST(WindowRows, OnlyNewHidesGroupsWithoutNewLines) {
    ErrorList list;
    add(list, 0, "Undefined event target: my_target", 3);
    add(list, 1, "Something else", 12345);
    WindowView view;
    // Marking comes first so that both groups have nothing new when the filter goes on. The totals
    // row still counts what the filter hides: 3 + 12345 = 12 348.
    view.apply(list, kActionMarkSeen, 0);
    view.apply(list, kActionOnlyNew, 0);
    EXPECT_EQ(rendered(build_rows(list, view, 0, true, 0)),
              (std::vector<std::string>{"text: Messages | 2, 12 348 times",
                                        "button 1/0: Show every message", kTopRows[1],
                                        "text: Everything so far is marked seen.", kTopRows[2]}));

    // A new line of one message brings back its group alone.
    add(list, 1, "Something else", 12346);
    // This group starts closed, so it has to be opened before its message line appears. The group
    // of messages with a file and line starts open, and the same action closes it.
    view.apply(list, kActionGroup, kGroupOther);
    // One more line makes the total 3 + 12346 = 12 349. The message line's argument is the entry's
    // index plus one, so index 1 gives 4/2. The note about everything being marked seen stays
    // although a new line has come.
    EXPECT_EQ(rendered(build_rows(list, view, 0, true, 0)),
              (std::vector<std::string>{"text: Messages | 2, 12 349 times",
                                        "button 1/0: Show every message", kTopRows[1],
                                        "text: Everything so far is marked seen.", kTopRows[2],
                                        "button 3/6: v Other: 1 message, 12 346 times, 1 new",
                                        "button 4/2:     > * 12 346  Something else"}));
}

TEST(WindowRows, AGroupShowsThirtyLinesByCountAndHowManyMore) {
    ErrorList list;
    for (uint64_t i = 0; i < 31; ++i) {
        // The counts run 1 to 5 and start over: six full rounds give 6 * 15 = 90, and the last
        // message, i = 30, adds 1, which makes the 91 of the heading.
        add(list, i, "error " + std::to_string(i) + " in file: events/e.txt line: 3", i % 5 + 1);
    }
    WindowView view;
    const std::vector<std::string> rows = rendered(build_rows(list, view, 0, true, 0));
    // Four top rows, the heading, thirty message lines and the row that tells how many are left
    // out.
    ASSERT_EQ(rows.size(), 4u + 1u + 30u + 1u);
    EXPECT_EQ(rows[4], "button 3/0: v With a file and line: 31 messages, 91 times, 31 new");
    // The largest totals first; equal ones in their order of arrival.
    EXPECT_EQ(rows[5],
              "button 4/5:     > * 5  events/e.txt:3: error 4 in file: events/e.txt line: 3");
    EXPECT_EQ(rows[6],
              "button 4/10:     > * 5  events/e.txt:3: error 9 in file: events/e.txt line: 3");
    // The counts 5, 4, 3 and 2 have six messages each and fill 24 of the thirty places. The
    // remaining six go to the messages counted once in order of arrival: 0, 5, 10, 15, 20 and 25.
    // Message 25 has argument 26, and message 30 is the one left out.
    EXPECT_EQ(rows[34],
              "button 4/26:     > * 1  events/e.txt:3: error 25 in file: events/e.txt line: 3");
    EXPECT_EQ(rows[35], "text:     1 more");

    view.apply(list, kActionGroup, kGroupFileAndLine);
    EXPECT_EQ(rendered(build_rows(list, view, 0, true, 0)).back(),
              "button 3/0: > With a file and line: 31 messages, 91 times, 31 new");
}

// Each count of a heading takes the form its number asks for in the window's language: one
// message is never "1 messages", "1 mensajes" or "1 komunikatów".
TEST(WindowRows, EachCountOfAHeadingTakesItsLanguagesForm) {
    struct Case {
        int column;
        std::uint64_t lines;
        const char* heading;
    };
    // The Polish cases need three forms: 1, then 3, then 5. The number 22 takes the form of 3 and
    // not of 5, so a rule that looks only at the size of the number fails here.
    const Case cases[] = {
        {0, 1, "v Other: 1 message, 1 time, 1 new"},
        {0, 2, "v Other: 2 messages, 2 times, 2 new"},
        {1, 1, "v Autres : 1 message, 1 fois, 1 nouveau"},
        {1, 2, "v Autres : 2 messages, 2 fois, 2 nouveaux"},
        {2, 1, "v Sonstige: 1 Meldung, 1-mal, 1 neu"},
        {3, 1, "v Otros: 1 mensaje, 1 vez, 1 nuevo"},
        {3, 3, "v Otros: 3 mensajes, 3 veces, 3 nuevos"},
        {8, 1, "v Inne: 1 komunikat, 1 raz, 1 nowy"},
        {8, 3, "v Inne: 3 komunikaty, 3 razy, 3 nowe"},
        {8, 5, "v Inne: 5 komunikatów, 5 razy, 5 nowych"},
        {8, 22, "v Inne: 22 komunikaty, 22 razy, 22 nowe"},
        {6, 1, "v その他：1 件、1 回、新着 1 件"},
    };
    for (const Case& c : cases) {
        ErrorList list;
        // Every message differs and comes once, so messages, times and new ones are all equal to
        // c.lines, and one number checks the three forms of a heading together.
        for (std::uint64_t i = 0; i < c.lines; ++i)
            add(list, i, "Something else " + std::to_string(i));
        WindowView view;
        view.apply(list, kActionGroup, kGroupOther);
        const std::vector<std::string> rows = rendered(build_rows(list, view, 0, true, c.column));
        // The button id is the same in every language; only the heading's text follows the column.
        EXPECT_NE(std::find(rows.begin(), rows.end(), "button 3/6: " + std::string(c.heading)),
                  rows.end())
            << c.column << ": " << ::testing::PrintToString(rows);
    }
}

TEST(WindowRows, LongMessageLinesAreCutOnAWholeCharacter) {
    ErrorList list;
    // 85 bytes, then a three-byte character across the cut at 87.
    std::string message(85, 'x');
    // The character takes bytes 85 to 87, so keeping 87 bytes would split it. The cut moves back
    // to 85, and the message part ends up at 88 bytes with its dots, below the limit of 90.
    message += "\xE2\x82\xAC and more";
    add(list, 0, message);
    WindowView view;
    // This replaces the whole set of open groups, so the message's line is the last row.
    view.expanded = {kGroupOther};
    const std::vector<WindowRow> rows = build_rows(list, view, 0, true, 0);
    EXPECT_EQ(rows.back().text, "    > * 1  " + std::string(85, 'x') + "...");
    EXPECT_EQ(cut_text("abcdef", 6), "abcdef");
    // The limit includes the three dots: of 6 bytes, 3 are left for text. A text of exactly 6
    // bytes is not cut, and a limit of 3 leaves the dots alone.
    EXPECT_EQ(cut_text("abcdefg", 6), "abc...");
    EXPECT_EQ(cut_text("abcdefg", 3), "...");
    // Two characters of two bytes each make 4 bytes, one over the limit. The limit counts bytes,
    // not characters; by characters this text would fit.
    EXPECT_EQ(cut_text("\xC3\xA9\xC3\xA9", 3), "...");
}

// The largest value has 20 digits, so its first group has two digits and no blank comes before it.
TEST(WindowRows, CountsGetBlanksBetweenGroupsOfThreeDigits) {
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0"},          {999, "999"},           {1000, "1 000"},
        {12345, "12 345"}, {1234567, "1 234 567"}, {UINT64_MAX, "18 446 744 073 709 551 615"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(group_digits(value), text);
}

// The details of a message of the first group: its message, context, counts, the game's
// code, its file with the buttons, and the find button of its word.
TEST(WindowRows, DetailsOfAMessageWithAFile) {
    ErrorList list;
    add(list, 4,
        "Unknown trigger in file: events/a.txt line: 12, Context: \"province event 'test.1'\", "
        "Error: \"x\"",
        10, 2345, "effect.cpp", 77);
    // The lookup's results are written straight into the entry, so the test needs no mod files on
    // disk. The reference is used to the end of the test, which adds no further entry that could
    // move this one.
    ErrorEntry& e = list.entries()[0];
    e.located = true;
    e.full_path = "C:\\mods\\b\\events\\a.txt";
    e.layer_name = "Mod B";
    WindowView view;
    view.selected = e.list_key();
    const std::vector<std::string> rows = rendered(build_rows(list, view, 0, true, 0));
    // The selected message's line is row 5, after the four top rows and the heading; its details
    // follow directly below it.
    const std::vector<std::string> details(rows.begin() + 6, rows.end());
    // The place and the message share one limit of 90 bytes: 17 for "events/a.txt:12: ", 70 of the
    // message and 3 dots. The count is written plus counted lines, 10 + 2345 = 2 355.
    EXPECT_EQ(rows[5],
              "button 4/5:     v * 2 355  events/a.txt:12: Unknown trigger in file: events/a.txt "
              "line: 12, Context: \"province eve...");
    EXPECT_EQ(
        details,
        (std::vector<std::string>{
            "text:         Message | Unknown trigger in file: events/a.txt line: 12, "
            "Context: \"province event 'test.1'\", Error: \"x\"",
            "text:         Context | province event 'test.1'",
            "text:         Count | 2 355: 10 written, 2 345 counted by the throttle",
            "text:         Game code | [effect.cpp:77], the game's C++ code, not a mod's file",
            "text:         File | events/a.txt:12 in Mod B",
            "button 5/0:         Open in VS Code",
            "button 6/0:         Copy the path and line",
            "button 7/0:         Find 'test.1' in events",
        }));

    // Searching, then found: definitions and uses with their places.
    e.search_state = kSearching;
    // While the search runs, this text takes the place of the find button.
    EXPECT_EQ(rendered(build_rows(list, view, 0, true, 0)).back(),
              "text:         Searching events...");
    e.search_state = kSearched;
    e.search_ms = 1234;
    e.search_result.uses = 1234;
    e.search_result.files = 2;
    // A hit's position in the list is the argument of its button, 8/0 and 8/1, so the order of
    // hits must match the order shown. The uses are a total of their own and can exceed the hits
    // listed.
    e.search_result.hits = {{"events/a.txt", "C:\\mods\\b\\events\\a.txt", 3, true},
                            {std::string(70, 'p') + ".txt", "C:\\x.txt", 9, false}};
    const std::vector<std::string> found = rendered(build_rows(list, view, 0, true, 0));
    // The second path has 74 bytes and is cut to 60, 57 and the dots. The line number is added
    // after the cut, so it stays readable however long the path is.
    EXPECT_EQ(std::vector<std::string>(found.end() - 3, found.end()),
              (std::vector<std::string>{
                  "text:         Found | 1 234 uses in 2 files (1234 ms)",
                  "button 8/0:           defined at events/a.txt:3",
                  "button 8/1:           used at " + std::string(57, 'p') + "...:9",
              }));

    // No layer has the file: no buttons for it.
    e.full_path.clear();
    // The entry stays located with an empty path, which means that the lookup ran and found
    // nothing. Resetting the search brings the find button back: it needs the word, not the file.
    e.search_state = kNotSearched;
    const std::vector<std::string> missing = rendered(build_rows(list, view, 0, true, 0));
    EXPECT_EQ(std::vector<std::string>(missing.end() - 2, missing.end()),
              (std::vector<std::string>{
                  "text:         File | events/a.txt:12: no layer of the playset has it",
                  "button 7/0:         Find 'test.1' in events",
              }));

    // Collapsing the group hides the details; the selection stays for when it opens again.
    view.apply(list, kActionGroup, kGroupFileAndLine);
    EXPECT_EQ(rendered(build_rows(list, view, 0, true, 0)).back(),
              "button 3/0: > With a file and line: 1 message, 2 355 times, 1 new");
    view.apply(list, kActionGroup, kGroupFileAndLine);
    EXPECT_EQ(rendered(build_rows(list, view, 0, true, 0)), missing);
}

// One event target from two places of the game's code, once in a tooltip: one line, its
// counts split, and the word searched in every script folder.
TEST(WindowRows, DetailsOfAnEventTarget) {
    ErrorList list;
    add(list, 0, "Undefined event target: my_target", 4, 0, "EventTarget.cpp", 210);
    // The words "in tooltip" and the trailing blanks do not make another target. This entry joins
    // the first one: 4 in script and 1 + 2 in tooltips give 7, and the other target brings the
    // group to 8.
    add(list, 1, "Undefined event target in tooltip: my_target  ", 1, 2, "EventTarget.cpp", 215);
    add(list, 2, "Undefined event target: other", 1, 0, "EventTarget.cpp", 210);
    WindowView view;
    view.expanded = {kGroupEventTargets};
    view.selected = list.entries()[0].list_key();
    // Merged lines have a key that is not simply the index plus one, so the test takes it from the
    // entry. A button carries only the bits under the mask, hence the masking before the
    // comparison.
    const std::string key = std::to_string(view.selected & kArgumentMask);
    std::vector<std::string> rows = rendered(build_rows(list, view, 0, true, 0));
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 4, rows.end()),
              (std::vector<std::string>{
                  "button 3/2: v Undefined event targets: 2 messages, 8 times, 2 new",
                  "button 4/" + key + ":     v * 7  event_target:my_target",
                  "text:         Event target | my_target",
                  "text:         Count | 4 in script, 3 in tooltips",
                  "text:         Game code | [EventTarget.cpp:210], the game's C++ code, not a "
                  "mod's file",
                  "button 7/0:         Find 'my_target' in the playset's script",
                  "button 4/" + std::to_string(list.entries()[2].list_key() & kArgumentMask) +
                      ":     > * 1  event_target:other",
              }));
    list.entries()[0].search_state = kSearching;
    rows = rendered(build_rows(list, view, 0, true, 0));
    EXPECT_EQ(rows[9],
              "text:         Searching events, common, decisions, missions and "
              "history/countries...");
    list.entries()[0].search_state = kSearched;
    list.entries()[0].search_result.hits = {{"events/t.txt", "C:\\t.txt", 4, true}};
    rows = rendered(build_rows(list, view, 0, true, 0));
    // Row 9 now holds the summary of the search, which moves the hit to row 10. For an event
    // target a definition reads "saved at" instead of "defined at".
    EXPECT_EQ(rows[10], "button 8/0:           saved at events/t.txt:4");
}

// The files the game could not open, by problem: one line each, its files sorted below it.
TEST(WindowRows, DetailsOfFilesTheGameCouldNotOpen) {
    ErrorList list;
    for (uint64_t i = 0; i < 42; ++i) {
        // The names run down from f100 to f59, so the order of arrival is not the sorted order.
        const std::string file = "gfx/f" + std::to_string(100 - i) + ".dds";
        add(list, i, "Could not open file: " + file + ", error: 2");
    }
    add(list, 42, "Invalid file when updating checksum: common/x.txt");
    WindowView view;
    view.expanded = {kGroupFiles};
    view.selected = list.entries()[0].list_key();
    const std::vector<std::string> rows = rendered(build_rows(list, view, 0, true, 0));
    const std::string key = std::to_string(view.selected & kArgumentMask);
    ASSERT_EQ(rows.size(), 4u + 1u + 1u + 40u + 1u + 1u);
    EXPECT_EQ(rows[4],
              "button 3/7: v Files the game could not open or check: 2 messages, 43 "
              "times, 2 new");
    EXPECT_EQ(rows[5], "button 4/" + key + ":     v * 42  Could not open file: 42 files");
    EXPECT_EQ(rows[6], "text:         gfx/f100.dds");
    EXPECT_EQ(rows[7], "text:         gfx/f59.dds");
    // Names sort as text, so f100 comes before f59. The forty places go to f100 and to f59 up to
    // f97; f98 and f99 are the two more files.
    EXPECT_EQ(rows[45], "text:         gfx/f97.dds");
    // The comparison starts at the first colon, since the test does not work out the second line's
    // key.
    EXPECT_EQ(rows[46], "text:         2 more files");
    EXPECT_EQ(rows[47].substr(rows[47].find(':')),
              ":     > * 1  Invalid file when updating checksum: 1 file");
}

// The overlay takes 1024 rows: whatever a list holds, the window gives it no more than 1000.
TEST(WindowRows, AThousandRowsAtMost) {
    std::vector<WindowRow> rows;
    // This offers 1200 rows. The add functions drop what exceeds the limit and keep the earlier
    // rows; text and button alternate, so the last row of an even limit is a button.
    for (int i = 0; i < 600; ++i) {
        add_text_row(rows, "label", "value");
        add_button_row(rows, "button", button_id(kActionMessage, 1));
    }
    ASSERT_EQ(rows.size(), kMaxWindowRows);
    EXPECT_EQ(rows.back().kind, 2u);
}

}  // namespace
}  // namespace log_throttle
