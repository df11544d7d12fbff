#pragma once
#include <filesystem>

namespace trevn::net {

// <local application data>/Trevn/manager.toml; empty when that folder cannot be found. The
// in-game overlay reads the player's answer on release checks there too.
std::filesystem::path manager_settings_path();

}  // namespace trevn::net
