#pragma once
#include <optional>
#include <string_view>

namespace trevn::net {

// The player's answer in the manager's manager.toml, read without a TOML library (the in-game
// overlay reads it too): check_releases once asked_releases is true; keys under a table
// header do not count.
std::optional<bool> read_manager_release_answer(std::string_view text);

}  // namespace trevn::net
