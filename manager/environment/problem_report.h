#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace trevn::manager {

// What the problem report is made of.
struct ProblemReportFacts {
    // Paths written as their placeholder ("<game>", "<eu4 user folder>", "<user folder>").
    std::vector<std::pair<std::filesystem::path, std::string>> replacements;
    std::string user_name;  // written as "<user>" where it stands as a whole word
};

// The Markdown problem report, beginning "### Trevn problem report". Never fails.
std::string make_problem_report(const ProblemReportFacts& facts);

}  // namespace trevn::manager
