/*
 * Edits the id lists of trevn.toml as text, so that comments and layout outside the changed spot
 * survive. A change is first worked out on the parsed document, which tells whether anything must
 * change and what the list should hold afterwards. Small byte scanners then find the place in the
 * text, and the spliced result is parsed again and compared with the wanted document before it is
 * accepted. The file-level function holds a lock from the read to the replacement, runs the edits
 * in memory, each on the result of the one before, and writes once at the end.
 */
#include "core/formats/trevn_toml_edit.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <limits>
#include <system_error>
#include "core/formats/toml_library.h"

#include "core/base/file_lock.h"
#include "core/base/text.h"
#include "core/base/unique_handle.h"
#include "core/formats/files.h"
#include "core/formats/manifest.h"

namespace trevn {
namespace {

// The lists that edit_toml_list accepts, looked up as top-level keys of the document; another name
// is refused before the text is parsed.
constexpr std::array<std::string_view, 5> kLists = {"disabled_plugins", "allow_ironman",
                                                    "allow_multiplayer", "enabled_modules",
                                                    "disabled_modules"};

// The editor refuses a file of this size or more.
constexpr size_t kEditLimit = 16u * 1024 * 1024;

bool is_list_name(std::string_view list) {
    for (const std::string_view name : kLists) {
        if (name == list) return true;
    }
    return false;
}

// Decides both which id form an item must have and how the error names that form.
bool is_module_list(std::string_view list) {
    return list == "enabled_modules" || list == "disabled_modules";
}

// The character rule of ids in these lists: only these bytes, so an item is written quoted
// without escapes.
bool is_list_plugin_id(std::string_view text) {
    // The length must be 1 to 64 bytes.
    if (text.empty() || text.size() > 64) return false;
    for (const char c : text) {
        // A full stop is refused here, which is what lets is_module_key split a key at its first
        // one.
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    return true;
}

// Line breaks count as blank here, unlike in only_spacing, which stays within one line.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string path_text(const std::filesystem::path& path) {
    return utf8_from_wide(path.wstring());
}

// The position just after the string that begins at pos, or none when it does not end.
std::optional<size_t> skip_toml_string(std::string_view text, size_t pos) {
    // The caller must pass the position of a quote. An empty string such as "" is not taken for a
    // triple quote unless a third quote follows, so it ends at pos + 2.
    const char quote = text[pos];
    const bool basic = quote == '"';
    const bool triple = text.compare(pos, 3, std::string(3, quote)) == 0;
    if (triple) {
        size_t i = pos + 3;
        while (i < text.size()) {
            // In a double-quoted string a backslash hides the next byte, so an escaped quote does
            // not end it. Single-quoted strings have no escapes. A backslash as the last byte
            // moves i past the end, which stops the loop and gives none.
            if (basic && text[i] == '\\') {
                i += 2;
                continue;
            }
            if (text.compare(i, 3, std::string(3, quote)) == 0) {
                i += 3;
                // Up to two quotes right before the closing three belong to the content.
                for (int extra = 0; extra < 2 && i < text.size() && text[i] == quote; ++extra) ++i;
                return i;
            }
            ++i;
        }
        return std::nullopt;
    }
    size_t i = pos + 1;
    while (i < text.size()) {
        const char c = text[i];
        // A single-quote-mark string may not cross a line, so a line feed means that it was never
        // closed.
        if (c == '\n') return std::nullopt;
        if (basic && c == '\\') {
            i += 2;
            continue;
        }
        if (c == quote) return i + 1;
        ++i;
    }
    return std::nullopt;
}

// The position just after the comment that begins at pos (at its line feed, or the end).
size_t skip_comment(std::string_view text, size_t pos) {
    const size_t end = text.find('\n', pos);
    return end == std::string_view::npos ? text.size() : end;
}

bool is_open(char c) {
    return c == '[' || c == '{';
}
bool is_close(char c) {
    return c == ']' || c == '}';
}

// The position just after the bracket or brace that closes the one at pos, or none.
std::optional<size_t> skip_nested(std::string_view text, size_t pos) {
    // Brackets and braces share one count, and strings and comments are stepped over whole. For
    // ["]"] at position 0 the quoted bracket is skipped, the last one brings the depth back to 0,
    // and the result is 5.
    int depth = 0;
    size_t i = pos;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            const auto end = skip_toml_string(text, i);
            if (!end) return std::nullopt;
            i = *end;
            continue;
        }
        if (c == '#') {
            i = skip_comment(text, i);
            continue;
        }
        if (is_open(c)) ++depth;
        if (is_close(c) && --depth == 0) return i + 1;
        ++i;
    }
    return std::nullopt;
}

