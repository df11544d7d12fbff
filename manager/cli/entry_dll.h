#pragma once
// What the check of a plugin folder says about the entry DLL itself, where the folder reads but
// the DLL would still not load: the loader fails a DLL that does not export trevn_plugin_load,
// as a .NET assembly does not; the system loader refuses an entry built for another processor
// than the game's x64 (32-bit Windows, ARM64), one cut short, or no image at all (error 193),
// and the whole DLL (error 126) when a module it imports is found neither among the system's
// modules nor beside the DLL, which a MinGW build without a static C++ runtime does
// (libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll), and so does an MSVC Debug build
// (vcruntime140d.dll, msvcp140d.dll, ucrtbased.dll), or is found in the plugin's folder as a
// file it cannot load into the 64-bit game, or is named by more than it looks a module up by;
// and (error 127) when a module it imports is a .NET assembly, which exports no function.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/messages.h"
#include "manager/cli/check_report.h"

namespace trevn::cli {

// Whether Windows provides the module an import names, read as the loader reads it
// (read_import_name): an API set ("api-ms-win-…", "ext-ms-…"), one of the modules every
// Windows has (named here, so that the answer does not hang on one machine's folder alone), or
// one `in_system_folder` finds in the system folder, where it is asked for the import's file
// name or relative path. A compiler's runtime never is, wherever the author's machine keeps it
// (Visual Studio puts its debug runtimes into the system folder); nor is a full path. Case does
// not matter.
bool is_system_module(std::string_view name,
                      const std::function<bool(std::string_view name)>& in_system_folder);

// Whether the system folder (GetSystemDirectoryW) holds a file of this name, or at this
// relative path below it (path_below: a path that climbs out of it is not looked for).
bool in_system_folder(std::string_view name);

// The loader's reason `no_load_export` when the entry file in `folder` reads as an image that
// does not export trevn_plugin_load, or whose export table cannot be read; empty otherwise,
// also when the file is missing or no image: the loader says that itself.
i18n::Message entry_export_problem(const std::filesystem::path& folder, const std::string& entry);

// Problems of the entry DLL: the missing trevn_plugin_load export, and each module the DLL
// imports that is neither a system module nor a file in the plugin's folder, named once however
// often and in whatever case or form the import table repeats it. Each import is read as the
// loader reads it (read_import_name: "libstdc++-6" is libstdc++-6.dll, "bin\x.dll" is looked
// for below each folder of the search, never above it). A compiler's runtime (MinGW's
// libstdc++-6.dll, MSVC's debug ucrtbased.dll, …) that the plugin's folder does not hold is
// always a problem: no player's Windows or game folder holds it; so is a full path, looked for
// there alone, and a path that leads out of the plugin's folder. For other modules the loader's
// search takes in the game's own folder too: with the game's executable `exe` known, a module
// there is fine and one that is not is a problem; without it (empty), such a module is a
// warning that says where it must lie. A DLL an import finds in the plugin's folder is loaded
// with the entry: its imports are checked the same way, and those of the DLLs it finds there in
// turn, each DLL once, each module named once, at the first DLL that imports it. A file there
// that is built for another processor than x64, cut short (its headers promise more than it
// holds), or no Windows image, is a problem, named with what it is, the entry as much as a DLL
// an import finds, unless the search passes a 32-bit one or one whose sections the file no
// longer holds over to a system module or one beside `exe`; so is a .NET assembly, the entry
// or a DLL an import finds, which exports no native function; and so is an import by a name
// too long for the loader to look up (kLongestImportName), after which the imports behind it
// are checked as any others. Each of these carries the words players are told. Nothing when
// the entry file is missing, and nothing of a 64-bit image whose tables do not read (the
// entry's or another DLL's): the loader says that itself.
void check_entry_dll(const std::filesystem::path& folder, const std::string& entry,
                     const std::filesystem::path& exe, std::vector<CheckProblem>& problems,
                     std::vector<CheckProblem>& warnings,
                     const std::function<bool(std::string_view name)>& in_system = {});

}  // namespace trevn::cli
