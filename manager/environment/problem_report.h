#pragma once
// The problem report a player copies to ask for help: one Markdown text in English, with the
// game folder, EU4's user folder, any Windows user folder and the Windows user name replaced
// by placeholders wherever they stand in what the report takes from the machine.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/plan/crash_summaries.h"
#include "manager/environment/diagnosis.h"
#include "manager/install/install_state.h"

namespace trevn::manager {

struct PathPlaceholder {
    std::filesystem::path path;
    std::string placeholder;  // "<game>", "<eu4 user folder>", "<user folder>"
};

// Everything the report prints; it reads nothing else.
struct ProblemReportFacts {
    std::string manager_version;
    std::optional<InstallState> install_state;  // none: not inspected
    std::string exe_sha256;
    std::string build;  // empty: unknown
    bool gog = false;
    std::string gog_version;
    const Diagnosis* diagnosis = nullptr;  // not owned; null without a trevn folder
    std::optional<CrashSummary> newest_crash;
    std::uint64_t steam_folder_count = 0;
    bool gog_found = false;
    std::uint64_t steam_index = 0;
    bool steam_index_known = false;
    bool gog_is_this = false;
    std::uint64_t running_elsewhere = 0;
    bool ran_without_log = false;
    std::string log_name = "trevn.log";
    std::string log_tail;
    std::vector<PathPlaceholder> path_placeholders;
    std::string user_name;  // UTF-8; may be empty
};

// The report. Never fails; missing facts print as "-", "none", "not read" and the like.
std::string make_problem_report(const ProblemReportFacts& facts);

// Line breaks as spaces, '|' as "\|", an empty text as "-".
std::string markdown_cell(std::string_view text);
std::string install_state_text(const std::optional<InstallState>& state);
std::string game_folders_text(const ProblemReportFacts& facts);
// What the machine gives the report passes through this on its way in; the report's own
// words never do. A value (an id, a name, a version, a crash's summary, the log) is shortened
// wholly: the paths, every user's folder, and the user name as a path component or a whole
// word. A message made of the system's words around such values (a plan reason, a check's
// message, a note) loses only the paths and the user name as a path component, so that its
// own words stay.
struct MachineText {
    const std::vector<PathPlaceholder>* paths = nullptr;
    std::string_view user_name;

    std::string value(std::string_view text) const;
    std::string message(std::string_view text) const;
};

// One table row per folder plugin, then per mod plugin.
void append_plugin_rows(std::string& report, const Diagnosis& diagnosis,
                        const MachineText& machine);

// The paths (longest first), then any Windows user's folder, then the user name as a whole
// word.
std::string shorten_paths(std::string_view text, const std::vector<PathPlaceholder>& paths,
                          std::string_view user_name);
// Each occurrence of the path (ASCII case and separators ignored) that no name character
// follows.
std::string replace_path_text(std::string_view text, std::string_view path,
                              std::string_view placeholder);
// Each occurrence of the name (2 bytes or more) that stands as a whole path component or a
// whole word.
std::string replace_user_name(std::string_view text, std::string_view name,
                              std::string_view placeholder);

}  // namespace trevn::manager
