#pragma once
// symbols.lock: the record, committed beside symbols.toml, that symbols.toml as it is now was
// checked against the game executable of each build it names, and with which result. A check
// against an executable writes it; a check without the game compares it with symbols.toml.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/toml_library.h"
#include "core/image/symbols_toml.h"
#include "manager/cli/check_report.h"

namespace trevn::cli {

struct LockCheck {
    std::string exe_sha256;  // 64 upper-case hex digits
    std::string build;       // the build id the executable was identified as
    bool ok = false;         // the result was "ok"
    std::uint32_t line = 0;  // of its `result` value when read; 0 when made here
};

struct SymbolsLock {
    // 1: exactly one check as top-level keys (symbols.toml names one `build`); 2: any number
    // of [[check]] tables (symbols.toml gives `builds`).
    std::int32_t format = 1;
    std::string tool;            // the writer's name and version
    std::string symbols_sha256;  // symbols_text_sha256 of symbols.toml
    std::vector<LockCheck> checks;
};

// The lock when the text was accepted, else the first refusal and its line (0: unknown).
struct LockReadResult {
    std::optional<SymbolsLock> lock;
    std::string error;
    std::uint32_t error_line = 0;
    std::uint32_t symbols_sha256_line = 0;
};

// Top-level keys when `format` is anything but the integer 2, when it is 2, and the keys of
// each [[check]] table.
inline constexpr std::array<std::string_view, 6> kLockKeysFormat1 = {
    "format", "tool", "symbols_sha256", "exe_sha256", "build", "result"};
inline constexpr std::array<std::string_view, 4> kLockKeysFormat2 = {"format", "tool",
                                                                     "symbols_sha256", "check"};
inline constexpr std::array<std::string_view, 3> kLockCheckKeys = {"build", "exe_sha256", "result"};

// "trevn " and this release's version: the `tool` of every lock written here.
std::string lock_tool_text();

// The text as a TOML basic string, byte by byte: tab, line feed, carriage return, '"' and '\'
// escaped with a backslash, every other byte below 0x20 and 0x7F as \u and four upper-case
// hex digits, all other bytes (those of UTF-8 characters too) unchanged.
std::string toml_quote(std::string_view text);

// The file's text, byte for byte; a check's `line` is not written.
std::string format_symbols_lock(const SymbolsLock& lock);

// Never throws for bad content.
LockReadResult read_symbols_lock(std::string_view text);

// Reads one check (`exe_sha256`, `build`, `result`) from a table into the lock; false after
// setting the error.
bool read_lock_check(const toml::table& table, LockReadResult& result, SymbolsLock& lock);

// Sets the error at the line the parser recorded for the node (0 without one).
void set_lock_error(LockReadResult& result, std::string text, const toml::node* node);

// Compares the folder's symbols.lock with symbols.toml (`text`, without a byte-order mark;
// `symbols_path_text` its path text) and files what does not match as problems of the
// report; sets `lock_status` to "matches" when nothing is missing.
void symbols_lock_status(const std::filesystem::path& folder, const SymbolsFile& symbols,
                         std::string_view text, const std::string& symbols_path_text,
                         CheckReport& report);

// SHA-256 of the text without a leading byte-order mark and with every CR that comes before
// a LF removed, so that neither changes a lock's match; a lone CR does count.
std::string symbols_text_sha256(std::string_view text);

// The whole file, in binary; false when it cannot be opened or read, or is larger than the
// core's text-file limit (16 MiB): the manager checks every mod's plugin folder, and a huge
// file must not end it.
bool read_whole_file(const std::filesystem::path& path, std::string& out);

}  // namespace trevn::cli
