/*
 * Turns the error list into the flat list of rows the panel shows. build_rows writes the totals
 * and switches first, then takes the groups in number order: list_group merges a group's entries
 * by list key and sorts them, and the selected message gets its details from add_detail_rows
 * directly under its line. Text and button rows pass through add_text_row and add_button_row,
 * which drop rows without a sign once the limit is reached, so callers need not check it. Nothing
 * is kept between calls: the open groups, the selection and the filter come in with the
 * WindowView.
 */
#include "window_rows.h"

#include <algorithm>
#include <unordered_map>

#include "window_texts.h"

namespace log_throttle {
namespace {

constexpr std::string_view kIndent = "        ";  // detail rows
constexpr std::string_view kLineIndent = "    ";  // message lines
// Eight groups of 30 lines are at most 240 message lines, which leaves most of the row limit for
// details and headings.
constexpr std::size_t kLinesPerGroup = 30;
constexpr std::size_t kFilesPerLine = 40;

// Indexed by group number, so the order must follow the kGroup constants. Each name is also the
// key window_text looks up, so a changed name must change in the text table too.
constexpr std::string_view kGroupNames[kGroupCount] = {
    "With a file and line",
    "Script: triggers and effects",
    "Undefined event targets",
    "Localisation",
    "Interface (.gui, .gfx)",
    "Graphics and fonts",
    "Other",
    "Files the game could not open or check",
};

std::string decimal(std::uint64_t value) {
    return std::to_string(value);
}

std::string indented(std::string_view text) {
    std::string out(kIndent);
    out += text;
    return out;
}

// What a message line shows of its first entry.
std::string base_text(const ErrorEntry& e, int group, const ListedMessage& m, int column) {
    // The group decides which field tells its messages apart. Entries merged under one key share
    // that text, so the first entry can stand for them all.
    switch (group) {
        case kGroupFileAndLine:
            return e.place() + ": " + e.message;
        case kGroupScript:
            // A script token x is shown as "x: " and the message. An entry of kind kWordTarget,
            // such as an unknown country 'ABC', shows its message alone.
            if (!e.subject.empty() && e.word_kind != kWordTarget) {
                return e.subject + ": " + e.message;
            }
            return e.message;
        case kGroupEventTargets:
            return "event_target:" + e.subject;
        case kGroupFiles:
            // Counts entries, not their times: two entries logged ten times each give "2 files".
            // The arguments are passed explicitly because {0} is the problem and the count is only
            // {1}.
            return window_count(column, "{0}: {1} file|{0}: {1} files", m.entries.size(),
                                {e.problem_kind, group_digits(m.entries.size())});
        default:
            return e.message;
    }
}

void add_group_files(std::vector<WindowRow>& rows, const ErrorList& list, const ListedMessage& m,
                     int column) {
    // Pointers into the list's own entries. They hold because the list is const here and nothing
    // is added to it while they are in use.
    std::vector<const ErrorEntry*> files;
    files.reserve(m.entries.size());
    for (const std::uint32_t position : m.entries) files.push_back(&list.entries()[position]);
    // The entries come in list order; sorting by path makes a file easy to find. Entries with the
    // same path may land in either order, which does not show, as only the path is printed.
    std::sort(files.begin(), files.end(), [](const ErrorEntry* a, const ErrorEntry* b) {
        return a->script_file < b->script_file;
    });
    const std::size_t shown = std::min(files.size(), kFilesPerLine);
    for (std::size_t i = 0; i < shown; ++i) {
        add_text_row(rows, indented(cut_text(files[i]->script_file, 120)));
    }
    // With 45 files the first 40 paths are listed and this row says "5 more files".
    if (files.size() > shown) {
        add_text_row(rows, indented(window_count(column, "{0} more file|{0} more files",
                                                 files.size() - shown)));
    }
}

void add_target_rows(std::vector<WindowRow>& rows, const ErrorList& list, const ListedMessage& m,
                     const ErrorEntry& e, int column) {
    // One target can have several entries, from different places in the game's code, so the counts
    // are summed over all of them and not read from the first.
    std::uint64_t in_script = 0;
    std::uint64_t in_tooltips = 0;
    // Each entry is either in a tooltip or not, so the two sums add up to m.total. With the filter
    // for new messages on, list_group has left out entries without new lines, and their times are
    // missing here as well.
    for (const std::uint32_t position : m.entries) {
        const ErrorEntry& entry = list.entries()[position];
        (entry.in_tooltip ? in_tooltips : in_script) += entry.times();
    }
    add_text_row(rows, indented(window_text(column, "Event target")), cut_text(e.subject, 300));
    add_text_row(rows, indented(window_text(column, "Count")),
                 window_text(column, "{0} in script, {1} in tooltips",
                             {group_digits(in_script), group_digits(in_tooltips)}));
}

void add_message_rows(std::vector<WindowRow>& rows, const ErrorEntry& e, int column) {
    add_text_row(rows, indented(window_text(column, "Message")), cut_text(e.message, 1500));
    if (!e.context.empty()) {
        add_text_row(rows, indented(window_text(column, "Context")), cut_text(e.context, 300));
    }
    // The split is shown only when the throttle held lines back: 10 written and 40 counted give
    // "50: 10 written, 40 counted by the throttle". Otherwise the written lines are the whole
    // count.
    add_text_row(rows, indented(window_text(column, "Count")),
                 e.only_counted > 0
                     ? window_text(column, "{0}: {1} written, {2} counted by the throttle",
                                   {group_digits(e.times()), group_digits(e.written),
                                    group_digits(e.only_counted)})
                     : group_digits(e.written));
}

// Three cases: the message names no file, it names one that no layer has, or the file was found.
// Only the last has a full path, so only it gets the buttons to open and copy.
void add_file_rows(std::vector<WindowRow>& rows, const ErrorEntry& e, int column) {
    const std::string label = indented(window_text(column, "File"));
    if (e.script_file.empty()) {
        add_text_row(rows, label,
                     std::string(window_text(column, "The game names no file or line.")));
    } else if (e.full_path.empty()) {
        add_text_row(rows, label,
                     window_text(column, "{0}: no layer of the playset has it", {e.place()}));
    } else {
        add_text_row(rows, label,
                     window_text(column, "{0} in {1}", {e.place(), cut_text(e.layer_name, 200)}));
        // Details stand only under the selected message, so the ids of these two buttons need no
        // argument to say which file is meant.
        add_button_row(rows, indented(window_text(column, "Open in VS Code")),
                       button_id(kActionOpen));
        add_button_row(rows, indented(window_text(column, "Copy the path and line")),
                       button_id(kActionCopy));
    }
}

std::string_view search_folder(std::uint8_t kind) {
    if (kind == kWordScript) return "events";
    if (kind == kWordMission) return "missions";
    // Empty for kWordTarget: its texts in add_search_rows name the places searched themselves and
    // take no folder.
    return {};
}

// Shows one of three states of the word's search: a button to start it, a note while it runs, or
// its result with a button per hit.
void add_search_rows(std::vector<WindowRow>& rows, const ErrorEntry& e, int column) {
    const std::string folder(search_folder(e.word_kind));
    const std::string word = cut_text(e.search_word, 48);
    if (e.search_state == kNotSearched) {
        add_button_row(
            rows,
            indented(e.word_kind == kWordTarget
                         ? window_text(column, "Find '{0}' in the playset's script", {word})
                         : window_text(column, "Find '{0}' in {1}", {word, folder})),
            button_id(kActionFind));
    } else if (e.search_state == kSearching) {
        add_text_row(rows, indented(e.word_kind == kWordTarget
                                        ? std::string(window_text(
                                              column,
                                              "Searching events, common, decisions, missions and "
                                              "history/countries..."))
                                        : window_text(column, "Searching {0}...", {folder})));
    } else {
        // A finished search without hits still gets its "Found" row, with zero counts and no
        // buttons below it.
        const SearchResult& result = e.search_result;
        // Uses and files each choose their own plural form before they are joined, as in "2 uses
        // in 1 file (35 ms)".
        add_text_row(rows, indented(window_text(column, "Found")),
                     window_text(column, "{0} {1} ({2} ms)",
                                 {window_count(column, "{0} use|{0} uses", result.uses),
                                  window_count(column, "in {0} file|in {0} files", result.files),
                                  decimal(e.search_ms)}));
        // A button's id carries the hit's position in result.hits, not its path, so a click can
        // only be resolved against the same list in the same order.
        for (std::size_t j = 0; j < result.hits.size(); ++j) {
            const SearchHit& hit = result.hits[j];
            const std::string place = cut_text(hit.relative_path, 60) + ":" + decimal(hit.line);
            // These English texts are lookup keys as well, so each wording is a whole sentence
            // part of its own and is not put together from pieces.
            const char* english = !hit.definition              ? "used at {0}"
                                  : e.word_kind == kWordTarget ? "saved at {0}"
                                                               : "defined at {0}";
            add_button_row(rows, indented("  " + window_text(column, english, {place})),
                           button_id(kActionOpenHit, j));
        }
    }
}

}  // namespace

std::string ErrorEntry::place() const {
    std::string text = cut_text(script_file, 600);
    if (script_line >= 1) text += ":" + decimal(static_cast<std::uint64_t>(script_line));
    return text;
}

void add_text_row(std::vector<WindowRow>& rows, std::string label, std::string value) {
    if (rows.size() >= kMaxWindowRows) return;
    WindowRow& row = rows.emplace_back();
    row.kind = 1;
    row.text = std::move(label);
    // Must be read before the move in the next statement, after which the content of value is
    // unspecified.
    row.has_value = !value.empty();
    row.value = std::move(value);
}

void add_button_row(std::vector<WindowRow>& rows, std::string text, std::uint64_t id) {
    if (rows.size() >= kMaxWindowRows) return;
    WindowRow& row = rows.emplace_back();
    row.kind = 2;
    row.text = std::move(text);
    row.id = id;
}

std::string group_digits(std::uint64_t value) {
    const std::string digits = decimal(value);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A blank goes in where the digits still to come are a multiple of three. For 123456 that
        // is true at i = 0 and i = 3; the test for i > 0 stops the leading blank, which gives "123
        // 456".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
        out += digits[i];
    }
    return out;
}

