#include "core/plan/mod_paths.h"

#include <windows.h>

namespace trevn {

namespace {

bool is_key_slash(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool is_drive_letter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

void upper_ascii_letters(std::wstring& text) {
    for (wchar_t& c : text) {
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    }
}

// Upper case as the file system compares names; ASCII alone when the mapping would change
// the text's length (then it is not a mapping of one character to one).
void upper_as_file_system(std::wstring& text) {
    if (text.empty()) return;
    std::wstring upper(text.size(), L'\0');
    const int size = static_cast<int>(text.size());
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), size, upper.data(),
                      size, nullptr, nullptr, 0) == size) {
        text = std::move(upper);
    } else {
        upper_ascii_letters(text);
    }
}

}  // namespace

// \\?\C: alone or followed by a separator. Only the exact prefix: Windows passes it on
// without any parsing, to the drive's own folders.
bool is_long_drive_path(std::wstring_view path) {
    return path.size() >= 6 && path.substr(0, 4) == L"\\\\?\\" && is_drive_letter(path[4]) &&
           path[5] == L':' && (path.size() == 6 || is_key_slash(path[6]));
}

bool is_network_or_device_path(std::wstring_view path) {
    if (path.size() >= 4 && is_key_slash(path[0]) && path[1] == L'?' && path[2] == L'?' &&
        is_key_slash(path[3])) {
        return true;
    }
    if (path.size() < 2 || !is_key_slash(path[0]) || !is_key_slash(path[1])) return false;
    return !is_long_drive_path(path);
}

std::wstring mod_path_key(const std::filesystem::path& path) {
    std::wstring text = path.native();
    for (wchar_t& c : text) {
        if (c == L'/') c = L'\\';
    }
    if (is_long_drive_path(text)) text.erase(0, 4);
    std::wstring key;
    if (text.size() >= 2 && text[0] == L'\\' && text[1] == L'\\') {
        // The standard library folds the two leading separators of a share into one.
        key = L"\\\\" + std::filesystem::path(text.substr(2)).lexically_normal().native();
    } else {
        key = std::filesystem::path(text).lexically_normal().native();
    }
    const bool drive_root = key.size() == 3 && key[1] == L':';
    while (key.size() > 1 && key.back() == L'\\' && !drive_root) key.pop_back();
    upper_as_file_system(key);
    return key;
}

std::string named_list(const std::vector<std::string>& first, bool more) {
    std::string text;
    for (const std::string& name : first) {
        if (!text.empty()) text += ", ";
        text += "'" + name + "'";
    }
    if (more) text += text.empty() ? "\u2026" : ", \u2026";
    return text;
}

}  // namespace trevn
