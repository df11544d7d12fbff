#pragma once
// With the player's consent, the overlay asks GitHub once per game start for Trevn's latest
// release and shows a notice with a link when it is newer than the running loader; without an
// answer from the manager it asks the player first. Nothing is downloaded.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace overlay {

enum ReleaseDecision : int { release_check_now = 0, release_ask_first = 1, release_no_check = 2 };

// setting: 0 ask, 1 on, 2 off; answer: the manager's, when it has one.
ReleaseDecision release_check_decision(std::int64_t setting, std::optional<bool> answer,
                                       bool benchmark);

// Starts the worker once per process: the check itself runs on a thread of its own.
void start_release_worker();

// The player's answer to the question: `release_check` on or off, for this game even when the
// loader cannot save it.
void save_release_answer(bool yes);

// The release notice was closed or its page opened: it is not shown again for that release.
void dismiss_release_notice();

// Opens a link only when it lies under the project's release page.
void open_release_page(const std::string& link);

// release-notice.txt in the overlay's data folder; empty without a data folder.
std::filesystem::path release_notice_file();
// A file of at most 64 KiB; empty when missing, unreadable or larger.
std::string read_small_file(const std::filesystem::path& path);
// The first line, without blanks and tabs at its ends and a carriage return at its end.
std::string first_line(std::string_view text);
// The loader's version as trevn.control reports it; empty when unknown.
std::string loader_version();

// Where manager.toml is looked for: the manager's own place unless a test points elsewhere.
using SettingsPathFn = std::filesystem::path (*)();
extern SettingsPathFn manager_settings_file;

// Back to before the first check, for tests.
void reset_release_check();

}  // namespace overlay
