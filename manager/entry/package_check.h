#pragma once
#include <string>
#include <vector>

#include "manager/install/package.h"

namespace trevn::manager {

// The package self-check of --check-package: 0 when the loader in the package the program
// carries names itself "Trevn" in this manager's version and the package carries every
// standard plugin whole, else 1 (with the reason on standard error). The loader is written to
// a temporary file only to read its version resource, and the file is always deleted.
int check_package();

// The standard plugins this build puts in the package, by id.
std::vector<std::string> standard_plugin_ids();

// Whether the package carries exactly the plugins `expected`, each with a plugin.toml that
// passes the loader's checks under the id of its folder, the files it names, and its entry DLL;
// false with the first fault.
bool check_package_plugins(const Package& package, const std::vector<std::string>& expected,
                           std::string& error);

}  // namespace trevn::manager
