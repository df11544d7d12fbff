/*
 * Scans JSON text in place to pull out one thing, the string list of the top-level member
 * enabled_mods. read_json_string does the unescaping, strict or lenient; JsonScanner calls it in
 * strict mode on a position that each step moves forward, and skip_value passes over the members
 * nobody asked for. The two enabled_mods readers report trouble by throwing JsonFail, which
 * parse_enabled_mods_json catches and turns into its error text.
 */
#include "core/plan/json_scanner.h"

#include <cstdint>

#include "core/base/text.h"
#include "core/base/utf8.h"

namespace trevn {

namespace {

// Bounds the recursion of skip_value, so that deeply nested text fails instead of using up the
// stack.
constexpr int kMaxDepth = 64;

bool is_json_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool is_scalar_end(char c) {
    return c == ',' || c == '}' || c == ']' || is_json_space(c);
}

}  // namespace

void JsonScanner::skip_whitespace() {
    while (!at_end() && is_json_space(text[pos])) ++pos;
}

std::optional<std::string> JsonScanner::read_string() {
    skip_whitespace();
    return read_json_string(text, pos, JsonStrings::strict);
}

// Works on its own index and writes pos only at the closing quote, so a failed read leaves the
// caller's position where it was.
std::optional<std::string> read_json_string(std::string_view text, std::size_t& pos,
                                            JsonStrings mode) {
    const bool strict = mode == JsonStrings::strict;
    if (pos >= text.size() || text[pos] != '"') return std::nullopt;
    std::size_t at = pos + 1;
    std::string out;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"') {
            pos = at + 1;
            return out;
        }
        // The cast matters: where char is signed, UTF-8 bytes from 0x80 up are negative and would
        // be refused as control bytes.
        if (strict && static_cast<unsigned char>(c) < 0x20) return std::nullopt;
        if (c != '\\') {
            out += c;
            ++at;
            continue;
        }
        // A backslash as the last byte has no letter after it to read.
        if (at + 1 >= text.size()) return std::nullopt;
        const char letter = text[at + 1];
        at += 2;
        switch (letter) {
            case '"':
            case '/':
            case '\\':
                out += letter;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                const std::optional<std::uint32_t> high = parse_hex4(text, at);
                if (!high) return std::nullopt;
                at += 4;
                std::uint32_t code = *high;
                // 0xDC00 to 0xDFFF is the second half of a surrogate pair; met here, it has no
                // first half before it.
                const bool lone_low = code >= 0xDC00 && code <= 0xDFFF;
                if (strict && lone_low) return std::nullopt;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    std::optional<std::uint32_t> low;
                    if (text.compare(at, 2, "\\u") == 0) low = parse_hex4(text, at + 2);
                    if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                        at += 6;
                        code = (code - 0xD800) * 1024 + (*low - 0xDC00) + 0x10000;
                    } else if (strict) {
                        return std::nullopt;
                    }
                }
                // Lenient: a lone surrogate is written as it stands.
                append_utf8(out, code);
                break;
            }
            default:
                if (strict) return std::nullopt;
                out += letter;
                break;
        }
    }
    return std::nullopt;
}

// Checks structure, not scalars: a value that is no string, object or array is any run of bytes up
// to a comma, closing bracket or whitespace, so abc passes like true or 12. After a failure pos
// stays where the scan stopped, so the caller has to give up on the text.
bool JsonScanner::skip_value(int depth) {
    skip_whitespace();
    if (at_end() || depth > kMaxDepth) return false;
    const char first = text[pos];
    if (first == '"') return read_string().has_value();
    if (first == '{' || first == '[') {
        const bool object = first == '{';
        const char close = object ? '}' : ']';
        ++pos;
        skip_whitespace();
        // The empty container is settled here, because the loop below demands an element in each
        // round.
        if (peek() == close) {
            ++pos;
            return true;
        }
        for (;;) {
            if (object) {
                if (!read_string()) return false;
                skip_whitespace();
                if (peek() != ':') return false;
                ++pos;
            }
            if (!skip_value(depth + 1)) return false;
            skip_whitespace();
            if (at_end()) return false;
            if (text[pos] != ',') break;
            ++pos;
        }
        skip_whitespace();
        if (peek() != close) return false;
        ++pos;
        return true;
    }
    const std::size_t start = pos;
    while (!at_end() && !is_scalar_end(text[pos])) ++pos;
    // An empty run is no value: in [1,] the position stands on the closing bracket after the
    // comma, so the array is refused.
    return pos > start;
}

