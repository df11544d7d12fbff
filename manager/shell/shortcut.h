#pragma once
#include <filesystem>
#include <string>

namespace trevn::manager {

// "Trevn Manager.lnk" in the user's Start menu programs; empty when that folder is unknown.
std::filesystem::path start_menu_shortcut_path();

// The target stored in a shortcut; empty when it is no regular file or cannot be read.
std::filesystem::path shortcut_target(const std::filesystem::path& shortcut);

// Whether the shortcut leads to the program (paths compared canonical, ignoring case).
bool shortcut_points_to(const std::filesystem::path& shortcut,
                        const std::filesystem::path& program);

bool create_shortcut(const std::filesystem::path& shortcut, const std::filesystem::path& program,
                     std::string& error);

void remove_shortcut_if_ours(const std::filesystem::path& shortcut,
                             const std::filesystem::path& program);

}  // namespace trevn::manager
