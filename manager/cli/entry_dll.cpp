#include "manager/cli/entry_dll.h"

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>

#include "core/base/text.h"
#include "core/image/image_reader.h"
#include "core/image/pe_image.h"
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

// The runtimes of the compilers plugins are built with, by lower-case name, with the advice
// that fits each. No player's Windows or game folder holds them; an author's machine may (the
// compiler's folder on the path, Visual Studio's debug runtimes in the system folder), so
// only the plugin's own folder counts for them.
struct CompilerRuntime {
    std::string_view name;
    bool debug;  // MSVC's debug runtime, which may not be shipped
};
constexpr CompilerRuntime kCompilerRuntimes[] = {
    // GCC's, as MinGW-w64 builds link them without -static.
    {"libstdc++-6.dll", false},
    {"libgcc_s_seh-1.dll", false},
    {"libwinpthread-1.dll", false},
    {"libatomic-1.dll", false},
    {"libgomp-1.dll", false},
    {"libquadmath-0.dll", false},
    {"libssp-0.dll", false},
    // LLVM's, as llvm-mingw builds link them.
    {"libc++.dll", false},
    {"libunwind.dll", false},
    // MSVC's debug runtimes, as a Debug configuration links them.
    {"vcruntime140d.dll", true},
    {"vcruntime140_1d.dll", true},
    {"msvcp140d.dll", true},
    {"msvcp140_1d.dll", true},
    {"msvcp140_2d.dll", true},
    {"ucrtbased.dll", true},
};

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
    return !name.empty() && name.find_first_of("/\\:") == std::string_view::npos &&
           name != "." && name != "..";
}

bool file_in(const std::filesystem::path& folder, std::string_view name) {
    if (!plain_name(name)) return false;
    std::error_code error;
    return std::filesystem::is_regular_file(folder / wide_from_utf8(name), error);
}

// The text by which Windows tells module names apart: their letters upper-cased as the file
// system compares names. A name that is no UTF-8 keeps its bytes, so that two such names
// are never taken for one.
std::wstring module_key(std::string_view name) {
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(),
                                         static_cast<int>(name.size()), nullptr, 0);
    if (size <= 0) {
        std::wstring bytes(1, L'\0');
        for (const char c : name) bytes.push_back(static_cast<unsigned char>(c));
        return bytes;
    }
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()),
                        wide.data(), size);
    std::wstring upper(wide.size(), L'\0');
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), size, upper.data(), size,
                      nullptr, nullptr, 0) == size) {
        return upper;
    }
    for (wchar_t& c : wide) {
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return wide;
}

// The entry file read as an image; none when it is missing or no 64-bit PE file.
std::optional<FileImageReader> read_entry(const std::filesystem::path& folder,
                                          const std::string& entry) {
    if (!file_in(folder, entry)) return std::nullopt;
    std::string error;
    return read_image_file(folder / wide_from_utf8(entry), error);
}

// Why the loader would not find trevn_plugin_load in the image, in the loader's words where
// it has them; none when the export is there. GetProcAddress follows a forwarder, so a
// forwarded export counts as there.
std::optional<std::string> load_export_problem(FileImageReader& reader) {
    constexpr const char* kName = "trevn_plugin_load";
    std::string error;
    const std::optional<ImageSections> sections = read_image_sections(&reader, error);
    if (!sections) return std::nullopt;  // the loader's to refuse, with the system's error
    if (sections->find_export(kName, error)) return std::nullopt;
    if (error == std::string("export ") + kName + " is forwarded to another module") {
        return std::nullopt;
    }
    const std::string refusal = i18n::render_english(i18n::coded_message("no_load_export"));
    if (!error.empty()) return refusal + " (" + error + "), so the loader fails the plugin";
    return refusal +
           ", so the loader fails the plugin: export the function under exactly that name "
           "(extern \"C\" __declspec(dllexport) in C++, as TREVN_PLUGIN does; "
           "__declspec(dllexport) in C; #[no_mangle] pub extern \"C\" in Rust)";
}

const CompilerRuntime* compiler_runtime(std::string_view name) {
    const std::string lower = lower_ascii(name);
    for (const CompilerRuntime& runtime : kCompilerRuntimes) {
        if (runtime.name == lower) return &runtime;
    }
    return nullptr;
}

