#pragma once
#include <filesystem>
#include <string>

namespace trevn::manager {

// The manager's own values between runs, kept in manager.toml. The in-game overlay reads the
// same file for the player's answer on release checks.
struct ManagerSettings {
    std::wstring game_folder;
    bool check_releases = false;
    bool asked_releases = false;
    std::string benchmark_first_arm;  // "with" or "without"; empty before the first series

    std::string game_folder_utf8() const;
    // Writes manager.toml where the manager keeps it (replacing it whole, atomically); false
    // with the reason in `error`, which settings_error() then also holds.
    bool save(std::string& error) const;
};

// manager.toml where the manager keeps it; defaults for whatever it cannot use. Never fails.
ManagerSettings load_manager_settings();
// The same from a given file; an empty path gives the defaults.
ManagerSettings load_manager_settings(const std::filesystem::path& file);

// ManagerSettings::save to a given file; an empty path fails with "no local application data
// folder".
bool save_manager_settings(const ManagerSettings& settings, const std::filesystem::path& file,
                           std::string& error);

// The whole text of manager.toml for the settings.
std::string manager_settings_text(const ManagerSettings& settings);

// The error of the last save; empty after a successful one. Window thread only.
const std::string& settings_error();

}  // namespace trevn::manager
