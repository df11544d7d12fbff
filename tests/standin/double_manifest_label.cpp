#include "tests/standin/double_manifest_label.h"

#include <cstdint>

#include "core/base/utf8.h"

namespace trevn::standin {
namespace {

// The key/value lines of a TOML text's top-level table, up to its first table header. Only
// what TOML allows must be read right: at anything else the walk stops, and the text counts
// as none (the loader, which refuses such a text, loaded no plugin from it). Every step moves
// forward, so any bytes are read in one pass.
class TopLevelWalk {
public:
    explicit TopLevelWalk(std::string_view text) : text_(text) {
        if (text_.starts_with("\xEF\xBB\xBF")) at_ = 3;
    }

    // Reads the table; the strings of the keys `id` and `version` go to `id` and `version`.
    // False when the text is not TOML as far as it was read.
    bool read(std::string& id, bool& has_id, std::string& version, bool& has_version);

private:
    bool done() const { return at_ >= text_.size(); }
    char peek(std::size_t ahead = 0) const {
        return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
    }
    void skip_blanks() {
        while (peek() == ' ' || peek() == '\t') ++at_;
    }
    void skip_comment() {
        while (!done() && peek() != '\n') ++at_;
    }
    // Steps over a line feed or CR LF; false when none stands here.
    bool skip_line_break() {
        if (peek() == '\n') {
            at_ += 1;
        } else if (peek() == '\r' && peek(1) == '\n') {
            at_ += 2;
        } else {
            return false;
        }
        return true;
    }
    bool read_string(std::string* out, bool one_line_only);
    bool read_escape(std::string& out);
    bool read_key(std::string& key, bool& dotted);
    bool skip_value();
    bool skip_nested();

