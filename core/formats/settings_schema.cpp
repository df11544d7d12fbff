/*
 * Reads the text of a settings.toml into declarations of live and retired settings, and checks the
 * result against a plugin manifest. parse_settings_schema parses the TOML and hands each
 * [setting.*] and then each [retired.*] table to its own reader. Problems travel upward as a
 * thrown SchemaFail, gaining a line number and a context prefix on the way, until
 * parse_settings_schema turns them into the schema's error fields. Module names are not resolved
 * while parsing. check_settings_for_manifest does that as a second pass and expects a schema that
 * parsed. The RetiredValue functions in between convert, compare and print the loosely typed
 * values of retired settings.
 */
#include "core/formats/settings_schema.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "core/formats/manifest.h"
#include "core/formats/toml_helpers.h"

namespace trevn {
namespace {

// A wrong value in settings.toml; caught at the edge of parse_settings_schema.
struct SchemaFail {
    std::string message;
    // 0 means that the thrower knew no line. The table readers replace a 0 that is still there
    // with the line of their table before passing the failure on.
    std::uint32_t line = 0;
};

// The keys a [setting.<name>] table may hold. A key added here also needs a branch in
// parse_setting_decl, or it would be accepted and silently ignored. The array size is spelled out
// and has to grow with the list.
constexpr std::array<std::string_view, 13> kSettingKeys = {
    "type",        "default", "min",     "max",    "step",     "values",          "label",
    "description", "group",   "restart", "module", "advanced", "affects_gameplay"};

// States in words what is_setting_name tests, so the two have to change together.
constexpr std::string_view kNameRule = "must match [a-z][a-z0-9_]* (max 64 characters)";

// Shared by setting names, retired names and enum option names. The ranges are plain ASCII:
// "fov_2" passes, while "_fov", "2x" and "Fov" fail on their first character. A name of exactly 64
// characters is still accepted.
bool is_setting_name(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    if (name[0] < 'a' || name[0] > 'z') return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

// The result points into the given vector, so it is good only while that vector lives unchanged.
// nullptr means the key is absent.
const TableKey* find_key(const std::vector<TableKey>& keys, std::string_view name) {
    for (const TableKey& key : keys) {
        if (key.name == name) return &key;
    }
    return nullptr;
}

// The match is exact and case-sensitive, so "Bool" gives nothing. The words must stay the same as
// those of setting_type_name.
std::optional<SettingType> type_from_word(std::string_view word) {
    static constexpr std::array<std::pair<std::string_view, SettingType>, 6> kWords = {{
        {"bool", SettingType::Bool},
        {"int", SettingType::Int},
        {"float", SettingType::Float},
        {"enum", SettingType::Enum},
        {"string", SettingType::String},
        {"key", SettingType::Key},
    }};
    for (const auto& [text, type] : kWords) {
        if (text == word) return type;
    }
    return std::nullopt;
}

bool is_number_type(SettingType type) {
    return type == SettingType::Int || type == SettingType::Float;
}

// Strict comparison on the field that the type uses: equal values give false, and so does a float
// NaN on either side. Types other than Int are compared by number, so call it for int and float
// settings.
bool below(SettingType type, const SettingValue& a, const SettingValue& b) {
    return type == SettingType::Int ? a.integer < b.integer : a.number < b.number;
}

// Takes a real TOML boolean; the string "true" and the integer 1 are refused.
bool read_bool(const toml::node& node, std::string_view key) {
    if (!node.is_boolean()) throw SchemaFail{std::string(key) + " must be true or false", 0};
    return node.as_boolean()->get();
}

// Reads one of the off, on, ironman and multiplayer lists. An empty array is refused, so an empty
// vector in a RetiredSetting means that the key was not given.
std::vector<RetiredValue> read_retired_list(const toml::node& node, std::string_view key) {
    const toml::array* array = node.as_array();
    if (array == nullptr || array->empty()) {
        // Picks the example in the message: for off it shows ["off", false], for the other three
        // lists ["on", true].
        const bool off = key == "off";
        throw SchemaFail{std::string(key) +
                             " must be a non-empty array of the values that meant it, such as [\"" +
                             (off ? "off" : "on") + "\", " + (off ? "false" : "true") + "]",
                         0};
    }
    std::vector<RetiredValue> values;
    for (const toml::node& element : *array) {
        std::optional<RetiredValue> value = retired_value_from_toml(element);
        if (!value) {
            // Arrays, tables, dates and times end up here. The element's own line is reported
            // because an array can span several lines.
            throw SchemaFail{
                "each of " + std::string(key) + " must be a bool, an integer, a number or a string",
                node_line(element)};
        }
        values.push_back(std::move(*value));
    }
    return values;
}

}  // namespace

std::uint32_t node_line(const toml::node& node) {
    return node.source().begin.line;
}

// Sets kind and the one field that belongs to it; the others keep their defaults. A boolean shares
// the integer field with integers, so true and 1 differ only in kind, and readers have to look at
// kind first.
std::optional<RetiredValue> retired_value_from_toml(const toml::node& node) {
    RetiredValue value;
    if (node.is_boolean()) {
        value.kind = RetiredValue::Boolean;
        value.integer = node.as_boolean()->get() ? 1 : 0;
    } else if (node.is_integer()) {
        value.kind = RetiredValue::Integer;
        value.integer = node.as_integer()->get();
    } else if (node.is_floating_point()) {
        value.kind = RetiredValue::Float;
        value.number = node.as_floating_point()->get();
    } else if (node.is_string()) {
        value.kind = RetiredValue::String;
        value.text = node.as_string()->get();
    } else {
        return std::nullopt;
    }
    return value;
}

// Works in two steps: pairs of numbers are settled first, whatever mix of Integer and Float they
// are, and then the kinds have to agree.
bool retired_values_equal(const RetiredValue& a, const RetiredValue& b) {
    const auto is_number = [](const RetiredValue& v) {
        return v.kind == RetiredValue::Integer || v.kind == RetiredValue::Float;
    };
    if (is_number(a) && is_number(b)) {
        // Two integers are compared without a detour through double, which would merge large
        // neighbours: 9007199254740993 and 9007199254740992 differ here but become the same
        // double.
        if (a.kind == RetiredValue::Integer && b.kind == RetiredValue::Integer) {
            return a.integer == b.integer;
        }
        const auto as_double = [](const RetiredValue& v) {
            return v.kind == RetiredValue::Float ? v.number : static_cast<double>(v.integer);
        };
        // At least one side is a Float here. Integer 1 against Float 1.0 becomes 1.0 == 1.0 and
        // matches.
        return as_double(a) == as_double(b);
    }
    // At least one side is not a number from here on, so this line keeps true apart from 1 and the
    // string "1" apart from the integer 1.
    if (a.kind != b.kind) return false;
    if (a.kind == RetiredValue::Boolean) return (a.integer != 0) == (b.integer != 0);
    if (a.kind == RetiredValue::String) return a.text == b.text;
    // Reached when both kinds hold the same number but it is none of the four enumerators, which
    // is possible because kind is a plain integer field.
    return false;
}

std::string retired_value_text(const RetiredValue& value) {
    switch (value.kind) {
        case RetiredValue::Boolean:
            return value.integer != 0 ? "true" : "false";
        case RetiredValue::Integer:
            return std::to_string(value.integer);
        case RetiredValue::Float: {
            char buffer[64];
            // %g drops trailing zeros and shortens long numbers: 1.0 prints as 1, just like the
            // integer, and 1234567.0 as 1.23457e+06. The text suits a message but cannot be read
            // back as the same value.
            std::snprintf(buffer, sizeof buffer, "%g", value.number);
            return buffer;
        }
        case RetiredValue::String:
            return "\"" + value.text + "\"";
    }
    return {};
}

bool value_in_list(const std::vector<RetiredValue>& list, const toml::node& value) {
    // The node is converted once and then compared with the entries by the rules of
    // retired_values_equal, so a stored 1 is found in a list that holds 1.0.
    const std::optional<RetiredValue> found = retired_value_from_toml(value);
    if (!found) return false;
    for (const RetiredValue& entry : list) {
        if (retired_values_equal(entry, *found)) return true;
    }
    return false;
}

// The order of the result matters: an enum setting's value is the index of its option, so with off
// and on declared in that order, on is 1. Reordering the array changes what each index means.
std::vector<EnumOption> parse_enum_options(const toml::node& node) {
    const toml::array* array = node.as_array();
    if (array == nullptr || array->empty()) {
        throw SchemaFail{
            "values must be a non-empty array such as [{ name = \"off\", label = \"Off\" }]", 0};
    }
    std::vector<EnumOption> options;
    for (const toml::node& element : *array) {
        // Used for problems of the option as a whole, such as a missing or repeated name, which
        // belong to no single key.
        const std::uint32_t element_line = node_line(element);
        const toml::table* table = element.as_table();
        if (table == nullptr) {
            throw SchemaFail{
                "each of values must be a table such as { name = \"off\", label = \"Off\" }",
                element_line};
        }
        std::optional<std::string> name;
        std::optional<std::string> label;
        for (const TableKey& key : table_keys(*table)) {
            with_line<SchemaFail>(key.line, [&] {
                if (key.name == "name") {
                    name = require_string<SchemaFail>(*key.value, "values.name", false);
                    if (!is_setting_name(*name)) {
                        throw SchemaFail{"values: name '" + *name + "' " + std::string(kNameRule),
                                         0};
                    }
                } else if (key.name == "label") {
                    label = require_string<SchemaFail>(*key.value, "values.label", false);
                } else {
                    throw SchemaFail{"values: unknown key '" + key.name + "'", 0};
                }
            });
        }
        // Tested after the loop because name and label may come in either order.
        if (!name) throw SchemaFail{"values: an option without 'name'", element_line};
        // Names have to be unique since stored values refer to options by name. Labels are not
        // compared, so two options may show the same label.
        for (const EnumOption& earlier : options) {
            if (earlier.name == *name) {
                throw SchemaFail{"values: '" + *name + "' is declared twice", element_line};
            }
        }
        options.push_back(EnumOption{*name, label ? *label : *name});
    }
    return options;
}

// Reads in stages because later keys depend on earlier ones: unknown keys are refused, then type
// is read, then values, then the rest in one loop, and last come the checks that need several keys
// at once. The order of the keys in the file therefore does not matter.
SettingDecl parse_setting_decl(std::string_view name, const toml::node& node, std::uint32_t line) {
    SettingDecl decl;
    decl.name = std::string(name);
    decl.line = line;
    try {
        const toml::table* table = node.as_table();
        if (table == nullptr) throw SchemaFail{"must be a table", 0};
        const std::vector<TableKey> keys = table_keys(*table);
        for (const TableKey& key : keys) {
            bool known = false;
            for (std::string_view allowed : kSettingKeys) known = known || key.name == allowed;
            if (!known) throw SchemaFail{"unknown key '" + key.name + "'", key.line};
        }

        // The type has to be known before any value is read, since it decides how default, min,
        // max and step are interpreted.
        const TableKey* type_key = find_key(keys, "type");
        if (type_key == nullptr) {
            throw SchemaFail{"missing 'type' (bool, int, float, enum, string or key)", line};
        }
        with_line<SchemaFail>(type_key->line, [&] {
            const std::string word = require_string<SchemaFail>(*type_key->value, "type", false);
            const std::optional<SettingType> type = type_from_word(word);
            if (!type) {
                throw SchemaFail{
                    "type must be bool, int, float, enum, string or key, not \"" + word + "\"", 0};
            }
            decl.type = *type;
        });

        // The options are read ahead of the main loop because an enum default names one of them
        // and is stored as its index.
        const TableKey* values_key = find_key(keys, "values");
        if (values_key != nullptr) {
            with_line<SchemaFail>(values_key->line, [&] {
                if (decl.type != SettingType::Enum)
                    throw SchemaFail{"values apply only to enum settings", 0};
                decl.values = parse_enum_options(*values_key->value);
            });
        } else if (decl.type == SettingType::Enum) {
            throw SchemaFail{"an enum setting needs 'values'", line};
        }

        // These point into keys, which outlives them unchanged, and are kept so that the checks
        // after the loop can report the line of the offending key.
        const TableKey* default_key = nullptr;
        const TableKey* max_key = nullptr;
        bool has_label = false;
        for (const TableKey& key : keys) {
            const std::string& k = key.name;
            const toml::node& value = *key.value;
            with_line<SchemaFail>(key.line, [&] {
                // Both were handled above. The return leaves just the lambda, so the loop goes on
                // with the next key.
                if (k == "type" || k == "values") return;
                if (k == "default") {
                    decl.default_value = setting_value_from_toml<SchemaFail>(decl, value, k);
                    default_key = &key;
                } else if (k == "min" || k == "max" || k == "step") {
                    if (!is_number_type(decl.type)) {
                        throw SchemaFail{k + " applies only to int and float settings", 0};
                    }
                    // Uses the same conversion as the default, so the limits fill the same field
                    // of SettingValue and can be compared with it.
                    SettingValue read = setting_value_from_toml<SchemaFail>(decl, value, k);
                    if (k == "min") {
                        decl.min = std::move(read);
                    } else if (k == "max") {
                        decl.max = std::move(read);
                        max_key = &key;
                    } else {
                        // Zero and negative steps are refused, and so is a float NaN, because the
                        // comparison with 0.0 is then false.
                        const bool positive =
                            decl.type == SettingType::Int ? read.integer > 0 : read.number > 0.0;
                        if (!positive) throw SchemaFail{"step must be greater than 0", 0};
                        decl.step = std::move(read);
                    }
                } else if (k == "label") {
                    decl.label = require_string<SchemaFail>(value, k, false);
                    has_label = true;
                } else if (k == "description") {
                    decl.description = require_string<SchemaFail>(value, k, true);
                } else if (k == "group") {
                    decl.group = require_string<SchemaFail>(value, k, true);
                } else if (k == "restart") {
                    decl.restart = read_bool(value, k);
                } else if (k == "advanced") {
                    decl.advanced = read_bool(value, k);
                } else if (k == "affects_gameplay") {
                    decl.affects_gameplay = read_bool(value, k);
                } else if (k == "module") {
                    decl.module = require_string<SchemaFail>(value, k, false);
                    decl.module_line = key.line;
                }
            });
        }

        // Besides type, default and label are the keys each setting must have. Past this line
        // default_key is not null.
        if (default_key == nullptr) throw SchemaFail{"missing 'default'", line};
        if (!has_label) throw SchemaFail{"missing 'label'", line};
        // Equal limits pass, leaving a single allowed value. With min = 1 and max = 0, below(0, 1)
        // is true and the error points at the max key. max_key is set in the same branch as
        // decl.max, so it is not null here.
        if (decl.min && decl.max && below(decl.type, *decl.max, *decl.min)) {
            throw SchemaFail{"max " + setting_value_text(decl, *decl.max) + " is below min " +
                                 setting_value_text(decl, *decl.min),
                             max_key->line};
        }
        // Runs after the loop because min or max may follow default in the table; by now the
        // declaration is complete.
        const std::string problem = check_setting_value(decl, decl.default_value);
        if (!problem.empty()) throw SchemaFail{"default: " + problem, default_key->line};
    } catch (SchemaFail& fail) {
        // The failure is caught by reference, so the line filled in here is carried along by the
        // bare throw below. A line that is already set is more exact and stays.
        if (fail.line == 0) fail.line = line;
        throw;
    }
    return decl;
}

// Reads a table in a single pass, since no key here depends on another. Only module is required;
// each of the four value lists may be left out.
RetiredSetting parse_retired_setting(std::string_view name, const toml::node& node,
                                     std::uint32_t line) {
    RetiredSetting retired;
    retired.name = std::string(name);
    retired.line = line;
    try {
        const toml::table* table = node.as_table();
        if (table == nullptr) throw SchemaFail{"must be a table", 0};
        bool has_module = false;
        for (const TableKey& key : table_keys(*table)) {
            with_line<SchemaFail>(key.line, [&] {
                const std::string& k = key.name;
                if (k == "module") {
                    retired.module = require_string<SchemaFail>(*key.value, k, false);
                    retired.module_line = key.line;
                    has_module = true;
                } else if (k == "off") {
                    retired.off = read_retired_list(*key.value, k);
                } else if (k == "on") {
                    retired.on = read_retired_list(*key.value, k);
                } else if (k == "ironman") {
                    retired.ironman = read_retired_list(*key.value, k);
                } else if (k == "multiplayer") {
                    retired.multiplayer = read_retired_list(*key.value, k);
                } else {
                    throw SchemaFail{"unknown key '" + k + "'", 0};
                }
            });
        }
        if (!has_module) {
            throw SchemaFail{
                "missing 'module' (the [[modules]] id whose switch replaces the setting)", line};
        }
        // One stored value must not mean both off and on. The test uses retired_values_equal, so
        // off = [1] with on = [1.0] is refused as well. The ironman and multiplayer lists are not
        // part of this test and may repeat values from on.
        for (const RetiredValue& on : retired.on) {
            for (const RetiredValue& off : retired.off) {
                if (retired_values_equal(on, off)) {
                    throw SchemaFail{
                        "a value cannot be in both off and on: " + retired_value_text(on), line};
                }
            }
        }
    } catch (SchemaFail& fail) {
        if (fail.line == 0) fail.line = line;
        throw;
    }
    return retired;
}

// Stops at the first problem. The error text is built from the file name, the context and the
// message, for example "settings.toml: setting Fov: the name must match [a-z][a-z0-9_]* (max 64
// characters)".
SettingsSchema parse_settings_schema(std::string_view text) {
    SettingsSchema schema;
    // Declared outside the try block so that the handler can still tell which table was being
    // read.
    std::string context;
    try {
        const toml::table document = parse_toml(text);
        const std::vector<TableKey> top = table_keys(document);
        // Unknown top-level keys are refused before any table is read, so a misspelt section name
        // is reported instead of being skipped.
        for (const TableKey& key : top) {
            if (key.name != "setting" && key.name != "retired") {
                throw SchemaFail{"unknown key '" + key.name + "'", key.line};
            }
        }
        // The settings have to be read before the retired ones, because the name check below
        // searches schema.settings. Either section may be absent, and an empty file gives an ok
        // schema with no settings.
        if (const TableKey* settings = find_key(top, "setting")) {
            const toml::table* table = settings->value->as_table();
            if (table == nullptr) {
                throw SchemaFail{"setting must be a table of [setting.<name>] tables",
                                 node_line(*settings->value)};
            }
            for (const TableKey& key : table_keys(*table)) {
                context = "setting " + key.name + ": ";
                if (!is_setting_name(key.name)) {
                    throw SchemaFail{"the name " + std::string(kNameRule), key.line};
                }
                SettingDecl decl = parse_setting_decl(key.name, *key.value, key.line);
                // The size before the push is the new position: the first setting gets 0, the next
                // 1. Code that inserts, sorts or removes settings afterwards would break the match
                // between index and position.
                decl.index = static_cast<std::uint32_t>(schema.settings.size());
                schema.settings.push_back(std::move(decl));
            }
        }
        // Without this, a wrong type of the retired section would be reported under the name of
        // the last setting read.
        context.clear();
        if (const TableKey* retired = find_key(top, "retired")) {
            const toml::table* table = retired->value->as_table();
            if (table == nullptr) {
                throw SchemaFail{"retired must be a table of [retired.<name>] tables",
                                 node_line(*retired->value)};
            }
            for (const TableKey& key : table_keys(*table)) {
                context = "retired " + key.name + ": ";
                if (!is_setting_name(key.name)) {
                    throw SchemaFail{"the name " + std::string(kNameRule), key.line};
                }
                for (const SettingDecl& decl : schema.settings) {
                    if (decl.name == key.name) {
                        throw SchemaFail{
                            "a setting of this name is declared; a retired setting is one the "
                            "plugin no longer has",
                            key.line};
                    }
                }
                schema.retired.push_back(parse_retired_setting(key.name, *key.value, key.line));
            }
        }
        // Set as the last step, so ok is true only when both sections were read to the end.
        schema.ok = true;
    } catch (const SchemaFail& fail) {
        // Drops whatever was read before the failure, so that callers do not get half a schema.
        schema = SettingsSchema{};
        schema.error = "settings.toml: " + context + fail.message;
        schema.error_line = fail.line;
    } catch (const toml::parse_error& error) {
        // A syntax error comes from the TOML library with its own position. Its line goes into the
        // text as well as into error_line, while the messages above carry their line in error_line
        // alone.
        const std::uint32_t line = error.source().begin.line;
        schema = SettingsSchema{};
        schema.error = "settings.toml: " + std::string(error.description()) + " (line " +
                       std::to_string(line) + ")";
        schema.error_line = line;
    }
    return schema;
}

// The word brings its own trailing space: "setting ", "fov" and "cam" give "settings.toml: setting
// fov: module 'cam' is not declared in plugin.toml [[modules]]". A manifest without modules gets a
// different ending that says so.
std::string module_not_declared_text(const Manifest& manifest, std::string_view word,
                                     std::string_view name, std::string_view module) {
    return "settings.toml: " + std::string(word) + std::string(name) + ": module '" +
           std::string(module) + "' is not declared in plugin.toml" +
           (manifest.modules.empty() ? ", which has no [[modules]]" : " [[modules]]");
}

// Settings are checked before retired settings and the first problem ends the search, so fixing
// one can bring up the next.
std::string check_settings_for_manifest(const SettingsSchema& schema, const Manifest& manifest,
                                        std::uint32_t& line) {
    line = 0;
    for (const SettingDecl& decl : schema.settings) {
        // An empty module means that the setting names none, and there is nothing to look up.
        // Retired settings get no such exception because their reader demands the key.
        if (!decl.module.empty() && find_module(manifest, decl.module) == nullptr) {
            line = decl.module_line;
            return module_not_declared_text(manifest, "setting ", decl.name, decl.module);
        }
    }
    for (const RetiredSetting& retired : schema.retired) {
        const ModuleDecl* module = find_module(manifest, retired.module);
        if (module == nullptr) {
            line = retired.module_line;
            return module_not_declared_text(manifest, "retired ", retired.name, retired.module);
        }
        // A list of old values for ironman or multiplayer makes sense only if the module lets the
        // player opt in to that mode. An empty list asks for nothing and passes. If both are
        // refused, ironman is reported.
        const std::pair<const char*, bool> lists[] = {
            {"ironman", !retired.ironman.empty() && module->allow_ironman != 1},
            {"multiplayer", !retired.multiplayer.empty() && module->allow_multiplayer != 1},
        };
        for (const auto& [key, refused] : lists) {
            if (refused) {
                line = retired.line;
                return "settings.toml: retired " + retired.name + ": " + key + " needs module '" +
                       retired.module + "' to offer allow_" + key + " = \"opt-in\" in plugin.toml";
            }
        }
    }
    return {};
}

// The texts are literals, so the pointer stays valid for the whole run. A new type needs a case
// here and a word in type_from_word.
const char* setting_type_name(SettingType type) {
    switch (type) {
        case SettingType::Bool:
            return "bool";
        case SettingType::Int:
            return "int";
        case SettingType::Float:
            return "float";
        case SettingType::Enum:
            return "enum";
        case SettingType::String:
            return "string";
        case SettingType::Key:
            return "key";
    }
    return "?";
}

}  // namespace trevn
