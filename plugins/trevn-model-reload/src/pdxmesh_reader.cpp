/*
 * Reads brace-format text in one forward pass by recursive descent and collects its pdxmesh
 * blocks. next_token keeps one token of lookahead in the ScriptReader; the block readers decide on
 * that token and leave the first one they did not use, so each step depends on where the previous
 * one stopped. read_pdxmesh_entries loads the first token and starts read_block, which passes
 * pdxmesh blocks to read_pdxmesh_block, and that passes animations to read_animation_block. Damage
 * within an entry only marks that entry, while unclosed braces or too much nesting set the
 * reader's error and drop the whole result.
 */
#include "pdxmesh_reader.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/base/text.h"
#include "file_kinds.h"

namespace model_reload {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A bare word stops before one of these and leaves it for the next token, so scale=2 gives the
// three tokens scale, = and 2 without any blanks.
bool ends_bare_word(char c) {
    return is_blank(c) || c == '"' || c == '#' || c == '=' || c == '{' || c == '}';
}

bool is(const ScriptReader& reader, TokenKind kind) {
    return reader.current.kind == kind;
}

// Depth checks sit in every block reader, so recursion never goes past the limit.
bool too_deep(ScriptReader& reader, int depth) {
    if (depth > kMaxScriptDepth) reader.error = true;
    return reader.error;
}

// A repeated name, file or number overwrites the earlier value. A number that cannot be read
// leaves its field as it was, so scale keeps 1.0 or its last readable value, and the entry is
// marked.
void read_mesh_value(MeshEntry& entry, std::string_view key, std::string_view value, KeySet& seen) {
    if (equal_ignoring_case(key, "name")) {
        entry.name = std::string(value);
    } else if (equal_ignoring_case(key, "file")) {
        entry.file = std::string(value);
        for (char& c : entry.file) {
            if (c == '\\') c = '/';
        }
        entry.has_file = true;
    } else if (equal_ignoring_case(key, "scale")) {
        if (!parse_script_number(value, entry.scale)) entry.value_unreadable = true;
    } else if (equal_ignoring_case(key, "cull_distance")) {
        if (!parse_script_number(value, entry.cull_distance)) entry.value_unreadable = true;
    } else {
        note_other_key(entry, key, seen);
    }
}

// The out-of-range answer of a number that does not fit a double: its sign's infinity when
// the exponent is positive, else zero.
double out_of_range_value(std::string_view number) {
    const bool negative = !number.empty() && number[0] == '-';
    const std::size_t e = number.find_first_of("eE");
    // Only the sign after the exponent letter tells the two cases apart: 1e-999 is too small and
    // gives 0, while -1e999 is too large and gives minus infinity.
    const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
    if (tiny) return negative ? -0.0 : 0.0;
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
}

// A brace or "=" where a key of an entry's block should stand: the entry is marked and the
// value behind it passed over, with one "=" after it.
void pass_stray_token(ScriptReader& reader, MeshEntry& entry, int depth) {
    entry.value_unreadable = true;
    // skip_value does nothing at an "=", so the test below is also what moves the reading past a
    // lone one; without it the loop in read_entry_block would not end.
    skip_value(reader, depth);
    if (is(reader, TokenKind::equals)) next_token(reader);
}

// At a key of an entry's block: consumes it and its "=", or marks the entry when no "="
// follows (the next token is then read as the next key).
bool take_key(ScriptReader& reader, MeshEntry& entry) {
    next_token(reader);
    if (!is(reader, TokenKind::equals)) {
        entry.value_unreadable = true;
        return false;
    }
    next_token(reader);
    return true;
}

// The loop of an entry's block and of its animation blocks, up to the block's "}" (the end
// of the text inside it is an error): each key with "=" goes to `value` at its value.
template <typename OnValue>
void read_entry_block(ScriptReader& reader, MeshEntry& entry, int depth, OnValue value) {
    while (!reader.error) {
        switch (reader.current.kind) {
            case TokenKind::end:
                reader.error = true;
                return;
            case TokenKind::close:
                next_token(reader);
                return;
            case TokenKind::open:
            case TokenKind::equals:
                pass_stray_token(reader, entry, depth);
                break;
            case TokenKind::word: {
                // The key is a view into the text and not into the token, so it stays valid while
                // take_key and the callback move the reader on.
                const std::string_view key = reader.current.text;
                if (take_key(reader, entry)) value(key);
                break;
            }
        }
    }
}

}  // namespace

