#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/manifest.h"
#include "core/formats/messages.h"
#include "core/formats/settings_schema.h"
#include "core/image/game_image.h"
#include "core/image/symbol_check.h"
#include "core/image/symbols_toml.h"

namespace trevn {

struct HeldFolder;
class DeferredCloses;

// One problem of a plugin's files, for the log, the Plugins tab and the plugin's author.
struct Problem {
    std::string file;        // "plugin.toml", or the symbols or settings file with "/"
    std::uint32_t line = 0;  // 1-based; 0 when the problem has no line
    std::string text;        // without the file's name in front
};

// Where a folder's files are read from: through a held folder, or from the folder on disk.
// Both read at most kTextFileLimit bytes of a file.
struct PluginSource {
    std::filesystem::path folder;
    const HeldFolder* held = nullptr;  // only one whose fingerprint has no problem
    // Where the handles of files read from disk go instead of being closed, when given.
    DeferredCloses* close_later = nullptr;

    ManifestResult load_manifest() const;
    // entry_missing when the manifest's entry is not a file of the folder, else empty.
    i18n::Message check_entry(const Manifest& manifest) const;
    // The whole file without a leading byte-order mark; false when it is not there, cannot
    // be read or is too large (not told apart).
    bool read_file(const std::filesystem::path& relative, std::string& out) const;
};

// One plugin folder as read against the running game.
struct PluginEntry {
    ManifestResult manifest;
    bool plugin_toml_missing = false;
    i18n::Message entry_problem;  // entry_missing; the plan reads it apart from first_problem
    i18n::Message first_problem;  // the first reason that keeps the plugin from loading
    std::string unreadable_file;  // the first symbols or settings file that could not be read
    std::optional<SymbolsFile> symbols;
    bool symbols_for_build = false;  // the symbols file names the game's known build
    bool symbols_ok = false;         // checked against a readable image, nothing in the way
    SymbolCheck symbol_check;
    std::optional<SettingsSchema> settings;
    bool settings_ok = false;       // the schema also fits the manifest's modules
    std::vector<Problem> problems;  // by file, then line; equal ones in the order found

    // Sets first_problem unless it is already set.
    void set_reason(i18n::Message message);
};

// Reads through the held folder when its fingerprint has no problem. When it has one, the
// plugin cannot load, so only plugin.toml is read (from disk) and the fingerprint's problem
// is the reason.
PluginEntry read_plugin_folder(const HeldFolder& held, const GameImage& image);
// With close_later, the handles of the files read go there instead of being closed now.
PluginEntry read_plugin_folder(const std::filesystem::path& folder, const GameImage& image,
                               DeferredCloses* close_later = nullptr);

// Selects the game's build in the parsed symbols file, verifies it against the image and
// records what stands in the way.
void check_symbols_for_image(PluginEntry& entry, SymbolsFile& file, const std::string& name,
                             const GameImage& image);

// The text without the prefix when it begins with it, else unchanged.
std::string strip_prefix(std::string_view text, std::string_view prefix);

}  // namespace trevn