namespace {

// Carries a parse failure to the edge of parse_enabled_mods_json.
struct JsonFail {
    // Set from string literals, so the pointer is still good once the stack has unwound.
    const char* text;
};

constexpr const char* kNotObject = "not a JSON object";
constexpr const char* kNotValid = "not valid JSON";

// Leaves the position just past the closing bracket. A failure throws, so a partly read list never
// reaches the caller.
std::vector<std::string> read_enabled_mods_array(JsonScanner& scan) {
    scan.skip_whitespace();
    if (scan.peek() != '[') throw JsonFail{"enabled_mods is not an array"};
    ++scan.pos;
    std::vector<std::string> list;
    scan.skip_whitespace();
    if (scan.peek() == ']') {
        ++scan.pos;
        return list;
    }
    for (;;) {
        std::optional<std::string> element = scan.read_string();
        if (!element) throw JsonFail{"enabled_mods holds something other than strings"};
        list.push_back(std::move(*element));
        scan.skip_whitespace();
        const char next = scan.peek();
        if (!scan.at_end() && next == ',') {
            ++scan.pos;
            continue;
        }
        if (!scan.at_end() && next == ']') {
            ++scan.pos;
            return list;
        }
        throw JsonFail{"enabled_mods is not an array of strings"};
    }
}

// The whole text must be one object with only whitespace after it. A missing key or colon gives
// kNotObject, a bad skipped value or a bad ending kNotValid. An object without enabled_mods
// succeeds with an empty list.
std::vector<std::string> read_enabled_mods_object(std::string_view text) {
    // The scanner does not count a byte-order mark as whitespace, so left in place it would fail
    // the test for the opening brace.
    if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
    JsonScanner scan{text};
    scan.skip_whitespace();
    if (scan.at_end() || scan.peek() != '{') throw JsonFail{kNotObject};
    ++scan.pos;
    std::vector<std::string> kept;
    scan.skip_whitespace();
    if (scan.at_end() || scan.peek() != '}') {
        for (;;) {
            const std::optional<std::string> key = scan.read_string();
            if (!key) throw JsonFail{kNotObject};
            scan.skip_whitespace();
            if (scan.at_end() || scan.peek() != ':') throw JsonFail{kNotObject};
            ++scan.pos;
            // The key is compared after unescaping, so an escaped spelling matches too. Each
            // occurrence must be a valid array, even one that a later member replaces.
            if (*key == "enabled_mods") {
                // The last member of that name wins, as in most JSON readers.
                kept = read_enabled_mods_array(scan);
            } else if (!scan.skip_value(0)) {
                throw JsonFail{kNotValid};
            }
            scan.skip_whitespace();
            if (!scan.at_end() && scan.peek() == ',') {
                ++scan.pos;
                continue;
            }
            break;
        }
        if (scan.at_end() || scan.peek() != '}') throw JsonFail{kNotValid};
    }
    ++scan.pos;
    scan.skip_whitespace();
    if (!scan.at_end()) throw JsonFail{kNotValid};
    return kept;
}

}  // namespace

// error is written only on failure; after a success it still holds what the caller had in it.
std::optional<std::vector<std::string>> parse_enabled_mods_json(std::string_view text,
                                                                std::string& error) {
    try {
        return read_enabled_mods_object(text);
    } catch (const JsonFail& fail) {
        error = fail.text;
        return std::nullopt;
    }
}

}  // namespace trevn
