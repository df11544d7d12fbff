#pragma once
#include "manager/cli/check_report.h"

namespace trevn::cli {

// The whole check of one plugin folder, optionally against a game executable: stops early
// where nothing can be checked, reads the folder as the loader would, then checks its files.
// The executable is opened only when the manifest reads and names a symbols file. Writes
// nothing but the folder's symbols.lock, and that only with `write_lock`.
CheckReport check_plugin(const CheckOptions& options);

}  // namespace trevn::cli
