#pragma once
// The name of a module a DLL imports, as Windows' loader reads it from the import table: not
// always the file's name as written there.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace trevn::cli {

// Where the loader looks for an imported module.
enum class ImportPath {
    none,      // a file name: the system's modules, then the folders of the DLL search
    relative,  // a path: looked for below each folder of the DLL search in turn
    full,      // a path from a drive or a root (or a share): looked for there and nowhere else
};

// The longest name, its trailing blanks dropped, by which the loader looks for a module: a DLL
// that imports a longer one does not load (error 126), whatever file lies where the name
// leads, even where "." and ".." parts make a short path of it.
inline constexpr std::size_t kLongestImportName = 251;

struct ImportName {
    std::string written;  // as the import table writes it
    std::string file;     // the file name or path the loader looks for
    ImportPath path = ImportPath::none;
    bool too_long = false;  // longer than kLongestImportName: the loader looks for it nowhere
};

// Reads an import's name as the loader does. Trailing blanks go first; what is left longer
// than kLongestImportName, or a name the image reader gave as the first bytes of one that runs
// on (kImportNameReadLimit), is too long. A name whose last part ends in a dot has no
// extension to add: its trailing dots and blanks go, so "x." is the file x and "x.dll." the
// file x.dll; a last part without a dot gets ".dll", so "x" is x.dll (a dot in a folder's name
// is no extension). "." and ".." parts of a relative path are resolved (with '\' between the
// parts), unless that puts a drive in front ("x\..\C:\x.dll" stays as written: the loader looks
// for it below each folder); one that comes down to a file name, such as ".\x.dll", is that
// file name, since the loader finds it where it finds x.dll. Case is kept: the loader compares
// names without it.
ImportName read_import_name(std::string_view written);

// The file name the import's path ends in.
std::string_view file_name_of(const ImportName& name);

// Where the loader looks for the import in `folder`, one of the folders its search takes, as
// `folder` / the part below it. The loader makes the folder's full path, '\' and the name a
// full path as a whole, in one pass ("." and ".." parts resolved, "/" read as "\"), and so does
// this. None for a full path, which is looked for in no folder; and none where that path does
// not lie below the folder: where it climbs out ("..\..\x.dll"), which the check does not
// follow, since nothing outside the plugin's, the game's and the system folder lies there on a
// player's machine; or where it names below the folder what no file can be ("x\..\C:\x.dll"
// makes a folder "C:" of it).
std::optional<std::filesystem::path> path_below(const std::filesystem::path& folder,
                                                const ImportName& name);

}  // namespace trevn::cli
