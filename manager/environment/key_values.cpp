/*
 * Parses Steam's nested key and value text into a tree and looks keys up in it. parse_block drives
 * the work: it skips space, reads a key, then reads either a value or, after a brace, calls itself
 * for the inner block. The steps share one reader, whose position only moves forward, with the
 * line and depth kept beside it. The first error unwinds all levels, and no partial tree is
 * returned.
 */
#include "manager/environment/key_values.h"

namespace trevn::manager {
namespace {

// Blocks nested deeper than this are refused, which also bounds the parser's recursion.
constexpr int kMaxDepth = 32;

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool ends_bare_token(char c) {
    return is_space(c) || c == '{' || c == '}' || c == '"';
}

}  // namespace

// Letter case is ignored for ASCII letters only. With duplicate keys the first in file order is
// found. The pointer leads into this tree and is valid only while the tree lives unchanged.
const KeyValues* KeyValues::find(std::string_view key) const {
    for (const KeyValuesEntry& child : children) {
        if (child.key.size() != key.size()) continue;
        bool equal = true;
        for (std::size_t i = 0; i < key.size() && equal; ++i) {
            equal = ascii_lower(child.key[i]) == ascii_lower(key[i]);
        }
        if (equal) return &child.node;
    }
    return nullptr;
}

void KeyValuesReader::skip_space() {
    // A UTF-8 byte order mark is skipped at the very start only; later it would be read as part of
    // a token.
    if (position == 0 && text.substr(0, 3) == "\xEF\xBB\xBF") position = 3;
    // A comment is skipped up to its newline but not past it, so the next round counts that line.
    while (position < text.size()) {
        const char c = text[position];
        if (is_space(c)) {
            if (c == '\n') ++line;
            ++position;
        } else if (c == '/' && position + 1 < text.size() && text[position + 1] == '/') {
            while (position < text.size() && text[position] != '\n') ++position;
        } else {
            return;
        }
    }
}

bool KeyValuesReader::read_token(std::string& out, std::string& error) {
    out.clear();
    if (position >= text.size()) {
        error = "a value is missing at the end";
        return false;
    }
    if (text[position] == '"') {
        ++position;
        while (position < text.size()) {
            char c = text[position++];
            if (c == '"') return true;
            if (c == '\n') ++line;
            // The character after a backslash is taken here, so an escaped quote does not close
            // the string. Apart from n and t it stands for itself: "D:\\Games" gives D:\Games.
            if (c == '\\' && position < text.size()) {
                c = text[position++];
                if (c == '\n') ++line;
                if (c == 'n') c = '\n';
                if (c == 't') c = '\t';
            }
            out += c;
        }
        error = "a string is not closed";
        return false;
    }
    const std::size_t start = position;
    while (position < text.size() && !ends_bare_token(text[position])) ++position;
    // Bare tokens cannot be empty, though quoted ones can. A key followed directly by '}' ends
    // here, because the brace stands where the value should be.
    if (position == start) {
        error =
            "unexpected '" + std::string(1, text[position]) + "' at line " + std::to_string(line);
        return false;
    }
    out.assign(text.substr(start, position - start));
    return true;
}

bool KeyValuesReader::parse_block(KeyValues& node, bool top_level, std::string& error) {
    while (true) {
        skip_space();
        if (position >= text.size()) {
            if (top_level) return true;
            error = "a block is not closed";
            return false;
        }
        // The inner call consumes the brace that closes its own block, so the caller goes on right
        // behind it.
        if (text[position] == '}') {
            if (top_level) {
                error = "'}' without a block at line " + std::to_string(line);
                return false;
            }
            ++position;
            return true;
        }
        KeyValuesEntry entry;
        if (!read_token(entry.key, error)) return false;
        skip_space();
        if (position < text.size() && text[position] == '{') {
            ++position;
            // Counted before the recursive call, so the limit holds before the stack grows. A
            // failure leaves the count raised, which does no harm because the whole parse ends
            // with it.
            if (++depth > kMaxDepth) {
                error = "blocks nested too deep";
                return false;
            }
            if (!parse_block(entry.node, false, error)) return false;
            --depth;
        } else if (!read_token(entry.node.value, error)) {
            return false;
        }
        // Added only once complete; repeated keys are kept as separate entries in file order.
        node.children.push_back(std::move(entry));
    }
}

std::optional<KeyValues> parse_key_values(std::string_view text, std::string& error) {
    // The reader works on the caller's text, but keys and values are copied out of it, so the tree
    // does not depend on that text afterwards.
    KeyValuesReader reader{text};
    KeyValues root;
    if (!reader.parse_block(root, true, error)) return std::nullopt;
    // Text the caller's string held before the call would otherwise look like an error of this
    // parse.
    error.clear();
    return root;
}

}  // namespace trevn::manager
