#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/plan/crash_summaries.h"
#include "manager/environment/diagnosis.h"
#include "manager/install/install_state.h"

namespace trevn::manager {

// What the problem report is made of. Every fact that could not be read stays empty.
struct ProblemReportFacts {
    std::string manager_version;
    std::optional<InstallState> install_state;
    std::string exe_sha256;
    std::string build_id;  // empty when the build is unknown
    bool gog = false;
    std::string gog_version;
    const Diagnosis* diagnosis = nullptr;  // null without one
    std::optional<CrashSummary> newest_crash;
    std::string log_name;
    std::string log_tail;
    std::size_t steam_folders_found = 0;
    bool gog_folder_found = false;
    std::optional<std::size_t> steam_folder_index;  // of the managed folder among Steam's
    bool is_gog_folder = false;
    std::size_t other_running = 0;  // eu4.exe processes running from other folders
    bool last_game_without_log = false;
    // Paths written as their placeholder ("<game>", "<eu4 user folder>", "<user folder>"),
    // in the order they are replaced.
    std::vector<std::pair<std::filesystem::path, std::string>> replacements;
    std::string user_name;  // written as "<user>" where it stands as a whole word
};

// The Markdown problem report, beginning "### Trevn problem report". Never fails.
std::string make_problem_report(const ProblemReportFacts& facts);

}  // namespace trevn::manager