bool parse_script_number(std::string_view word, float& value) {
    // std::from_chars takes no leading plus, so it is removed first.
    if (!word.empty() && word[0] == '+') word.remove_prefix(1);
    double parsed = 0;
    const char* first = word.data();
    const char* last = word.data() + word.size();
    const std::from_chars_result read =
        std::from_chars(first, last, parsed, std::chars_format::general);
    if (read.ec == std::errc::invalid_argument) return false;
    if (read.ec == std::errc::result_out_of_range) {
        parsed =
            out_of_range_value(std::string_view(first, static_cast<std::size_t>(read.ptr - first)));
    }
    // Converting a finite double beyond the float range is undefined behaviour in C++, so such a
    // value becomes infinity first: 1e39 fits a double but exceeds the largest float, about
    // 3.4e38.
    if (std::isfinite(parsed) && std::fabs(parsed) > std::numeric_limits<float>::max()) {
        parsed = parsed < 0 ? -std::numeric_limits<double>::infinity()
                            : std::numeric_limits<double>::infinity();
    }
    value = static_cast<float>(parsed);
    return true;
}

void next_token(ScriptReader& reader) {
    const std::string_view text = reader.text;
    std::size_t& at = reader.position;
    for (;;) {
        while (at < text.size() && is_blank(text[at])) ++at;
        if (at < text.size() && text[at] == '#') {
            const std::size_t line_end = text.find('\n', at);
            at = line_end == std::string_view::npos ? text.size() : line_end;
            continue;
        }
        break;
    }
    if (at >= text.size()) {
        reader.current = {TokenKind::end, {}};
        return;
    }
    const char c = text[at];
    if (c == '{' || c == '}' || c == '=') {
        const TokenKind kind =
            c == '{' ? TokenKind::open : (c == '}' ? TokenKind::close : TokenKind::equals);
        reader.current = {kind, text.substr(at, 1)};
        ++at;
        return;
    }
    // Quotes have no escapes: the word runs to the next quote, or to the end of the text when none
    // follows. The token drops the quotes and is an ordinary word, so a quoted key or number is
    // read like a bare one.
    if (c == '"') {
        const std::size_t close = text.find('"', at + 1);
        const std::size_t end = close == std::string_view::npos ? text.size() : close;
        reader.current = {TokenKind::word, text.substr(at + 1, end - at - 1)};
        at = close == std::string_view::npos ? text.size() : close + 1;
        return;
    }
    const std::size_t start = at;
    while (at < text.size() && !ends_bare_word(text[at])) ++at;
    reader.current = {TokenKind::word, text.substr(start, at - start)};
}

void note_other_key(MeshEntry& entry, std::string_view key, KeySet& seen) {
    std::string lower = lower_ascii(key);
    // insert copies the string into the set, which leaves lower free to be moved into the list.
    // Foo and FOO in one entry give a single foo.
    if (seen.insert(lower).second) entry.other_keys.push_back(std::move(lower));
}

// Runs a block through read_block with a throwaway list, so its braces and depth are still checked
// but pdxmesh blocks inside it are not kept. A "}", an "=" or the end stays the current token for
// the caller to judge.
void skip_value(ScriptReader& reader, int depth) {
    if (is(reader, TokenKind::open)) {
        next_token(reader);
        std::vector<MeshEntry> dropped;
        read_block(reader, dropped, depth + 1, true);
    } else if (is(reader, TokenKind::word)) {
        next_token(reader);
    }
}

