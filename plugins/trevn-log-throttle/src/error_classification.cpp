/*
 * Sorts a logged error message into a group and pulls out what a reader can act on: the script
 * file and line, the subject, the context and a word to search for. classify_entry drives it: it
 * reads the file and line first, since the choice of group depends on them, then lets the first
 * matching message form decide, and reads the context last. The steps pass their results on
 * through the ErrorEntry itself, so their order matters. list_key then uses the group and its text
 * to decide which entries share a row.
 */
#include "error_classification.h"

#include <cstdint>

#include "plugins/common/fnv1a.h"

namespace log_throttle {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Where a lower-case marker first stands in the text with its A-Z lower-cased, from `from` on.
size_t find_marker(std::string_view text, std::string_view marker, size_t from = 0) {
    if (marker.empty() || text.size() < marker.size()) return std::string_view::npos;
    // Comparing the end of the match with the text's size keeps text[at + i] in range, and a start
    // beyond the end simply finds nothing.
    for (size_t at = from; at + marker.size() <= text.size(); ++at) {
        size_t i = 0;
        while (i < marker.size()) {
            char c = text[at + i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != marker[i]) break;
            ++i;
        }
        if (i == marker.size()) return at;
    }
    return std::string_view::npos;
}

size_t skip_spaces(std::string_view text, size_t at) {
    while (at < text.size() && text[at] == ' ') ++at;
    return at;
}

bool is_word_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

// What the game writes about a file it could not take: the problem, ": " and the file.
constexpr std::string_view kCouldNotOpen = "Could not open file: ";
constexpr std::string_view kInvalidChecksum = "Invalid file when updating checksum: ";
constexpr std::string_view kScriptError = "Script error!";
constexpr std::string_view kTokenMarker = "Script Object Token: \"";
constexpr std::string_view kUndefinedTarget = "Undefined event target";
constexpr std::string_view kUnknownCountry = "Unknown country '";
constexpr std::string_view kContextMarker = ", Context: \"";
constexpr std::string_view kContextEnd = "\", Error: ";
// Each prefix ends with the opening quote, so what follows is the event's name and a closing
// quote.
constexpr std::string_view kEventPrefixes[] = {"country event '", "province event '",
                                               "on_action event '", "on_action random event '"};
constexpr std::string_view kFulfilled = ".IsFulfilled";
constexpr size_t kLongestWord = 128;

// Expects a message that starts with one of the two file prefixes; both contain the ": " searched
// for here. "Could not open file: gfx/a b.dds, error: 2" gives the kind "Could not open file" and
// the file "gfx/a b.dds".
void classify_file_problem(ErrorEntry& entry) {
    const std::string_view m = entry.message;
    entry.group = kGroupFiles;
    const size_t colon = m.find(": ");
    entry.problem_kind = std::string(m.substr(0, colon));
    std::string_view rest = m.substr(colon + 2);
    // The marker ", error:" has eight bytes, so a shorter rest can't contain it.
    if (rest.size() > 7) {
        const size_t error = rest.find(", error:");
        if (error != std::string_view::npos) rest = rest.substr(0, error);
    }
    // Replaces what read_file_and_line took from the same "file:", which would have ended at the
    // first space or comma. The line is reset as well, since one found elsewhere in the message
    // would not belong to this file.
    entry.script_file = std::string(rest);
    entry.script_line = 0;
}

void classify_event_target(ErrorEntry& entry) {
    const std::string_view m = entry.message;
    entry.group = kGroupEventTargets;
    // The last ": " counts, so in "Undefined event target: in tooltip: rival" the subject is
    // "rival".
    const size_t last = m.rfind(": ");
    if (last != std::string_view::npos) {
        std::string_view subject = m.substr(last + 2);
        while (!subject.empty() && (subject.back() == ' ' || subject.back() == '\t')) {
            subject.remove_suffix(1);
        }
        entry.subject = std::string(subject);
    }
    entry.in_tooltip = contains(m, "tooltip");
    // An empty subject leaves search_word empty, and read_context may then still fill it from the
    // context.
    if (!entry.subject.empty()) {
        entry.search_word = entry.subject;
        entry.word_kind = kWordTarget;
    }
}

void classify_unknown_country(ErrorEntry& entry) {
    const std::string_view m = entry.message;
    entry.group = kGroupScript;
    if (m.size() > kUnknownCountry.size()) {
        // Without a closing quote the subject stays empty: a name that was cut off is not used.
        const size_t quote = m.find('\'', kUnknownCountry.size());
        if (quote != std::string_view::npos) {
            entry.subject =
                std::string(m.substr(kUnknownCountry.size(), quote - kUnknownCountry.size()));
        }
    }
    if (!entry.subject.empty()) {
        entry.search_word = entry.subject;
        entry.word_kind = kWordTarget;
    }
}

// The group of a message that names no file and line, by the first rule that applies.
std::uint8_t group_by_marks(const ErrorEntry& entry) {
    const std::string_view m = entry.message;
    const std::string_view s = entry.source_file;
    if (contains(s, "windowtype") || contains(s, "guitype") || contains(s, "spritetype")) {
        return kGroupInterface;
    }
    // script_file can be set here although there is no line, because read_file_and_line stores the
    // file before it looks for the line.
    if (ends_with(entry.script_file, ".gui") || ends_with(entry.script_file, ".gfx")) {
        return kGroupInterface;
    }
    if (contains(s, "localize") || contains(s, "ck2text")) return kGroupLocalisation;
    // The first letter is left out so that both "Localiz" and "localiz" match.
    if (contains(m, "ocaliz") || contains(m, "ocalis")) return kGroupLocalisation;
    if (contains(s, "bitmapfont") || contains(s, "texture") || contains(m, "Texture ") ||
        contains(m, "building entity")) {
        return kGroupGraphics;
    }
    return kGroupOther;
}

}  // namespace

