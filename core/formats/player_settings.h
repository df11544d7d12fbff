#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/setting_value.h"
#include "core/formats/settings_schema.h"

namespace trevn {

// A plugin's values as read from the player's values file.
struct PlayerSettingValues {
    // One entry per declared setting, at its index; absent where the default applies.
    std::vector<std::optional<SettingValue>> values;
    // One note per ignored line, in file order, each beginning with "line N: ".
    std::vector<std::string> notes;
    // The values that read but fail their declaration's check (a number outside limits that
    // changed since it was stored, say), at their index. The loader takes the default for
    // them; the manager shows them as stored and leaves them in the file.
    std::vector<std::optional<SettingValue>> refused;
    // "line N: <description>" when the text is not TOML: every value is then absent, and the
    // file must not be written over.
    std::string syntax_error;
};

// One value of a retired setting found in a values file.
struct ValuesFileLine {
    std::string name;
    std::string module;
    std::string value;  // as TOML text; "[...]" for an array, "{...}" for other non-values
    std::uint32_t line = 0;
    bool in_off = false;
    bool in_on = false;
    bool in_ironman = false;
    bool in_multiplayer = false;
};

struct RetiredValuesSplit {
    std::vector<ValuesFileLine> lines;
    // The text without the retired values' lines; empty when only blanks and comments remain.
    std::string rest;
    bool ok = false;
};

// <trevn folder>\data\<plugin id>: where a plugin's player values and data live.
std::filesystem::path plugin_data_folder(const std::filesystem::path& trevn_folder,
                                         std::string_view id);

// Reads the values file; a file that cannot be read gives every default and no notes.
PlayerSettingValues load_setting_values(const SettingsSchema& schema,
                                        const std::filesystem::path& path);
// Never refuses the file for one bad line: a bad line costs only its own value and a note.
PlayerSettingValues parse_setting_values(const SettingsSchema& schema, std::string_view text);

// The text of a values file for the current values (one per setting, by its position among the
// declarations, as the reader stores them): the header and one line per value that differs
// from its default, or "" when none does.
std::string write_setting_values(const SettingsSchema& schema,
                                 const std::vector<SettingValue>& values);

// Rewrites (or removes) the values file after a change, carrying over the retired values that
// still mean something. The file is read again under its cross-process lock. A file that
// would lose the player's values (there but unreadable, not TOML, or its retired values
// cannot be taken out cleanly) is not touched: false with error set.
bool save_setting_value(const SettingsSchema& schema, const std::vector<SettingValue>& values,
                        const std::filesystem::path& path, std::string& error);
// The same for one setting (by its position among the declarations): every other setting
// keeps the value the file holds when the lock is taken, so two programs that store
// different settings of one plugin at once both keep theirs.
bool save_setting_value(const SettingsSchema& schema, std::size_t position,
                        const SettingValue& value, const std::filesystem::path& path,
                        std::string& error);

// Finds the values of the schema's retired settings and gives the text without them.
RetiredValuesSplit split_retired_values(const SettingsSchema& schema, std::string_view text,
                                        std::string& error);

}  // namespace trevn
