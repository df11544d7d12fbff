#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

namespace trevn::manager {

// The game processes running now, as one look at the process list found them.
struct RunningGame {
    bool running = false;          // eu4.exe of the folder runs
    std::uint64_t started_at = 0;  // newest creation time of those processes; 0 when unknown
    std::vector<std::filesystem::path> elsewhere;  // folders of eu4.exe running from elsewhere
};

RunningGame find_running_game(const std::filesystem::path& game_folder);
bool game_running(const std::filesystem::path& game_folder);

}  // namespace trevn::manager
