// The TOML library's implementation, compiled once for the whole project.
#define TOML_IMPLEMENTATION
#include "core/formats/toml_library.h"

#include <string>
#include <vector>

namespace trevn {
namespace {

// Deeper than the library's own limit on nested arrays and inline tables (256), so the
// library has refused the text before the scan would stop.
constexpr std::size_t kOpenLimit = 1024;

// The scan follows the library's grammar closely enough to see every key and header it
// would read before its first error; after an error it only has to keep going, in linear
// time, whatever the bytes.
class KeyPathScan {
public:
    explicit KeyPathScan(std::string_view text) : text_(text) {
        if (text_.starts_with("\xEF\xBB\xBF")) at_ = 3;
    }

    TomlDepthProblem run();

private:
    // An open inline table or array, with the parts of the key path that leads into it.
    struct Open {
        char kind;  // '{' or '['
        std::uint32_t parts;
    };
    enum class Mode { line_start, rest_of_line, key_in_table, value, after_value };

    bool done() const { return at_ >= text_.size(); }
    char peek(std::size_t ahead = 0) const {
        return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
    }
    void step() {
        if (text_[at_] == '\n') {
            ++line_;
            line_begin_ = at_ + 1;
        }
        ++at_;
    }
    void skip_blanks() {
        while (!done() && (peek() == ' ' || peek() == '\t' || peek() == '\r')) step();
    }
    void skip_comment() {
        while (!done() && peek() != '\n') step();
    }
    // Blanks, line breaks and comments, as inside an array.
    void skip_space() {
        for (;;) {
            skip_blanks();
            if (peek() == '#') {
                skip_comment();
            } else if (!done() && peek() == '\n') {
                step();
            } else {
                return;
            }
        }
    }
    void skip_string();
    std::uint32_t read_key_path();
    bool over(std::uint32_t parts) const { return parts > kTomlKeyPathLimit; }
    TomlDepthProblem problem_at(std::uint32_t line, std::size_t begin) const {
        return {line, static_cast<std::uint32_t>(begin - line_begin_ + 1)};
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::uint32_t line_ = 1;
    std::size_t line_begin_ = 0;
};

// A basic or literal string, on one line or over several; at its opening quote.
void KeyPathScan::skip_string() {
    const char quote = peek();
    const bool escapes = quote == '"';
    if (peek(1) == quote && peek(2) == quote) {
        for (int i = 0; i < 3; ++i) step();
        while (!done()) {
            if (escapes && peek() == '\\') {
                step();
                if (!done()) step();
            } else if (peek() == quote && peek(1) == quote && peek(2) == quote) {
                // Up to two more quotes still belong to the text.
                for (int i = 0; i < 5 && peek() == quote; ++i) step();
                return;
            } else {
                step();
            }
        }
        return;
    }
    step();
    while (!done() && peek() != '\n') {
        const char c = peek();
        step();
        if (c == quote) return;
        if (escapes && c == '\\' && !done() && peek() != '\n') step();
    }
}

// A key or header path: parts separated by dots, each bare or quoted, with blanks around the
// dots. Always counts at least one part; stops before what cannot continue the path.
std::uint32_t KeyPathScan::read_key_path() {
    std::uint32_t parts = 1;
    for (;;) {
        skip_blanks();
        if (peek() == '"' || peek() == '\'') {
            skip_string();
        } else {
            while (!done()) {
                const char c = peek();
                if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '.' || c == '=' ||
                    c == '[' || c == ']' || c == '{' || c == '}' || c == ',' || c == '#' ||
                    c == '"' || c == '\'') {
                    break;
                }
                step();
            }
        }
        skip_blanks();
        if (done() || peek() != '.') return parts;
        step();
        if (parts < UINT32_MAX) ++parts;
    }
}

TomlDepthProblem KeyPathScan::run() {
    std::vector<Open> open;
    std::uint32_t header_parts = 0;
    std::uint32_t value_parts = 0;  // the key path leading to the value about to be read
    Mode mode = Mode::line_start;
    while (!done()) {
        switch (mode) {
            case Mode::line_start: {
                skip_blanks();
                if (done()) break;
                const char c = peek();
                if (c == '\n') {
                    step();
                } else if (c == '#') {
                    skip_comment();
                } else if (c == '[') {
                    const std::uint32_t line = line_;
                    const std::size_t begin = at_;
                    step();
                    if (peek() == '[') step();
                    header_parts = read_key_path();
                    if (over(header_parts)) return problem_at(line, begin);
                    mode = Mode::rest_of_line;
                } else {
                    const std::uint32_t line = line_;
                    const std::size_t begin = at_;
                    const std::uint32_t parts = header_parts + read_key_path();
                    if (over(parts)) return problem_at(line, begin);
                    if (peek() == '=') {
                        step();
                        value_parts = parts;
                        mode = Mode::value;
                    } else {
                        mode = Mode::rest_of_line;
                    }
                }
                break;
            }
            case Mode::rest_of_line:
                skip_comment();
                mode = Mode::line_start;
                break;
            case Mode::key_in_table: {
                skip_space();
                if (done()) break;
                const char c = peek();
                if (c == '}' || c == ']') {
                    step();
                    open.pop_back();
                    mode = Mode::after_value;
                } else if (c == ',') {
                    step();
                } else {
                    const std::uint32_t line = line_;
                    const std::size_t begin = at_;
                    const std::uint32_t parts = open.back().parts + read_key_path();
                    if (over(parts)) return problem_at(line, begin);
                    if (peek() == '=') step();
                    value_parts = parts;
                    mode = Mode::value;
                }
                break;
            }
            case Mode::value: {
                if (open.empty()) {
                    skip_blanks();
                } else {
                    skip_space();
                }
                if (done()) break;
                const char c = peek();
                if (open.empty() && (c == '\n' || c == '#')) {
                    mode = Mode::rest_of_line;
                } else if (c == '"' || c == '\'') {
                    skip_string();
                    mode = Mode::after_value;
                } else if (c == '{' || c == '[') {
                    step();
                    if (open.size() >= kOpenLimit) return {};
                    open.push_back({c, value_parts});
                    mode = c == '{' ? Mode::key_in_table : Mode::value;
                } else if (!open.empty() && (c == '}' || c == ']')) {
                    step();
                    open.pop_back();
                    mode = Mode::after_value;
                } else if (c == ',') {
                    step();
                } else {
                    // A number, date, boolean, or bytes the library will refuse.
                    while (!done()) {
                        const char d = peek();
                        if (d == ' ' || d == '\t' || d == '\r' || d == '\n' || d == ',' ||
                            d == ']' || d == '}' || d == '#') {
                            break;
                        }
                        step();
                    }
                    mode = Mode::after_value;
                }
                break;
            }
            case Mode::after_value: {
                if (open.empty()) {
                    mode = Mode::rest_of_line;
                    break;
                }
                skip_space();
                if (done()) break;
                const char c = peek();
                step();
                if (c == ',') {
                    if (open.back().kind == '{') {
                        mode = Mode::key_in_table;
                    } else {
                        value_parts = open.back().parts;
                        mode = Mode::value;
                    }
                } else if (c == '}' || c == ']') {
                    open.pop_back();
                }
                break;
            }
        }
    }
    return {};
}

}  // namespace

TomlDepthProblem find_deep_key_path(std::string_view text) {
    return KeyPathScan(text).run();
}

toml::table parse_toml(std::string_view text, std::string_view source_path) {
    const TomlDepthProblem deep = find_deep_key_path(text);
    if (deep.line != 0) {
        const std::string description =
            "key path with more than " + std::to_string(kTomlKeyPathLimit) + " parts";
        throw toml::parse_error(description.c_str(), toml::source_position{deep.line, deep.column},
                                source_path.empty()
                                    ? toml::source_path_ptr{}
                                    : std::make_shared<const std::string>(source_path));
    }
    return toml::parse(text, source_path);
}

}  // namespace trevn
