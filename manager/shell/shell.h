#pragma once
#include <shobjidl.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "net/release_check.h"

namespace trevn::manager {

// The manager's own version, as it names itself to servers and checks its package.
inline constexpr const char* kManagerVersion = "1.27.0";

// "TrevnManager/1.27.0", built once.
const std::wstring& user_agent();

// The release check of the About page and the start, run on a worker.
net::ReleaseCheck run_release_check();

bool copy_to_clipboard(HWND owner, std::string_view text);

// Opens the folder in Explorer when it is an existing folder.
void explore_folder(const std::filesystem::path& folder);

// Only links that begin with "https://", name a host and hold no character that would need
// escaping (ui::https_link) are opened in a browser.
bool is_https_link(std::string_view address);
void open_https_link(std::string_view address);

// An empty path starts the game through Steam; otherwise the program from its own folder.
bool start_game(const std::filesystem::path& program);

std::optional<std::filesystem::path> choose_game_folder(HWND owner,
                                                        const std::filesystem::path& initial);
std::optional<std::filesystem::path> choose_plugin_zip(HWND owner);
std::optional<std::filesystem::path> show_file_dialog(IFileDialog* dialog, HWND owner);

// The parameters of the elevated restart: --game and the folder, quoted so that a trailing
// backslash does not escape the closing quote.
std::wstring elevated_parameters(const std::wstring& game_folder);
bool restart_elevated(const std::wstring& game_folder);

// Whether this process runs with administrator rights (an elevated token). False when that
// cannot be told.
bool process_elevated();

}  // namespace trevn::manager