std::string cut_text(std::string_view text, std::size_t n) {
    if (text.size() <= n) return std::string(text);
    // The dots take three bytes, so m starts at n - 3; below 4 no text is kept. The loop steps
    // back while the first dropped byte is a UTF-8 continuation byte. With n = 10 and a two-byte
    // character in bytes 6 and 7, m goes from 7 to 6 and the result has 9 bytes.
    std::size_t m = n < 4 ? 0 : n - 3;
    while (m > 0 && (static_cast<unsigned char>(text[m]) & 0xC0) == 0x80) --m;
    std::string out(text.substr(0, m));
    out += "...";
    return out;
}

std::vector<ListedMessage> list_group(const ErrorList& list, int group, bool only_new) {
    std::vector<ListedMessage> listed;
    const std::vector<ErrorEntry>& entries = list.entries();
    // From list key to position in listed. Positions stay right while listed grows, where pointers
    // to its elements would be lost on reallocation.
    std::unordered_map<std::uint64_t, std::size_t> slot;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ErrorEntry& entry = entries[i];
        // The filter works on entries before they are merged, so a message's total then leaves out
        // its entries without new lines.
        if (entry.group != group || (only_new && !entry.has_new())) continue;
        const std::uint64_t key = entry.list_key();
        // listed.size() is the position the next element will get. It is stored only for a key not
        // met before, and the element must then be appended at once to keep slot and listed in
        // step.
        auto [found, fresh] = slot.try_emplace(key, listed.size());
        if (fresh) listed.emplace_back().key = key;
        ListedMessage& m = listed[found->second];
        m.entries.push_back(static_cast<std::uint32_t>(i));
        m.total += entry.times();
        if (entry.has_new()) m.has_new = true;
    }
    // Stable, so that equal totals keep the order of their first entries: totals 5, 9, 5 become 9,
    // then the first 5, then the second.
    std::stable_sort(
        listed.begin(), listed.end(),
        [](const ListedMessage& a, const ListedMessage& b) { return a.total > b.total; });
    return listed;
}

