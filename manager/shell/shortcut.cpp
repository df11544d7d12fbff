/*
 * Creates, reads and removes the manager's Start menu shortcut through the shell's COM objects. A
 * link object holds the target and working folder, and its IPersistFile interface moves them to
 * and from the .lnk file. Removal first reads the stored target back and compares it with the
 * given program, so a shortcut that leads elsewhere is left alone. COM must already be initialised
 * on the calling thread.
 */
#include "manager/shell/shortcut.h"

#include <windows.h>

#include <shlobj.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include "core/base/text.h"

namespace trevn::manager {
namespace {

using Microsoft::WRL::ComPtr;

std::string windows_message(HRESULT code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text itself and stores its address in the
    // variable, which explains the cast. IGNORE_INSERTS is needed because no arguments are
    // supplied for placeholders in the message.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length != 0 && text != nullptr ? std::wstring(text, length) : L"";
    if (text != nullptr) LocalFree(text);
    // System messages end in a full stop and a line break; both go, so that the text fits into a
    // longer sentence.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.')) {
        message.pop_back();
    }
    if (message.empty()) {
        wchar_t number[16];
        // For codes without a system text: 0x80004005 would read "error 0x80004005".
        swprintf(number, 16, L"0x%08lX", static_cast<unsigned long>(code));
        message = std::wstring(L"error ") + number;
    }
    return utf8_from_wide(message);
}

// Upper case of a path for comparison without regard to case, as the file system compares.
std::wstring folded(const std::wstring& text) {
    std::wstring out = text;
    if (!out.empty()) {
        CharUpperBuffW(out.data(), static_cast<DWORD>(out.size()));
    }
    return out;
}

}  // namespace

std::filesystem::path start_menu_shortcut_path() {
    PWSTR programs = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_Programs, 0, nullptr, &programs)) ||
        programs == nullptr) {
        // The documented contract is to free the pointer whether or not the call succeeded.
        if (programs != nullptr) CoTaskMemFree(programs);
        return {};
    }
    std::filesystem::path path = std::filesystem::path(programs) / L"Trevn Manager.lnk";
    CoTaskMemFree(programs);
    return path;
}

std::filesystem::path shortcut_target(const std::filesystem::path& shortcut) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(shortcut, error)) return {};
    ComPtr<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&link)))) {
        return {};
    }
    ComPtr<IPersistFile> file;
    if (FAILED(link.As(&file)) || FAILED(file->Load(shortcut.c_str(), STGM_READ))) return {};
    // Zeroed, so a link without a file path, for which GetPath can still report success, gives an
    // empty result.
    wchar_t target[261] = {};
    if (FAILED(link->GetPath(target, 261, nullptr, 0))) return {};
    return std::filesystem::path(target);
}

bool shortcut_points_to(const std::filesystem::path& shortcut,
                        const std::filesystem::path& program) {
    const std::filesystem::path target = shortcut_target(shortcut);
    if (target.empty()) return false;
    std::error_code first;
    std::error_code second;
    // The weak form accepts paths whose last parts do not exist, so a shortcut can still be
    // matched after its program was deleted.
    const std::filesystem::path a = std::filesystem::weakly_canonical(target, first);
    const std::filesystem::path b = std::filesystem::weakly_canonical(program, second);
    // A path that cannot be resolved counts as no match, which keeps the shortcut from being
    // deleted on a guess.
    if (first || second) return false;
    return folded(a.wstring()) == folded(b.wstring());
}

bool create_shortcut(const std::filesystem::path& shortcut, const std::filesystem::path& program,
                     std::string& error) {
    if (shortcut.empty()) {
        // A plain Win32 code and not an HRESULT; the system's message lookup takes both.
        error = windows_message(ERROR_PATH_NOT_FOUND);
        return false;
    }
    ComPtr<IShellLinkW> link;
    HRESULT result =
        CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link));
    // From here each step runs only if the ones before it succeeded, so result keeps the first
    // failure for the message at the end.
    if (SUCCEEDED(result)) result = link->SetPath(program.c_str());
    if (SUCCEEDED(result)) {
        std::wstring folder = program.parent_path().wstring();
        while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) {
            folder.pop_back();
        }
        result = link->SetWorkingDirectory(folder.c_str());
    }
    ComPtr<IPersistFile> file;
    if (SUCCEEDED(result)) result = link.As(&file);
    if (SUCCEEDED(result)) result = file->Save(shortcut.c_str(), TRUE);
    if (FAILED(result)) {
        error = windows_message(result);
        return false;
    }
    return true;
}

void remove_shortcut_if_ours(const std::filesystem::path& shortcut,
                             const std::filesystem::path& program) {
    // The outcome of the deletion is not reported; a shortcut that cannot be deleted stays where
    // it is.
    if (shortcut_points_to(shortcut, program)) DeleteFileW(shortcut.c_str());
}

}  // namespace trevn::manager
