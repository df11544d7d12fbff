#pragma once
#include <filesystem>
#include <string>

namespace trevn {

// The SHA-256 of a whole file as 64 upper-case hex digits; empty when it cannot be opened or
// read. The file is shared with readers and with deletion while it is hashed.
std::string file_sha256(const std::filesystem::path& path);

}  // namespace trevn
