#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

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

// What is installed in a game folder.
struct InstallState {
    enum State : std::uint32_t { not_installed = 0, installed = 1, foreign_version_dll = 2 };
    State state = not_installed;
    std::string installed_version;
    std::vector<std::string> other_loaders;
    std::string backed_up_loader;
    bool legacy_backup = false;  // trevn-legacy-backup holds another loader
    bool trevn_folder = false;
    bool manager_in_folder = false;
    bool manager_is_this_one = false;
    std::vector<std::string> missing;    // relative paths
    std::vector<std::string> different;  // differ from the package
    std::vector<std::string> foreign;    // do not belong to it

    bool nothing_to_repair() const;
    // The display names of the other loaders found, joined.
    std::string other_loader_names() const;
};

struct InstallOutcome {
    bool ok = false;
    std::string error;
    bool access_denied = false;
    bool remove_own_copy = false;  // the manager's copy in the game folder goes after exit
    std::uint32_t steps_done = 0;
};

InstallState inspect_installation(const Package& package, const std::filesystem::path& game_folder,
                                  const std::filesystem::path& manager_path);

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
