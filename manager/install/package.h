#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manager/install/zip_archive.h"

namespace trevn::manager {

// One file the package installs: its path relative to the game folder ('/'-separated) and
// the SHA-256 of its bytes in upper-case hex.
struct PackageFile {
    std::string path;
    std::string sha256;
};

// The install package the manager carries; never changed after it is read.
struct Package {
    ZipArchive archive;
    std::string version;               // the loader's version, "1.27.0"
    std::vector<PackageFile> files;    // in the archive's order
    std::vector<std::string> plugins;  // the standard plugin ids, sorted
};

// The package from the program's TREVN_PACKAGE resource, or nothing with the reason.
std::optional<Package> load_package(std::string& error);

// Hashes every file of the archive and requires version.dll, trevn/trevn.toml and at least
// one standard plugin; nothing, with the reason, when it cannot.
std::optional<Package> index_package(ZipArchive archive, std::string version, std::string& error);

// The plugin id a path lies under ("trevn/plugins/<id>/..."), or empty.
std::string plugin_id_in_path(std::string_view path);

}  // namespace trevn::manager