    std::string_view text_;
    std::size_t at_ = 0;
};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An escape of a basic string, at its backslash: the escapes of TOML 1.0, no others.
bool TopLevelWalk::read_escape(std::string& out) {
    const char kind = peek(1);
    at_ += 2;
    static constexpr char kShort[][2] = {{'b', '\b'}, {'t', '\t'}, {'n', '\n'}, {'f', '\f'},
                                         {'r', '\r'}, {'"', '"'},  {'\\', '\\'}};
    for (const auto& [letter, byte] : kShort) {
        if (kind == letter) {
            out += byte;
            return true;
        }
    }
    if (kind != 'u' && kind != 'U') return false;
    std::uint32_t code = 0;
    for (int i = 0; i < (kind == 'u' ? 4 : 8); ++i) {
        const int digit = hex_digit(peek());
        if (digit < 0) return false;
        code = code * 16 + static_cast<std::uint32_t>(digit);
        ++at_;
    }
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    append_utf8(out, code);
    return true;
}

// A string at its opening quote, into `out` unless that is null. A key is a string on one
// line only.
bool TopLevelWalk::read_string(std::string* out, bool one_line_only) {
    std::string ignored;
    std::string& text = out != nullptr ? *out : ignored;
    const char quote = peek();
    const bool basic = quote == '"';
    if (!one_line_only && peek(1) == quote && peek(2) == quote) {
        at_ += 3;
        skip_line_break();  // a line break right after the opening quotes is not part of it
        while (!done()) {
            if (peek() == quote && peek(1) == quote && peek(2) == quote) {
                // Up to two more quotes before the closing three belong to the text.
                std::size_t quotes = 3;
                while (quotes < 6 && peek(quotes) == quote) ++quotes;
                if (quotes == 6) return false;
                text.append(quotes - 3, quote);
                at_ += quotes;
                return true;
            }
            if (basic && peek() == '\\') {
                // A backslash at the end of a line drops the line break and the blanks and
                // line breaks after it.
                std::size_t after = at_ + 1;
                while (after < text_.size() && (text_[after] == ' ' || text_[after] == '\t')) {
                    ++after;
                }
                if (after < text_.size() && (text_[after] == '\n' || text_[after] == '\r')) {
                    at_ = after;
                    while (skip_line_break() || peek() == ' ' || peek() == '\t') {
                        skip_blanks();
                    }
                    continue;
                }
                if (!read_escape(text)) return false;
                continue;
            }
            if (skip_line_break()) {
                text += '\n';
                continue;
            }
            text += peek();
            ++at_;
        }
        return false;
    }
    ++at_;
    while (!done() && peek() != '\n' && peek() != '\r') {
        if (peek() == quote) {
            ++at_;
            return true;
        }
        if (basic && peek() == '\\') {
            if (!read_escape(text)) return false;
            continue;
        }
        text += peek();
        ++at_;
    }
    return false;
}

// A key: bare or quoted parts with dots between them, blanks around the dots.
bool TopLevelWalk::read_key(std::string& key, bool& dotted) {
    dotted = false;
    for (;;) {
        key.clear();
        if (peek() == '"' || peek() == '\'') {
            if (!read_string(&key, true)) return false;
        } else {
            const std::size_t begin = at_;
            while (!done()) {
                const char c = peek();
                if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-')) {
                    break;
                }
                ++at_;
            }
            if (at_ == begin) return false;
            key.assign(text_.substr(begin, at_ - begin));
        }
        skip_blanks();
        if (peek() != '.') return true;
        ++at_;
        skip_blanks();
        dotted = true;
    }
}

// An array or an inline table, at its opening bracket, with all it holds.
bool TopLevelWalk::skip_nested() {
    std::size_t depth = 0;
    while (!done()) {
        const char c = peek();
        if (c == '"' || c == '\'') {
            if (!read_string(nullptr, false)) return false;
            continue;
        }
        if (c == '#') {
            skip_comment();
            continue;
        }
        ++at_;
        if (c == '[' || c == '{') ++depth;
        if ((c == ']' || c == '}') && --depth == 0) return true;
    }
    return false;
}

// Any value, at its first byte: a string, an array or inline table, or a number, boolean or
// date, which runs to the comment or the end of the line (a date may hold a blank).
bool TopLevelWalk::skip_value() {
    const char c = peek();
    if (c == '"' || c == '\'') return read_string(nullptr, false);
    if (c == '[' || c == '{') return skip_nested();
    const std::size_t begin = at_;
    while (!done() && peek() != '#' && peek() != '\n' && peek() != '\r') ++at_;
    return at_ > begin;
}

bool TopLevelWalk::read(std::string& id, bool& has_id, std::string& version, bool& has_version) {
    for (;;) {
        skip_blanks();
        if (peek() == '#') skip_comment();
        if (done()) return true;
        if (skip_line_break()) continue;
        if (peek() == '[') return true;  // the first table header ends the top-level table
        std::string key;
        bool dotted = false;
        if (!read_key(key, dotted) || peek() != '=') return false;
        ++at_;
        skip_blanks();
        const bool string_value = peek() == '"' || peek() == '\'';
        if (!dotted && string_value && (key == "id" || key == "version")) {
            std::string& value = key == "id" ? id : version;
            value.clear();
            if (!read_string(&value, false)) return false;
            (key == "id" ? has_id : has_version) = true;
        } else if (!skip_value()) {
            return false;
        }
        skip_blanks();
        if (peek() == '#') skip_comment();
        if (!done() && !skip_line_break()) return false;
    }
}

bool is_version_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::string manifest_label(std::string_view text) {
    std::string id;
    std::string version;
    bool has_id = false;
    bool has_version = false;
    if (!TopLevelWalk(text).read(id, has_id, version, has_version) || !has_id || !has_version) {
        return {};
    }
    // The loader's version reading: blanks around it dropped, then build metadata.
    std::string_view shown = version;
    while (!shown.empty() && is_version_blank(shown.front())) shown.remove_prefix(1);
    while (!shown.empty() && is_version_blank(shown.back())) shown.remove_suffix(1);
    shown = shown.substr(0, shown.find('+'));
    return id + " " + std::string(shown);
}

}  // namespace trevn::standin
