// trevn_install: installs, repairs, updates or uninstalls the loader in a game folder from
// the package this program carries, or installs a plugin zip, as the manager does.
//
//   trevn_install <game folder> [--uninstall] [--remove-data] [--restore]
//                 [--replace-foreign] [--zip <plugin zip>]
//
// Prints the folder's state, the plan and how it ran (or the zip's check and the install).
// Exit code 0 when everything ran, 1 on a refusal or failure, 2 on a bad command line.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/text.h"
#include "core/image/image_hash.h"
#include "manager/install/install_plan.h"
#include "manager/install/install_state.h"
#include "manager/install/package.h"
#include "manager/install/plan_texts.h"
#include "manager/install/plugin_zip.h"
#include "manager/shell/shell.h"

namespace {

using namespace trevn;
using namespace trevn::manager;

// Writes by length, so the view needs no terminating zero, then ends the line.
void print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

std::string count_of(const std::vector<PackageFile>& files) {
    return std::to_string(files.size());
}

// Gives the words that print_plan puts before a step's path. There is no default case, so a
// compiler can warn when a new kind is not handled; until then such a step prints as "?".
const char* step_name(StepKind kind) {
    switch (kind) {
        case StepKind::write_from_package:
            return "write";
        case StepKind::copy_manager:
            return "copy the Manager to";
        case StepKind::remove:
            return "remove";
        case StepKind::remove_tree:
            return "remove the tree";
        case StepKind::remove_if_empty:
            return "remove if empty";
        case StepKind::remove_file:
            return "remove the file";
        case StepKind::move:
            return "move";
        case StepKind::write_marker:
            return "mark";
    }
    return "?";
}

// Prints one inspection. run_plan calls it before and after the plan runs, so the two blocks can
// be compared line by line.
void print_state(const InstallState& state) {
    switch (state.state) {
        case InstallState::installed:
            print("  loader: Trevn " + state.version);
            break;
        case InstallState::foreign_version_dll:
            print("  loader: version.dll is another program's");
            break;
        // Covers every state but the two above, so a new one would read as "not installed" until
        // it gets a case.
        default:
            print("  loader: not installed");
            break;
    }
    if (!state.other_loaders.empty()) print("  other loaders: " + state.other_loader_names());
    if (!state.stray_plugin_files.empty()) {
        print("  stray files in plugins: " + join_comma(state.stray_plugin_files));
    }
    if (!state.backups.empty()) print("  backups: " + join_comma(state.backups));
    if (!state.incomplete_backup.empty()) print("  unfinished backup: " + state.incomplete_backup);
    // Optional: the lines about the newest backup depend on it being set, apart from the list of
    // backup names above.
    if (state.legacy_backup) {
        print("  newest backup: " + state.legacy_backup->folder + " (" +
              state.legacy_backup->loader + ", " +
              std::to_string(state.legacy_backup->files.size()) + " file(s))");
    }
    print("  package files missing: " + count_of(state.missing) + ", changed: " +
          count_of(state.differing) + ", foreign files: " + std::to_string(state.foreign.size()));
    print(std::string("  nothing to repair: ") + (state.nothing_to_repair() ? "yes" : "no"));
}

// Shows what would be done without doing it. A refusal is left to run_plan, which is why an empty
// plan says "nothing to do" just when it was not refused.
void print_plan(const InstallPlan& plan) {
    print("Plan:");
    for (const std::string& note : plan.notes) print("  note: " + note);
    std::size_t number = 0;
    for (const InstallStep& step : plan.steps) {
        // The number is raised before use, so steps count from 1, as steps_done does when it is
        // printed as a total.
        std::string line =
            "  " + std::to_string(++number) + ". " + step_name(step.kind) + " " + step.path;
        // Only a move shows its target, as in "3. move a -> b"; for the other kinds the path says
        // it all.
        if (step.kind == StepKind::move) line += " -> " + step.target;
        print(line);
    }
    if (plan.steps.empty() && plan.refusal.empty()) print("  nothing to do");
}

// Inspects, plans, prints and then runs, in that order, so the user sees the plan even when it is
// refused. Returns 0 when the run succeeded and 1 on a refusal or a stop.
int run_plan(const Package& package, const std::filesystem::path& game, bool uninstall,
             bool remove_data, bool restore, bool replace_foreign) {
    const InstallState state = inspect_installation(package, game, {});
    print("State of " + utf8_from_wide(game.native()) + ":");
    print_state(state);
    // Each planner gets its own options: remove_data and restore go to the uninstall,
    // replace_foreign to the install. Both work from the state printed above, so nothing may
    // change the folder in between.
    const InstallPlan plan =
        uninstall ? plan_uninstall(package, state, remove_data, restore)
                  : plan_install(package, state, game, {}, replace_foreign, std::string());
    print_plan(plan);
    // This must stay before run_install_plan: a refused plan ends here with the game folder
    // untouched by it.
    if (!plan.refusal.empty()) {
        print("Refused: " + plan.refusal);
        return 1;
    }
    const InstallOutcome outcome = run_install_plan(package.archive, plan, game, {});
    if (outcome.ok) {
        print("Done: " + std::to_string(outcome.steps_done) + " step(s).");
    } else {
        print("Stopped after " + std::to_string(outcome.steps_done) + " step(s): " + outcome.error +
              (outcome.access_refused ? " (access refused)" : ""));
    }
    print("State afterwards:");
    // Inspects the folder afresh, since the first state is out of date now. It runs after a stop
    // as well and shows how far the folder got.
    print_state(inspect_installation(package, game, {}));
    return outcome.ok ? 0 : 1;
}

// Returns an empty path when Windows gives no folder.
std::filesystem::path temp_folder() {
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    // Success gives the length without the terminating zero, at most 260 in this buffer of 261. A
    // larger number is the size that would have been needed, and 0 is a failure; neither leaves a
    // path to use.
    return length > 0 && length <= MAX_PATH ? std::filesystem::path(std::wstring(buffer, length))
                                            : std::filesystem::path();
}

// Checks the zip completely before anything is installed, and prints what the check found also
// when it ends in a refusal. Returns 0 after an install, otherwise 1.
int install_zip(const Package& package, const std::filesystem::path& game,
                const std::filesystem::path& zip_path) {
    std::string error;
    // One opened archive serves both the check and the install, so the check result passed on
    // below belongs to the archive that is installed.
    const std::optional<ZipArchive> zip = ZipArchive::open_file(zip_path, error);
    if (!zip) {
        print("Cannot read the zip: " + error);
        return 1;
    }
    // The package's plugin names go into the check. They are empty when read_package built the
    // package itself.
    const PluginZipCheck check = check_plugin_zip(*zip, game, temp_folder(), package.plugins);
    print("Zip " + utf8_from_wide(zip_path.native()) + ":");
    if (!check.id.empty()) {
        print("  plugin " + check.id + " " + check.version + " in the zip's folder '" +
              check.folder + "', " + std::to_string(check.entries.size()) + " file(s)");
    }
    if (!check.outside.empty()) print("  not installed: " + join_comma(check.outside));
    for (const cli::CheckProblem& problem : check.report.problems) {
        print("  problem: " + problem.file +
              (problem.line != 0 ? ":" + std::to_string(problem.line) : std::string()) + ": " +
              problem.message);
    }
    // Just a message: a plugin that would not load is still installed unless the check also sets a
    // refusal.
    if (check.would_not_load) print("  Trevn would not load it: " + check.report.reason_text);
    if (!check.installed_folder.empty()) {
        print("  replaces trevn/plugins/" + check.installed_folder +
              (check.installed_version.empty() ? std::string() : " " + check.installed_version));
    }
    if (!check.refusal.empty()) {
        print("Refused: " + check.refusal);
        return 1;
    }
    const ZipInstall install = install_plugin_zip(*zip, check, game);
    if (!install.done) {
        print("Not installed: " + install.error +
              (install.access_refused ? " (access refused)" : ""));
        return 1;
    }
    print("Installed in " + utf8_from_wide(install.folder.native()));
    return 0;
}

// The package this program carries, as the manager reads it. A build that has no standard
// plugin yet makes a package the manager refuses; this tool takes it all the same (with a
// note), so that the loader can be installed before any standard plugin exists.
std::optional<Package> read_package(std::string& error) {
    // On failure error keeps the reason from load_package. The fallback below writes its own
    // errors to another string, so main reports why the normal load failed.
    if (std::optional<Package> package = load_package(error)) return package;
    // Only a package that holds the loader and the player's choices is taken all the same.
    const HRSRC found = FindResourceW(nullptr, L"TREVN_PACKAGE", MAKEINTRESOURCEW(10));
    // Resource memory belongs to the program's module and stays valid while it runs, so nothing
    // here is freed. Each step passes a null on, and the one test of bytes covers all three calls.
    const HGLOBAL loaded = found != nullptr ? LoadResource(nullptr, found) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr) return std::nullopt;
    std::string unused;
    // The length is passed explicitly because zip data contains zero bytes, which would cut the
    // string short.
    std::optional<ZipArchive> archive = ZipArchive::open(
        std::string(static_cast<const char*>(bytes), SizeofResource(nullptr, found)), unused);
    if (!archive || archive->find("version.dll") == nullptr ||
        archive->find("trevn/trevn.toml") == nullptr) {
        return std::nullopt;
    }
    // Filled by hand with files, archive and version. The plugins list is left empty, so main
    // prints no names for it. The archive is moved in after the loop, which still reads entries
    // from it.
    Package package;
    for (const ZipEntry& entry : archive->entries()) {
        // One unreadable entry rejects the whole package, so the list never leaves out a file that
        // the archive names.
        const std::optional<std::string> data = archive->read(entry, unused);
        if (!data) return std::nullopt;
        package.files.push_back(
            {entry.name, sha256_hex(data->data(), static_cast<std::uint32_t>(data->size()))});
    }
    print(
        "Note: the package holds no standard plugin yet, which the manager refuses; this tool "
        "installs it all the same.");
    package.archive = std::move(*archive);
    package.version = kManagerVersion;
    return package;
}

