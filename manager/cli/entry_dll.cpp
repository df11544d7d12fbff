#include "manager/cli/entry_dll.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <optional>
#include <set>

#include "core/base/text.h"
#include "core/base/unique_handle.h"
#include "core/image/image_reader.h"
#include "core/image/pe_image.h"
#include "core/image/pe_imports.h"
#include "manager/cli/dll_headers.h"
#include "manager/cli/import_name.h"
#include "ui/i18n/texts.h"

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
    // The runtimes its own import table names, as MinGW-w64's GCC (posix threads) builds them:
    // a plugin's folder that holds it must hold these too, and those they import.
    std::array<std::string_view, 2> imports = {};
};
constexpr CompilerRuntime kCompilerRuntimes[] = {
    // GCC's, as MinGW-w64 builds link them without -static.
    {"libstdc++-6.dll", false, {"libgcc_s_seh-1.dll", "libwinpthread-1.dll"}},
    {"libgcc_s_seh-1.dll", false, {"libwinpthread-1.dll"}},
    {"libwinpthread-1.dll", false},
    {"libatomic-1.dll", false, {"libwinpthread-1.dll"}},
    {"libgomp-1.dll", false, {"libgcc_s_seh-1.dll", "libwinpthread-1.dll"}},
    {"libquadmath-0.dll", false, {"libgcc_s_seh-1.dll"}},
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

// The entry is a file of the plugin's folder, named without a path.
bool plain_name(std::string_view name) {
    return !name.empty() && name.find_first_of("/\\:") == std::string_view::npos &&
           name != "." && name != "..";
}

bool file_in(const std::filesystem::path& folder, std::string_view name) {
    if (!plain_name(name)) return false;
    std::error_code error;
    return std::filesystem::is_regular_file(folder / wide_from_utf8(name), error);
}

// Where the folder holds the import, at the path the loader's search looks for it in that
// folder (path_below); none when no file lies there.
std::optional<std::filesystem::path> found_in(const std::filesystem::path& folder,
                                              const ImportName& name) {
    std::optional<std::filesystem::path> path = path_below(folder, name);
    std::error_code error;
    if (!path || !std::filesystem::is_regular_file(*path, error)) return std::nullopt;
    return path;
}

bool holds(const std::filesystem::path& folder, const ImportName& name) {
    return found_in(folder, name).has_value();
}

// Letters upper-cased as the file system compares names.
std::wstring upper_case(std::wstring wide) {
    const int size = static_cast<int>(wide.size());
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
    return upper_case(std::move(wide));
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

// The compiler's runtime the import names, by the file name its path ends in; none when it
// names none.
const CompilerRuntime* compiler_runtime(const ImportName& name) {
    const std::string lower = lower_ascii(file_name_of(name));
    for (const CompilerRuntime& runtime : kCompilerRuntimes) {
        if (runtime.name == lower) return &runtime;
    }
    return nullptr;
}

bool system_module(const ImportName& name,
                   const std::function<bool(std::string_view name)>& in_system) {
    if (name.path == ImportPath::full || compiler_runtime(name) != nullptr) return false;
    if (name.path == ImportPath::none) {
        // API sets and the modules of every Windows are known by their names alone; a path
        // below the system folder is looked for there like any other.
        const std::string lower = lower_ascii(name.file);
        if (lower.starts_with("api-ms-win-") || lower.starts_with("ext-ms-")) return true;
        if (std::find(std::begin(kSystemModules), std::end(kSystemModules), lower) !=
            std::end(kSystemModules)) {
            return true;
        }
    }
    return in_system && in_system(name.file);
}

// The import as messages name it: as written, and as the loader reads it where that differs.
std::string named(const ImportName& name) {
    if (name.file == name.written) return name.written;
    return name.written + " (read as " + name.file + ")";
}

// Runtimes that must come along into the plugin's folder, all imported by one DLL.
struct RuntimesAlong {
    std::string_view importer;
    std::vector<std::string_view> names;
};

// The compiler's runtimes that must come along with `runtime` into the plugin's folder, which
// does not hold them yet: those it imports, then those they import in turn, each once, grouped
// by the runtime that imports them. One the folder holds brings its own imports along itself:
// the check reads them there.
std::vector<RuntimesAlong> runtimes_along(const CompilerRuntime& runtime,
                                          const std::filesystem::path& folder) {
    std::vector<RuntimesAlong> along;
    std::vector<std::string_view> seen = {runtime.name};
    std::vector<const CompilerRuntime*> importers = {&runtime};
    for (std::size_t i = 0; i < importers.size(); ++i) {
        RuntimesAlong group{importers[i]->name, {}};
        for (const std::string_view name : importers[i]->imports) {
            if (name.empty() || std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
            seen.push_back(name);
            const ImportName import = read_import_name(name);
            if (holds(folder, import)) continue;
            group.names.push_back(name);
            if (const CompilerRuntime* next = compiler_runtime(import)) importers.push_back(next);
        }
        if (!group.names.empty()) along.push_back(std::move(group));
    }
    return along;
}

// Where the plugin's folder must hold the import for the loader to find it there, with the
// runtimes that must come along.
std::string put_into_plugin_folder(const ImportName& name, const std::filesystem::path& folder,
                                   const std::vector<RuntimesAlong>& along = {}) {
    // A path below the folder puts it there; any other path leads where no file of the
    // plugin's lies, and the name alone is what the plugin's folder can hold.
    const bool below = name.path != ImportPath::none && path_below(folder, name);
    std::string text;
    if (name.path == ImportPath::none) {
        text = "put " + name.file + " into the plugin's folder";
    } else if (below) {
        text = "put it into the plugin's folder as " + name.file;
    } else {
        text = "import it by its file name and put " + std::string(file_name_of(name)) +
               " into the plugin's folder";
    }
    if (along.empty()) return text;
    text += below ? ", and " : ", and with it ";
    for (std::size_t g = 0; g < along.size(); ++g) {
        const std::vector<std::string_view>& names = along[g].names;
        if (g > 0) text += ", and ";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
            text += names[i];
        }
        text += g == 0 ? ", which it imports"
                       : ", which " + std::string(along[g].importer) + " imports";
    }
    if (below) text += ", into the plugin's folder itself";
    return text;
}

// Why the plugin fails on players' machines when it imports a compiler's runtime that its
// folder does not hold, with or without the game's executable at hand.
std::string runtime_problem(const ImportName& name, const CompilerRuntime& runtime,
                            const std::filesystem::path& folder) {
    if (runtime.debug) {
        return "imports " + named(name) +
               ", a debug runtime of MSVC, which only machines with Visual Studio have: Windows "
               "will not load the plugin on players' machines (error 126). Build the release "
               "configuration, with the runtime linked in (/MT)";
    }
    return "imports " + named(name) +
           ", a runtime of the compiler, which neither Windows nor the game brings: Windows will "
           "not load the plugin on players' machines (error 126). Link the C and C++ runtimes "
           "statically (-static with MinGW), or " +
           put_into_plugin_folder(name, folder, runtimes_along(runtime, folder));
}

// Why a module that is no compiler's runtime stops the plugin, or may: the loader looks for it
// among the system's modules, in the plugin's folder and in the game's, where eu4.exe lies
// (a path below each of them); `exe` names the executable when the check had it and found the
// module in none of them, and is empty when the check could not look in the game's folder. A
// full path is looked for there alone, which no folder of the plugin's or the game's changes;
// a path that does not stay below the plugin's folder leads out of every folder of the search.
std::string not_found_text(const ImportName& name, const std::filesystem::path& folder,
                           const std::string& exe) {
    std::string text = "imports " + named(name);
    if (name.path == ImportPath::full) {
        return text +
               ", a full path: Windows looks for the DLL only there, never in the plugin's or the "
               "game's folder, so the plugin loads only on machines that have that file (else "
               "error 126). Import the DLL by its file name and put it into the plugin's folder";
    }
    if (!path_below(folder, name)) {
        return text +
               ", a path that does not stay below the plugin's folder: Windows looks for the DLL "
               "outside the plugin's, the game's and the system folder, where players' machines "
               "hold nothing of the plugin's, or at no file at all (error 126). Import the DLL by "
               "its file name and put it into the plugin's folder";
    }
    const bool plain = name.path == ImportPath::none;
    const std::string put = put_into_plugin_folder(name, folder);
    if (exe.empty()) {
        text += plain ? ", which is neither a system DLL nor in the plugin's folder: Windows "
                        "loads the plugin only if " +
                            name.file + " lies beside eu4.exe"
                      : ", which neither the plugin's folder nor the system folder holds at that "
                        "path: Windows loads the plugin only if it lies at " +
                            name.file;
        return text + " in the game's folder (else error 126); check with --exe <eu4.exe>, or " +
               put;
    }
    text += plain ? ", which is neither a system DLL nor in the plugin's folder nor beside " + exe
                  : ", which neither the plugin's folder nor the system folder nor the folder of " +
                        exe + " holds at that path";
    return text + ": Windows will not load the plugin (error 126). P" + put.substr(1);
}

// What the headers of a DLL built for another processor than the game's name it by.
std::string machine_text(const DllFacts& facts) {
    char number[8];
    std::snprintf(number, sizeof number, "0x%04X", static_cast<unsigned>(facts.machine));
    const std::string_view name = machine_name(facts.machine);
    if (name.empty()) return "another processor (machine " + std::string(number) + ")";
    return std::string(name) + " Windows (machine " + number + ")";
}

// How much of a cut file is there.
std::string cut_text(const DllFacts& facts) {
    return "cut short, as a broken copy or download leaves it (its headers promise " +
           std::to_string(facts.promised) + " bytes, the file holds " + std::to_string(facts.size) +
           ")";
}

// A name too long to look up, as messages show it: its first bytes (a whole character last)
// and its length, its trailing blanks aside.
std::string long_name_text(const ImportName& name) {
    std::string_view written = name.written;
    while (!written.empty() && written.back() == ' ') written.remove_suffix(1);
    constexpr std::size_t kShown = 32;
    std::size_t shown = std::min(written.size(), kShown);
    while (shown > 0 && shown < written.size() &&
           (static_cast<unsigned char>(written[shown]) & 0xC0) == 0x80) {
        --shown;
    }
    const std::string length = written.size() >= kImportNameReadLimit
                                   ? std::to_string(kImportNameReadLimit) + " bytes or more"
                                   : std::to_string(written.size()) + " bytes";
    return "imports " + std::string(written.substr(0, shown)) + "..., a name of " + length +
           ", longer than Windows looks for a module by: Windows will not load the plugin "
           "(error 126), wherever the DLL lies. Import the DLL by its file name";
}

// A DLL of the plugin's folder as players are told of it: its path there.
std::string name_in_folder(const std::filesystem::path& dll, const std::filesystem::path& folder) {
    const std::filesystem::path relative = dll.lexically_relative(folder);
    return utf8_from_wide(relative.empty() ? dll.filename().native() : relative.native());
}

// What players are told of a DLL of the plugin's folder that keeps the plugin from loading,
// named as the folder holds it.
PlayerText player_text(const DllFacts& facts, const std::string& name) {
    switch (facts.kind) {
        case DllKind::x86:
            return {i18n::text_key("{0} is built for 32-bit Windows and the game is 64-bit, so "
                                   "Trevn cannot load the plugin."),
                    {name}};
        case DllKind::other_machine:
            if (const std::string_view processor = machine_name(facts.machine);
                !processor.empty()) {
                return {i18n::text_key("{0} is built for {1} Windows, not for x64 Windows like the "
                                       "game, so Trevn cannot load the plugin."),
                        {name, std::string(processor)}};
            }
            return {i18n::text_key("{0} is not built for x64 Windows like the game, so Trevn "
                                   "cannot load the plugin."),
                    {name}};
        case DllKind::headers_cut:
        case DllKind::data_cut:
            return {i18n::text_key("{0} is incomplete, as happens when a download or copy is "
                                   "interrupted, so Trevn cannot load the plugin."),
                    {name}};
        case DllKind::dotnet:
            return {i18n::text_key("{0} is a .NET assembly, not a native DLL, so Trevn cannot "
                                   "load the plugin."),
                    {name}};
        case DllKind::not_an_image:
            return {i18n::text_key("{0} is not a DLL, so Trevn cannot load the plugin."), {name}};
        default:
            return {};
    }
}

// Why the entry file does not load, in the loader's words, and what to do. Windows answers
// error 193 for a file it cannot map into the process at all; a .NET assembly it maps, but
// the loader finds no trevn_plugin_load in it.
CheckProblem entry_fault(const std::filesystem::path& path, const std::string& entry,
                         const DllFacts& facts) {
    CheckProblem problem{path_text(path), 0, {}, player_text(facts, entry)};
    if (facts.kind == DllKind::dotnet) {
        problem.message = i18n::render_english(i18n::coded_message("no_load_export")) +
                          ": it is a .NET assembly (managed code alone), which exports no native "
                          "function, so the loader fails the plugin. Build the plugin as a native "
                          "x64 DLL (in C, C++ or Rust)";
        return problem;
    }
    const std::string refusal =
        i18n::render_english(i18n::coded_with_texts("load_error", {entry, "193"}));
    const std::string build =
        ", so the loader fails the plugin. Build it for x64 (MinGW's x86_64-w64-mingw32 "
        "compilers, the x64 platform in Visual Studio, Rust's x86_64-pc-windows targets)";
    switch (facts.kind) {
        case DllKind::x86:
            problem.message =
                refusal + ": it is built for 32-bit Windows, and the game is 64-bit" + build;
            break;
        case DllKind::other_machine:
            problem.message = refusal + ": it is built for " + machine_text(facts) +
                              ", and the game is x64" + build;
            break;
        case DllKind::headers_cut:
        case DllKind::data_cut:
            problem.message = refusal + ": it is " + cut_text(facts) +
                              ", so the loader fails the plugin. Copy the whole DLL there again";
            break;
        default:
            problem.message = refusal +
                              ": it is not a DLL (no Windows image), so the loader fails the "
                              "plugin. Put the plugin's built DLL there under that name";
            break;
    }
    return problem;
}

// Why a DLL the plugin's folder holds under the name of an import does not load: Windows'
// search passes over an image built for 32-bit Windows, or one whose data the file no longer
// holds, and finds the module nowhere else; it stops at an image for another processor and at
// a file that is no image; it loads a .NET assembly, which has no function to import.
CheckProblem import_fault(const std::string& file, const ImportName& name,
                          const std::filesystem::path& dll, const std::filesystem::path& folder,
                          const DllFacts& facts) {
    CheckProblem problem{file, 0, "imports " + named(name), {}};
    problem.for_players = player_text(facts, name_in_folder(dll, folder));
    switch (facts.kind) {
        case DllKind::x86:
            problem.message +=
                ", which the plugin's folder holds built for 32-bit Windows, and the game is "
                "64-bit: Windows passes over it and will not load the plugin (error 126). Build it "
                "for x64";
            break;
        case DllKind::other_machine:
            problem.message += ", which the plugin's folder holds built for " +
                               machine_text(facts) +
                               ", and the game is x64: Windows stops its search there and will "
                               "not load the plugin (error 126). Build it for x64";
            break;
        case DllKind::headers_cut:
        case DllKind::data_cut:
            problem.message += ", which the plugin's folder holds " + cut_text(facts) +
                               ": Windows will not load the plugin (error 126). Copy the whole "
                               "DLL there again";
            break;
        case DllKind::dotnet:
            problem.message +=
                ", which the plugin's folder holds as a .NET assembly (managed code alone): it "
                "exports no native function for an import to find, so Windows will not load "
                "the plugin (error 127). Build it as a native x64 DLL";
            break;
        default:
            problem.message +=
                ", which is not a DLL in the plugin's folder (no Windows image): Windows will not "
                "load the plugin (error 126). Put the built DLL there";
            break;
    }
    return problem;
}

// Whether the loader's search passes over a file of this kind to a module of its name
// elsewhere; it stops at one of any other kind that does not load.
bool passed_over(DllKind kind) {
    return kind == DllKind::x86 || kind == DllKind::data_cut;
}

}  // namespace

bool is_system_module(std::string_view name,
                      const std::function<bool(std::string_view name)>& in_system) {
    return system_module(read_import_name(name), in_system);
}

bool in_system_folder(std::string_view name) {
    // A root or a share would take the place of the folder.
    if (name.empty() || name.front() == '\\' || name.front() == '/') return false;
    wchar_t buffer[MAX_PATH];
    const UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    // Asked of the name as the loader read it: nothing is added to it again.
    const ImportName read{std::string(name), std::string(name), ImportPath::relative};
    return holds(std::filesystem::path(std::wstring(buffer, length)), read);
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
    // The entry file itself, when it is no 64-bit image.
    if (!file_in(folder, entry)) return;
    const std::filesystem::path entry_path =
        path_below(folder, ImportName{entry, entry, ImportPath::none})
            .value_or(folder / wide_from_utf8(entry));
    if (const DllFacts facts = read_dll_facts(entry_path); facts.kind != DllKind::x64) {
        problems.push_back(entry_fault(entry_path, entry, facts));
        return;
    }
    std::optional<FileImageReader> entry_reader = read_entry(folder, entry);
    if (!entry_reader) return;
    // Messages name the executable, never the folders before it.
    const std::string exe_name = utf8_from_wide(exe.filename().native());
    const auto system = in_system ? in_system : in_system_folder;
    // The DLLs the loader loads from the plugin's folder: the entry, then each one an import
    // finds there, whose own imports it looks for in the same folders; each once, however many
    // names lead to it, so that a DLL importing one that imports it ends the walk.
    std::vector<std::filesystem::path> dlls = {entry_path};
    std::set<std::wstring> walked = {upper_case(entry_path.native())};
    // Each module is judged once, at the first DLL that imports it: the loader looks for a name
    // in the same folders whichever DLL imports it, and loads the module once.
    std::set<std::wstring> judged;
    std::set<std::string> too_long;
    for (std::size_t i = 0; i < dlls.size(); ++i) {
        std::string error;
        std::optional<FileImageReader> read;
        if (i > 0) read = read_image_file(dlls[i], error);
        // A DLL of the folder that is no image, or whose import table does not read, fails
        // the load in the system's own words, not with a module it cannot find.
        FileImageReader* reader = i == 0 ? &*entry_reader : read ? &*read : nullptr;
        if (reader == nullptr) continue;
        const std::optional<std::vector<std::string>> modules =
            read_imported_modules(reader, error);
        if (!modules) continue;
        const std::string file = path_text(dlls[i]);
        for (const std::string& written : *modules) {
            // Every question below is asked of the name as the loader reads it.
            const ImportName module = read_import_name(written);
            // The loader looks for no module by a name too long, nor loads one by it: the
            // name is named once, and the module it comes down to is judged by its other
            // names.
            if (module.too_long) {
                if (too_long.insert(module.file).second) {
                    problems.push_back({file,
                                        0,
                                        long_name_text(module),
                                        {i18n::text_key("{0} loads a DLL by a name too long "
                                                        "for Windows to look up, so Trevn "
                                                        "cannot load the plugin."),
                                         {name_in_folder(dlls[i], folder)}}});
                }
                continue;
            }
            // A table may name one module many times, in any case and form; Windows loads it
            // once.
            if (!judged.insert(module_key(module.file)).second) continue;
            if (module.path == ImportPath::full) {
                problems.push_back({file, 0, not_found_text(module, folder, exe_name)});
                continue;
            }
            const CompilerRuntime* runtime = compiler_runtime(module);
            if (const std::optional<std::filesystem::path> dll = found_in(folder, module)) {
                const DllFacts facts = read_dll_facts(*dll);
                if (facts.kind == DllKind::x64) {
                    if (walked.insert(upper_case(dll->native())).second) dlls.push_back(*dll);
                    continue;
                }
                // The search goes on past a 32-bit image, or one whose data the file does not
                // hold: to the system's module of that name, or to one beside the game's
                // executable, which no compiler's runtime is on a player's machine. Any other
                // file ends the search.
                const bool found_on = passed_over(facts.kind) && runtime == nullptr &&
                                      (system_module(module, system) ||
                                       (!exe.empty() && holds(exe.parent_path(), module)));
                if (!found_on) problems.push_back(import_fault(file, module, *dll, folder, facts));
                continue;
            }
            if (runtime != nullptr) {
                problems.push_back({file, 0, runtime_problem(module, *runtime, folder)});
                continue;
            }
            if (system_module(module, system) ||
                (!exe.empty() && holds(exe.parent_path(), module))) {
                continue;
            }
            // Without the game's executable the check cannot look in the game's folder, where
            // the game keeps DLLs of its own: it warns where a module must lie. A path that
            // leads out of the plugin's folder leads out of the game's too.
            (exe.empty() && path_below(folder, module) ? warnings : problems)
                .push_back({file, 0, not_found_text(module, folder, exe_name)});
        }
    }
    // The imports first: a module Windows cannot find fails the load before the loader looks
    // for the export.
    if (std::optional<std::string> problem = load_export_problem(*entry_reader)) {
        problems.push_back({path_text(entry_path), 0, std::move(*problem)});
    }
}

}  // namespace trevn::cli