// What stands just before the insertion point, which decides the separator: nothing after the
// opening bracket, a space after a comma, a comma and a space after a value.
enum class InsertState { empty, comma, value };

struct Insertion {
    size_t pos = 0;
    InsertState state = InsertState::empty;
};

// Where a new item goes in the array whose content starts at pos: just after the last thing
// at the array's own level, so comments, line breaks and the closing bracket stay put.
std::optional<Insertion> list_insertion(std::string_view text, size_t pos) {
    // The depth starts at 1 because the opening bracket is already behind pos. Until something is
    // found at that depth, the new item goes right after the bracket.
    Insertion at{pos, InsertState::empty};
    int depth = 1;
    size_t i = pos;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            const auto end = skip_toml_string(text, i);
            if (!end) return std::nullopt;
            if (depth == 1) at = {*end, InsertState::value};
            i = *end;
            continue;
        }
        if (c == '#') {
            const size_t end = skip_comment(text, i);
            // A comment that runs to the end of the text leaves the array unclosed, so there is no
            // place to insert.
            if (end == text.size()) return std::nullopt;
            i = end;
            continue;
        }
        if (is_open(c)) {
            ++depth;
        } else if (is_close(c)) {
            if (--depth == 0) return at;
            // Back at depth 1, a nested array or inline table has just ended and counts as one
            // value.
            if (depth == 1) at = {i + 1, InsertState::value};
        } else if (c == ',') {
            if (depth == 1) at = {i + 1, InsertState::comma};
        } else if (!is_blank(c) && depth == 1) {
            // A bare value such as a number is walked byte by byte; the position moves along and
            // ends up after its last byte.
            at = {i + 1, InsertState::value};
        }
        ++i;
    }
    return std::nullopt;
}

// The smallest non-zero line of a table header ([x] or [[x]]) at any depth; 0 when none.
uint32_t first_table_line(const toml::table& table) {
    uint32_t first = 0;
    const auto consider = [&first](uint32_t line) {
        if (line != 0 && (first == 0 || line < first)) first = line;
    };
    for (const auto& [key, node] : table) {
        if (const toml::table* inner = node.as_table()) {
            // An inline table has no header line, and top-level keys may still follow it.
            if (inner->is_inline()) continue;
            consider(inner->source().begin.line);
            consider(first_table_line(*inner));
        } else if (const toml::array* array = node.as_array()) {
            if (array->empty() || !array->is_array_of_tables()) continue;
            consider(array->source().begin.line);
            for (const toml::node& element : *array) {
                // The pointer cannot be null, as is_array_of_tables has already established that
                // the elements are tables.
                const toml::table* inner_table = element.as_table();
                if (inner_table->is_inline()) continue;
                consider(inner_table->source().begin.line);
                consider(first_table_line(*inner_table));
            }
        }
    }
    return first;
}

// The byte offset at which a 1-based line begins, or none when the text has no such line.
std::optional<size_t> line_offset(std::string_view text, uint32_t line) {
    size_t pos = 0;
    for (uint32_t current = 1; current < line; ++current) {
        const size_t feed = text.find('\n', pos);
        if (feed == std::string_view::npos) return std::nullopt;
        pos = feed + 1;
    }
    if (pos > text.size()) return std::nullopt;
    return pos;
}