// The marker has to include the opening quote. The result is empty when the marker or the closing
// quote is missing, which looks the same as an empty quoted text.
std::string quoted_after(std::string_view text, std::string_view marker) {
    const size_t at = text.find(marker);
    if (at == std::string_view::npos) return {};
    const size_t start = at + marker.size();
    const size_t end = text.find('"', start);
    if (end == std::string_view::npos) return {};
    return std::string(text.substr(start, end - start));
}

void read_file_and_line(ErrorEntry& entry) {
    const std::string_view m = entry.message;
    const size_t marker = find_marker(m, "file:");
    if (marker == std::string_view::npos) return;
    size_t at = skip_spaces(m, marker + 5);
    if (at >= m.size()) return;
    size_t start = at;
    size_t end = at;
    // A quoted name runs to its closing quote and may hold spaces; a bare one ends at the first
    // tab, space or comma.
    if (m[at] == '"') {
        start = at + 1;
        if (start >= m.size()) return;
        end = m.find('"', start);
        if (end == std::string_view::npos) return;
    } else {
        while (end < m.size() && m[end] != '\t' && m[end] != ' ' && m[end] != ',') ++end;
    }
    if (end == start) return;
    entry.script_file = std::string(m.substr(start, end - start));

    // A line named after the file is preferred. In "near line: 14 in file: events/a.txt" nothing
    // follows the file, so the second search covers the whole message and finds 14.
    size_t line = find_marker(m, "line:", end);
    if (line == std::string_view::npos) line = find_marker(m, "line:");
    if (line == std::string_view::npos) return;
    at = skip_spaces(m, line + 5);
    std::int32_t value = 0;
    // At most nine digits count, so the number stays well inside 32 bits.
    while (at < m.size() && m[at] >= '0' && m[at] <= '9' && value <= 99999999) {
        value = value * 10 + (m[at] - '0');
        ++at;
    }
    // Stays 0 when no digit follows "line:", and classify_entry then doesn't treat the entry as
    // one with a file and line.
    entry.script_line = value;
}

