#include "manager/cli/import_name.h"

#include <windows.h>

#include <vector>

#include "core/base/text.h"
#include "core/image/pe_imports.h"

namespace trevn::cli {
namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

ImportPath path_kind(std::string_view name) {
    // "\x.dll" is rooted on the current drive, "\\server\share\x.dll" on a share, "C:x.dll"
    // and "C:\x.dll" on a drive: none of them is looked for in the search's folders.
    if (!name.empty() && is_separator(name.front())) return ImportPath::full;
    if (name.size() >= 2 && name[1] == ':') return ImportPath::full;
    if (name.find_first_of("\\/") == std::string_view::npos) return ImportPath::none;
    return ImportPath::relative;
}

// A relative path with its "." parts and empty parts dropped and each ".." taking away the
// part before it, where there is one; the parts joined with '\'.
std::string resolved(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !is_separator(path[i])) continue;
        const std::string_view part = path.substr(start, i - start);
        start = i + 1;
        if (part.empty() || part == ".") continue;
        if (part == ".." && !parts.empty() && parts.back() != "..") {
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string joined;
    for (const std::string_view part : parts) {
        if (!joined.empty()) joined += '\\';
        joined += part;
    }
    return joined;
}

// The path made full as the loader makes a path it looks for a module at; none when Windows
// cannot make one of it.
std::optional<std::wstring> full_path(const std::wstring& path) {
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return std::nullopt;
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) return std::nullopt;
    full.resize(length);
    return full;
}

}  // namespace

ImportName read_import_name(std::string_view written) {
    std::string file(written);
    while (!file.empty() && file.back() == ' ') file.pop_back();
    const bool too_long =
        file.size() > kLongestImportName || written.size() >= kImportNameReadLimit;
    const std::size_t last = file.find_last_of("\\/");
    const std::size_t start = last == std::string::npos ? 0 : last + 1;
    const std::string_view part = std::string_view(file).substr(start);
    if (!part.empty() && part.back() == '.') {
        // "." and ".." name folders, which no trimming makes a file.
        if (part.find_first_not_of('.') != std::string_view::npos) {
            while (file.size() > start && (file.back() == '.' || file.back() == ' ')) {
                file.pop_back();
            }
        }
    } else if (part.find('.') == std::string_view::npos) {
        file += ".dll";
    }
    ImportPath path = path_kind(file);
    if (path == ImportPath::relative) {
        // A resolution that leaves a drive or a root in front is no path the loader reads:
        // it looks for "x\..\C:\x.dll" below each folder, as a whole.
        std::string plain = resolved(file);
        if (!plain.empty() && path_kind(plain) != ImportPath::full) file = std::move(plain);
        if (file.find_first_of("\\/") == std::string::npos && file != "..") {
            path = ImportPath::none;
        }
    }
    return {std::string(written), std::move(file), path, too_long};
}

std::string_view file_name_of(const ImportName& name) {
    const std::size_t last = name.file.find_last_of("\\/");
    return last == std::string::npos ? std::string_view(name.file)
                                     : std::string_view(name.file).substr(last + 1);
}

std::optional<std::filesystem::path> path_below(const std::filesystem::path& folder,
                                                const ImportName& name) {
    if (name.path == ImportPath::full) return std::nullopt;
    std::optional<std::wstring> base = full_path(folder.native());
    if (!base) return std::nullopt;
    while (!base->empty() && (base->back() == L'\\' || base->back() == L'/')) base->pop_back();
    const std::optional<std::wstring> whole = full_path(*base + L'\\' + wide_from_utf8(name.file));
    // Below the folder: its path (in any case, as a climb back into it may write it), a
    // separator, and something more, in which no ':' makes a drive or a stream of a part.
    const std::size_t at = base->size();
    if (!whole || whole->size() <= at + 1 || (*whole)[at] != L'\\' ||
        CompareStringOrdinal(whole->data(), static_cast<int>(at), base->data(),
                             static_cast<int>(at), TRUE) != CSTR_EQUAL ||
        whole->find(L':', at) != std::wstring::npos) {
        return std::nullopt;
    }
    return folder / std::filesystem::path(whole->substr(at + 1));
}

}  // namespace trevn::cli
