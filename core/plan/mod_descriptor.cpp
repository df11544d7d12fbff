/*
 * Reads a mod's descriptor in two passes: descriptor_tokens cuts the text into words, quoted texts
 * and the signs = { }, then read_descriptor_values walks the tokens with a brace depth and keeps
 * the wanted values found outside any block. Malformed text raises no error; tokens that form no
 * key, sign and value are stepped over.
 */
#include "core/plan/mod_descriptor.h"

#include <vector>

#include "core/base/text.h"
#include "core/formats/limited_reads.h"
#include "core/plan/user_folder.h"

namespace trevn {

namespace {

struct Token {
    std::string text;
    // Keeps a quoted brace or equals sign a plain text: is() refuses quoted tokens.
    bool quoted = false;

    bool is(char c) const { return !quoted && text.size() == 1 && text[0] == c; }
};

bool is_descriptor_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::vector<Token> descriptor_tokens(std::string_view text) {
    std::vector<Token> tokens;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (is_descriptor_space(c)) {
            ++at;
        } else if (c == '#') {
            const std::size_t end = text.find('\n', at);
            at = end == std::string_view::npos ? text.size() : end;
        } else if (c == '=' || c == '{' || c == '}') {
            tokens.push_back({std::string(1, c), false});
            ++at;
        } else if (c == '"') {
            Token token{{}, true};
            ++at;
            while (at < text.size() && text[at] != '"') {
                if (text[at] == '\\' && at + 1 < text.size() &&
                    (text[at + 1] == '"' || text[at + 1] == '\\')) {
                    token.text += text[at + 1];
                    at += 2;
                } else {
                    token.text += text[at++];
                }
            }
            if (at < text.size()) ++at;  // the closing quote
            tokens.push_back(std::move(token));
        } else {
            const std::size_t start = at;
            while (at < text.size() && !is_descriptor_space(text[at]) && text[at] != '=' &&
                   text[at] != '{' && text[at] != '}' && text[at] != '#' && text[at] != '"') {
                ++at;
            }
            tokens.push_back({std::string(text.substr(start, at - start)), false});
        }
    }
    return tokens;
}

}  // namespace

DescriptorValues read_descriptor_values(std::string_view text) {
    const std::vector<Token> tokens = descriptor_tokens(text);
    DescriptorValues values;
    int depth = 0;
    std::size_t i = 0;
    while (i < tokens.size()) {
        // Takes three tokens at once, so a value is not read again as a key. In tags={ name=x }
        // name=y the first test fails on the brace, name=x passes at depth 1, and name becomes y.
        if (depth == 0 && i + 2 < tokens.size() && tokens[i + 1].is('=') &&
            !tokens[i + 2].is('{') && !tokens[i + 2].is('}')) {
            const std::string& key = tokens[i].text;
            const std::string& value = tokens[i + 2].text;
            if (key == "name") {
                values.name = value;
            } else if (key == "path") {
                values.path = value;
            } else if (key == "archive") {
                values.archive = value;
            }
            i += 3;
            continue;
        }
        if (tokens[i].is('{')) ++depth;
        // A stray closing brace at the top level is ignored; a negative depth would hide the keys
        // after it.
        if (tokens[i].is('}') && depth > 0) --depth;
        ++i;
    }
    return values;
}

std::optional<std::string> read_descriptor_file(const std::filesystem::path& file) {
    std::optional<std::string> bytes = read_file_limited(file, kSmallFileLimit);
    // Left in, the mark would become part of the first word, and that key would not be recognised.
    if (bytes && std::string_view(*bytes).starts_with(kUtf8Bom)) bytes->erase(0, kUtf8Bom.size());
    return bytes;
}

}  // namespace trevn
