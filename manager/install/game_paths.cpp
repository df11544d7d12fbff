/*
 * Converts between game-relative UTF-8 paths with '/' and Windows paths, and tells what is at a
 * path. link_refusal_for joins the parts for a caller about to write: it makes the path relative,
 * lets link_on_the_way look at each parent folder from the outside in, and words the refusal.
 */
#include "manager/install/game_paths.h"

#include <windows.h>

#include <algorithm>

#include "core/base/text.h"
#include "manager/install/file_calls.h"
#include "ui/i18n/texts.h"

namespace trevn::manager {
namespace {

// For a link, Windows reports the attributes of the link and not of its target, which is what lets
// the checks below recognise one.
DWORD attributes_of(const std::filesystem::path& path) {
    return GetFileAttributesW(path.c_str());
}

// Works on ASCII letters alone and ignores the locale, so the bytes of multi-byte UTF-8 characters
// pass unchanged.
char path_ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::filesystem::path join_relative(const std::filesystem::path& base, std::string_view relative) {
    std::wstring wide = wide_from_utf8(relative);
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return base / wide;
}

std::string relative_utf8(const std::filesystem::path& path, const std::filesystem::path& base) {
    // Compares the paths as text without touching the disk. The result is empty when they have no
    // common root, and starts with ".." when the path lies outside the base.
    std::string text = utf8_from_wide(path.lexically_relative(base).native());
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

bool iequals(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return path_ascii_lower(x) == path_ascii_lower(y);
           });
}

bool is_plain_file(const std::filesystem::path& path) {
    const DWORD attributes = attributes_of(path);
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes &
            (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool is_plain_folder(const std::filesystem::path& path) {
    const DWORD attributes = attributes_of(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

bool path_exists(const std::filesystem::path& path) {
    return attributes_of(path) != INVALID_FILE_ATTRIBUTES;
}

std::string link_on_the_way(const std::filesystem::path& game_folder, std::string_view relative) {
    const FileCalls& calls = file_calls();
    // For "trevn/plugins/a.dll" this looks at "trevn" and then "trevn/plugins"; the last part has
    // no '/' after it and is not looked at.
    for (std::size_t slash = relative.find('/'); slash != std::string_view::npos;
         slash = relative.find('/', slash + 1)) {
        const std::string_view folder = relative.substr(0, slash);
        const DWORD attributes =
            calls.get_file_attributes(windows_path(join_relative(game_folder, folder)).c_str());
        // Nothing below a folder that is not there exists either.
        if (attributes == INVALID_FILE_ATTRIBUTES) return {};
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return std::string(folder);
    }
    return {};
}

std::string link_refusal(std::string_view link) {
    return i18n::format("{0} is a link; Trevn does not follow links", {std::string(link)});
}

std::string link_refusal_for(const std::filesystem::path& game_folder,
                             const std::filesystem::path& path) {
    const std::string relative = relative_utf8(path, game_folder);
    // "." is the game folder itself, which has no folders on the way.
    if (relative.empty() || relative == "." || relative.starts_with("..")) return {};
    const std::string link = link_on_the_way(game_folder, relative);
    return link.empty() ? std::string() : link_refusal(link);
}

}  // namespace trevn::manager
