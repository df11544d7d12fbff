#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevn {

// A forward-only read position in a JSON text. It builds no document: callers read the
// strings they want and skip the rest. Whitespace is space, tab, carriage return and line
// feed only.
struct JsonScanner {
    std::string_view text;  // not owned
    std::size_t pos = 0;

    void skip_whitespace();
    bool at_end() const { return pos >= text.size(); }
    // The byte at the position, or 0 at the end.
    char peek() const { return at_end() ? '\0' : text[pos]; }

    // One string at the position (after whitespace), unescaped to UTF-8; none when there is
    // no string or it is invalid (control byte, bad escape, lone surrogate, no closing quote).
    std::optional<std::string> read_string();

    // Skips one value; fails at the end of the text, on malformed structure, or when nesting
    // goes deeper than 64 levels below the depth given.
    bool skip_value(int depth);
};

// The strings of the member enabled_mods of a dlc_load.json text; on failure none, with
// error set to one of the fixed texts the playset note shows.
std::optional<std::vector<std::string>> parse_enabled_mods_json(std::string_view text,
                                                                std::string& error);

}  // namespace trevn
