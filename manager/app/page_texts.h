#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/manifest.h"
#include "core/plan/crash_summaries.h"
#include "manager/cli/check_report.h"
#include "manager/plugins/player_problems.h"

namespace trevn::manager {

// A crash report's title: the plugins it names, or "a crash" when it names none.
std::string crash_title(const CrashSummary& summary);

// Why an action that changes the game folder is refused just now.
std::string lock_reason(bool benchmark_running, bool game_running);

// One sentence on whether a module changes the game and where the player may allow it. The
// module's key, with its display name in parentheses when there is one, stands first.
std::string module_gameplay_text(const Manifest& plugin, const ModuleDecl& module,
                                 const std::string& display_name);

// A problem of a plugin check as one line: its file, ":" and the line when there is one,
// then ": " and its text (problem_text).
std::string problem_line(const cli::CheckProblem& problem);

}  // namespace trevn::manager