// The content of a quoted element written on one line without escapes; none otherwise.
std::optional<std::string_view> simple_string_value(std::string_view token) {
    if (token.size() < 2) return std::nullopt;
    const char quote = token.front();
    if ((quote != '"' && quote != '\'') || token.back() != quote) return std::nullopt;
    // Three opening quotes mark a multi-line string, which is left to the none case; a plain empty
    // string has only two bytes and passes with empty content.
    if (token.size() >= 3 && token.compare(0, 3, std::string(3, quote)) == 0) return std::nullopt;
    const std::string_view content = token.substr(1, token.size() - 2);
    // Only double quotes give a backslash a meaning; between single quotes it is ordinary content
    // and may stay.
    if (quote == '"' && content.find('\\') != std::string_view::npos) return std::nullopt;
    return content;
}

// The position of the opening bracket of a top-level array whose value begins on `line`.
std::optional<size_t> list_bracket(std::string_view text, uint32_t line) {
    // TOML keeps a key, its equals sign and the start of its value on one line, so the array's
    // line is also the key's line. Searching from the equals sign on leaves the key itself out of
    // the search.
    const auto start = line_offset(text, line);
    if (!start) return std::nullopt;
    const size_t equals = text.find('=', *start);
    if (equals == std::string_view::npos) return std::nullopt;
    const size_t bracket = text.find('[', equals + 1);
    if (bracket == std::string_view::npos) return std::nullopt;
    return bracket;
}

std::string quoted(std::string_view item) {
    return "\"" + std::string(item) + "\"";
}

// An empty range counts as blank. Between an element and its comma, a false result means that a
// comment stands there.
bool only_blanks(std::string_view text, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
        if (!is_blank(text[i])) return false;
    }
    return true;
}

// A line feed is not accepted, while a carriage return is, so that lines ending in CRLF are
// treated like the others.
bool only_spacing(std::string_view text, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
        if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r') return false;
    }
    return true;
}

size_t skip_spaces(std::string_view text, size_t pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    return pos;
}

// A comma removed on its own: the spaces after it go too when it does not directly follow a
// value (a comma that begins a line takes the blanks before the next element).
ListItemSpan lone_comma(std::string_view text, size_t comma) {
    const bool after_blank = comma > 0 && is_blank(text[comma - 1]);
    return {comma, after_blank ? skip_spaces(text, comma + 1) : comma + 1};
}

// When nothing else stands on the span's line, the whole line (with its line feed).
ListItemSpan widened_to_line(std::string_view text, ListItemSpan span) {
    // With begin at 0 the subtraction would wrap round and search the whole text, hence the
    // separate case.
    const size_t feed_before =
        span.begin == 0 ? std::string_view::npos : text.rfind('\n', span.begin - 1);
    const size_t line_start = feed_before == std::string_view::npos ? 0 : feed_before + 1;
    const size_t feed_after = text.find('\n', span.end);
    // Both sides must be bare: the first line before the span and the last line after it. With
    // "a", alone on an indented line, the span covers the element and its comma, and the result
    // runs from the start of the indent to just past the line feed. A last line without a line
    // feed is not widened.
    if (span.begin > line_start && only_spacing(text, line_start, span.begin) &&
        feed_after != std::string_view::npos && only_spacing(text, span.end, feed_after)) {
        return {line_start, feed_after + 1};
    }
    return span;
}

}  // namespace

bool is_module_key(std::string_view text) {
    // Splitting at the first full stop suffices, since a plugin id cannot contain one; whatever
    // follows it is judged by is_module_id.
    const size_t dot = text.find('.');
    if (dot == std::string_view::npos) return false;
    return is_list_plugin_id(text.substr(0, dot)) && is_module_id(text.substr(dot + 1));
}