// Returns the exit code for a bad command line, so wmain can print the help and leave in one
// statement.
int usage() {
    print(
        "usage: trevn_install <game folder> [--uninstall] [--remove-data] [--restore] "
        "[--replace-foreign] [--zip <plugin zip>]");
    return 2;
}

}  // namespace

// Options may come in any order, before or after the game folder, so their combinations are
// checked once the loop is over. Nothing is read or changed until the command line is accepted.
int wmain(int argc, wchar_t** argv) {
    std::optional<std::filesystem::path> game;
    std::optional<std::filesystem::path> zip;
    bool uninstall = false;
    bool remove_data = false;
    bool restore = false;
    bool replace_foreign = false;
    for (int i = 1; i < argc; ++i) {
        const std::wstring_view arg = argv[i];
        if (arg == L"--uninstall") {
            uninstall = true;
        } else if (arg == L"--remove-data") {
            remove_data = true;
        } else if (arg == L"--restore") {
            restore = true;
        } else if (arg == L"--replace-foreign") {
            replace_foreign = true;
        } else if (arg == L"--zip" && i + 1 < argc) {
            // Takes the next argument as the path and steps over it. A --zip at the end has no
            // value, fails the test above and falls through to the usage.
            zip = argv[++i];
        } else if (!arg.starts_with(L"--") && !game) {
            std::error_code ignored;
            // A relative folder is resolved against the current directory: "EU4" given in D:\Games
            // becomes D:\Games\EU4. A second folder does not get here, because game is already
            // set, and ends in the usage.
            game = std::filesystem::absolute(std::filesystem::path(arg), ignored);
        } else {
            return usage();
        }
    }
    // Installing a zip is a job of its own, so it cannot be combined with the options that steer
    // the loader's plan.
    if (!game || (zip && (uninstall || remove_data || restore || replace_foreign))) return usage();
    // Removing data and restoring a backup are parts of an uninstall. Asking for either without
    // --uninstall is turned down rather than ignored, so nobody takes a plain install for one of
    // them.
    if (!uninstall && (remove_data || restore)) return usage();

    std::string error;
    const std::optional<Package> package = read_package(error);
    if (!package) {
        print("The package does not load: " + error);
        return 1;
    }
    print("Package: Trevn " + package->version + ", " + std::to_string(package->files.size()) +
          " file(s), standard plugins: " + join_comma(package->plugins));
    // Both branches return 0 or 1, which becomes the exit code; 2 is left to the usage.
    const int result =
        zip ? install_zip(*package, *game, *zip)
            : run_plan(*package, *game, uninstall, remove_data, restore, replace_foreign);
    std::fflush(stdout);
    return result;
}