// Why the plugin fails on players' machines when it imports a compiler's runtime that its
// folder does not hold, with or without the game's executable at hand.
std::string runtime_problem(const std::string& module, const CompilerRuntime& runtime) {
    if (runtime.debug) {
        return "imports " + module +
               ", a debug runtime of MSVC, which only machines with Visual Studio have: Windows "
               "will not load the plugin on players' machines (error 126). Build the release "
               "configuration, with the runtime linked in (/MT)";
    }
    return "imports " + module +
           ", a runtime of the compiler, which neither Windows nor the game brings: Windows will "
           "not load the plugin on players' machines (error 126). Link the C and C++ runtimes "
           "statically (-static with MinGW), or put " +
           module + " into the plugin's folder";
}

}  // namespace

bool is_system_module(std::string_view name,
                      const std::function<bool(std::string_view name)>& in_system) {
    if (!plain_name(name) || compiler_runtime(name) != nullptr) return false;
    const std::string lower = lower_ascii(name);
    if (lower.starts_with("api-ms-win-") || lower.starts_with("ext-ms-")) return true;
    if (std::find(std::begin(kSystemModules), std::end(kSystemModules), lower) !=
        std::end(kSystemModules)) {
        return true;
    }
    return in_system && in_system(name);
}

bool in_system_folder(std::string_view name) {
    wchar_t buffer[MAX_PATH];
    const UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    return file_in(std::filesystem::path(std::wstring(buffer, length)), name);
}

i18n::Message entry_export_problem(const std::filesystem::path& folder, const std::string& entry) {
    std::optional<FileImageReader> reader = read_entry(folder, entry);
    if (!reader) return {};
    const std::optional<std::string> problem = load_export_problem(*reader);
    if (!problem) return {};
    return i18n::coded_message("no_load_export");
}

void check_entry_dll(const std::filesystem::path& folder, const std::string& entry,
                     const std::filesystem::path& exe, std::vector<CheckProblem>& problems,
                     std::vector<CheckProblem>& warnings,
                     const std::function<bool(std::string_view name)>& in_system) {
    std::optional<FileImageReader> reader = read_entry(folder, entry);
    if (!reader) return;
    const std::string file = path_text(folder / wide_from_utf8(entry));
    // Messages name the executable, never the folders before it.
    const std::string exe_name = utf8_from_wide(exe.filename().native());
    // The imports first: a module Windows cannot find fails the load before the loader looks
    // for the export.
    std::string error;
    if (const auto modules = read_imported_modules(&*reader, error)) {
        const auto system = in_system ? in_system : in_system_folder;
        std::set<std::wstring> named;
        for (const std::string& module : *modules) {
            // A table may name one module many times, in any case; Windows loads it once.
            if (!named.insert(module_key(module)).second) continue;
            if (file_in(folder, module)) continue;
            if (const CompilerRuntime* runtime = compiler_runtime(module)) {
                problems.push_back({file, 0, runtime_problem(module, *runtime)});
                continue;
            }
            if (is_system_module(module, system) ||
                (!exe.empty() && file_in(exe.parent_path(), module))) {
                continue;
            }
            if (exe.empty()) {
                // The loader's search looks beside the game's executable too, where the game
                // keeps DLLs of its own: only the game's folder tells whether it lies there.
                warnings.push_back(
                    {file, 0,
                     "imports " + module +
                         ", which is neither a system DLL nor in the plugin's folder: Windows "
                         "loads the plugin only if " +
                         module +
                         " lies beside eu4.exe in the game's folder (else error 126); check "
                         "with --exe <eu4.exe>, or link the C and C++ runtimes statically "
                         "(-static with MinGW), or put " +
                         module + " into the plugin's folder"});
                continue;
            }
            problems.push_back(
                {file, 0,
                 "imports " + module +
                     ", which is neither a system DLL nor in the plugin's folder nor beside " +
                     exe_name +
                     ": Windows will not load the plugin (error 126). Link the C and C++ "
                     "runtimes statically (-static with MinGW), or put " +
                     module + " into the plugin's folder"});
        }
    }
    if (std::optional<std::string> problem = load_export_problem(*reader)) {
        problems.push_back({file, 0, std::move(*problem)});
    }
}

}  // namespace trevn::cli
