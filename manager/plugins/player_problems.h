#pragma once
// A plugin check's findings as players read them: the problems that keep a plugin's DLLs from
// loading into any player's game carry a text for players, which these give in the player's
// language.
#include <string>
#include <vector>

#include "manager/cli/check_report.h"

namespace trevn::manager {

// A problem of a plugin check as players read it: its text for players, in the player's
// language, where it has one; else its text as the check words it.
std::string problem_text(const cli::CheckProblem& problem);

// Why no player's game can load the plugin the report is about, in the player's language: the
// texts of its problems that carry one for players, in the report's order. Empty when nothing
// keeps its DLLs from loading.
std::vector<std::string> cannot_load_texts(const cli::CheckReport& report);

// The same texts, one a line: each is a sentence of its own in every language.
std::string cannot_load_reason(const cli::CheckReport& report);

}  // namespace trevn::manager
