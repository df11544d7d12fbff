/*
 * Turns setting values from plain text or TOML nodes into SettingValue, checks them against their
 * declaration and writes them back as TOML text. The declaration's type decides which field
 * counts: number for a Float, text for a String, integer for the others, where a Bool is 0 or 1,
 * an Enum an index into decl.values and a Key a chord code. parse_setting_text ends with
 * check_setting_value, but setting_value_from_toml_or_error does not look at min and max, so its
 * result still needs that check. The last functions build an environment variable name and decide
 * whether a setting counts as affecting gameplay.
 */
#include "core/formats/setting_value.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "core/formats/key_names.h"
#include "core/formats/manifest.h"
#include "core/formats/settings_schema.h"
#include "core/formats/toml_helpers.h"

namespace trevn {
namespace {

// Carries its own quotes, so messages append it without in_quotes.
constexpr const char* kKeyExample = "\"Ctrl+Shift+F12\"";

// For messages only: nothing inside the text is escaped, so text meant for TOML goes through
// toml_quote instead.
std::string in_quotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Changes only A to Z, whatever the locale; the bytes of multi-byte UTF-8 characters pass through
// untouched.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The match is exact, case included, and the first option wins if a name occurs twice. The index
// is only meaningful together with this declaration's order of options.
std::optional<std::int64_t> option_index(const SettingDecl& decl, std::string_view name) {
    for (std::size_t i = 0; i < decl.values.size(); ++i) {
        if (decl.values[i].name == name) return static_cast<std::int64_t>(i);
    }
    return std::nullopt;
}

// The whole text as one integer: an optional '-' and digits, within the signed 64-bit range.
std::optional<std::int64_t> whole_integer(std::string_view text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use and still reports success, so "12ab"
    // gives 12 with ptr at 'a'; comparing ptr with end refuses it. Empty text fails through ec.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// The whole text as one double in decimal or exponent form, or inf/infinity/nan(...) in any
// case; no '+', no blanks, no hexadecimal form. A value out of a double's range fails.
std::optional<double> whole_number(std::string_view text) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    // With the general format "0x10" reads as 0 and stops at the 'x', which the test of ptr then
    // refuses. "inf" and "nan" do succeed here and are left to check_setting_value.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

}  // namespace

// Answers an empty string for a valid value, otherwise the problem as text for a message. Both
// limits are inclusive, and a limit that is absent is not tested.
std::string check_setting_value(const SettingDecl& decl, const SettingValue& value) {
    switch (decl.type) {
        case SettingType::Bool:
            if (value.integer != 0 && value.integer != 1) return "a bool is 0 or 1";
            return {};
        case SettingType::Float:
            // Must come before the limits: NaN compares false with everything, so it would pass
            // both of them.
            if (!std::isfinite(value.number)) return "not a finite number";
            if (decl.min && value.number < decl.min->number) {
                return setting_value_text(decl, value) + " is below the minimum " +
                       setting_value_text(decl, *decl.min);
            }
            if (decl.max && value.number > decl.max->number) {
                return setting_value_text(decl, value) + " is above the maximum " +
                       setting_value_text(decl, *decl.max);
            }
            return {};
        case SettingType::Int:
            if (decl.min && value.integer < decl.min->integer) {
                return setting_value_text(decl, value) + " is below the minimum " +
                       setting_value_text(decl, *decl.min);
            }
            if (decl.max && value.integer > decl.max->integer) {
                return setting_value_text(decl, value) + " is above the maximum " +
                       setting_value_text(decl, *decl.max);
            }
            return {};
        case SettingType::Enum:
            // With three options the valid indexes are 0 to 2. The size is cast to signed so that
            // both sides of the comparison have the same signedness.
            if (value.integer < 0 ||
                value.integer >= static_cast<std::int64_t>(decl.values.size())) {
                return "option " + std::to_string(value.integer) + " does not exist";
            }
            return {};
        case SettingType::String:
            if (value.text.find('\0') != std::string::npos) return "a NUL character";
            return {};
        case SettingType::Key:
            // Code 0 is accepted without a lookup. Any other code must have a chord text, since
            // that text is what setting_value_text writes.
            if (value.integer != 0 && key_chord_text(value.integer).empty()) {
                return "key code " + std::to_string(value.integer) + " is not a key binding";
            }
            return {};
    }
    return "unknown type";
}

// Takes bare text, not TOML: strings come without quotes or escapes. error is written only when
// the result is empty.
std::optional<SettingValue> parse_setting_text(const SettingDecl& decl, std::string_view text,
                                               std::string& error) {
    SettingValue value;
    switch (decl.type) {
        case SettingType::Bool: {
            // Bools ignore case, so "TRUE" is accepted, while option names below must match
            // exactly.
            const std::string lower = ascii_lower(text);
            if (lower == "true" || lower == "1") {
                value.integer = 1;
            } else if (lower == "false" || lower == "0") {
                value.integer = 0;
            } else {
                error = in_quotes(text) + " is not true or false";
                return std::nullopt;
            }
            break;
        }
        case SettingType::Int: {
            const std::optional<std::int64_t> integer = whole_integer(text);
            if (!integer) {
                error = in_quotes(text) + " is not an integer";
                return std::nullopt;
            }
            value.integer = *integer;
            break;
        }
        case SettingType::Float: {
            const std::optional<double> number = whole_number(text);
            if (!number) {
                error = in_quotes(text) + " is not a number";
                return std::nullopt;
            }
            value.number = *number;
            break;
        }
        case SettingType::Enum: {
            const std::optional<std::int64_t> index = option_index(decl, text);
            if (!index) {
                error = in_quotes(text) + " is not one of " + option_names_text(decl);
                return std::nullopt;
            }
            value.integer = *index;
            break;
        }
        case SettingType::String:
            // Taken as it stands, so quotes around the text become part of the value, and empty
            // text is a valid string.
            value.text = std::string(text);
            break;
        case SettingType::Key: {
            const std::optional<std::int64_t> code = parse_key_chord(text);
            if (!code) {
                error = in_quotes(text) + " is not a key binding such as " + kKeyExample;
                return std::nullopt;
            }
            value.integer = *code;
            break;
        }
    }
    // Reading and checking are separate steps: with a maximum of 10, "12" reads as an integer and
    // is refused here with "12 is above the maximum 10".
    std::string problem = check_setting_value(decl, value);
    if (!problem.empty()) {
        error = std::move(problem);
        return std::nullopt;
    }
    return value;
}

namespace detail {

// Stricter about types than parse_setting_text, because TOML values carry their own: the integer 1
// is no bool here, and 3.0 is no integer. key_name only serves to begin the error messages.
std::optional<SettingValue> setting_value_from_toml_or_error(const SettingDecl& decl,
                                                             const toml::node& node,
                                                             std::string_view key_name,
                                                             std::string& error) {
    const std::string k(key_name);
    // Sets error and gives the empty result in one step, so that each refusal is a single return.
    const auto fail = [&error](std::string text) -> std::optional<SettingValue> {
        error = std::move(text);
        return std::nullopt;
    };
    SettingValue value;
    switch (decl.type) {
        case SettingType::Bool:
            if (!node.is_boolean()) return fail(k + " must be true or false");
            value.integer = node.as_boolean()->get() ? 1 : 0;
            return value;
        case SettingType::Int:
            if (!node.is_integer()) return fail(k + " must be an integer");
            value.integer = node.as_integer()->get();
            return value;
        case SettingType::Float:
            if (node.is_floating_point()) {
                value.number = node.as_floating_point()->get();
            } else if (node.is_integer()) {
                value.number = static_cast<double>(node.as_integer()->get());
            } else {
                return fail(k + " must be a number");
            }
            // TOML has inf and nan as float literals, so the node's type alone does not rule them
            // out.
            if (!std::isfinite(value.number)) return fail(k + " must be a finite number");
            return value;
        case SettingType::Enum: {
            if (!node.is_string()) return fail(k + " must be a string");
            const std::string& name = node.as_string()->get();
            const std::optional<std::int64_t> index = option_index(decl, name);
            if (!index) {
                return fail(k + ": " + in_quotes(name) + " is not one of " +
                            option_names_text(decl));
            }
            value.integer = *index;
            return value;
        }
        case SettingType::String:
            if (!node.is_string()) return fail(k + " must be a string");
            value.text = node.as_string()->get();
            if (value.text.find('\0') != std::string::npos) {
                return fail(k + " must not contain a NUL character");
            }
            return value;
        case SettingType::Key: {
            if (!node.is_string()) return fail(k + " must be a string");
            const std::string& text = node.as_string()->get();
            const std::optional<std::int64_t> code = parse_key_chord(text);
            if (!code) {
                return fail(k + ": " + in_quotes(text) + " is not a key binding such as " +
                            kKeyExample);
            }
            value.integer = *code;
            return value;
        }
    }
    return fail(k + ": unknown type");
}

}  // namespace detail

// The value as TOML text, with strings, option names and key chords quoted. check_setting_value
// also uses it in its messages, for values that are out of limits.
std::string setting_value_text(const SettingDecl& decl, const SettingValue& value) {
    switch (decl.type) {
        case SettingType::Bool:
            return value.integer != 0 ? "true" : "false";
        case SettingType::Int:
            return std::to_string(value.integer);
        case SettingType::Float:
            return toml_float_text(value.number);
        case SettingType::Enum:
            // An index outside the options is shown as a bare number instead of reading past the
            // vector.
            if (value.integer >= 0 &&
                value.integer < static_cast<std::int64_t>(decl.values.size())) {
                return toml_quote(decl.values[static_cast<std::size_t>(value.integer)].name);
            }
            return std::to_string(value.integer);
        case SettingType::String:
            return toml_quote(value.text);
        case SettingType::Key:
            return toml_quote(key_chord_text(value.integer));
    }
    return {};
}

std::string option_names_text(const SettingDecl& decl) {
    std::string text;
    for (const EnumOption& option : decl.values) {
        if (!text.empty()) text += ", ";
        text += option.name;
    }
    return text;
}

// For example "my-mod" and "max-speed" give TREVN_MY_MOD_MAX_SPEED. Characters other than a to z
// and '-' are kept as they are.
std::string setting_env_name(std::string_view plugin_id, std::string_view setting_name) {
    std::string name = "TREVN_";
    const auto append = [&name](std::string_view part) {
        for (char c : part) {
            if (c >= 'a' && c <= 'z') {
                name += static_cast<char>(c - 'a' + 'A');
            } else if (c == '-') {
                name += '_';
            } else {
                name += c;
            }
        }
    };
    append(plugin_id);
    name += '_';
    append(setting_name);
    return name;
}

// The owner is the plugin itself when the setting names no module, otherwise the module with that
// id. An id that matches no module leaves owner false.
bool setting_affects_gameplay(const SettingDecl& decl, const Manifest& manifest) {
    bool owner = false;
    if (decl.module.empty()) {
        owner = manifest.affects_gameplay;
    } else {
        for (const ModuleDecl& module : manifest.modules) {
            if (module.id == decl.module) {
                owner = module.affects_gameplay;
                break;
            }
        }
    }
    // The owner decides first: a setting marked as affecting gameplay still answers false under an
    // owner that does not.
    if (!owner) return false;
    // Tests whether the declaration states it at all, so an explicit false is kept apart from an
    // absent entry. Without one, everything but a key binding counts.
    if (decl.affects_gameplay) return *decl.affects_gameplay;
    return decl.type != SettingType::Key;
}

}  // namespace trevn
