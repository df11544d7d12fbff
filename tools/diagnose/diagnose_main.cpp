// trevn_diagnose: prints where the manager finds the game and what it sees in a game folder.
//
//   trevn_diagnose [--user <eu4 user folder>] [--problem-report] [<game folder>]
//
// Prints Steam's folder, the Steam game folders in the order the manager offers them, GOG's
// game folder with its version, the check of one folder (the one given, else the first folder
// found) and, when it holds a trevn folder, its installation diagnosis and the plan of the
// next start. With --problem-report it prints the Markdown problem report the manager copies
// instead of the diagnosis.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/text.h"
#include "core/formats/limited_reads.h"
#include "core/plan/crash_summaries.h"
#include "manager/environment/diagnosis.h"
#include "manager/environment/discovery.h"
#include "manager/environment/file_identity.h"
#include "manager/environment/problem_report.h"
#include "manager/environment/game_folder.h"
#include "manager/environment/running_game.h"

namespace {

// Adds the newline to a copy and writes it in one call. The length comes from the string, so the
// view needs no terminating zero.
void line(std::string_view text) {
    std::string out(text);
    out += "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
}

// Gives UTF-8 for output, and "none" for an empty path, which is how the lookups here report that
// nothing was found.
std::string text_of(const std::filesystem::path& path) {
    return path.empty() ? "none" : trevn::utf8_from_wide(path.native());
}

// Takes the arguments from the wide command line, because main has no wide argv and a folder name
// may hold characters outside the ANSI code page. Empty when Windows cannot split the line; main
// then shows the usage.
std::optional<std::vector<std::wstring>> arguments() {
    int count = 0;
    // CommandLineToArgvW returns one block holding the pointers and their strings, so a single
    // LocalFree releases it all, also when copying the strings throws.
    struct LocalFreer {
        void operator()(wchar_t** p) const { LocalFree(p); }
    };
    const std::unique_ptr<wchar_t*, LocalFreer> argv(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!argv) return std::nullopt;
    // Skips the program name, which is the first entry. The strings are copied before argv is
    // freed on return.
    return std::vector<std::wstring>(argv.get() + 1, argv.get() + count);
}

// Prints the problem, and the hash if there is one, for any folder. The remaining facts follow
// just for a usable game, so a short output here means that the check failed.
void print_check(const std::filesystem::path& folder, const trevn::manager::GameFolder& game,
                 const std::vector<std::filesystem::path>& steam_folders) {
    using namespace trevn::manager;
    line("check of " + text_of(folder) + ":");
    line("  problem: " + (game.problem.empty() ? std::string("none") : game.problem));
    if (!game.sha256.empty()) line("  eu4.exe sha256: " + game.sha256);
    if (!game.usable()) return;
    line("  build: " + (game.build_id.empty() ? std::string("unknown") : game.build_id));
    line(std::string("  gog: ") + (game.gog ? "yes" : "no") +
         (game.gog_version.empty() ? std::string() : ", version " + game.gog_version));
    line("  started by: " + text_of(launcher_path(folder)));
    // An empty result means there is nothing to report, so the line appears just when Steam would
    // start a different folder from this one.
    const std::filesystem::path instead = steam_start_folder(steam_folders, folder);
    if (!instead.empty()) line("  Steam would start instead: " + text_of(instead));
    const RunningGame running = find_running_game(folder);
    line(std::string("  running: ") + (running.running ? "yes" : "no"));
    // Printed whatever the answer above was: a game can run from another folder while this one is
    // idle.
    for (const std::filesystem::path& other : running.elsewhere) {
        line("  running elsewhere: " + text_of(other));
    }
}

// Any status other than the two named here reads as "failed", so a new enumerator needs its own
// case to be shown differently.
const char* status_name(trevn::manager::DiagnosisStatus status) {
    switch (status) {
        case trevn::manager::DiagnosisStatus::fine:
            return "fine";
        case trevn::manager::DiagnosisStatus::needs_attention:
            return "needs attention";
        default:
            return "failed";
    }
}

const char* source_name(trevn::manager::LoaderVersionSource source) {
    switch (source) {
        case trevn::manager::LoaderVersionSource::given:
            return "given";
        case trevn::manager::LoaderVersionSource::read:
            return "read from version.dll";
        default:
            return "assumed";
    }
}

// Prints from general to particular: status, loader, problems, plugins, then the plan. Entries
// keep the order the diagnosis holds them in.
void print_diagnosis(const trevn::manager::Diagnosis& diagnosis) {
    using namespace trevn::manager;
    line("diagnosis:");
    line(std::string("  status: ") + status_name(diagnosis.status));
    if (!diagnosis.message.empty()) line("  message: " + diagnosis.message);
    // Without a hash of the exe the lines below are left out, and the output ends after the status
    // and message.
    if (diagnosis.exe_sha256.empty()) return;
    line("  build: " + (diagnosis.build.empty() ? std::string("unknown") : diagnosis.build));
    line("  loader: " + diagnosis.loader_version + " (" +
         source_name(diagnosis.loader_version_source) + ")" +
         (diagnosis.loader_problem.empty() ? std::string() : "; " + diagnosis.loader_problem));
    line("  user folder: " + diagnosis.user_folder_text);
    if (diagnosis.unfinished_starts != 0) {
        line("  unfinished starts: " + std::to_string(diagnosis.unfinished_starts) +
             (diagnosis.safe_mode ? " (the next start runs in safe mode)" : ""));
    }
    for (const trevn::Problem& problem : diagnosis.problems) {
        line("  problem: " + problem.file + (problem.line != 0 ? ":" + std::to_string(problem.line)
                                                                : std::string()) +
             ": " + problem.text);
    }
    for (const FolderPluginCheck& check : diagnosis.folder_plugins) {
        // May be null when the plan has no entry for this plugin. plan_state_name is given the
        // null as well and must accept it; the reason is read after a test.
        const trevn::PlannedPlugin* planned = diagnosis.planned_folder_plugin(check);
        std::string text = "  plugin " + check.name + ": " + plan_state_name(planned);
        if (planned != nullptr && !planned->reason_text.empty()) text += " (" + planned->reason_text + ")";
        // The status is printed as its number, so reordering that enum changes what this output
        // means.
        text += ", check " + std::to_string(static_cast<unsigned>(check.report.status));
        if (!check.report.message.empty()) text += ": " + check.report.message;
        line(text);
    }
    for (const ModPluginRow& row : diagnosis.mod_plugins) {
        const trevn::PlannedPlugin* planned = diagnosis.planned_mod_plugin(row);
        line("  mod plugin " + row.id + " from mod '" + row.mod_name + "': " +
             plan_state_name(planned) + ", " + trevn::approval_state_name(row.state) +
             (row.status_text.empty() ? std::string() : " (" + row.status_text + ")"));
    }
    for (const OverlapNote& note : diagnosis.overlap_notes) {
        line("  overlap: " + note.plugin + ": " + note.problem.text);
    }
    for (const std::string& note : diagnosis.mod_notes) line("  mod note: " + note);
    line("plan of the next start:");
    for (const trevn::PlannedPlugin& planned : diagnosis.plan.load) {
        // A plugin without a manifest counts as main, as does any phase other than early. The test
        // of manifest must come first, since it guards the access.
        const bool early = planned.manifest && planned.manifest->phase == trevn::kPhaseEarly;
        line("  loads " + planned.id + (early ? " (early)" : " (main)"));
    }
    for (const trevn::PlannedPlugin& planned : diagnosis.plan.skipped) {
        line("  skips " + planned.id + ": " + planned.reason_text);
    }
}

// Returns the variable as UTF-8, or an empty string when it is unset, empty or too long for the
// buffer.
std::string environment_text(const wchar_t* name) {
    wchar_t buffer[32768];
    const DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
    // On success the length excludes the terminating zero, so it is at most 32767 here. A value of
    // 32768 or more is the size that would have been needed, and the buffer then holds no usable
    // text.
    if (length == 0 || length >= 32768) return {};
    return trevn::utf8_from_wide(std::wstring_view(buffer, length));
}

// The report as the manager copies it, from what this tool can find out itself.
std::string problem_report(const std::filesystem::path& folder,
                           const trevn::manager::GameFolder& game,
                           const std::vector<std::filesystem::path>& steam_folders,
                           const std::optional<std::filesystem::path>& gog,
                           const trevn::manager::Diagnosis* diagnosis) {
    using namespace trevn::manager;
    // diagnosis is borrowed and may be null, which happens when the folder is not usable or has no
    // trevn folder. It must stay alive until make_problem_report returns.
    ProblemReportFacts facts;
    facts.manager_version = trevn::kTrevnVersionText;
    facts.exe_sha256 = game.sha256;
    facts.build = game.build_id;
    facts.gog = game.gog;
    facts.gog_version = game.gog_version;
    facts.diagnosis = diagnosis;
    const std::filesystem::path crashes = folder / L"trevn" / L"crashes";
    const std::vector<std::string> reports = trevn::list_crash_reports(crashes);
    // Relies on list_crash_reports putting the newest report first. Without reports the field
    // keeps its default.
    if (!reports.empty()) facts.newest_crash = trevn::read_crash_summary(crashes, reports.front());
    facts.steam_folder_count = steam_folders.size();
    for (std::size_t i = 0; i < steam_folders.size(); ++i) {
        if (same_file(steam_folders[i], folder)) {
            // The index counts from 0, while main prints these folders from 1. The flag is needed
            // because index 0 would otherwise look the same as "not found".
            facts.steam_index = i;
            facts.steam_index_known = true;
            break;
        }
    }
    facts.gog_found = gog.has_value();
    // The test of gog comes first, so an empty optional is never dereferenced.
    facts.gog_is_this = gog && same_file(*gog, folder);
    // Looks again instead of reusing what print_check found, so the two can differ if a game
    // starts or ends in between. Just the number goes into the facts, not the folders.
    facts.running_elsewhere = find_running_game(folder).elsewhere.size();
    facts.log_tail = trevn::read_file_tail(folder / L"trevn" / L"trevn.log", 150, 32768);
    // Pairs each private path with the text that replaces it. The profile folder goes in last,
    // after the folders that may lie inside it, and empty paths are left out because they name
    // nothing to replace.
    facts.path_placeholders.push_back({folder, "<game>"});
    if (diagnosis != nullptr && !diagnosis->user_folder_text.empty()) {
        facts.path_placeholders.push_back(
            {trevn::wide_from_utf8(diagnosis->user_folder_text), "<eu4 user folder>"});
    }
    const std::string profile = environment_text(L"USERPROFILE");
    if (!profile.empty()) facts.path_placeholders.push_back({trevn::wide_from_utf8(profile), "<user folder>"});
    facts.user_name = environment_text(L"USERNAME");
    return make_problem_report(facts);
}

}  // namespace

