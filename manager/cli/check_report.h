#pragma once
// The options and the result of the plugin-folder check ("trevn check"), which plugin authors
// run on their folders and the manager runs on every plugin zip and every installed plugin.
// Its texts are English: they are meant for plugin authors and for reports of problems. A
// problem that keeps the plugin from loading on players' machines carries a text for them too,
// which the manager shows in the player's language.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/manifest.h"
#include "core/formats/messages.h"

namespace trevn::cli {

// From an executable's SHA-256 (64 upper-case hex digits) to the id of a known build, or null.
using KnownBuildLookup = std::function<const char*(std::string_view sha256)>;

struct CheckOptions {
    std::filesystem::path folder;  // the plugin folder
    std::filesystem::path exe;     // the game executable to check against; empty: none
    // With an executable, symbols.lock is written into the folder. The manager never sets it.
    bool write_lock = true;
    // Empty: the table of known game builds, as the loader and the manager name builds (by
    // digest where a row has one, else by the executable's header fields).
    KnownBuildLookup known_build;
    bool check_translations = true;
    // Missing translations are problems instead of warnings.
    bool missing_translations_are_errors = false;
    // Whether a module lies in the system folder; empty: the system folder of this machine.
    std::function<bool(std::string_view name)> in_system_folder;
};

enum class CheckStatus : std::uint32_t {
    passed = 0,       // no problem
    problems = 1,     // at least one problem
    not_checked = 2,  // the check stopped; the report's message says why
};

// A problem as players are told it, where it keeps the plugin from loading on their machines:
// an English text of the manager's tables, which the manager shows in the player's language,
// and the values that fill its {0}, {1}, ...
struct PlayerText {
    const char* text = nullptr;  // null: the problem is one for the plugin's author alone
    std::vector<std::string> args;
};

struct CheckProblem {
    std::string file;        // path text of the file the entry is about
    std::uint32_t line = 0;  // 1-based; 0 when the entry names no line
    std::string message;
    PlayerText for_players = {};
};

// Expected bytes of a code symbol as found in the executable, for comparing plugins that
// hook the same code.
struct CodeRange {
    std::string name;
    std::uint32_t line = 0;
    std::uint32_t rva = 0;
    std::uint32_t size = 0;
};

struct CheckReport {
    CheckStatus status = CheckStatus::passed;
    std::string message;  // only with not_checked
    std::string plugin_id;
    std::optional<Manifest> manifest;    // when plugin.toml was read and accepted
    std::string reason_text;             // English text of `reason`
    i18n::Message reason;                // why the loader would not load the folder; empty: none
    std::vector<CodeRange> code_ranges;  // only against an executable
    bool has_symbols = false;            // the manifest names a symbols file
    std::string symbols_build;           // the build symbols.toml was resolved for
    std::vector<std::string> symbols_builds;  // the builds symbols.toml names
    std::vector<std::string> absent_symbols;  // absent in the executable's build
    std::uint64_t symbol_count = 0;
    bool has_settings = false;  // the manifest names a settings file and it could be read
    std::uint64_t setting_count = 0;
    bool exe_given = false;
    std::string exe;                      // the executable's file name only
    std::string exe_sha256;               // 64 upper-case hex digits
    std::string exe_build;                // empty when the build is unknown
    std::string lock_status;              // "matches", "unchanged" or "written"; empty otherwise
    std::vector<CheckProblem> problems;   // any entry fails the check
    std::vector<CheckProblem> warnings;   // reported, but they do not fail it
    std::uint64_t translation_count = 0;  // translation files that exist and could be read
};

// The path made lexically normal, in UTF-8, with '/' for every '\'. Every file a message or
// a problem names is written so: the folder's path text, '/', then the file's name.
std::string path_text(const std::filesystem::path& path);

// A relative name from the manifest in the same form, without the normalisation.
std::string relative_name_text(std::string_view name);

// Stops the check: not_checked with the message. Hands the report back.
CheckReport fail_check(CheckReport report, std::string message);

// The player's text in English, its values filled in; empty when there is none.
std::string english_text(const PlayerText& text);

// Sorts by file (byte order), then line; entries of the same file and line keep their order.
void sort_problems(std::vector<CheckProblem>& problems);

}  // namespace trevn::cli
