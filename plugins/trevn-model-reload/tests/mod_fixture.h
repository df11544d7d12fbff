#pragma once
// Playsets of the model reload's tests: a user folder in a temporary folder with
// dlc_load.json, mod descriptors and mod folders written in code.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/unique_handle.h"
#include "core/tests/temp_folder.h"
#include "reload_report.h"

namespace model_reload::test {

using trevn::test::TempFolder;

// Writes the bytes, making the file's folders first.
void write_file(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);
// The file opened as another program may hold it (an editor, a launcher): sharing nothing, so
// that every other open fails with a sharing violation while the handle lives.
trevn::UniqueHandle hold_without_sharing(const std::filesystem::path& path);
// Sets the file's last write time (100-ns ticks since 1601).
void set_write_time(const std::filesystem::path& path, std::int64_t ticks);

// Compares produced text with a golden file of tests/golden; TREVN_UPDATE_GOLDEN=1 writes
// the golden file anew instead.
void expect_golden(const std::string& name, const std::string& produced);

// The processor time this thread has used: what work costs the game's frame, whatever else the
// machine runs at the same time.
std::chrono::milliseconds thread_cpu_time();

// Window rows one per line, as the golden files hold them: a text row's text and, after
// " | ", its value; "[text] #id" for a button; "----" for a separator.
std::string rows_text(const std::vector<WindowRow>& rows);

// A user folder with its playset, in a folder whose name holds a non-ASCII letter, as many
// players' user names do.
struct Playset {
    TempFolder temp;
    std::filesystem::path root() const { return temp.path() / L"J\u00e9r\u00f4me"; }
    std::filesystem::path user() const { return root() / L"user"; }
    // Writes dlc_load.json with the entries as JSON strings, written as given (escapes too).
    void write_enabled(const std::vector<std::string>& raw_entries) const;
    // A mod in user/mod/<name> with its descriptor user/mod/<name>.mod naming it and the
    // relative path; answers the mod's folder.
    std::filesystem::path add_mod(const std::string& name, const std::string& display_name) const;
};

}  // namespace model_reload::test
