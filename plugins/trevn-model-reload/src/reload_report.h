#pragma once
// A reload's result as English report lines (the log and the control file's answer) and the
// model reload window's rows in the overlay's language.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "changed_files.h"
#include "reload_steps.h"

namespace model_reload {

enum class SessionState : std::int32_t {
    none = 0,
    single_player = 1,  // without ironman
    ironman = 2,
    multiplayer = 3,
};

// The plugin's copy of a panel row.
struct WindowRow {
    std::int32_t kind = 1;  // 1 text, 2 button, 3 separator
    std::string text;
    std::string value;  // the second column of a text row
    bool has_value = false;
    std::uint64_t id = 0;  // a button's id: 1 reloads
    friend bool operator==(const WindowRow&, const WindowRow&) = default;
};

inline constexpr std::int32_t kTextRow = 1;
inline constexpr std::int32_t kButtonRow = 2;
inline constexpr std::int32_t kSeparatorRow = 3;
inline constexpr std::uint64_t kReloadButton = 1;

// The overlay's panel refuses a whole list with a longer text or more rows.
inline constexpr std::size_t kMaxRowText = 4096;
inline constexpr std::size_t kMaxRows = 1024;
// Changed files listed one per row before the rest are counted.
inline constexpr std::size_t kListedChangedFiles = 40;

// What the window shows, copied from the plugin's state under its mutex.
struct WindowState {
    SessionState session = SessionState::none;
    bool game_access = true;  // the game's addresses were read at load
    bool scan_finished = false;  // the baseline is taken
    std::vector<std::string> mod_names;
    PlaysetProblem playset = PlaysetProblem::none;  // why the playset gave no mods
    std::uint32_t playset_error = 0;                // the Windows error of one not read
    std::size_t unwatched_mods = 0;
    bool over_limit = false;
    std::vector<ChangedFile> changed;
    bool reloading = false;
    bool has_result = false;
    ReloadResult result;
    std::string last_reload_time;  // "%02d:%02d:%02d"
};

std::vector<std::string> report_lines(const ReloadResult& result);

// `column` is the overlay language's column of the text table (language_index). Texts and
// values are cut to kMaxRowText bytes on a UTF-8 boundary and the list to kMaxRows rows.
std::vector<WindowRow> build_rows(const WindowState& state, int column);

std::string result_text(const StepResult& result, int column);

WindowRow text_row(std::string text);
WindowRow pair_row(std::string text, std::string value);

// The longest prefix of at most `limit` bytes that ends on a UTF-8 character boundary.
std::string cut_utf8(std::string text, std::size_t limit);

}  // namespace model_reload
