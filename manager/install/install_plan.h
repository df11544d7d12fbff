#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "manager/install/install_state.h"
#include "manager/install/package.h"

namespace trevn::manager {

// One step of an install plan; paths are relative to the game folder.
struct InstallStep {
    enum Kind : std::uint32_t {
        write_from_package = 0,
        copy_manager = 1,
        remove = 2,
        remove_tree = 3,
        remove_folder_if_empty = 4,
        remove_file = 5,
        move = 6,
        write_empty_marker = 7,
    };
    Kind kind = write_from_package;
    std::string path;
    std::string second_path;
};

// Install, repair, update or uninstall, step by step; it may run only while `refusal` is empty.
struct InstallPlan {
    std::vector<InstallStep> steps;
    std::vector<std::string> notes;
    std::string refusal;
};

struct InstallOutcome {
    bool ok = false;
    std::string error;
    bool access_denied = false;
    bool remove_own_copy = false;  // the manager's copy in the game folder goes after exit
    std::uint32_t steps_done = 0;
};

// backup_date: YYYY-MM-DD, empty for today.
InstallPlan plan_install(const Package& package, const InstallState& state,
                         const std::filesystem::path& game_folder,
                         const std::filesystem::path& manager_path, bool replace_other_loader,
                         const std::string& backup_date);

InstallPlan plan_uninstall(const Package& package, const InstallState& state, bool remove_data,
                           bool restore_backup);

InstallOutcome run_install_plan(const Package& package, const InstallPlan& plan,
                                const std::filesystem::path& game_folder,
                                const std::filesystem::path& manager_path);

}  // namespace trevn::manager