void classify_entry(ErrorEntry& entry) {
    read_file_and_line(entry);
    const std::string_view m = entry.message;
    if ((starts_with(m, kCouldNotOpen) && m.size() > 20) ||
        (starts_with(m, kInvalidChecksum) && m.size() > 36)) {
        // Checked before the line, so a file problem keeps its group even when the message also
        // holds a "line:" number.
        classify_file_problem(entry);
    } else if (entry.script_line >= 1) {
        entry.group = kGroupFileAndLine;
    } else if (starts_with(m, kScriptError)) {
        entry.group = kGroupScript;
        entry.subject = quoted_after(m, kTokenMarker);
    } else if (starts_with(m, kUndefinedTarget)) {
        classify_event_target(entry);
    } else if (starts_with(m, kUnknownCountry)) {
        classify_unknown_country(entry);
    } else {
        entry.group = group_by_marks(entry);
    }
    // Has to come last: it fills search_word only if the branches above left it empty.
    read_context(entry);
}

void read_context(ErrorEntry& entry) {
    const std::string_view m = entry.message;
    if (m.size() < kContextMarker.size()) return;
    const size_t marker = m.find(kContextMarker);
    if (marker == std::string_view::npos) return;
    const size_t begin = marker + kContextMarker.size();
    if (begin >= m.size()) return;
    // The longer end marker is tried first because the context may itself contain double quotes.
    size_t end = m.find(kContextEnd, begin);
    if (end == std::string_view::npos) end = m.find('"', begin);
    if (end == std::string_view::npos || end == begin) return;
    const std::string_view context = m.substr(begin, end - begin);
    entry.context = std::string(context);
    if (!entry.search_word.empty()) return;

    std::string_view candidate = context;
    std::uint8_t kind = kWordScript;
    bool event = false;
    for (const std::string_view prefix : kEventPrefixes) {
        // The 2 stands for at least one byte of name and the closing quote. From "country event
        // 'flavor_swe.1'" the candidate is flavor_swe.1.
        if (starts_with(context, prefix) && context.size() >= prefix.size() + 2 &&
            context.back() == '\'') {
            candidate = context.substr(prefix.size(), context.size() - prefix.size() - 1);
            event = true;
            break;
        }
    }
    // "swe_build_fleet.IsFulfilled" gives swe_build_fleet as a kWordMission; the bare suffix gives
    // an empty candidate, which is rejected below.
    if (!event && context.size() >= kFulfilled.size() && ends_with(context, kFulfilled)) {
        candidate = context.substr(0, context.size() - kFulfilled.size());
        kind = kWordMission;
    }
    if (candidate.empty() || candidate.size() > kLongestWord) return;
    // One byte outside the word set rejects the whole candidate, so a context that is a sentence
    // sets no search word.
    for (const char c : candidate) {
        if (!is_word_byte(c)) return;
    }
    entry.search_word = std::string(candidate);
    entry.word_kind = kind;
}

// Entries with equal keys belong together: event targets by their subject, file problems by their
// kind whatever the file. The rest, including event targets without a subject, get a key of their
// own that starts at 1.
std::uint64_t ErrorEntry::list_key() const {
    // Merged keys have bit 55 set and nothing above; the others are index + 1, which the
    // table's bound keeps far below it.
    constexpr std::uint64_t kHashBits = 0x7FFFFFFFFFFFFFull;
    constexpr std::uint64_t kMergedBit = 0x80000000000000ull;
    trevn::kit::Fnv1a64 hash;
    if (group == kGroupEventTargets && !subject.empty()) {
        // The leading tag keeps a target and a problem kind with the same text from hashing alike.
        hash.add("target|");
        hash.add(subject);
    } else if (group == kGroupFiles) {
        hash.add("files|");
        hash.add(problem_kind);
    } else {
        return index + 1;
    }
    return (hash.value & kHashBits) | kMergedBit;
}

}  // namespace log_throttle