bool is_valid_list_item(std::string_view list, std::string_view item) {
    if (list == "disabled_plugins") return is_list_plugin_id(item);
    if (is_module_list(list)) return is_module_key(item);
    // An unrecognised list name also ends up here, so edit_toml_list checks the name before it
    // asks about the item.
    return is_list_plugin_id(item) || is_module_key(item);
}

// Brackets, commas and number signs inside strings, comments or nested values must not be counted,
// so each of those is stepped over whole. What remains is the array's own level.
ListItemScan scan_list_items(std::string_view text, size_t open_bracket) {
    ListItemScan scan;
    size_t i = open_bracket + 1;
    while (i < text.size()) {
        const char c = text[i];
        if (is_blank(c)) {
            ++i;
        } else if (c == '#') {
            i = skip_comment(text, i);
        } else if (c == ',') {
            scan.commas.push_back(i);
            ++i;
        } else if (c == ']') {
            break;
        } else {
            std::optional<size_t> end;
            if (c == '"' || c == '\'') {
                end = skip_toml_string(text, i);
            } else if (is_open(c)) {
                end = skip_nested(text, i);
            } else {
                // A bare value such as a number ends at the first delimiter. The first byte is not
                // one of them, so the scan moves on by at least one byte.
                end = text.find_first_of(" \t\r\n,]#", i);
                // The optional is filled even when the search found nothing, so the check below
                // would not catch that case; the value then reaches to the end of the text.
                if (*end == std::string_view::npos) end = text.size();
            }
            // An unclosed string or nested value ends the scan, and what was found so far is
            // returned.
            if (!end) break;
            scan.items.push_back({i, *end});
            i = *end;
        }
    }
    return scan;
}

std::string remove_list_items_text(std::string_view text, const ListItemScan& scan,
                                   const std::vector<size_t>& indexes) {
    const size_t count = scan.items.size();
    // Flags make repeated indexes harmless and drop those past the end.
    std::vector<bool> removed(count, false);
    for (const size_t index : indexes) {
        if (index < count) removed[index] = true;
    }

    // The comma after each element: between it and the next element, or after the last one
    // (a trailing comma). The commas are in text order, so one walk finds them all.
    std::vector<std::optional<size_t>> comma_after(count);
    size_t next_comma = 0;
    for (size_t i = 0; i < count; ++i) {
        // Skips the commas already passed, including the one given to the previous element.
        while (next_comma < scan.commas.size() && scan.commas[next_comma] < scan.items[i].end) {
            ++next_comma;
        }
        if (next_comma < scan.commas.size() &&
            (i + 1 == count || scan.commas[next_comma] < scan.items[i + 1].begin)) {
            comma_after[i] = scan.commas[next_comma];
        }
    }
    // Elements removed behind the last kept one, without a trailing comma, take the comma
    // before them; every other removed element takes the comma after it. So each comma goes
    // with at most one element, and the kept elements stay separated by exactly one.
    size_t kept_end = 0;  // one past the last kept element
    // When no element is kept, kept_end stays 0 and the whole array counts as its tail.
    for (size_t i = count; i-- > 0;) {
        if (!removed[i]) {
            kept_end = i + 1;
            break;
        }
    }
    // In ["a", "b",] the removed "b" takes the comma after it, which leaves ["a", ] and keeps the
    // trailing comma.
    const bool trailing_comma = count > 0 && comma_after[count - 1].has_value();

    std::vector<ListItemSpan> spans;
    // Removing the last two of ["a", "b", "c"] keeps only the first, so kept_end is 1: "b" takes
    // the comma after "a", "c" takes the one after "b", and ["a"] is left. Removing "a" instead
    // takes its own comma and the space behind it, which leaves ["b", "c"].
    for (size_t i = 0; i < count; ++i) {
        if (!removed[i]) continue;
        ListItemSpan span = scan.items[i];
        if (i >= kept_end && !trailing_comma) {
            const std::optional<size_t> comma = i > 0 ? comma_after[i - 1] : std::nullopt;
            // A comment between the comma and the element stays: then the two go apart.
            if (comma && only_blanks(text, *comma + 1, span.begin)) {
                span.begin = *comma;
            } else if (comma) {
                spans.push_back({*comma, *comma + 1});
            }
            spans.push_back(span);
        } else {
            const std::optional<size_t> comma = comma_after[i];
            if (comma && only_blanks(text, span.end, *comma)) {
                // Stops at a line feed, so that widened_to_line can still see where the line ends.
                span.end = skip_spaces(text, *comma + 1);
                spans.push_back(span);
            } else {
                spans.push_back(span);
                if (comma) spans.push_back(lone_comma(text, *comma));
            }
        }
    }

    // The merge below compares a span with the last merged one only, so it needs them in ascending
    // order.
    std::sort(spans.begin(), spans.end(),
              [](const ListItemSpan& a, const ListItemSpan& b) { return a.begin < b.begin; });
    std::vector<ListItemSpan> merged;
    for (const ListItemSpan& span : spans) {
        // Touching spans are joined as well as overlapping ones, because the widening has to see
        // all that goes. With two removed elements alone on one line, neither span by itself would
        // find the line empty; the joined one does, and the line goes whole.
        if (!merged.empty() && span.begin <= merged.back().end) {
            merged.back().end = std::max(merged.back().end, span.end);
        } else {
            merged.push_back(span);
        }
    }

    std::string result;
    result.reserve(text.size());
    size_t copied = 0;
    for (const ListItemSpan& span : merged) {
        const ListItemSpan gone = widened_to_line(text, span);
        // Widening can reach back, so the start is held at the end of what was already handled;
        // otherwise the length in the next line could wrap round.
        const size_t begin = std::max(gone.begin, copied);
        result.append(text.substr(copied, begin - copied));
        copied = std::max(copied, gone.end);
    }
    result.append(text.substr(copied));
    return result;
}

