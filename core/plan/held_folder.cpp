/*
 * Serves lookups and reads from the handles that fingerprinting left open, without opening a path
 * again. The constructor fills handles and fingerprint.files in the same order, index_of searches
 * the names, and read_file uses that one index for both lists. A read moves the handle's own
 * position, so two reads of the same file must not overlap.
 */
#include "core/plan/held_folder.h"

#include <windows.h>

#include <algorithm>

#include "core/base/text.h"

namespace trevn {

namespace {

constexpr std::uint64_t kReadPiece = 1048576;

}  // namespace

HeldFolder::HeldFolder(std::filesystem::path folder_path) : folder(std::move(folder_path)) {
    fingerprint = hash_plugin_folder(folder, &handles);
    // Holding half a folder would only keep other programs out for nothing.
    if (!fingerprint.problem.empty()) handles.clear();
}

std::int64_t HeldFolder::index_of(const std::filesystem::path& relative) const {
    if (!fingerprint.problem.empty()) return -1;
    if (relative.empty() || relative.is_absolute() || relative.has_root_name()) return -1;
    // Folding first leaves ".." only at the front of a path that leaves the folder: a\..\..\b
    // becomes ..\b and is refused.
    const std::filesystem::path normal = relative.lexically_normal();
    if (normal.empty() || *normal.begin() == L"..") return -1;

    std::string name = utf8_from_wide(normal.generic_wstring());
    // Must lower exactly as fingerprint_name does, or the search misses: Sub\X.TXT becomes
    // sub/x.txt.
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const auto& files = fingerprint.files;
    const auto found =
        std::lower_bound(files.begin(), files.end(), name,
                         [](const auto& file, const std::string& key) { return file.name < key; });
    if (found == files.end() || found->name != name) return -1;
    return found - files.begin();
}

HeldFolder::ReadResult HeldFolder::read_file(const std::filesystem::path& relative,
                                             std::uint64_t limit, std::string& out) const {
    out.clear();
    const std::int64_t index = index_of(relative);
    if (index == -1) return ReadResult::not_held;
    const std::uint64_t size = fingerprint.files[static_cast<std::size_t>(index)].size;
    if (size > limit) return ReadResult::too_large;
    if (static_cast<std::size_t>(index) >= handles.size()) return ReadResult::read_error;
    const UniqueHandle& handle = handles[static_cast<std::size_t>(index)];
    LARGE_INTEGER start{};
    // Hashing and earlier reads leave the position at the end, so each read rewinds first.
    if (!handle || !SetFilePointerEx(handle.get(), start, nullptr, FILE_BEGIN)) {
        return ReadResult::read_error;
    }

    out.resize(static_cast<std::size_t>(size));
    std::uint64_t done = 0;
    while (done < size) {
        const DWORD want = static_cast<DWORD>(std::min(size - done, kReadPiece));
        DWORD got = 0;
        // An end before the hashed size counts as an error, so a partial file is never handed out.
        if (!ReadFile(handle.get(), out.data() + done, want, &got, nullptr) || got == 0) {
            out.clear();
            return ReadResult::read_error;
        }
        done += got;
    }
    return ReadResult::read;
}

}  // namespace trevn
