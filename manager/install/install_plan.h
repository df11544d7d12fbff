#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "manager/install/install_state.h"
#include "manager/install/package.h"
#include "manager/install/zip_archive.h"

namespace trevn::manager {

enum class StepKind : std::int32_t {
    write_from_package = 0,  // the package's file of the same path
    copy_manager = 1,        // the running manager's executable to the path
    remove = 2,              // the file or folder at the path, with all it holds
    remove_tree = 3,         // the folder at the path, with all it holds
    remove_if_empty = 4,     // the folder at the path, when it holds nothing
    remove_file = 5,         // the file at the path (the manager's copy)
    move = 6,                // the path to `target`
    write_marker = 7,        // an empty file at the path
};

// One step of a plan; paths are game-relative and '/'-separated.
struct InstallStep {
    StepKind kind = StepKind::write_from_package;
    std::string path;
    std::string target;  // moves only
};

// Install, repair, update or uninstall, step by step, with the texts the player reads
// first. It may run only while `refusal` is empty (a plan with a refusal has no steps).
struct InstallPlan {
    std::vector<InstallStep> steps;
    std::vector<std::string> notes;
    std::string refusal;
};

// How far a plan came.
struct InstallOutcome {
    bool ok = false;
    std::string error;               // "<step path>: <why>" when not ok
    bool access_refused = false;     // Windows refused access (error 5 or 32)
    bool remove_after_exit = false;  // the manager's own copy goes once it has exited
    std::uint64_t steps_done = 0;
};

// The plan that installs, repairs or updates the loader from the package: another loader
// moves into a dated backup folder first, only what is missing or changed is written, and
// version.dll comes last. `manager_path` (may be empty) is the running manager, copied into
// the game folder unless it is there already; `replace_foreign` is the player's choice to
// replace a version.dll that is nobody's we know; `backup_date` ("2024-05-01") is today's
// when empty.
InstallPlan plan_install(const Package& package, const InstallState& state,
                         const std::filesystem::path& game_folder,
                         const std::filesystem::path& manager_path, bool replace_foreign,
                         const std::string& backup_date);

// The plan that uninstalls the loader: with `remove_data` the whole trevn folder, else the
// package's own files only; with `restore_backup` the newest backup of another loader goes
// back.
InstallPlan plan_uninstall(const Package& package, const InstallState& state, bool remove_data,
                           bool restore_backup);

// Runs the steps in order and stops at the first that fails, leaving the ones before it
// done: a plan made afresh afterwards finishes the work. `manager_path` (may be empty) is the
// running manager's executable. Must not run while the game runs from the folder.
InstallOutcome run_install_plan(const ZipArchive& package_archive, const InstallPlan& plan,
                                const std::filesystem::path& game_folder,
                                const std::filesystem::path& manager_path);

// Records the failure of a step: "<step path>: <text>", with " (error N)" by the template
// "{0} (error {1})" when Windows gave a code; 5 and 32 mark refused access.
void fail_step(InstallOutcome& outcome, const InstallStep& step, const std::string& text,
               std::uint32_t code);

}  // namespace trevn::manager
