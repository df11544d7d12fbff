#pragma once
#include <optional>
#include <string>
#include <vector>

#include "manager/install/zip_archive.h"

namespace trevn::manager {

// The install package the manager carries; never changed after it is read.
struct Package {
    std::string version;                  // the loader's version, "1.27.0"
    std::vector<std::string> plugin_ids;  // ids of the standard plugins it holds
    ZipArchive archive;
};

// The package from the program's TREVN_PACKAGE resource, or nothing with the reason.
std::optional<Package> load_package(std::string& error);

}  // namespace trevn::manager
