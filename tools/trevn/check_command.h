#pragma once
#include <string>
#include <vector>

#include "manager/cli/check_report.h"

namespace trevn::tool {

// trevn check [--exe <eu4.exe>] [--no-lock] [--assume-build <id>] [--strict-translations]
//             <plugin folder>
// Checks the plugin folder, against the executable when one is given (writing symbols.lock
// unless --no-lock), and prints the report. Answers the exit code: 0 passed, 1 problems,
// 2 not checked; or kBadArguments, after which the caller prints the usage and exits with 2.
inline constexpr int kBadArguments = -1;
int run_check(const std::vector<std::wstring>& arguments);

// What trevn check prints for these options, and its exit code: the folder check, with a
// warning when the folder is not named for the plugin's id; not checked when a file is named in
// place of the folder (a plugin's zip, which the manager checks when it installs it).
struct CheckOutput {
    std::string text;
    int exit_code = 2;
};
CheckOutput check_folder(const cli::CheckOptions& options);

}  // namespace trevn::tool
