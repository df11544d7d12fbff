#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace trevn {

// The whole file when it holds at most max_bytes bytes; none when it is missing, cannot be
// opened, its size cannot be asked, it is larger, or the read fails or ends before that many
// bytes. The file is shared with writers and deleters while it is read.
std::optional<std::string> read_file_limited(const std::filesystem::path& file,
                                             std::uint64_t max_bytes);

// The last max_lines lines of a file, read from at most its last max_bytes bytes. A line cut
// by the byte limit is never returned; a final line feed stays. Empty when the file cannot
// be opened or either limit is 0.
std::string read_file_tail(const std::filesystem::path& file, std::uint64_t max_lines,
                           std::uint64_t max_bytes);

}  // namespace trevn
