#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/formats/toml_library.h"

// Helpers shared by the TOML readers and writers of the core.
//
// A reader reports a bad value by throwing its own failure record, declared in an unnamed
// namespace of its source file so that no other reader's handler can catch it:
//
//     namespace trevn { namespace {
//     struct Fail {
//         std::string message;
//         std::uint32_t line = 0;
//     };
//     } }
//
// Code that finds a wrong value throws Fail with the node's line when it has one, else 0.
// Each function that reads one key or table wraps its work in with_line<Fail>(line, ...),
// which fills in a line still 0, so the most precise known line wins. The reader's outer
// function catches Fail and toml::parse_error and turns them into its result.

namespace trevn {

// One key of a TOML table, as table_keys lists it.
struct TableKey {
    std::string name;                   // the key as written, unescaped
    const toml::node* value = nullptr;  // owned by the parsed document
    std::uint32_t line = 0;             // where the key begins, from 1
};

// The keys of a table in the order they stand in the file (the parsed table keeps them in
// byte order); keys at the same position keep their byte order.
std::vector<TableKey> table_keys(const toml::table& table);

// Runs read(); a FailT that leaves it with line 0 gets `line` and goes on.
template <class FailT, class Read>
decltype(auto) with_line(std::uint32_t line, Read&& read) {
    try {
        return std::forward<Read>(read)();
    } catch (FailT& fail) {
        if (fail.line == 0) fail.line = line;
        throw;
    }
}

// The text of a key's value, which must be a string (and not empty unless allow_empty);
// else throws FailT{key + " must be a string" or " must not be empty", line 0}. The caller
// checks that the key is present.
template <class FailT>
std::string require_string(const toml::node& value, std::string_view key, bool allow_empty) {
    const auto* text = value.as_string();
    if (text == nullptr) throw FailT{std::string(key) + " must be a string", 0};
    if (!allow_empty && text->get().empty()) {
        throw FailT{std::string(key) + " must not be empty", 0};
    }
    return text->get();
}

// A TOML basic string: the text between double quotes with TOML's escapes; bytes of 0x80
// and above are copied, so UTF-8 stays UTF-8.
std::string toml_quote(std::string_view text);

// The shortest text that reads back as the same double, with ".0" added when it would
// otherwise read as an integer (1 gives 1.0; 1e+20, inf and nan stay as they are).
std::string toml_float_text(double value);

}  // namespace trevn
