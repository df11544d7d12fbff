#pragma once
#include <optional>
#include <string_view>

namespace trevn {

// The bytes of the version resource (RT_VERSION, id 1, its first language) of a PE file held
// in memory; none when the file has none. Any bytes are safe to give it.
std::optional<std::string_view> find_version_resource(std::string_view pe_file);

}  // namespace trevn
