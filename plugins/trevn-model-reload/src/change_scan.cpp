/*
 * Walks the watched folders of each mod and gathers the size and last write time of the model
 * files in them. scan_files gives one Scan the folders in turn; walk_watched_folder finds a
 * folder's real spelling and keeps a stack of folders still to list, walk_folder lists one of
 * them, and take_entry pushes a subfolder on the stack or stamps a file. All mods share the stamps
 * and the limit, so reaching the limit ends the whole scan, while a missing or unreadable folder
 * only cuts its own part short.
 */
#include "change_scan.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <string_view>

#include "file_kinds.h"
#include "plugins/common/folder_links.h"

namespace model_reload {
namespace {

// unique_ptr skips its deleter only for null, and a failed search gives INVALID_HANDLE_VALUE,
// which is not null: test for it before wrapping a handle.
struct FindCloser {
    void operator()(HANDLE handle) const { FindClose(handle); }
};
using FindHandle = std::unique_ptr<void, FindCloser>;

// The watched folders of a mod, in scan order, as path components.
constexpr std::wstring_view kWatchedFolders[][2] = {
    {L"gfx", L"models"}, {L"gfx", L"entities"}, {L"gfx", L"particles"}, {L"interface", L""}};

// Matches "." and ".." alone, not ".git" or "..a". Entering those two would list the same folders
// without end.
bool is_dot_name(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

// The name as UTF-8, or none when it holds an unpaired surrogate: such a path could not be
// named again to read the file.
std::optional<std::string> utf8_name(std::wstring_view name) {
    // This first call only measures. It gives 0 for an empty name as well as for a bad one, so
    // both come back as none.
    const int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name.data(),
                            static_cast<int>(name.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::nullopt;
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()),
                        out.data(), size, nullptr, nullptr);
    return out;
}

// A folder entry that is a link is not entered.
bool is_link_folder(const WIN32_FIND_DATAW& found) {
    return trevn::kit::is_link_entry(found.dwFileAttributes, found.dwReserved0);
}

// The entry's name as the folder spells it (letter case included), or none when missing.
std::optional<std::wstring> spelled_name(const std::filesystem::path& path) {
    WIN32_FIND_DATAW found;
    const HANDLE first =
        FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (first == INVALID_HANDLE_VALUE) return std::nullopt;
    const FindHandle find(first);
    return std::wstring(found.cFileName);
}

struct Folder {
    std::filesystem::path path;
    std::string relative;  // from the mod's folder, '/'-separated
};

class Scan {
public:
    Scan(std::size_t limit, bool* over_limit) : limit_(limit), over_limit_(over_limit) {}

    // False once the limit ended the scan.
    bool walk_watched_folder(std::uint64_t mod, const std::filesystem::path& mod_folder,
                             const std::wstring_view (&parts)[2]) {
        std::filesystem::path path = mod_folder;
        std::string relative;
        for (const std::wstring_view part : parts) {
            // The empty second part of "interface" only fills the array.
            if (part.empty()) continue;
            path /= part;
            const std::optional<std::wstring> spelled = spelled_name(path);
            if (!spelled) return true;
            const std::optional<std::string> name = utf8_name(*spelled);
            if (!name) return true;
            if (!relative.empty()) relative += '/';
            relative += *name;
        }
        // Follows links, so a watched folder may itself be a link; only links found further down
        // are not entered.
        if (!is_directory_following_links(path)) return true;
        std::vector<Folder> pending{{std::move(path), std::move(relative)}};
        while (!pending.empty()) {
            // Moved out before the pop, as walk_folder adds to `pending` and could leave a
            // reference into it dangling.
            Folder folder = std::move(pending.back());
            pending.pop_back();
            const WalkEnd end = walk_folder(mod, folder, pending);
            if (end == WalkEnd::limit) return false;
            if (end == WalkEnd::broken) return true;
        }
        return true;
    }

    Stamps stamps;

private:
    enum class WalkEnd { done, broken, limit };

    WalkEnd walk_folder(std::uint64_t mod, const Folder& folder, std::vector<Folder>& pending) {
        WIN32_FIND_DATAW found;
        const std::filesystem::path pattern = folder.path / L"*";
        const HANDLE first =
            FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                             nullptr, FIND_FIRST_EX_LARGE_FETCH);
        // A folder that cannot be listed is passed over like any entry that cannot be read.
        if (first == INVALID_HANDLE_VALUE) return WalkEnd::done;
        const FindHandle find(first);
        for (;;) {
            if (!is_dot_name(found.cFileName)) {
                if (!take_entry(mod, folder, found, pending)) return WalkEnd::limit;
            }
            if (!FindNextFileW(find.get(), &found)) {
                // The error code has to be read straight after the failed call, before another
                // call can replace it.
                return GetLastError() == ERROR_NO_MORE_FILES ? WalkEnd::done : WalkEnd::broken;
            }
        }
    }

    // False only at the limit; an entry that is passed over counts as taken.
    bool take_entry(std::uint64_t mod, const Folder& folder, const WIN32_FIND_DATAW& found,
                    std::vector<Folder>& pending) {
        const std::optional<std::string> name = utf8_name(found.cFileName);
        if (!name) return true;
        std::string relative = folder.relative + '/' + *name;
        const bool is_folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (is_folder) {
            if (!is_link_folder(found)) {
                pending.push_back({folder.path / found.cFileName, std::move(relative)});
            }
            return true;
        }
        // Comes before the limit test, so files that no reload cares about use up none of the
        // limit.
        if (!classify_file(relative)) return true;
        FileStamp stamp{
            (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow,
            file_time_ticks(found.ftLastWriteTime.dwLowDateTime,
                            found.ftLastWriteTime.dwHighDateTime)};
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // A link to a file: the listing describes the link, so ask for its target.
            const std::filesystem::path path = folder.path / found.cFileName;
            // A link whose target is missing or is a folder gets no stamp.
            if (path_status(path) != PathStatus::regular_file) return true;
            stamp = stamp_following_links(path);
        }
        // Tested before adding: with a limit of 2, two files leave the flag clear and the third
        // sets it.
        if (stamps.size() >= limit_) {
            if (over_limit_ != nullptr) *over_limit_ = true;
            return false;
        }
        stamps.emplace(StampKey{mod, std::move(relative)}, stamp);
        return true;
    }

    std::size_t limit_;
    bool* over_limit_;
};

}  // namespace

Stamps scan_files(const std::vector<WatchedMod>& mods, std::size_t limit, bool* over_limit) {
    // Cleared at the start, so a value left from an earlier scan cannot pass for this one's.
    if (over_limit != nullptr) *over_limit = false;
    Scan scan(limit, over_limit);
    for (std::size_t index = 0; index < mods.size(); ++index) {
        for (const auto& parts : kWatchedFolders) {
            if (!scan.walk_watched_folder(index, mods[index].folder, parts)) {
                return std::move(scan.stamps);
            }
        }
    }
    // The move is spelled out because a member of a local object is otherwise copied on return,
    // here up to a whole scan's map.
    return std::move(scan.stamps);
}

}  // namespace model_reload
