/*
 * Parses JSON text by recursive descent over one cursor that all the reading functions share and
 * move forward. Dispatch happens on the first byte of a value; arrays and objects call back into
 * that dispatch with a depth one higher, and whatever is no other kind of value ends up in the
 * number reader. A failing function leaves the cursor at the byte to blame and answers false,
 * which passes straight up through its callers. The entry point then joins message and offset, and
 * drops the partly built value.
 */
#include "manager/json/json_reader.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace trevn::manager {

// The cursor of one reading. The first error is the one reported: every reading function
// answers false at once after setting it, so nothing reads past it.
struct JsonReader {
    // Borrowed from the caller and bounded by length, so the text needs no terminating NUL and may
    // contain one.
    const char* text = nullptr;
    std::size_t length = 0;
    std::size_t position = 0;
    std::string error;
};

namespace {

constexpr int kMaxDepth = 64;

// Up to this many members a repeated key is found by a scan; past it by a set, so that an
// object of a million members costs no more than a million lookups.
constexpr std::size_t kScanMembers = 16;

// Returns false so that callers can fail in one statement. The offset is not stored here: it is
// read from position at the very end, so a caller that wants to blame an earlier byte moves
// position back first.
bool fail(JsonReader& reader, const char* message) {
    if (reader.error.empty()) reader.error = message;
    return false;
}

bool at_end(const JsonReader& reader) {
    return reader.position >= reader.length;
}

// Does no bounds check; the caller must have ruled out at_end.
char peek(const JsonReader& reader) {
    return reader.text[reader.position];
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

void skip_whitespace(JsonReader& reader) {
    while (!at_end(reader)) {
        const char c = peek(reader);
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return;
        ++reader.position;
    }
}

// Matches a prefix and does not look at what follows: in "truex" the word is taken and the x is
// left for the caller to refuse.
bool take_literal(JsonReader& reader, std::string_view word) {
    const std::string_view rest(reader.text + reader.position, reader.length - reader.position);
    if (!rest.starts_with(word)) return false;
    reader.position += word.size();
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Four hex digits at the position, or -1 (the position unchanged then).
int take_hex4(JsonReader& reader) {
    if (reader.length - reader.position < 4) return -1;
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hex_digit(reader.text[reader.position + i]);
        if (digit < 0) return -1;
        // For 20AC the value goes 2, 32, 522, 8364, which is 0x20AC.
        value = value * 16 + digit;
    }
    reader.position += 4;
    return value;
}

// The lead byte tells the length and each following byte carries six bits: 0x20AC becomes E2 82
// AC. The callers combine or refuse surrogates beforehand, so the largest code to arrive is
// 0x10FFFF.
void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// After the backslash and the u. Errors name the backslash that starts the escape.
bool read_unicode_escape(JsonReader& reader, std::size_t escape_start, std::string& out) {
    const int first = take_hex4(reader);
    // A low surrogate cannot come first, so it is refused together with missing or wrong hex
    // digits.
    if (first < 0 || (first >= 0xDC00 && first <= 0xDFFF)) {
        reader.position = escape_start;
        return fail(reader, "a bad \\u escape");
    }
    if (first < 0xD800 || first > 0xDBFF) {
        append_utf8(out, static_cast<std::uint32_t>(first));
        return true;
    }
    // Staying at -1 when no second escape follows lets the one range test below cover an absent, a
    // malformed and an unsuitable second half.
    int second = -1;
    if (reader.length - reader.position >= 2 && peek(reader) == '\\' &&
        reader.text[reader.position + 1] == 'u') {
        reader.position += 2;
        second = take_hex4(reader);
    }
    if (second < 0xDC00 || second > 0xDFFF) {
        reader.position = escape_start;
        return fail(reader, "a lone surrogate");
    }
    // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0x3D * 0x400 + 0x200 =
    // 0x1F600.
    append_utf8(out, 0x10000 + static_cast<std::uint32_t>(first - 0xD800) * 0x400 +
                         static_cast<std::uint32_t>(second - 0xDC00));
    return true;
}

// At the opening quote. Bytes of 0x80 and above are kept as they are, valid UTF-8 or not.
bool read_string(JsonReader& reader, std::string& out) {
    // The callers have already seen the quote, so it is skipped unchecked. Text is appended to
    // out, which they pass in empty.
    ++reader.position;
    for (;;) {
        if (at_end(reader)) return fail(reader, "a string that does not end");
        const char c = peek(reader);
        if (c == '"') {
            ++reader.position;
            return true;
        }
        // The cast matters where char is signed: bytes of 0x80 and above would otherwise be
        // negative and count as control characters. A raw line break or tab inside a string is
        // refused here.
        if (static_cast<unsigned char>(c) < 0x20) return fail(reader, "a string that does not end");
        if (c != '\\') {
            out += c;
            ++reader.position;
            continue;
        }
        const std::size_t escape_start = reader.position;
        ++reader.position;
        if (at_end(reader)) return fail(reader, "a string that does not end");
        const char escaped = peek(reader);
        ++reader.position;
        switch (escaped) {
            case '"':
            case '\\':
            case '/':
                out += escaped;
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
            case 'u':
                if (!read_unicode_escape(reader, escape_start, out)) return false;
                break;
            default:
                reader.position = escape_start;
                return fail(reader, "a bad escape");
        }
    }
}

// Answers whether there was at least one digit, which a fraction and an exponent both require.
bool skip_digits(JsonReader& reader) {
    const std::size_t start = reader.position;
    while (!at_end(reader) && is_digit(peek(reader))) ++reader.position;
    return reader.position > start;
}

// Also the fallback for bytes that start no value at all, such as a stray letter or bracket, hence
// the general "expected a value".
bool read_number(JsonReader& reader, JsonValue& out) {
    const std::size_t start = reader.position;
    const bool negative = peek(reader) == '-';
    if (negative) ++reader.position;
    const std::size_t digits_start = reader.position;
    if (at_end(reader) || !is_digit(peek(reader))) return fail(reader, "expected a value");
    // A leading zero must stand alone before the fraction or exponent: 0, -0 and 0.5 pass, 01
    // fails at its second digit.
    if (peek(reader) == '0' && reader.position + 1 < reader.length &&
        is_digit(reader.text[reader.position + 1])) {
        ++reader.position;
        return fail(reader, "expected a value");
    }
    skip_digits(reader);
    const std::size_t digits_end = reader.position;
    bool plain = true;
    if (!at_end(reader) && peek(reader) == '.') {
        plain = false;
        ++reader.position;
        if (!skip_digits(reader)) return fail(reader, "a bad number");
    }
    if (!at_end(reader) && (peek(reader) == 'e' || peek(reader) == 'E')) {
        plain = false;
        ++reader.position;
        if (!at_end(reader) && (peek(reader) == '+' || peek(reader) == '-')) ++reader.position;
        if (!skip_digits(reader)) return fail(reader, "a bad number");
    }

    if (plain) {
        // The magnitude of INT64_MIN is one more than INT64_MAX: it is taken only for a
        // negative number, and the value is made by wrapping, never by negating a signed one.
        constexpr std::uint64_t kTenth = 922337203685477580;
        // Testing before the multiplication keeps the magnitude from overflowing:
        // 922337203685477580 followed by 7 is INT64_MAX, and a following 8 fits just for a
        // negative number.
        const unsigned last_digit = negative ? 8 : 7;
        std::uint64_t magnitude = 0;
        std::size_t at = digits_start;
        for (; at < digits_end; ++at) {
            const unsigned digit = static_cast<unsigned>(reader.text[at] - '0');
            if (magnitude > kTenth || (magnitude == kTenth && digit > last_digit)) break;
            magnitude = magnitude * 10 + digit;
        }
        // Stopping early means that the integer does not fit, and it is then read as a double:
        // 9223372036854775808 keeps integer false. A plain -0 fits and becomes the integer 0,
        // without its sign, while -0.0 takes the double path.
        if (at == digits_end) {
            out.kind = JsonKind::Number;
            out.integer = true;
            out.int_value = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
            out.number = static_cast<double>(out.int_value);
            return true;
        }
    }

    // std::from_chars for double is the conversion here: checked with this toolchain under
    // Wine, it reads the shortest round-trip texts back exactly, ignores the C locale, and
    // reports overflow and underflow as result_out_of_range.
    double value = 0.0;
    const char* first = reader.text + start;
    const char* last = reader.text + reader.position;
    const auto [end, code] = std::from_chars(first, last, value, std::chars_format::general);
    if (code != std::errc() || end != last || !std::isfinite(value)) {
        // Going back to the start makes the error name the whole number rather than the byte after
        // it.
        reader.position = start;
        return fail(reader, "a number out of range");
    }
    out.kind = JsonKind::Number;
    out.number = value;
    return true;
}

bool read_value(JsonReader& reader, JsonValue& out, int depth);

bool read_array(JsonReader& reader, JsonValue& out, int depth) {
    out.kind = JsonKind::Array;
    ++reader.position;
    skip_whitespace(reader);
    if (!at_end(reader) && peek(reader) == ']') {
        ++reader.position;
        return true;
    }
    for (;;) {
        // The element is read in place at the end of the vector; nested reads grow their own
        // vectors, so the reference stays valid. After a comma a value is required, so "[1,]"
        // fails at byte 3 with "expected a value".
        if (!read_value(reader, out.items.emplace_back(), depth + 1)) return false;
        skip_whitespace(reader);
        if (!at_end(reader) && peek(reader) == ',') {
            ++reader.position;
            continue;
        }
        if (!at_end(reader) && peek(reader) == ']') {
            ++reader.position;
            return true;
        }
        return fail(reader, "expected ',' or ']'");
    }
}

bool read_object(JsonReader& reader, JsonValue& out, int depth) {
    out.kind = JsonKind::Object;
    ++reader.position;
    skip_whitespace(reader);
    if (!at_end(reader) && peek(reader) == '}') {
        ++reader.position;
        return true;
    }
    std::unordered_set<std::string> keys;  // filled once the object outgrows a scan
    for (;;) {
        // Reached again after each comma, so a trailing one fails here: in {"a":1,} the error
        // names byte 7, the closing brace.
        if (at_end(reader) || peek(reader) != '"') return fail(reader, "expected a string");
        std::string key;
        if (!read_string(reader, key)) return false;
        skip_whitespace(reader);
        if (at_end(reader) || peek(reader) != ':') return fail(reader, "expected ':'");
        ++reader.position;
        JsonValue value;
        if (!read_value(reader, value, depth + 1)) return false;

        // The test runs after the value has been read, so the error points behind it:
        // {"a":1,"a":2} fails at byte 12.
        bool repeated = false;
        if (out.members.size() < kScanMembers) {
            for (const JsonMember& member : out.members) repeated = repeated || member.key == key;
        } else {
            // The first 16 members are compared directly. The 17th finds the set empty and copies
            // those 16 keys in; from then on one insert both tests and records a key.
            if (keys.empty()) {
                for (const JsonMember& member : out.members) keys.insert(member.key);
            }
            repeated = !keys.insert(key).second;
        }
        if (repeated) return fail(reader, "a key appears twice");
        out.members.push_back(JsonMember{std::move(key), std::move(value)});

        skip_whitespace(reader);
        if (!at_end(reader) && peek(reader) == ',') {
            ++reader.position;
            skip_whitespace(reader);
            continue;
        }
        if (!at_end(reader) && peek(reader) == '}') {
            ++reader.position;
            return true;
        }
        return fail(reader, "expected ',' or '}'");
    }
}

// The depth bounds the recursion: no text can take the reader deeper than 65 levels.
bool read_value(JsonReader& reader, JsonValue& out, int depth) {
    // Whitespace goes first so that an error names the byte where the value should start.
    skip_whitespace(reader);
    if (depth > kMaxDepth) return fail(reader, "nested too deeply");
    if (at_end(reader)) return fail(reader, "unexpected end");
    switch (peek(reader)) {
        case '{':
            return read_object(reader, out, depth);
        case '[':
            return read_array(reader, out, depth);
        case '"':
            out.kind = JsonKind::String;
            return read_string(reader, out.text);
        default:
            break;
    }
    // These branches set just what differs from a fresh JsonValue: false keeps the default
    // boolean, and null keeps the default kind. So out must be newly made, as it is in each call
    // here.
    if (take_literal(reader, "true")) {
        out.kind = JsonKind::Bool;
        out.boolean = true;
        return true;
    }
    if (take_literal(reader, "false")) {
        out.kind = JsonKind::Bool;
        return true;
    }
    if (take_literal(reader, "null")) return true;
    return read_number(reader, out);
}

}  // namespace

// On success error is left as it was. An empty text gives "unexpected end at byte 0", and "1 2"
// fails at byte 2, where the second number starts.
std::optional<JsonValue> parse_json(std::string_view text, std::string& error) {
    JsonReader reader;
    reader.text = text.data();
    reader.length = text.size();
    JsonValue value;
    bool ok = read_value(reader, value, 0);
    if (ok) {
        skip_whitespace(reader);
        if (!at_end(reader)) ok = fail(reader, "unexpected text after the value");
    }
    if (!ok) {
        error = reader.error + " at byte " + std::to_string(reader.position);
        return std::nullopt;
    }
    return value;
}

}  // namespace trevn::manager