// At the top level, with inside false, the end of the text is the normal finish and a "}" is an
// error; inside a block it is the other way round. Depth 0 is the top level, so 64 nested braces
// are accepted and the 65th sets the error.
void read_block(ScriptReader& reader, std::vector<MeshEntry>& entries, int depth, bool inside) {
    if (too_deep(reader, depth)) return;
    while (!reader.error && !reader.too_many) {
        switch (reader.current.kind) {
            case TokenKind::end:
                if (inside) reader.error = true;
                return;
            case TokenKind::close:
                if (!inside) {
                    reader.error = true;
                    return;
                }
                next_token(reader);
                return;
            case TokenKind::open:
                next_token(reader);
                read_block(reader, entries, depth + 1, true);
                break;
            case TokenKind::equals:
                next_token(reader);
                break;
            case TokenKind::word: {
                const std::string_view key = reader.current.text;
                next_token(reader);
                if (!is(reader, TokenKind::equals)) break;  // a bare value in a list
                next_token(reader);
                if (!is(reader, TokenKind::open)) {
                    skip_value(reader, depth);
                } else if (equal_ignoring_case(key, "pdxmesh")) {
                    next_token(reader);
                    MeshEntry entry;
                    read_pdxmesh_block(reader, entry, depth + 1);
                    entries.push_back(std::move(entry));
                    if (entries.size() > reader.max_entries) reader.too_many = true;
                } else {
                    next_token(reader);
                    read_block(reader, entries, depth + 1, true);
                }
                break;
            }
        }
    }
}

void read_pdxmesh_block(ScriptReader& reader, MeshEntry& entry, int depth) {
    if (too_deep(reader, depth)) return;
    KeySet seen;
    read_entry_block(reader, entry, depth, [&](std::string_view key) {
        if (is(reader, TokenKind::open)) {
            if (equal_ignoring_case(key, "animation")) {
                next_token(reader);
                AnimationEntry animation;
                read_animation_block(reader, animation, entry, depth + 1);
                entry.animations.push_back(std::move(animation));
            } else {
                note_other_key(entry, key, seen);
                skip_value(reader, depth);
            }
        } else if (is(reader, TokenKind::word)) {
            read_mesh_value(entry, key, reader.current.text, seen);
            next_token(reader);
        } else {
            // A "}", an "=" or the end stands where the value should be. It is left unread so that
            // the loop closes the block, passes the stray "=" or reports the error.
            entry.value_unreadable = true;
        }
    });
}

void read_animation_block(ScriptReader& reader, AnimationEntry& animation, MeshEntry& entry,
                          int depth) {
    if (too_deep(reader, depth)) return;
    read_entry_block(reader, entry, depth, [&](std::string_view key) {
        if (!is(reader, TokenKind::word)) {
            entry.value_unreadable = true;
            skip_value(reader, depth);
            return;
        }
        if (equal_ignoring_case(key, "id")) {
            animation.id = std::string(reader.current.text);
        } else if (equal_ignoring_case(key, "type")) {
            animation.type = std::string(reader.current.text);
        } else {
            entry.value_unreadable = true;
        }
        next_token(reader);
    });
}

MeshEntries read_pdxmesh_entries(std::string_view text, std::size_t max_entries) {
    if (text.starts_with(trevn::kUtf8Bom)) text.remove_prefix(trevn::kUtf8Bom.size());
    ScriptReader reader;
    reader.text = text;
    reader.max_entries = max_entries;
    next_token(reader);
    MeshEntries result;
    read_block(reader, result.entries, 0, false);
    // Tested before the error, because a reading that stopped at the limit can stand short of the
    // end, which the next test would call malformed.
    if (reader.too_many) {
        result.entries.clear();
        result.too_many = true;
        return result;
    }
    if (reader.error || !is(reader, TokenKind::end)) {
        result.entries.clear();
        result.malformed = true;
    }
    return result;
}

}  // namespace model_reload
