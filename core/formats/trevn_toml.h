#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace trevn {

// The log threshold the player chose; the numbers are the loader's log levels.
enum class LogLevelSetting : uint32_t { debug = 0, info = 1, warning = 2, error = 3 };

// The player's standing choices in trevn.toml. When error is set, every other field holds
// its default, whatever part of the file was read before the problem.
struct TrevnToml {
    bool enabled = true;
    std::vector<std::string> disabled_plugins;
    LogLevelSetting log_level = LogLevelSetting::info;
    bool profile = false;
    std::vector<std::string> allow_ironman;
    std::vector<std::string> allow_multiplayer;
    std::vector<std::string> enabled_modules;
    std::vector<std::string> disabled_modules;
    std::string error;
    uint32_t error_line = 0;

    // Whether a module is on as far as the player's lists say: a key listed as disabled is
    // off whatever else is listed, one listed as enabled is on, any other takes its default.
    bool module_on(std::string_view module_key, bool default_on) const;
};

// Reads trevn.toml. A missing file gives the defaults; every problem (the first one met)
// lands in error and error_line. Never throws for a bad or missing file.
TrevnToml read_trevn_toml(const std::filesystem::path& path);

}  // namespace trevn