std::string remove_list_item_text(std::string_view text, const ListItemScan& scan, size_t index) {
    return remove_list_items_text(text, scan, {index});
}

std::optional<std::string> edit_toml_list(std::string_view text, std::string_view list,
                                          std::string_view item, bool add, std::string& error) {
    if (!is_list_name(list)) {
        error = "'" + std::string(list) + "' is not a list of plugin ids in trevn.toml";
        return std::nullopt;
    }
    if (!is_valid_list_item(list, item)) {
        error = "'" + std::string(item) + "' is not a " +
                (is_module_list(list) ? "module (<plugin>.<module>)" : "plugin id");
        return std::nullopt;
    }
    // A byte order mark is set aside for the whole edit: the parser's line numbers and all byte
    // offsets below refer to body, and the mark is put back at the end.
    const bool bom = text.substr(0, 3) == kUtf8Bom;
    std::string_view body = bom ? text.substr(3) : text;

    // Kept after the edit as well: with its list exchanged for the expected one, it is what the
    // new text is compared with.
    toml::table doc;
    try {
        doc = parse_toml(body);
    } catch (const toml::parse_error& failure) {
        error = "trevn.toml does not parse (line " + std::to_string(failure.source().begin.line) +
                "): " + std::string(failure.description());
        return std::nullopt;
    }

    // A missing list is no error. Adding creates it, and removing finds nothing to do.
    const toml::node* node = doc.get(list);
    const toml::array* present = nullptr;
    if (node != nullptr) {
        present = node->as_array();
        if (present == nullptr) {
            error = std::string(list) + " in trevn.toml is not a list";
            return std::nullopt;
        }
    }

    // The list as it should read afterwards: every copy of the item is left out, other elements
    // stay in order, and an added item goes last, which matches where list_insertion puts it.
    // Removing "a" from ["a", "b", "a"] must give ["b"].
    toml::array expected;
    bool found = false;
    if (present != nullptr) {
        for (const toml::node& element : *present) {
            const auto* value = element.as_string();
            if (value != nullptr && value->get() == item) {
                found = true;
                continue;
            }
            expected.push_back(element);
        }
    }
    // Equal flags mean there is nothing to do: the item is present and wanted, or absent and
    // unwanted.
    if (found == add) return std::string(text);

    std::optional<size_t> bracket;
    // A bracket that is not found is no error yet; the adding and removing branches each report it
    // in their own words.
    if (present != nullptr) bracket = list_bracket(body, present->source().begin.line);

    std::string edited;
    const std::string cannot_find_list =
        "cannot find the list of " + std::string(list) + " in trevn.toml";
    if (add && present != nullptr) {
        std::optional<Insertion> at;
        if (bracket) at = list_insertion(body, *bracket + 1);
        if (!at) {
            error = cannot_find_list;
            return std::nullopt;
        }
        // Adding "b" turns [] into ["b"], and both ["a"] and ["a",] into ["a", "b"]; in the last
        // case the old trailing comma becomes the separator.
        std::string insert = quoted(item);
        if (at->state == InsertState::comma) insert = " " + insert;
        if (at->state == InsertState::value) insert = ", " + insert;
        edited = std::string(body.substr(0, at->pos)) + insert + std::string(body.substr(at->pos));
        expected.push_back(std::string(item));
    } else if (add) {
        // A single CRLF anywhere in the text is enough to choose CRLF for the new line.
        const std::string_view ending = body.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
        const std::string line =
            std::string(list) + " = [" + quoted(item) + "]" + std::string(ending);
        const uint32_t table_line = first_table_line(doc);
        const std::optional<size_t> offset =
            table_line != 0 ? line_offset(body, table_line) : std::nullopt;
        if (offset) {
            // Before the first table header, so that the key stays a top-level key.
            edited = std::string(body.substr(0, *offset)) + line + std::string(ending) +
                     std::string(body.substr(*offset));
        } else {
            edited = std::string(body);
            // Without this, a last line that has no line feed would run into the new key.
            if (!edited.empty() && edited.back() != '\n') edited += ending;
            edited += line;
        }
        expected.push_back(std::string(item));
    } else {
        edited = std::string(body);
        bool removed = false;
        if (bracket) {
            // One scan and one pass over the text, however many elements go.
            const ListItemScan scan = scan_list_items(body, *bracket);
            std::vector<size_t> matching;
            for (size_t index = 0; index < scan.items.size(); ++index) {
                const ListItemSpan& span = scan.items[index];
                // An item written with escapes or in triple quotes is known to the parser but not
                // matched here. If no other copy matches, the edit fails below; if one does, the
                // comparison at the end refuses the result.
                const auto value =
                    simple_string_value(body.substr(span.begin, span.end - span.begin));
                if (value && *value == item) matching.push_back(index);
            }
            if (!matching.empty()) {
                edited = remove_list_items_text(body, scan, matching);
                removed = true;
            }
        }
        if (!removed) {
            error = "cannot find '" + std::string(item) + "' in the list of " + std::string(list) +
                    " in trevn.toml";
            return std::nullopt;
        }
    }

    // The edit stands only when the new text reads back as exactly the wanted document.
    toml::table reread;
    try {
        reread = parse_toml(edited);
    } catch (const toml::parse_error& failure) {
        error = "the edited trevn.toml would not parse: " + std::string(failure.description()) +
                "; not written";
        return std::nullopt;
    }
    // Replaces the list, or adds the key when the document had none. Comments and layout are not
    // part of the parsed tables, so the comparison covers keys and values only.
    doc.insert_or_assign(list, std::move(expected));
    if (!(reread == doc)) {
        error = "the edited trevn.toml would not read back as expected; not written";
        return std::nullopt;
    }
    if (bom) return std::string(kUtf8Bom) + edited;
    return edited;
}

