#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace trevn {

// The largest file the whole-file readers take: TOML files are small, and a bigger one is
// either not ours or damaged.
inline constexpr std::uint64_t kTextFileLimit = 16777216;

// Reads a whole file as bytes, dropping a leading UTF-8 byte-order mark. False (and out
// untouched) when the file cannot be opened or read, or is larger than kTextFileLimit.
// The file is shared with other readers and writers while it is read.
bool read_text_file(const std::filesystem::path& path, std::string& out);

// read_text_file that also tells a file that was too large from one that could not be read:
// too_large is true only when false was answered because of the size.
bool read_text_file_checked(const std::filesystem::path& path, std::string& out, bool& too_large);

// Replaces a file so that no reader ever sees it half written: the bytes go to a sibling
// ending in ".trevn-new", which is flushed and then moved over the path. Missing parent
// folders are created. On failure the old file is as it was, no ".trevn-new" is left, error
// is set ("cannot create", "cannot write" or "cannot replace" with the path and the Windows
// error) and *access_denied (when given) is set for error 5; on success error is untouched.
bool write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                       std::string& error, bool* access_denied = nullptr);

// Writes the text atomically, or removes the file when the text is empty (a file that is
// not there counts as removed). On failure: false with error set.
bool write_or_remove_file(const std::filesystem::path& path, std::string_view text,
                          std::string& error);

// Sets error to what, a blank, the path, " (error ", code and ")"; sets *access_denied when
// given and code is 5. Always answers false so that callers can return it.
bool file_error_text(std::string_view what, const std::filesystem::path& path, std::uint32_t code,
                     std::string& error, bool* access_denied = nullptr);

// A path for messages: every backslash written as "/", in UTF-8.
std::string generic_path_text(const std::filesystem::path& path);

// Removes a file, or a folder with all it holds, never entering junctions or symbolic links.
// Read-only entries are removed too. A missing path counts as removed. Answers 0 or the
// Windows error of the first removal that failed.
std::uint32_t remove_tree(const std::filesystem::path& path);

// The full paths of a folder's subfolders, sorted by path. Symbolic links and junctions are
// left out. A folder that cannot be listed gives what was listed until then (nothing when
// it is missing).
std::vector<std::filesystem::path> list_subfolders(const std::filesystem::path& folder);

}  // namespace trevn
