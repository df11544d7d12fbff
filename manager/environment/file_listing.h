#pragma once
#include <filesystem>
#include <vector>

namespace trevn {

// Appends every entry below `folder` that is not a plain folder (files, and links or
// junctions as entries of their own, never entered) and descends into plain folders. What
// cannot be listed adds nothing; a listing that fails midway keeps what it found.
void list_files_recursive(const std::filesystem::path& folder,
                          std::vector<std::filesystem::path>& files);

}  // namespace trevn
