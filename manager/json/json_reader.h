#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "manager/json/json_value.h"

namespace trevn::manager {

// Reads one JSON document, strictly: nothing but whitespace after the value, no comments,
// no trailing commas, no repeated keys, at most 64 levels of nesting. On failure answers
// nothing and sets error to what stopped the reading, " at byte " and the zero-based
// offset where it stopped. Any bytes are safe to give it.
std::optional<JsonValue> parse_json(std::string_view text, std::string& error);

}  // namespace trevn::manager
