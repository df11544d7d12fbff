/*
 * Decides whether a UTF-8 text may name something below a folder on Windows, and folds names to a
 * key for comparing them without regard to case. The path check tests the whole text first, then
 * cuts it at either kind of slash and stops at the first part with a reason against it. That
 * reason is the result, so an empty text means the path may be used. Only the text is judged:
 * whether the path exists or leads through a link is not looked at here.
 */
#include "manager/install/relative_path.h"

#include <windows.h>

#include <string>

#include "ui/i18n/texts.h"

namespace trevn::manager {
namespace {

// Longer names would leave too little of Windows' 260-character path limit below a game
// folder; bytes are counted, not characters.
constexpr std::size_t kMaxNameBytes = 240;

// Only A to Z change; the bytes of multi-byte UTF-8 letters pass through untouched.
char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = ascii_lower(c);
    return lower;
}

// The reason one part of a path may not be used, or empty.
std::string check_part(std::string_view part) {
    if (part.empty()) return i18n::tr("an empty folder name");
    if (part == "." || part == "..") return "a '" + std::string(part) + "' part";
    for (const char c : part) {
        // Where char is signed, bytes from 0x80 up are negative; without the cast every non-ASCII
        // letter would count as a control character.
        const auto byte = static_cast<unsigned char>(c);
        if (c == ':') return i18n::tr("a drive or stream name (':')");
        if (byte < 0x20 || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*') {
            return i18n::tr("a character Windows does not allow in names");
        }
    }
    // Windows drops trailing dots and spaces, so "x." would open "x". back() needs the test for an
    // empty part above.
    if (part.back() == '.' || part.back() == ' ')
        return i18n::tr("a part ending in a dot or space");
    if (is_reserved_device_name(part)) {
        return i18n::format("a reserved device name ('{0}')", {part});
    }
    return {};
}

}  // namespace

std::string check_relative_path(std::string_view path) {
    if (path.empty()) return i18n::tr("an empty name");
    if (path.size() > kMaxNameBytes) return i18n::tr("a name longer than 240 characters");
    if (path.front() == '/' || path.front() == '\\') return i18n::tr("an absolute path");
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find_first_of("/\\", start);
        // For the last part `end` is npos, and substr cuts the oversized count at the end of the
        // text. "a//b" and "a/" each yield an empty part and are refused.
        const std::string reason = check_part(path.substr(start, end - start));
        if (!reason.empty()) return reason;
        if (end == std::string_view::npos) return {};
        start = end + 1;
    }
}

bool is_reserved_device_name(std::string_view part) {
    // Only the text before the first dot counts: "nul.tar.gz" gives "nul".
    const std::string stem = ascii_lower(part.substr(0, part.find('.')));
    if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
    const bool port = stem.starts_with("com") || stem.starts_with("lpt");
    if (!port) return false;
    if (stem.size() == 4) return stem[3] >= '0' && stem[3] <= '9';
    // COM and LPT with a superscript one, two or three are devices too.
    if (stem.size() == 5) {
        // These digits take two bytes each in UTF-8, hence 3 + 2 = 5.
        const std::string_view digit = std::string_view(stem).substr(3);
        return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
    }
    return false;
}

std::string fold_case(std::string_view name) {
    const int length = name.empty()
                           ? 0
                           : MultiByteToWideChar(CP_UTF8, 0, name.data(),
                                                 static_cast<int>(name.size()), nullptr, 0);
    if (length > 0) {
        std::wstring wide(static_cast<std::size_t>(length), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), wide.data(),
                            length);
        std::wstring upper(wide.size(), L'\0');
        const int mapped = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(),
                                         length, upper.data(), length, nullptr, nullptr, 0);
        if (mapped == length) {
            const int bytes =
                WideCharToMultiByte(CP_UTF8, 0, upper.data(), length, nullptr, 0, nullptr, nullptr);
            std::string key(static_cast<std::size_t>(bytes), '\0');
            WideCharToMultiByte(CP_UTF8, 0, upper.data(), length, key.data(), bytes, nullptr,
                                nullptr);
            return key;
        }
    }
    // Reached by an empty name, which the conversion would reject, or after a failed conversion or
    // mapping.
    return ascii_lower(name);
}

}  // namespace trevn::manager
