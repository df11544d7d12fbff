// trevn_diagnose: prints where the manager finds the game and what it sees in a game folder.
//
//   trevn_diagnose [<game folder>]
//
// Prints Steam's folder, the Steam game folders in the order the manager offers them, GOG's
// game folder with its version, and the check of one folder: the one given, else the first
// folder found.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/text.h"
#include "manager/environment/discovery.h"
#include "manager/environment/game_folder.h"
#include "manager/environment/running_game.h"

namespace {

void line(std::string_view text) {
    std::string out(text);
    out += "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
}

std::string text_of(const std::filesystem::path& path) {
    return path.empty() ? "none" : trevn::utf8_from_wide(path.native());
}

std::optional<std::vector<std::wstring>> arguments() {
    int count = 0;
    struct LocalFreer {
        void operator()(wchar_t** p) const { LocalFree(p); }
    };
    const std::unique_ptr<wchar_t*, LocalFreer> argv(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!argv) return std::nullopt;
    return std::vector<std::wstring>(argv.get() + 1, argv.get() + count);
}

void print_check(const std::filesystem::path& folder,
                 const std::vector<std::filesystem::path>& steam_folders) {
    using namespace trevn::manager;
    const GameFolder game = check_game_folder(folder);
    line("check of " + text_of(folder) + ":");
    line("  problem: " + (game.problem.empty() ? std::string("none") : game.problem));
    if (!game.sha256.empty()) line("  eu4.exe sha256: " + game.sha256);
    if (!game.usable()) return;
    line("  build: " + (game.build_id.empty() ? std::string("unknown") : game.build_id));
    line(std::string("  gog: ") + (game.gog ? "yes" : "no") +
         (game.gog_version.empty() ? std::string() : ", version " + game.gog_version));
    line("  started by: " + text_of(launcher_path(folder)));
    const std::filesystem::path instead = steam_start_folder(steam_folders, folder);
    if (!instead.empty()) line("  Steam would start instead: " + text_of(instead));
    const RunningGame running = find_running_game(folder);
    line(std::string("  running: ") + (running.running ? "yes" : "no"));
    for (const std::filesystem::path& other : running.elsewhere) {
        line("  running elsewhere: " + text_of(other));
    }
}

}  // namespace

int main() {
    using namespace trevn::manager;
    const std::optional<std::vector<std::wstring>> args = arguments();
    if (!args || args->size() > 1) {
        std::fputs("usage: trevn_diagnose [<game folder>]\n", stderr);
        return 2;
    }

    const std::filesystem::path steam = find_steam_folder();
    line("steam folder: " + text_of(steam));
    const std::vector<std::filesystem::path> steam_folders = find_steam_game_folders(steam);
    for (std::size_t i = 0; i < steam_folders.size(); ++i) {
        line("steam game folder " + std::to_string(i + 1) + ": " + text_of(steam_folders[i]));
    }
    if (steam_folders.empty()) line("steam game folders: none");

    std::string gog_version;
    const std::optional<std::filesystem::path> gog = find_gog_game_folder(&gog_version);
    line("gog folder: " + (gog ? text_of(*gog) : std::string("none")) +
         (gog && !gog_version.empty() ? " (version " + gog_version + ")" : std::string()));

    std::filesystem::path folder;
    if (!args->empty()) {
        folder = normal_folder_path(args->front());
    } else if (!steam_folders.empty()) {
        folder = steam_folders.front();
    } else if (gog) {
        folder = *gog;
    }
    if (!folder.empty()) print_check(folder, steam_folders);
    return 0;
}
