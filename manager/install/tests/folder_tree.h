#pragma once
#include <filesystem>
#include <map>
#include <string>

#include "core/base/text.h"
#include "manager/environment/file_hash.h"

namespace trevn::test {

// Everything below a folder: each relative path ('/'-separated) with the SHA-256 of the
// file, or "folder". Two trees are equal when the same paths hold the same bytes.
using FolderTree = std::map<std::string, std::string>;

inline FolderTree folder_tree(const std::filesystem::path& root) {
    FolderTree tree;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        std::string relative = utf8_from_wide(it->path().lexically_relative(root).native());
        for (char& c : relative) {
            if (c == '\\') c = '/';
        }
        tree[relative] = it->is_directory() ? std::string("folder") : file_sha256(it->path());
    }
    return tree;
}

}  // namespace trevn::test
