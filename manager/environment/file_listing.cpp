#include "manager/environment/file_listing.h"

#include <windows.h>

#include <system_error>

namespace trevn {

void list_files_recursive(const std::filesystem::path& folder,
                          std::vector<std::filesystem::path>& files) {
    // Windows reads a path only up to a NUL: each folder below would list this one again.
    if (folder.native().find(L'\0') != std::wstring::npos) return;
    // The folders being listed, innermost last: a tree of any depth, and no call per level.
    std::vector<std::filesystem::directory_iterator> open;
    std::error_code error;
    open.emplace_back(folder, error);
    if (error) return;
    while (!open.empty()) {
        std::filesystem::directory_iterator& it = open.back();
        if (it == std::filesystem::directory_iterator()) {
            open.pop_back();
            continue;
        }
        const std::filesystem::path path = it->path();
        it.increment(error);
        // A listing that fails midway keeps what it found.
        if (error) it = std::filesystem::directory_iterator();
        const DWORD attributes = GetFileAttributesW(path.c_str());
        // A link is listed, never followed: the listing cannot leave the folder or loop.
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            files.push_back(path);
            continue;
        }
        std::filesystem::directory_iterator inner(path, error);
        if (!error) open.push_back(std::move(inner));
    }
}

}  // namespace trevn
