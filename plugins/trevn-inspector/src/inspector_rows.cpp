/*
 * Turns a snapshot and the set of collapsed section keys into the flat list of rows the panel
 * shows, keeping no state between calls. build_rows adds the head rows, then a block for each
 * entity in snapshot order; a block or section whose key is collapsed ends at its header button.
 * That button's id carries the section key, so a press given to toggle_section flips the same key
 * that the next build looks up. RowList applies the row and byte limits where rows enter, so the
 * builders need not count.
 */
#include "inspector_rows.h"

#include <cstdlib>

#include "inspector_texts.h"
#include "trevn/trevn_overlay.h"

namespace inspector {
namespace {

// A row has no depth field, so nesting is shown by leading spaces: none for an entity's header, 4
// for a section header, 8 for an entry, 12 for a person's flag.
constexpr std::string_view kIndent = "    ";
constexpr std::string_view kSectionIndent = "        ";
constexpr std::string_view kPersonFlagIndent = "            ";

// The window's texts in one language column.
struct Words {
    int column;
    // The English text is the lookup key, so a wording passed here has to match its table row
    // exactly, punctuation included; the arguments fill {0}, {1} in order.
    std::string operator()(const char* english, std::vector<std::string> arguments = {}) const {
        return trevn::i18n::translate_plugin_text(inspector_texts(), column, english, arguments);
    }
};

// Adds the header button; true when the section is expanded.
bool add_section_header(RowList& rows, const CollapsedSet& collapsed, std::string_view indent,
                        const std::string& heading, std::int32_t role, Section section) {
    // The key doubles as the low half of the button's id. Role 2 with kTimedSection gives 2 × 16 +
    // 3 = 35, and toggle_section gets the same 35 back from the press.
    const std::uint32_t key = section_key(role, section);
    // The set holds what is collapsed, not what is open, so with an empty set all sections are
    // expanded.
    const bool is_collapsed = collapsed.contains(key);
    std::string text(indent);
    text += is_collapsed ? "> " : "v ";
    text += heading;
    rows.add_button(text, section_id(key));
    return !is_collapsed;
}

// A failed read shows "-" and not 0, so "Flags (-)" cannot be mistaken for an empty list, "Flags
// (0)".
std::string count_text(std::int32_t status, std::size_t count) {
    return status != TREVN_OK ? "-" : std::to_string(count);
}

// The rows of flags at `indent`, at most 60 and a "{0} more" row.
void add_flag_rows(RowList& rows, const Words& words, std::string_view indent,
                   const std::vector<FlagRow>& flags) {
    // With 75 flags this gives 60 rows and a "15 more" row; with exactly 60 there is no extra row.
    const std::size_t shown = std::min(flags.size(), kSectionEntries);
    for (std::size_t i = 0; i < shown; ++i) {
        rows.add_text(std::string(indent) + flags[i].name,
                      words("set {0}", {format_date(flags[i].date)}));
    }
    if (flags.size() > kSectionEntries) {
        rows.add_text(std::string(indent) +
                      words("{0} more", {std::to_string(flags.size() - kSectionEntries)}));
    }
}

// A section's header and, when it is expanded, its status line or its rows through
// `add_row` (the inner indent and one entry).
template <class Entry, class AddRow>
void add_section(RowList& rows, const CollapsedSet& collapsed, const Words& words,
                 const char* heading, const ListResult<Entry>& list, std::int32_t role,
                 Section section, AddRow add_row) {
    // Counts the whole list, not the rows shown: the heading says 75 even when 60 entries follow.
    const std::string count = count_text(list.status, list.rows.size());
    // The header is added before the status is looked at, so a section that failed to read can be
    // collapsed too.
    if (!add_section_header(rows, collapsed, kIndent, words(heading, {count}), role, section)) {
        return;
    }
    if (list.status != TREVN_OK) {
        rows.add_text(std::string(kSectionIndent) + status_text(list.status, words.column));
        return;
    }
    const std::size_t shown = std::min(list.rows.size(), kSectionEntries);
    for (std::size_t i = 0; i < shown; ++i) add_row(list.rows[i]);
    if (list.rows.size() > kSectionEntries) {
        rows.add_text(std::string(kSectionIndent) +
                      words("{0} more", {std::to_string(list.rows.size() - kSectionEntries)}));
    }
}

void add_timed_row(RowList& rows, const Words& words, const TimedModifierRow& row) {
    std::string text = std::string(kSectionIndent) + row.key;
    // The two bits are tested independently, so one row can carry both notes after its key.
    if ((row.entry.flags & TREVN_GAME_TIMED_HIDDEN) != 0) text += " (" + words("hidden") + ")";
    if ((row.entry.flags & TREVN_GAME_TIMED_RULER) != 0) {
        text += " (" + words("ruler modifier") + ")";
    }
    // With the no-end bit set, entry.end is left out of the row altogether.
    const std::string value = (row.entry.flags & TREVN_GAME_TIMED_NO_END) != 0
                                  ? words("no end date")
                                  : words("until {0}", {format_date(row.entry.end)});
    rows.add_text(text, value);
}

std::string person_text(const MonarchEntry& person, const Words& words) {
    // Tested ahead of the general status check; otherwise an absent heir or consort would be shown
    // as a failed read.
    if (person.status == kNone) return words("none");
    if (person.status != TREVN_OK) return status_text(person.status, words.column);
    std::string text = person.name;
    if (!person.dynasty.empty()) {
        // The space goes in only between two non-empty parts: name "A", dynasty "B" and skills 3,
        // 2, 4 give "A B (3/2/4)", while a dynasty alone starts the text.
        if (!text.empty()) text += ' ';
        text += person.dynasty;
    }
    text += " (" + std::to_string(person.adm) + "/" + std::to_string(person.dip) + "/" +
            std::to_string(person.mil) + ")";
    return text;
}

std::string entity_heading(const Entity& entity, const Words& words) {
    switch (entity.role) {
        case kProvinceRole:
            // The name is also empty when it could not be read, so the id alone still identifies
            // the province.
            if (entity.name.empty())
                return words("Province {0}", {std::to_string(entity.province)});
            return words("Province: {0} ({1})", {entity.name, std::to_string(entity.province)});
        case kOwnerRole:
            return words("Owner: {0}", {entity.tag});
        case kYourCountryRole:
            return words("Your country: {0}", {entity.tag});
        // Reached by kOwnerAndYoursRole, which read_snapshot gives when the owner and the player
        // have the same tag. A role added without its own case would get this heading too.
        default:
            return words("Owner and your country: {0}", {entity.tag});
    }
}

void add_entity_rows(RowList& rows, const CollapsedSet& collapsed, const Words& words,
                     const Entity& entity) {
    rows.add_separator();
    // Collapsing the entity leaves the keys of its inner sections in the set, so they come back as
    // they were when it is expanded again.
    if (!add_section_header(rows, collapsed, {}, entity_heading(entity, words), entity.role,
                            kEntitySection)) {
        return;
    }
    // The readers return early on such a status without filling the lists, so one status line
    // replaces the sections.
    if (entity.status != TREVN_OK) {
        rows.add_text(std::string(kIndent) + status_text(entity.status, words.column));
        return;
    }
    add_section(rows, collapsed, words, "Flags ({0})", entity.flags, entity.role, kFlagsSection,
                [&](const FlagRow& flag) {
                    rows.add_text(std::string(kSectionIndent) + flag.name,
                                  words("set {0}", {format_date(flag.date)}));
                });
    add_section(rows, collapsed, words, "Variables ({0})", entity.variables, entity.role,
                kVariablesSection, [&](const VariableRow& variable) {
                    rows.add_text(std::string(kSectionIndent) + variable.name,
                                  format_fixed(variable.value));
                });
    add_section(rows, collapsed, words, "Timed modifiers ({0})", entity.timed_modifiers,
                entity.role, kTimedSection,
                [&](const TimedModifierRow& row) { add_timed_row(rows, words, row); });
    if (entity.role == kProvinceRole) return;

    if (!add_section_header(rows, collapsed, kIndent, words("Ruler, heir and consort"), entity.role,
                            kRulersSection)) {
        return;
    }
    // The order is that of the monarch kinds: read_country stores kind 0, 1, 2 at the same index
    // used here. The array needs a label for each element of entity.monarchs.
    const char* const labels[] = {"Ruler", "Heir", "Consort"};
    for (std::size_t i = 0; i < entity.monarchs.size(); ++i) {
        const MonarchEntry& person = entity.monarchs[i];
        rows.add_text(std::string(kSectionIndent) + words(labels[i]), person_text(person, words));
        // A person whose flags could not be read keeps the name row and gets no flag rows.
        if (person.status == TREVN_OK && person.flags.status == TREVN_OK) {
            add_flag_rows(rows, words, kPersonFlagIndent, person.flags.rows);
        }
    }
}

}  // namespace

void RowList::add_separator() {
    if (rows_.size() >= kMaxRows) return;
    rows_.push_back({TREVN_PANEL_ROW_SEPARATOR, {}, std::nullopt, 0});
}

void RowList::add_text(std::string_view text, std::string_view value) {
    if (rows_.size() >= kMaxRows) return;
    std::optional<std::string> shown;
    if (!value.empty()) shown = cut_text(value);
    rows_.push_back({TREVN_PANEL_ROW_TEXT, cut_text(text), std::move(shown), 0});
}

void RowList::add_button(std::string_view text, std::uint64_t id) {
    if (rows_.size() >= kMaxRows) return;
    rows_.push_back({TREVN_PANEL_ROW_BUTTON, cut_text(text), std::nullopt, id});
}

RowList build_rows(const Snapshot& snapshot, const CollapsedSet& collapsed, int column) {
    const Words words{column};
    RowList rows;
    if (!snapshot.game_running) {
        rows.add_text(words("No game is running."));
        return rows;
    }
    rows.add_text(words("Date"), format_date(snapshot.date));
    rows.add_button(words("Refresh"), kRefreshId);
    rows.add_text(
        words("Read when the window opens, at a new date (at most once a second), at "
              "another province view and with Refresh."));
    // Must come before the general test below, which would otherwise tell the user to open a view
    // that cannot be read.
    if (snapshot.view_status == kNotOffered) {
        rows.add_text(words("The province view needs a newer trevn-game."));
    } else if (snapshot.view_status != TREVN_OK) {
        rows.add_text(words("Open a province's view to see it and its owner here."));
    }
    // Runs whatever the view's status, as the player's country can be present with no province in
    // view.
    for (const Entity& entity : snapshot.entities) add_entity_rows(rows, collapsed, words, entity);
    return rows;
}

bool toggle_section(CollapsedSet& collapsed, std::uint64_t id) {
    // The high half is the button kind. kRefreshId has 2 there, so Refresh is turned away and the
    // set stays unchanged.
    if (id >> 32 != kSectionButton) return false;
    const auto key = static_cast<std::uint32_t>(id);
    // erase returns how many keys it removed: 0 means the section was expanded, so its key is
    // inserted to collapse it.
    if (collapsed.erase(key) == 0) collapsed.insert(key);
    return true;
}

std::string format_date(const TrevnGameDate& date) {
    return std::to_string(date.year) + "." +
           std::to_string(static_cast<std::uint32_t>(date.month)) + "." +
           std::to_string(static_cast<std::uint32_t>(date.day));
}

std::string format_fixed(std::int32_t value) {
    // Widened to 64 bits first, because the lowest int32_t has no positive counterpart in 32 bits;
    // -2147483648 comes out as "-2147483.648".
    const std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(value));
    // The sign is kept apart because the whole part can be 0: -250 has 250 / 1000 = 0 and would
    // lose its minus.
    std::string text = value < 0 ? "-" : "";
    text += std::to_string(magnitude / 1000);
    std::int64_t fraction = magnitude % 1000;
    if (fraction == 0) return text;
    // Adding 1000 and dropping the first digit keeps leading zeros: for 1050 the fraction 50
    // becomes "1050", then "050", then "05", giving "1.05". The fraction is not 0 here, so the
    // trimming stops at a non-zero digit.
    std::string digits = std::to_string(1000 + fraction).substr(1);
    while (digits.back() == '0') digits.pop_back();
    return text + "." + digits;
}

std::string status_text(std::int32_t status, int column) {
    const Words words{column};
    switch (status) {
        case TREVN_OK:
            return {};
        case TREVN_ERROR_NOT_DECLARED:
            return words("Not available on this game build.");
        case TREVN_ERROR_UNSUPPORTED:
            return words("Needs a newer trevn-game.");
        default:
            return words("Could not be read ({0}).", {std::to_string(status)});
    }
}

std::string cut_text(std::string_view text) {
    if (text.size() <= kMaxRowText) return std::string(text);
    // Leaves room for the three dots, then steps back while the first dropped byte is a UTF-8
    // continuation byte. If a character fills bytes 996 to 998, the cut moves from 997 to 996 and
    // the result has 999 bytes.
    std::size_t end = kMaxRowText - 3;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    std::string cut(text.substr(0, end));
    cut += "...";
    return cut;
}

}  // namespace inspector
