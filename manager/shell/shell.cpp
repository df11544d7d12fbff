/*
 * Connects the manager's pages to Windows: clipboard, Explorer, browser, file dialogs, starting
 * the game and administrator rights. The functions keep no state between calls apart from the user
 * agent text, and they report failure by their return value or do nothing at all. Both choosers
 * configure a dialog and leave showing it and reading the result to show_file_dialog(). They
 * create COM objects, so COM must already be initialised on the calling thread.
 */
#include "manager/shell/shell.h"

#include <shellapi.h>
#include <wrl/client.h>

#include <cstring>
#include <vector>

#include "core/base/executable_path.h"
#include "core/base/text.h"
#include "core/base/unique_handle.h"
#include "core/image/environment_report.h"
#include "manager/neighbours.h"
#include "ui/i18n/texts.h"
#include "ui/plugins_model.h"

namespace trevn::manager {

using Microsoft::WRL::ComPtr;

const std::wstring& user_agent() {
    static const std::wstring agent = L"TrevnManager/" + wide_from_utf8(kManagerVersion);
    return agent;
}

net::ReleaseCheck run_release_check() {
    return neighbours().check_release(user_agent());
}

bool copy_to_clipboard(HWND owner, std::string_view text) {
    const std::wstring wide = wide_from_utf8(text);
    if (!OpenClipboard(owner)) return false;
    bool ok = false;
    EmptyClipboard();
    // The terminator is counted, as CF_UNICODETEXT requires one: "abc" takes 4 characters, 8
    // bytes.
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    // SetClipboardData needs movable memory, which has to be locked to get a pointer for writing
    // and unlocked again before it is handed over.
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* target = GlobalLock(block)) {
            std::memcpy(target, wide.c_str(), bytes);
            GlobalUnlock(block);
            // The clipboard owns the block once it took it.
            ok = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
        }
        // Freed only when the clipboard did not take the block. Freeing it after a success would
        // pull the memory from under the clipboard.
        if (!ok) GlobalFree(block);
    }
    // Reached on every path after the successful open; a clipboard left open would block other
    // programs from using it.
    CloseClipboard();
    return ok;
}

void explore_folder(const std::filesystem::path& folder) {
    // The overload with an error code does not throw for an unreadable path; such a path counts as
    // no folder.
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return;
    ShellExecuteW(nullptr, L"explore", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

bool is_https_link(std::string_view address) {
    // Links come from plugins' manifests too: the same rule as the Plugins tab's.
    return !ui::https_link(address).empty();
}

void open_https_link(std::string_view address) {
    // Checked again here, so that no caller can hand the shell another scheme or a local program
    // by skipping is_https_link().
    if (!is_https_link(address)) return;
    const std::wstring wide = wide_from_utf8(address);
    ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

bool start_game(const std::filesystem::path& program) {
    HINSTANCE result;
    if (program.empty()) {
        result = ShellExecuteW(nullptr, L"open", L"steam://rungameid/236850", nullptr, nullptr,
                               SW_SHOWNORMAL);
    } else {
        // The program's own folder becomes its working directory, so files that it looks up by
        // relative path are found.
        const std::wstring folder = program.parent_path().wstring();
        result = ShellExecuteW(nullptr, L"open", program.c_str(), nullptr, folder.c_str(),
                               SW_SHOWNORMAL);
    }
    // ShellExecuteW returns no real instance handle: values above 32 mean success, the others are
    // error codes. Success only says that the start was accepted.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

std::optional<std::filesystem::path> show_file_dialog(IFileDialog* dialog, HWND owner) {
    // Show also returns a failure code when the user cancels, so a cancelled dialog and a real
    // error both end as nullopt.
    if (dialog == nullptr || FAILED(dialog->Show(owner))) return std::nullopt;
    ComPtr<IShellItem> item;
    if (FAILED(dialog->GetResult(&item))) return std::nullopt;
    PWSTR path = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr) {
        return std::nullopt;
    }
    // Copied into the path first, since the shell's string must be released with CoTaskMemFree.
    std::filesystem::path chosen(path);
    CoTaskMemFree(path);
    return chosen;
}

std::optional<std::filesystem::path> choose_game_folder(HWND owner,
                                                        const std::filesystem::path& initial) {
    ComPtr<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&dialog)))) {
        return std::nullopt;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    // The dialog's default options are read first and extended; setting only the new flags would
    // drop them.
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    const std::wstring title =
        wide_from_utf8(i18n::tr("Choose the Europa Universalis IV folder (the one with eu4.exe)"));
    dialog->SetTitle(title.c_str());
    if (!initial.empty()) {
        ComPtr<IShellItem> start;
        // The initial folder is a convenience: if it no longer exists, the dialog still opens, at
        // a place of its own choice.
        if (SUCCEEDED(
                SHCreateItemFromParsingName(initial.c_str(), nullptr, IID_PPV_ARGS(&start)))) {
            dialog->SetFolder(start.Get());
        }
    }
    return show_file_dialog(dialog.Get(), owner);
}

std::optional<std::filesystem::path> choose_plugin_zip(HWND owner) {
    ComPtr<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&dialog)))) {
        return std::nullopt;
    }
    const std::wstring type_name = wide_from_utf8(i18n::tr("Plugin zip (*.zip)"));
    // Holds a bare pointer into type_name, which therefore has to outlive the SetFileTypes call.
    const COMDLG_FILTERSPEC types[] = {{type_name.c_str(), L"*.zip"}};
    dialog->SetFileTypes(1, types);
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST);
    const std::wstring title = wide_from_utf8(i18n::tr("Install a plugin from a zip"));
    dialog->SetTitle(title.c_str());
    return show_file_dialog(dialog.Get(), owner);
}

std::wstring elevated_parameters(const std::wstring& game_folder) {
    std::wstring parameters = L"--game \"" + game_folder;
    // A backslash right before the closing quote would escape it: double it.
    if (!game_folder.empty() && game_folder.back() == L'\\') parameters += L'\\';
    parameters += L'"';
    return parameters;
}

bool restart_elevated(const std::wstring& game_folder) {
    // Named variables and not temporaries: info only stores pointers to their characters, which
    // must stay valid until ShellExecuteExW returns.
    const std::wstring program = executable_path();
    const std::wstring parameters = elevated_parameters(game_folder);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // Makes the call finish its work before it returns, which matters when the calling thread or
    // process ends soon afterwards.
    info.fMask = SEE_MASK_NOASYNC;
    // This verb asks Windows for an elevated start. If the user declines the prompt, the call
    // fails and the result is false. This process keeps running either way; ending it is up to the
    // caller.
    info.lpVerb = L"runas";
    info.lpFile = program.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info) != FALSE;
}

bool process_elevated() {
    // Wine gives every program the same full administrator token (checked: TokenIsElevated 1,
    // TokenElevationTypeFull, for a plain start): there is no lesser start to go back to, and
    // the rights are the Unix user's whatever the token says.
    if (detect_wine().present) return false;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    // Takes over the token and closes it on every return below.
    const UniqueHandle owner(token);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    return GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
           elevation.TokenIsElevated != 0;
}

}  // namespace trevn::manager