void add_detail_rows(std::vector<WindowRow>& rows, const ErrorList& list, const ListedMessage& m,
                     int column) {
    // list_group puts at least one entry into each message it returns; a message from elsewhere
    // may have none, and front() would then be undefined.
    if (m.entries.empty()) return;
    const ErrorEntry& e = list.entries()[m.entries.front()];
    // Merged file messages differ in their files, so the list of files replaces the other details,
    // including the place in the game's code.
    if (e.group == kGroupFiles) {
        add_group_files(rows, list, m, column);
        return;
    }
    if (e.group == kGroupEventTargets) {
        add_target_rows(rows, list, m, e, column);
    } else {
        add_message_rows(rows, e, column);
    }
    // Taken from the first entry only, though the entries of one event target can come from
    // different source files.
    add_text_row(rows, indented(window_text(column, "Game code")),
                 window_text(column, "[{0}:{1}], the game's C++ code, not a mod's file",
                             {cut_text(e.source_file, 200), std::to_string(e.source_line)}));
    if (e.group != kGroupEventTargets) add_file_rows(rows, e, column);
    if (!e.search_word.empty()) add_search_rows(rows, e, column);
}

std::vector<WindowRow> build_rows(const ErrorList& list, const WindowView& view,
                                  std::uint64_t lines_not_counted, bool counting_from_load,
                                  int column) {
    std::vector<WindowRow> rows;
    const std::vector<ErrorEntry>& entries = list.entries();
    // The totals run over the whole list whatever the filter hides, so they do not change when it
    // is switched.
    std::uint64_t times = 0;
    std::uint64_t with_new = 0;
    for (const ErrorEntry& entry : entries) {
        times += entry.times();
        if (entry.has_new()) ++with_new;
    }
    // The plural form follows the times, not the number of messages: 12 entries logged 3400 times
    // give "12, 3 400 times".
    add_text_row(rows, std::string(window_text(column, "Messages")),
                 window_count(column, "{0}, {1} time|{0}, {1} times", times,
                              {group_digits(entries.size()), group_digits(times)}));
    if (!counting_from_load) {
        add_text_row(rows, std::string(window_text(
                               column,
                               "Counted since the panel was turned on: earlier lines are not "
                               "in it.")));
    }
    if (lines_not_counted > 0) {
        add_text_row(rows, window_count(column,
                                        "{0} line of further messages is not counted: the table "
                                        "is full.|{0} lines of further messages are not "
                                        "counted: the table is full.",
                                        lines_not_counted));
    }
    // The label says what a click will do, not what is shown now. Its number counts entries, so
    // two new entries of one event target count as 2 here while their group shows them as one
    // line.
    add_button_row(rows,
                   view.only_new
                       ? std::string(window_text(column, "Show every message"))
                       : window_text(column, "Show only new ({0})", {group_digits(with_new)}),
                   button_id(kActionOnlyNew));
    add_button_row(rows, std::string(window_text(column, "Mark all seen")),
                   button_id(kActionMarkSeen));
    // This status is a code, translated when the rows are built; any other status is shown as it
    // stands.
    if (view.status == kStatusMarked) {
        add_text_row(rows, std::string(window_text(column, "Everything so far is marked seen.")));
    } else if (!view.status.empty()) {
        add_text_row(rows, view.status);
    }
    // The separator has no helper function, so it must check the row limit itself.
    if (rows.size() < kMaxWindowRows) rows.emplace_back().kind = 3;
    if (entries.empty()) {
        add_text_row(rows, std::string(window_text(column, "No message in the log yet.")));
    }

    for (int g = 0; g < kGroupCount; ++g) {
        const std::vector<ListedMessage> listed = list_group(list, g, view.only_new);
        // A group without messages, or with none left by the filter, gets no heading at all.
        if (listed.empty()) continue;
        // The set may hold numbers that are no group; they match nothing in this loop.
        const bool expanded = view.expanded.count(g) != 0;
        const std::uint64_t messages = listed.size();
        std::uint64_t group_times = 0;
        std::uint64_t fresh = 0;
        for (const ListedMessage& m : listed) {
            group_times += m.total;
            if (m.has_new) ++fresh;
        }
        const std::string name(window_text(column, kGroupNames[g]));
        std::string heading = expanded ? "v " : "> ";
        const std::string counted = window_count(column, "{0} message|{0} messages", messages);
        const std::string times_text = window_count(column, "{0} time|{0} times", group_times);
        // New messages are mentioned only when there are some, as in "> Localisation: 3 messages,
        // 12 times, 1 new".
        heading += fresh > 0 ? window_text(column, "{0}: {1}, {2}, {3}",
                                           {name, counted, times_text,
                                            window_count(column, "{0} new|{0} new", fresh)})
                             : window_text(column, "{0}: {1}, {2}", {name, counted, times_text});
        add_button_row(rows, std::move(heading),
                       button_id(kActionGroup, static_cast<std::uint64_t>(g)));
        // A closed group hides its selected message too. The selection stays in the view and shows
        // again when the group is opened.
        if (!expanded) continue;
        const std::size_t shown = std::min(listed.size(), kLinesPerGroup);
        for (std::size_t i = 0; i < shown; ++i) {
            const ListedMessage& m = listed[i];
            const ErrorEntry& e = entries[m.entries.front()];
            // List keys are never 0, so a selection of 0 matches no line.
            const bool selected = m.key == view.selected;
            std::string line(kLineIndent);
            line += selected ? "v " : "> ";
            if (m.has_new) line += "* ";
            line += group_digits(m.total);
            line += "  ";
            // Only the text is cut, never the marks and the count before it. A full line reads "
            // > * 1 234  event_target:my_target".
            line += cut_text(base_text(e, g, m, column), 90);
            add_button_row(rows, std::move(line), button_id(kActionMessage, m.key));
            if (selected) add_detail_rows(rows, list, m, column);
        }
        // The list is sorted by total, so the lines left out are the least frequent: 34 messages
        // show 30 and "4 more". A selected message among those left out shows no details.
        if (listed.size() > shown) {
            add_text_row(
                rows, std::string(kLineIndent) +
                          window_text(column, "{0} more", {group_digits(listed.size() - shown)}));
        }
    }
    return rows;
}

}  // namespace log_throttle
