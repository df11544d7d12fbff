#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/formats/toml_library.h"

namespace trevn {

struct SettingDecl;
struct Manifest;

// A setting's value; the declaration's type says which field counts: integer for bool (0/1),
// int, enum (option index) and key (key code); number for float; text for string. The other
// fields stay 0, 0.0 and empty.
struct SettingValue {
    std::int64_t integer = 0;
    double number = 0.0;
    std::string text;

    // Exact on all three fields: the values file leaves out values equal to the default.
    friend bool operator==(const SettingValue&, const SettingValue&) = default;
};

// "" when the value may be stored for the declaration, else the problem.
std::string check_setting_value(const SettingDecl& decl, const SettingValue& value);

// A value typed in or taken from the environment, read and checked; on failure no value and
// error set.
std::optional<SettingValue> parse_setting_text(const SettingDecl& decl, std::string_view text,
                                               std::string& error);

namespace detail {
// The work of setting_value_from_toml: the value, or no value with error set.
std::optional<SettingValue> setting_value_from_toml_or_error(const SettingDecl& decl,
                                                             const toml::node& node,
                                                             std::string_view key_name,
                                                             std::string& error);
}  // namespace detail

// A value from a TOML node, not checked against the limits. Throws the calling reader's own
// FailT (line 0) with a message that begins with key_name.
template <class FailT>
SettingValue setting_value_from_toml(const SettingDecl& decl, const toml::node& node,
                                     std::string_view key_name) {
    std::string error;
    std::optional<SettingValue> value =
        detail::setting_value_from_toml_or_error(decl, node, key_name, error);
    if (!value) throw FailT{std::move(error), 0};
    return std::move(*value);
}

// The value as TOML value text ("true", 5, 1.0, "fr", "Ctrl+Shift+F12").
std::string setting_value_text(const SettingDecl& decl, const SettingValue& value);

// The option names of an enum setting, separated by ", ".
std::string option_names_text(const SettingDecl& decl);

// The environment variable that overrides a setting for one start:
// TREVN_<PLUGIN_ID>_<SETTING_NAME>, upper-cased, with '-' as '_'. Different settings can map
// to the same name; the caller has to notice that.
std::string setting_env_name(std::string_view plugin_id, std::string_view setting_name);

// Whether the setting counts as changing gameplay: never when its owner (plugin or module)
// does not; else its own flag, or true for every type except key bindings.
bool setting_affects_gameplay(const SettingDecl& decl, const Manifest& manifest);

}  // namespace trevn
