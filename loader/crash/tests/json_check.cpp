/*
 * Checks a text against JSON's grammar by recursive descent, without building any value. One
 * Reader walks the text with a single position that its parsing methods share: value looks at the
 * next byte, picks the method for it, and calls itself for the contents of arrays and objects. A
 * failure travels up as false through the levels, while the first message and its position are
 * kept.
 */
#include "loader/crash/tests/json_check.h"

#include "core/base/utf8.h"

namespace trevn::test {
namespace {

struct Reader {
    std::string_view text;
    size_t pos = 0;
    std::string error;

    // The first message wins. For example, [1,] gives "unexpected byte at byte 3", because after
    // the comma the closing bracket is read as a value.
    bool fail(const char* what) {
        if (error.empty()) error = std::string(what) + " at byte " + std::to_string(pos);
        return false;
    }
    void space() {
        while (pos < text.size() &&
               (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n'))
            ++pos;
    }
    bool literal(std::string_view word) {
        if (text.substr(pos, word.size()) != word) return fail("unknown literal");
        pos += word.size();
        return true;
    }
    // Records no error itself; each caller names the part that lacked its digits.
    bool digits() {
        const size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
        return pos > start;
    }
    bool number() {
        if (pos < text.size() && text[pos] == '-') ++pos;
        // A leading zero stands alone, so 01 stops after the 0 and is refused at byte 1 as bytes
        // after the value.
        if (pos < text.size() && text[pos] == '0') {
            ++pos;
        } else if (!digits()) {
            return fail("bad number");
        }
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            if (!digits()) return fail("bad fraction");
        }
        if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
            ++pos;
            if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
            if (!digits()) return fail("bad exponent");
        }
        return true;
    }
    // Must be entered on the opening quote, which both callers have checked.
    bool string() {
        ++pos;  // the opening quote
        while (pos < text.size()) {
            const auto c = static_cast<unsigned char>(text[pos]);
            if (c == '"') {
                ++pos;
                return true;
            }
            if (c < 0x20) return fail("raw control byte in a string");
            if (c == '\\') {
                if (pos + 1 >= text.size()) return fail("escape at the end");
                const char e = text[pos + 1];
                if (e == 'u') {
                    // Four hex digits follow the backslash and the u, so the whole escape is six
                    // bytes.
                    if (!parse_hex4(text, pos + 2)) return fail("bad \\u escape");
                    pos += 6;
                } else if (std::string_view("\"\\/bfnrt").find(e) != std::string_view::npos) {
                    pos += 2;
                } else {
                    return fail("bad escape");
                }
                continue;
            }
            // Steps over whole sequences. A length of 0 has to end the loop, since the position
            // would no longer move.
            const size_t length = utf8_sequence_length(text, pos);
            if (length == 0) return fail("invalid UTF-8");
            pos += length;
        }
        return fail("unclosed string");
    }
    bool value(int depth) {
        // Bounds the recursion: depth starts at 0, so 65 nested containers pass and a 66th fails.
        if (depth > 64) return fail("too deep");
        space();
        if (pos >= text.size()) return fail("missing value");
        const char c = text[pos];
        if (c == '"') return string();
        if (c == 't') return literal("true");
        if (c == 'f') return literal("false");
        if (c == 'n') return literal("null");
        if (c == '-' || (c >= '0' && c <= '9')) return number();
        if (c != '{' && c != '[') return fail("unexpected byte");
        const bool object = c == '{';
        const char close = object ? '}' : ']';
        ++pos;
        space();
        // Only here may a container close without an element. After a comma a key or value must
        // follow, so {"a":1,} ends in "missing key at byte 7".
        if (pos < text.size() && text[pos] == close) {
            ++pos;
            return true;
        }
        for (;;) {
            if (object) {
                space();
                if (pos >= text.size() || text[pos] != '"') return fail("missing key");
                if (!string()) return false;
                space();
                if (pos >= text.size() || text[pos] != ':') return fail("missing colon");
                ++pos;
            }
            if (!value(depth + 1)) return false;
            space();
            if (pos >= text.size()) return fail("unclosed container");
            if (text[pos] == close) {
                ++pos;
                return true;
            }
            if (text[pos] != ',') return fail("missing comma");
            ++pos;
        }
    }
};

}  // namespace

bool is_strict_json(std::string_view text, std::string& error) {
    Reader reader;
    reader.text = text;
    bool ok = reader.value(0);
    if (ok) {
        reader.space();
        if (reader.pos != text.size()) ok = reader.fail("bytes after the value");
    }
    // On success this empties the caller's string, since nothing was recorded.
    error = reader.error;
    return ok;
}

}  // namespace trevn::test
