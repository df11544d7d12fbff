/*
 * Checks by name whether the modules an entry DLL imports can be found, and adds a warning for
 * each one that cannot. check_entry_imports gets the names from the image reader, then asks
 * is_system_module and, through file_in, the plugin's folder and the game's. The helpers keep no
 * state, and a lookup that fails counts as not found.
 */
#include "manager/cli/entry_imports.h"

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <optional>

#include "core/base/text.h"
#include "core/image/image_reader.h"
#include "core/image/pe_imports.h"

namespace trevn::cli {
namespace {

// Modules of every Windows a plugin may import, by lower-case name.
constexpr std::string_view kSystemModules[] = {
    "advapi32.dll", "bcrypt.dll",   "comctl32.dll", "comdlg32.dll", "crypt32.dll",
    "d3d11.dll",    "d3d9.dll",     "dbghelp.dll", "dwmapi.dll",
    "dxgi.dll",     "gdi32.dll",    "gdiplus.dll",  "imm32.dll",    "iphlpapi.dll",
    "kernel32.dll", "kernelbase.dll", "msvcrt.dll", "ntdll.dll",    "ole32.dll",
    "oleaut32.dll", "opengl32.dll", "psapi.dll",    "rpcrt4.dll",   "secur32.dll",
    "setupapi.dll", "shell32.dll",  "shlwapi.dll",  "ucrtbase.dll", "user32.dll",
    "userenv.dll",  "uxtheme.dll",  "version.dll",  "winhttp.dll",  "wininet.dll",
    "winmm.dll",    "ws2_32.dll",   "wsock32.dll",  "dinput8.dll",
};

// Changes only A to Z, whatever the locale, so the bytes of a non-ASCII UTF-8 name stay as they
// are: "KERNEL32.dll" becomes "kernel32.dll".
std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return lower;
}

// A module name is a plain file name; anything with a path in it is never a system module
// and is not looked up outside the folder it names.
bool plain_name(std::string_view name) {
    // A colon counts as a path too: joined to a folder, "C:x.dll" could replace that folder
    // instead of naming a file in it.
    return !name.empty() && name.find_first_of("/\\:") == std::string_view::npos &&
           name != "." && name != "..";
}

// The error_code overload keeps a failed query from throwing; it gives false, as a directory of
// that name does.
bool file_in(const std::filesystem::path& folder, std::string_view name) {
    if (!plain_name(name)) return false;
    std::error_code error;
    return std::filesystem::is_regular_file(folder / wide_from_utf8(name), error);
}

}  // namespace

bool is_system_module(std::string_view name,
                      const std::function<bool(std::string_view name)>& in_system) {
    if (!plain_name(name)) return false;
    const std::string lower = lower_ascii(name);
    // API set names are matched by prefix because the loader maps them to host modules, so a file
    // of that name need not exist.
    if (lower.starts_with("api-ms-win-") || lower.starts_with("ext-ms-")) return true;
    if (std::find(std::begin(kSystemModules), std::end(kSystemModules), lower) !=
        std::end(kSystemModules)) {
        return true;
    }
    // Asked last, with the name in its original case; without a callback, only the prefixes and
    // the table decide.
    return in_system && in_system(name);
}

bool in_system_folder(std::string_view name) {
    wchar_t buffer[MAX_PATH];
    const UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
    // When the buffer is too small the call returns the size it needs and no usable path, so such
    // a length must not reach the string below.
    if (length == 0 || length >= MAX_PATH) return false;
    return file_in(std::filesystem::path(std::wstring(buffer, length)), name);
}

void check_entry_imports(const std::filesystem::path& folder, const std::string& entry,
                         const std::filesystem::path& game_folder,
                         std::vector<CheckProblem>& warnings,
                         const std::function<bool(std::string_view name)>& in_system) {
    if (!file_in(folder, entry)) return;
    const std::string file = path_text(folder / wide_from_utf8(entry));
    std::string error;
    std::optional<FileImageReader> reader = read_image_file(folder / wide_from_utf8(entry), error);
    std::optional<std::vector<std::string>> modules;
    if (reader) modules = read_imported_modules(&*reader, error);
    // A file that is no image is the loader's to refuse, with the system's own error.
    if (!modules) return;
    // An empty callback means this machine's real system folder; a caller can pass its own to make
    // the answer independent of it.
    const auto system = in_system ? in_system : in_system_folder;
    for (const std::string& module : *modules) {
        // One hit is enough. With no game folder given, a module that lies only there is warned
        // about.
        if (is_system_module(module, system) || file_in(folder, module) ||
            (!game_folder.empty() && file_in(game_folder, module))) {
            continue;
        }
        warnings.push_back(
            {file, 0,
             "imports " + module +
                 ", which is neither a system DLL nor in the plugin's folder: Windows will not "
                 "load the plugin (error 126). Link the C and C++ runtimes statically (-static "
                 "with MinGW), or put " + module + " into the plugin's folder"});
    }
}

}  // namespace trevn::cli
