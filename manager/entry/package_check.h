#pragma once

namespace trevn::manager {

// The package self-check of --check-package: 0 when the loader in the package the program
// carries names itself "Trevn" in this manager's version, else 1. The loader is written to a
// temporary file only to read its version resource, and the file is always deleted.
int check_package();

}  // namespace trevn::manager