bool edit_trevn_toml(const std::filesystem::path& path, const std::vector<ListEdit>& edits,
                     std::string& error) {
    // Lives until the function returns, so the lock also covers the replacement of the file.
    const FileLock lock(path);
    if (!lock.held()) {
        error = lock.error();
        return false;
    }

    // Read inside the lock, so that an edit that just finished elsewhere is built upon.
    std::string original;
    {
        // The inner block closes this handle before the file is replaced. The share flags let
        // others read, write, rename or delete the file meanwhile.
        UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            const DWORD code = GetLastError();
            // A missing file or folder counts as empty text, so the first addition creates the
            // file.
            if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
                error = "cannot open " + path_text(path) + " (error " + std::to_string(code) + ")";
                return false;
            }
        } else {
            LARGE_INTEGER size{};
            // The limit also keeps the size within a DWORD for the single read below.
            if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 ||
                static_cast<unsigned long long>(size.QuadPart) >= kEditLimit) {
                error = "cannot read " + path_text(path);
                return false;
            }
            original.resize(static_cast<size_t>(size.QuadPart));
            DWORD read = 0;
            // An empty file needs no read, and a read that delivers fewer bytes than the size
            // counts as a failure.
            if (!original.empty() &&
                (!ReadFile(file.get(), original.data(), static_cast<DWORD>(original.size()), &read,
                           nullptr) ||
                 read != original.size())) {
                error = "cannot read " + path_text(path);
                return false;
            }
        }
    }

    std::string text = original;
    // One failed edit drops them all, since nothing has been written at this point.
    for (const ListEdit& edit : edits) {
        auto next = edit_toml_list(text, edit.list, edit.item, edit.add, error);
        if (!next) return false;
        text = std::move(*next);
    }
    // Edits that change nothing leave the file untouched, and a missing file stays missing.
    if (text == original) return true;

    // A failure here is not reported by itself; creating the temporary file next is the step that
    // is checked.
    std::error_code ignored;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);

    std::filesystem::path temporary = path;
    temporary += L".tmp";
    UniqueHandle out = create_fresh_file(temporary);
    if (!out) {
        error = "cannot write " + path_text(temporary) + " (error " +
                std::to_string(GetLastError()) + ")";
        return false;
    }
    DWORD written = 0;
    // The bytes are flushed to disk before the new file takes the place of the old one.
    bool ok =
        WriteFile(out.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
        written == text.size() && FlushFileBuffers(out.get());
    // Fetched before the handle is closed, as closing it could change the last error.
    DWORD code = ok ? 0 : GetLastError();
    out.reset();
    if (ok) {
        code = replace_file(temporary, path);
        ok = code == 0;
    }
    if (!ok) {
        error = "cannot replace " + path_text(path) + " (error " + std::to_string(code) + ")";
        // Removes the temporary file that a failed write or replacement may have left.
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

bool disable_plugin_next_start(const std::filesystem::path& path, std::string_view plugin_id,
                               std::string& error) {
    // An id that is already listed gives true without a write; one that breaks the id rule gives
    // false.
    return edit_trevn_toml(path, {ListEdit{"disabled_plugins", std::string(plugin_id), true}},
                           error);
}

std::vector<ListEdit> set_module_switches(std::string_view module_key, bool on, bool default_on) {
    const std::string key(module_key);
    // Removing an absent key does nothing, so the current lists need not be known. A key left
    // among the enabled ones does not matter here, as the module is on either way.
    if (on && default_on) return {{"disabled_modules", key, false}};
    // Both edits are needed: a disabled entry outweighs an enabled one, so adding alone could
    // leave the module off.
    if (on) return {{"disabled_modules", key, false}, {"enabled_modules", key, true}};
    // The disabled entry wins over an enabled one, which may therefore stay.
    if (default_on) return {{"disabled_modules", key, true}};
    // Off is already the default, so taking the key out of the enabled list is enough.
    return {{"enabled_modules", key, false}};
}

}  // namespace trevn
