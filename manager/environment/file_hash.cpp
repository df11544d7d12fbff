/*
 * Hashes one file through a handle that admits no writers, so the content cannot be rewritten
 * midway; a file already open for writing gives the empty text.
 */
#include "manager/environment/file_hash.h"

#include <windows.h>

#include "core/base/unique_handle.h"
#include "core/image/image_hash.h"

namespace trevn {

std::string file_sha256(const std::filesystem::path& path) {
    const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return {};
    return sha256_file(file.get());
}

}  // namespace trevn
