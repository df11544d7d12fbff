#include "manager/environment/file_listing.h"

#include <windows.h>

#include <system_error>

namespace trevn {

void list_files_recursive(const std::filesystem::path& folder,
                          std::vector<std::filesystem::path>& files) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) return;
        const std::filesystem::path path = it->path();
        const DWORD attributes = GetFileAttributesW(path.c_str());
        // A link is listed, never followed: the listing cannot leave the folder or loop.
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            files.push_back(path);
        } else {
            list_files_recursive(path, files);
        }
    }
}

}  // namespace trevn
