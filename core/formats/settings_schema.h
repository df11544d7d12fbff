#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/toml_library.h"

#include "core/formats/setting_value.h"

namespace trevn {

struct Manifest;

// The word of each type is the text of the `type` key.
enum class SettingType : std::uint32_t {
    Bool = 0,
    Int = 1,
    Float = 2,
    Enum = 3,
    String = 4,
    Key = 5
};

// "bool", "int", "float", "enum", "string" or "key"; "?" for any other value.
const char* setting_type_name(SettingType type);

struct EnumOption {
    std::string name;   // stored values and value texts use the name
    std::string label;  // the name when the file gives none
};

// One [setting.<name>] table. Its index is its id: the position among the settings in the
// file, which plugins, editors and the values file address it by.
struct SettingDecl {
    std::uint32_t index = 0;
    std::string name;
    std::uint32_t line = 0;
    SettingType type = SettingType::Bool;
    SettingValue default_value;
    std::optional<SettingValue> min;
    std::optional<SettingValue> max;
    std::optional<SettingValue> step;
    std::vector<EnumOption> values;
    std::string label;
    std::string description;
    std::string group;
    bool restart = true;
    std::string module;
    std::uint32_t module_line = 0;
    bool advanced = false;
    std::optional<bool> affects_gameplay;
};

// One value a retired setting's stored value may have had.
struct RetiredValue {
    enum Kind : std::uint32_t { Boolean = 0, Integer = 1, Float = 2, String = 3 };
    std::uint32_t kind = Boolean;
    std::int64_t integer = 0;  // the boolean (0/1) or the integer
    double number = 0.0;
    std::string text;
};

// A setting the plugin no longer has, with what its stored values meant for the module that
// replaced it.
struct RetiredSetting {
    std::string name;
    std::string module;
    std::vector<RetiredValue> off;
    std::vector<RetiredValue> on;
    std::vector<RetiredValue> ironman;
    std::vector<RetiredValue> multiplayer;
    std::uint32_t line = 0;
    std::uint32_t module_line = 0;
};

// A schema that is not ok holds no settings and no retired settings.
struct SettingsSchema {
    bool ok = false;
    std::vector<SettingDecl> settings;
    std::vector<RetiredSetting> retired;
    std::string error;
    std::uint32_t error_line = 0;
};

// Reads the text of a plugin's settings.toml; never throws.
SettingsSchema parse_settings_schema(std::string_view text);

// Readers of one table for parse_settings_schema only: they throw that reader's private
// failure record, which only it catches.
SettingDecl parse_setting_decl(std::string_view name, const toml::node& node, std::uint32_t line);
RetiredSetting parse_retired_setting(std::string_view name, const toml::node& node,
                                     std::uint32_t line);
std::vector<EnumOption> parse_enum_options(const toml::node& node);

// The first problem of an ok schema against the plugin's [[modules]], or "" (line then 0).
std::string check_settings_for_manifest(const SettingsSchema& schema, const Manifest& manifest,
                                        std::uint32_t& line);
// "settings.toml: <word><name>: module '<id>' is not declared in plugin.toml ..."
std::string module_not_declared_text(const Manifest& manifest, std::string_view word,
                                     std::string_view name, std::string_view module);

// A TOML boolean, integer, float or string; nothing for other nodes.
std::optional<RetiredValue> retired_value_from_toml(const toml::node& node);
// Numbers compare by value (1 equals 1.0, NaN equals nothing); otherwise kinds must match.
bool retired_values_equal(const RetiredValue& a, const RetiredValue& b);
// true/false, the integer, the float with six significant digits, or the string quoted
// without escapes: for messages.
std::string retired_value_text(const RetiredValue& value);
// Whether a TOML value (boolean, integer, float or string) equals one of the list's values:
// integers as signed 64-bit, other pairs of numbers as doubles (NaN matches nothing),
// strings byte for byte, booleans by value; kinds never match across (true is not 1). Any
// other node matches nothing.
bool value_in_list(const std::vector<RetiredValue>& list, const toml::node& value);

std::uint32_t node_line(const toml::node& node);

}  // namespace trevn