// Prints discovery first, then the check of one folder, then a report or a diagnosis. Returns 2
// for a bad command line and 0 otherwise, even when the folder has problems, so a script must read
// the text.
int main() {
    using namespace trevn::manager;
    const std::optional<std::vector<std::wstring>> args = arguments();
    bool report = false;
    std::filesystem::path user_folder;
    std::vector<std::wstring> rest;
    // Starts out true when the arguments could not be read; the loop below is then skipped.
    bool usage = !args;
    for (std::size_t i = 0; args && i < args->size(); ++i) {
        const std::wstring& arg = (*args)[i];
        if (arg == L"--problem-report") {
            report = true;
        } else if (arg == L"--user" && i + 1 < args->size()) {
            // Takes the next argument whatever it looks like and steps over it. A --user at the
            // very end has no value, fails the test above and lands in the usage branch as an
            // unknown option.
            user_folder = (*args)[++i];
        } else if (arg.starts_with(L"--")) {
            usage = true;
        } else {
            rest.push_back(arg);
        }
    }
    if (usage || rest.size() > 1) {
        std::fputs(
            "usage: trevn_diagnose [--user <eu4 user folder>] [--problem-report] [<game folder>]\n",
            stderr);
        return 2;
    }

    const std::filesystem::path steam = find_steam_folder();
    line("steam folder: " + text_of(steam));
    const std::vector<std::filesystem::path> steam_folders = find_steam_game_folders(steam);
    for (std::size_t i = 0; i < steam_folders.size(); ++i) {
        line("steam game folder " + std::to_string(i + 1) + ": " + text_of(steam_folders[i]));
    }
    if (steam_folders.empty()) line("steam game folders: none");

    std::string gog_version;
    // The version comes back through the pointer and may stay empty although a folder is found,
    // hence the two tests when it is printed.
    const std::optional<std::filesystem::path> gog = find_gog_game_folder(&gog_version);
    line("gog folder: " + (gog ? text_of(*gog) : std::string("none")) +
         (gog && !gog_version.empty() ? " (version " + gog_version + ")" : std::string()));

    // A folder on the command line wins, then the first Steam folder, then GOG's.
    std::filesystem::path folder;
    if (!rest.empty()) {
        folder = normal_folder_path(rest.front());
    } else if (!steam_folders.empty()) {
        folder = steam_folders.front();
    } else if (gog) {
        folder = *gog;
    }
    // Having no folder is not an error: the discovery lines are the whole answer, and no report is
    // made even if one was asked for.
    if (folder.empty()) return 0;
    // Checking hashes the whole eu4.exe: once for everything below.
    const GameFolder game = check_game_folder(folder);
    print_check(folder, game, steam_folders);
    // Stays empty unless the game is usable and has a trevn folder. A problem report is still made
    // then, without a diagnosis.
    std::optional<Diagnosis> diagnosis;
    // With an error code is_directory answers false on a failure such as denied access, instead of
    // throwing.
    std::error_code error;
    if (game.usable() && std::filesystem::is_directory(folder / L"trevn", error)) {
        diagnosis = diagnose_installation(folder, user_folder, std::nullopt);
    }
    if (report) {
        line("");
        const std::string text =
            problem_report(folder, game, steam_folders, gog, diagnosis ? &*diagnosis : nullptr);
        std::fwrite(text.data(), 1, text.size(), stdout);
    } else if (diagnosis) {
        print_diagnosis(*diagnosis);
    }
    return 0;
}
