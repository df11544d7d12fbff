#pragma once
#include <string>
#include <string_view>

namespace trevn::test {

// Whether the text is exactly one JSON value as a strict reader takes it: no trailing commas
// or bytes, strings without raw control bytes and in valid UTF-8, numbers in JSON's form. On
// failure `error` says what and where.
bool is_strict_json(std::string_view text, std::string& error);

}  // namespace trevn::test
