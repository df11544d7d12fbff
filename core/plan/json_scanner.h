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

// How a JSON string is read. Strict refuses a control byte, an unknown escape and a lone
// surrogate; lenient (crash reports, read even when a hand or an older build wrote them) keeps
// the byte, the escaped character and the surrogate as they stand.
enum class JsonStrings { strict, lenient };

// One JSON string whose double quote is at pos, unescaped to UTF-8; none when there is none or
// it is invalid in that mode or has no closing quote. On success pos moves past the quote.
std::optional<std::string> read_json_string(std::string_view text, std::size_t& pos,
                                            JsonStrings mode);

// The strings of the member enabled_mods of a dlc_load.json text; on failure none, with
// error set to one of the fixed texts the playset note shows.
std::optional<std::vector<std::string>> parse_enabled_mods_json(std::string_view text,
                                                                std::string& error);

}  // namespace trevn
