/*
 * Reads the player's settings file into a TrevnToml and answers whether a module is on. The file
 * is read as text, parsed, and then its keys are taken one after the other; a value of the wrong
 * type is thrown as a WrongType and caught in the same function. A failed read or parse gives a
 * fresh object carrying only the error and its line, never half of the settings. Unknown keys are
 * ignored.
 */
#include "core/formats/trevn_toml.h"

#include <algorithm>
#include "core/formats/toml_library.h"

#include "core/base/text.h"
#include "core/formats/files.h"

namespace trevn {
namespace {

// A value of the wrong type, with the line of the offending node.
struct WrongType {
    std::string message;
    uint32_t line = 0;
};

// This is the line of the value, so in a list over several lines a bad element is reported where
// it stands, not where the list begins.
uint32_t line_of(const toml::node& node) {
    return node.source().begin.line;
}

// A missing key leaves the list as it was. Strings are appended in file order, with duplicates
// kept and no check for empty ones.
void read_list(const toml::table& doc, std::string_view key, std::vector<std::string>& out) {
    const toml::node* node = doc.get(key);
    if (node == nullptr) return;
    const toml::array* array = node->as_array();
    if (array == nullptr) {
        throw WrongType{std::string(key) + " is not a list of strings", line_of(*node)};
    }
    for (const toml::node& element : *array) {
        const auto* text = element.as_string();
        if (text == nullptr) {
            throw WrongType{std::string(key) + " has a value that is not a string",
                            line_of(element)};
        }
        out.push_back(text->get());
    }
}

// Unlike the lists, a wrong value here is no error: an unknown word, other capitals or a value
// that is not a string all give info.
LogLevelSetting log_level_of(const toml::table& doc) {
    const std::string text = doc["log_level"].value_or(std::string("info"));
    if (text == "debug") return LogLevelSetting::debug;
    if (text == "warning") return LogLevelSetting::warning;
    if (text == "error") return LogLevelSetting::error;
    return LogLevelSetting::info;
}

// Accepts a boolean or an integer: profile = 1 turns it on and profile = 0 off. Other types, such
// as the string "true", count as off.
bool profile_of(const toml::table& doc) {
    const toml::node* node = doc.get("profile");
    if (node == nullptr) return false;
    if (const auto* flag = node->as_boolean()) return flag->get();
    if (const auto* number = node->as_integer()) return number->get() != 0;
    return false;
}

TrevnToml with_error(std::string error, uint32_t line) {
    TrevnToml result;
    result.error = std::move(error);
    result.error_line = line;
    return result;
}

}  // namespace

// The disabled list is searched first, so a key in both lists is off. The default counts only for
// a key in neither list.
bool TrevnToml::module_on(std::string_view module_key, bool default_on) const {
    if (std::find(disabled_modules.begin(), disabled_modules.end(), module_key) !=
        disabled_modules.end()) {
        return false;
    }
    if (std::find(enabled_modules.begin(), enabled_modules.end(), module_key) !=
        enabled_modules.end()) {
        return true;
    }
    return default_on;
}

TrevnToml read_trevn_toml(const std::filesystem::path& path) {
    std::string text;
    const FileRead read = read_text_file_state(path, text);
    switch (read.state) {
        case FileReadState::read:
            break;
        // No file is a normal case: the result has default settings and no error text from here.
        case FileReadState::missing:
            return {};
        case FileReadState::too_large:
            return with_error(utf8_from_wide(path.wstring()) + " is larger than 16 MB", 0);
        case FileReadState::unreadable:
            // Taking it for missing would load every plugin the player turned off.
            return with_error(
                "File could not be opened for reading (error " + std::to_string(read.error) + ")",
                0);
    }

    try {
        const toml::table doc = parse_toml(text);
        TrevnToml result;
        // Without the key, the default of TrevnToml stays. A wrong type must be an error, because
        // ignoring enabled = "false" would hide that the player tried to set it.
        if (const toml::node* enabled = doc.get("enabled")) {
            const auto* flag = enabled->as_boolean();
            if (flag == nullptr) throw WrongType{"enabled is not true or false", line_of(*enabled)};
            result.enabled = flag->get();
        }
        read_list(doc, "disabled_plugins", result.disabled_plugins);
        read_list(doc, "allow_ironman", result.allow_ironman);
        read_list(doc, "allow_multiplayer", result.allow_multiplayer);
        read_list(doc, "enabled_modules", result.enabled_modules);
        read_list(doc, "disabled_modules", result.disabled_modules);
        result.log_level = log_level_of(doc);
        result.profile = profile_of(doc);
        return result;
    } catch (const toml::parse_error& error) {
        // The parser's own line is passed on, also for a key path that parse_toml refuses as too
        // deep.
        return with_error(std::string(error.description()), error.source().begin.line);
    } catch (const WrongType& wrong) {
        return with_error(wrong.message, wrong.line);
    }
}

}  // namespace trevn
