#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/formats/toml_library.h"

namespace trevn {

// Levenshtein distance over bytes; letters of different case differ.
std::size_t edit_distance(std::string_view a, std::string_view b);

struct UnknownKey {
    std::string message;  // "unknown key '...'" with a suggestion when one is close
    std::uint32_t line = 0;
};

// The first key of the table, in byte order, that is not in `allowed`. A key of `allowed`
// at most two edits away is suggested; among equally close ones the first in byte order.
std::optional<UnknownKey> find_unknown_key(const toml::table& table,
                                           std::span<const std::string_view> allowed);

}  // namespace trevn
