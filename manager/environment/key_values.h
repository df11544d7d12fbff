#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevn::manager {

struct KeyValuesEntry;

// One node of Steam's KeyValues text (libraryfolders.vdf, app manifests): either a value
// (`"key" "value"`) or an ordered list of children (`"key" { ... }`). Keys keep their order
// and may repeat. Texts are the file's bytes as read, normally UTF-8.
struct KeyValues {
    std::string value;
    std::vector<KeyValuesEntry> children;

    // The first child whose key equals `key` after ASCII lower-casing both, or null.
    const KeyValues* find(std::string_view key) const;
};

struct KeyValuesEntry {
    std::string key;
    KeyValues node;
};

// The parser's state over one text; the line counts LF bytes, also inside quoted strings.
struct KeyValuesReader {
    std::string_view text;
    std::size_t position = 0;
    std::size_t line = 1;
    int depth = 0;

    // Reads entries into `node` up to its closing brace, or to the end of the text at the
    // top level. False with the reason in `error`.
    bool parse_block(KeyValues& node, bool top_level, std::string& error);
    // One quoted or bare token into `out`; false with the reason in `error`.
    bool read_token(std::string& out, std::string& error);
    // Moves past white space, `//` comments and a byte-order mark at the very start.
    void skip_space();
};

// The root node of a whole KeyValues text, or none with the reason in `error`.
std::optional<KeyValues> parse_key_values(std::string_view text, std::string& error);

}  // namespace trevn::manager
