/*
 * Finds the folder by asking the game's table, then the command line, then Windows, and goes on to
 * the next source only when the one before gave nothing. The two-argument user_folder holds that
 * order and takes the line as text; the other overload just hands it the process's own line.
 */
#include "plugins/common/user_folder.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "core/base/text.h"

namespace trevn::plugin_kit {

std::optional<std::wstring> userdir_argument(std::wstring_view command_line) {
    constexpr std::wstring_view kOption = L"-userdir=";
    const std::size_t found = command_line.find(kOption);
    if (found == std::wstring_view::npos) return std::nullopt;
    std::size_t start = found + kOption.size();
    // Quoted whole ("-userdir=C:\a b"), a quote right after the option closes the value: an
    // empty one, not the opening of another.
    bool quoted = found > 0 && command_line[found - 1] == L'"';
    if (!quoted && start < command_line.size() && command_line[start] == L'"') {
        quoted = true;
        ++start;
    }
    // Unquoted, -userdir=C:\a b yields C:\a; with the quote before or after the option it yields
    // C:\a b.
    std::size_t end = start;
    while (end < command_line.size()) {
        const wchar_t c = command_line[end];
        if (quoted ? c == L'"' : (c == L' ' || c == L'\t')) break;
        ++end;
    }
    return std::wstring(command_line.substr(start, end - start));
}

std::wstring documents_user_folder() {
    PWSTR documents = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &documents);
    std::wstring folder;
    if (SUCCEEDED(result) && documents != nullptr) {
        folder = documents;
        if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
        folder += L"Paradox Interactive\\Europa Universalis IV";
    }
    // The call hands out its text (or null) in both cases; freeing null does nothing.
    CoTaskMemFree(documents);
    return folder;
}

std::wstring user_folder(const TrevnGameApi* game, std::wstring_view command_line) {
    // The size is tested before the slot is read, because a smaller table may end before user_dir.
    if (game != nullptr && game->size >= sizeof(TrevnGameApi) && game->user_dir != nullptr) {
        const char* text = game->user_dir();
        if (text != nullptr && text[0] != '\0') return wide_from_utf8(text);
    }
    // An empty value ends the search too: the result is then an empty path, not the Documents
    // folder.
    if (auto value = userdir_argument(command_line)) return std::move(*value);
    return documents_user_folder();
}

std::wstring user_folder(const TrevnGameApi* game) {
    const wchar_t* line = GetCommandLineW();
    return user_folder(game, line != nullptr ? std::wstring_view(line) : std::wstring_view());
}

}  // namespace trevn::plugin_kit
