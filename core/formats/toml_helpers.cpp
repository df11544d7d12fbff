/*
 * Turns parsed tables back into file order and writes strings and floating-point numbers as TOML
 * text. The functions share no state and can be called in any order.
 */
#include "core/formats/toml_helpers.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace trevn {

std::vector<TableKey> table_keys(const toml::table& table) {
    struct Entry {
        TableKey key;
        std::uint32_t column = 0;
    };
    std::vector<Entry> entries;
    entries.reserve(table.size());
    for (const auto& [key, value] : table) {
        const auto& begin = key.source().begin;
        // The value is a pointer into the table, so the result must not outlive the parsed
        // document.
        entries.push_back({{std::string(key.str()), &value, begin.line}, begin.column});
    }
    // The column decides between keys on one line: { b = 1, a = 2 } is stored as a, b and comes
    // out as b, a.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.key.line != b.key.line) return a.key.line < b.key.line;
        return a.column < b.column;
    });
    std::vector<TableKey> keys;
    keys.reserve(entries.size());
    for (auto& entry : entries) keys.push_back(std::move(entry.key));
    return keys;
}

std::string toml_quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the control
        // character test below.
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04X", byte);
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

std::string toml_float_text(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminator, so the end pointer sets the length.
    std::string text(buffer, result.ptr);
    // Without a point, an exponent or the n of inf/nan, TOML would read an integer.
    if (text.find_first_of(".en") == std::string::npos) text += ".0";
    return text;
}

}  // namespace trevn
