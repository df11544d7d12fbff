#pragma once
// The one way the project includes the TOML library. Every file it parses comes from a
// player, a mod or a plugin author, so none may end the process: the library's own
// assertions (on by default in builds without NDEBUG) are switched off in every
// configuration, tests and debug builds included. The library's code is compiled once, in
// toml_library.cpp, instead of in every file that includes it.
#ifndef TOML_ASSERT
#define TOML_ASSERT(expr) static_assert(true)
#endif
#include <toml++/toml.h>

#include <cstdint>
#include <string_view>

namespace trevn {

// The library limits how deeply arrays and inline tables nest, but not how many parts a
// dotted key or a table header has, and it builds, compares and destroys its tables
// recursively: a 32 KB file of `[a.a.a.…]` is enough to overflow the stack. No real file
// comes near this many parts on the way to one value.
constexpr std::uint32_t kTomlKeyPathLimit = 64;

struct TomlDepthProblem {
    std::uint32_t line = 0;    // 1-based; 0 when the text has no key path over the limit
    std::uint32_t column = 0;  // 1-based byte column of the key or header
};

// The first table header or key whose path from the document's root, counting the parts of
// the header and of every key on the way (inside inline tables and arrays too), has more
// than kTomlKeyPathLimit parts. Reads any bytes in one pass without recursion.
TomlDepthProblem find_deep_key_path(std::string_view text);

// Parses as toml::parse does, after refusing a text with a key path over the limit: that
// refusal is a toml::parse_error at the key's line, so each reader reports it as it reports
// any other error of the file. Every TOML text the project reads goes through here.
toml::table parse_toml(std::string_view text, std::string_view source_path = {});

}  // namespace trevn
