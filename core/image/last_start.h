#pragma once
#include <map>
#include <string>
#include <vector>

namespace trevn {

// One approval of trust.toml as a start read it.
struct LastStartApproval {
    std::string id;
    std::string mod;
    std::string version;
    std::string hash;
};

// What one start of the game used, for last-start.toml: start-up fills it from the plan it
// made, the approvals it read and the plugins' settings values it prepared.
struct LastStart {
    std::string trevn_version;  // the loader's version
    std::string written;        // UTC, YYYY-MM-DDTHH:MM:SSZ
    bool safe_mode = false;
    // The lists of trevn.toml as this start read them, each in file order.
    std::vector<std::string> disabled_plugins;
    std::vector<std::string> allow_ironman;
    std::vector<std::string> allow_multiplayer;
    std::vector<std::string> enabled_modules;
    std::vector<std::string> disabled_modules;
    std::vector<LastStartApproval> approvals;  // in file order
    // plugin id -> setting name -> the value's TOML text
    std::map<std::string, std::map<std::string, std::string>> settings;
};

// The whole text of last-start.toml.
std::string last_start_text(const LastStart& record);

// A TOML array of quoted texts on one line: ["a", "b"], or [] when empty.
std::string toml_string_list(const std::vector<std::string>& items);

}  // namespace trevn
