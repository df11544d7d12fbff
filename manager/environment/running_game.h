#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

namespace trevn::manager {

// The game processes running now, as one look at the process list found them.
struct RunningGame {
    // eu4.exe of the folder runs, or an eu4.exe runs that cannot be checked.
    bool running = false;
    std::uint64_t started_at = 0;  // newest creation time of the folder's processes; 0 when none
    std::vector<std::filesystem::path> elsewhere;  // folders of eu4.exe running from elsewhere
};

RunningGame find_running_game(const std::filesystem::path& game_folder);
bool game_running(const std::filesystem::path& game_folder);

}  // namespace trevn::manager
