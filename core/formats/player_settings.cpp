/*
 * Reads, checks and rewrites the file of a player's own values for one plugin's settings. Values
 * are held by their position in the schema, and an empty place means that the default applies.
 * Loading is lenient: a bad entry gives a note and its default. Saving is strict: it locks the
 * file, reads its current text, rebuilds it from the values and carries over retired ones, and it
 * refuses to overwrite a file it cannot read or parse. Splitting separates retired values from the
 * rest of the text and proves by parsing again that nothing else changed.
 */
#include "core/formats/player_settings.h"

#include <set>
#include <string>
#include <utility>

#include "core/base/file_lock.h"
#include "core/base/text.h"
#include "core/formats/files.h"
#include "core/formats/toml_helpers.h"

namespace trevn {
namespace {

// Each line begins with "#", so a file left with nothing but this header counts as comments only
// and its remaining text is reduced to nothing.
constexpr std::string_view kHeader =
    "# The player's values of this plugin's settings that differ from the defaults (settings.toml "
    "in\n"
    "# the plugin folder). Trevn rewrites this file when a value changes; edit it while the game "
    "is closed.\n";

constexpr std::string_view kRetiredComment =
    "# Retired settings: the next start moves them into trevn.toml.\n";

std::string line_prefix(std::uint32_t line) {
    return "line " + std::to_string(line) + ": ";
}

// The pointer goes into schema.settings, so a caller can subtract data() from it to get the
// setting's position.
const SettingDecl* find_setting(const SettingsSchema& schema, std::string_view name) {
    for (const SettingDecl& decl : schema.settings) {
        if (decl.name == name) return &decl;
    }
    return nullptr;
}

const RetiredSetting* find_retired(const SettingsSchema& schema, std::string_view name) {
    for (const RetiredSetting& retired : schema.retired) {
        if (retired.name == name) return &retired;
    }
    return nullptr;
}

// Only the four scalar kinds keep their content. An array becomes "[...]", and whatever is left,
// inline tables and dates included, becomes "{...}".
std::string toml_value_text(const toml::node& node) {
    if (node.is_boolean()) return node.as_boolean()->get() ? "true" : "false";
    if (node.is_integer()) return std::to_string(node.as_integer()->get());
    if (node.is_floating_point()) return toml_float_text(node.as_floating_point()->get());
    if (node.is_string()) return toml_quote(node.as_string()->get());
    if (node.is_array()) return "[...]";
    return "{...}";
}

// True when every line is blank or a comment.
bool only_comments(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        // A carriage return counts as blank, so an empty line in a file with Windows line ends
        // passes.
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first != std::string_view::npos && line[first] != '#') return false;
        start = end + 1;
    }
    return true;
}

std::string kept_unchanged_text(const std::filesystem::path& path, const std::string& problem) {
    return generic_path_text(path) + problem +
           "; not rewritten, so the values in it are kept (fix or delete it while the game is "
           "closed)";
}

// The values file as it stands, read under its lock; none when there is none. False with
// error set when it is there but cannot be read: rewriting it blind would drop the values in
// it, retired ones not yet moved included.
bool read_current_values(const std::filesystem::path& path, std::optional<std::string>& current,
                         std::string& error) {
    std::string text;
    const FileRead read = read_text_file_state(path, text);
    switch (read.state) {
        case FileReadState::read:
            current = std::move(text);
            return true;
        case FileReadState::missing:
            // Success with `current` left unset tells the writer that there is nothing to
            // preserve.
            return true;
        case FileReadState::too_large:
            error = kept_unchanged_text(path, " is larger than 16 MB");
            return false;
        case FileReadState::unreadable:
            error = kept_unchanged_text(
                path, " cannot be read (error " + std::to_string(read.error) + ")");
            return false;
    }
    return false;
}

// Writes values over the file whose current text is given, carrying over its retired values
// that still mean something.
bool write_values_over(const SettingsSchema& schema, const std::vector<SettingValue>& values,
                       const std::optional<std::string>& current, const std::filesystem::path& path,
                       std::string& error) {
    std::string text = write_setting_values(schema, values);
    if (current) {
        // Parsed only to see whether it can be. The new text is built from the schema alone, so
        // writing over a file with a syntax error would lose whatever the player has in it.
        try {
            (void)parse_toml(*current);
        } catch (const toml::parse_error& parse_error) {
            error = kept_unchanged_text(path, " line " +
                                                  std::to_string(parse_error.source().begin.line) +
                                                  ": " + std::string(parse_error.description()));
            return false;
        }
    }
    if (current && !schema.retired.empty()) {
        std::string split_error;
        const RetiredValuesSplit split = split_retired_values(schema, *current, split_error);
        if (!split.ok) {
            // Dropping the retired values here would lose them before the next start could
            // move them; leave the file for the player to fix instead.
            error = kept_unchanged_text(path, ": " + split_error);
            return false;
        }
        std::string kept;
        for (const ValuesFileLine& line : split.lines) {
            // A retired value found in none of its four lists is left out of the new file. With
            // `off` holding false, "old = false" is carried over, while "old = 3" is dropped if no
            // list holds 3.
            if (line.in_off || line.in_on || line.in_ironman || line.in_multiplayer) {
                kept += line.name + " = " + line.value + "\n";
            }
        }
        if (!kept.empty()) {
            if (!text.empty()) text += "\n";
            text += std::string(kRetiredComment) + kept;
        }
    }
    // The text is empty when every value equals its default and no retired value was kept.
    return write_or_remove_file(path, text, error);
}

}  // namespace

// Only puts the path together; the folder is neither created nor looked for.
std::filesystem::path plugin_data_folder(const std::filesystem::path& trevn_folder,
                                         std::string_view id) {
    return trevn_folder / L"data" / wide_from_utf8(id);
}

PlayerSettingValues load_setting_values(const SettingsSchema& schema,
                                        const std::filesystem::path& path) {
    std::string text;
    // A failed read gives no values and no notes, so every default applies. Both vectors still get
    // one place per setting, as after a parse, so they can be indexed by position.
    if (!read_text_file(path, text)) {
        PlayerSettingValues result;
        result.values.resize(schema.settings.size());
        result.refused.resize(schema.settings.size());
        return result;
    }
    return parse_setting_values(schema, text);
}

PlayerSettingValues parse_setting_values(const SettingsSchema& schema, std::string_view text) {
    PlayerSettingValues result;
    result.values.resize(schema.settings.size());
    result.refused.resize(schema.settings.size());
    toml::table document;
    try {
        document = parse_toml(text);
    } catch (const toml::parse_error& error) {
        // One syntax error discards the whole file, since no table comes out of a failed parse.
        // The vectors keep their size with every place empty.
        result.syntax_error =
            line_prefix(error.source().begin.line) + std::string(error.description());
        result.notes.push_back(result.syntax_error +
                               "; the file is ignored and every setting has its default");
        return result;
    }
    for (const TableKey& key : table_keys(document)) {
        const std::string prefix = line_prefix(key.line);
        if (const SettingDecl* decl = find_setting(schema, key.name)) {
            const std::string fallback =
                "; the default " + setting_value_text(*decl, decl->default_value) + " applies";
            std::string error;
            std::optional<SettingValue> value =
                detail::setting_value_from_toml_or_error(*decl, *key.value, key.name, error);
            if (!value) {
                // A value that cannot be converted has no SettingValue to store, so it leaves a
                // note and nothing in `refused`.
                result.notes.push_back(prefix + error + fallback);
                continue;
            }
            const std::string problem = check_setting_value(*decl, *value);
            if (!problem.empty()) {
                result.notes.push_back(prefix + key.name + ": " + problem + fallback);
                // The value has the right form but fails the setting's check. It is kept apart
                // from `values`, so the default applies now, yet saving another setting can still
                // write it back.
                result.refused[static_cast<std::size_t>(decl - schema.settings.data())] =
                    std::move(*value);
                continue;
            }
            result.values[static_cast<std::size_t>(decl - schema.settings.data())] =
                std::move(*value);
        } else if (find_retired(schema, key.name) == nullptr) {
            // A retired name gets no note, because it is still expected in the file until it is
            // moved.
            result.notes.push_back(prefix + "'" + key.name +
                                   "' is not a setting of this plugin; ignored");
        }
    }
    return result;
}

std::string write_setting_values(const SettingsSchema& schema,
                                 const std::vector<SettingValue>& values) {
    // By position among the declarations, the same rule the reader stores them by.
    std::string lines;
    // Stops at the shorter of the two lists, so missing values are skipped and surplus ones
    // ignored.
    for (std::size_t position = 0; position < schema.settings.size() && position < values.size();
         ++position) {
        const SettingDecl& decl = schema.settings[position];
        const SettingValue& value = values[position];
        // A default is not written. The key's absence makes the reader fall back to the schema, so
        // a plugin that later changes a default also changes it for players who never set their
        // own.
        if (value == decl.default_value) continue;
        lines += decl.name + " = " + setting_value_text(decl, value) + "\n";
    }
    if (lines.empty()) return {};
    return std::string(kHeader) + lines;
}

// Replaces the whole set: `values` decides every current setting, and only the retired values are
// taken from the file. The lock is held from before the read until the write has returned.
bool save_setting_value(const SettingsSchema& schema, const std::vector<SettingValue>& values,
                        const std::filesystem::path& path, std::string& error) {
    // The same lock as every other writer of the file, the retired-settings move included, so
    // that the retired values carried over are the ones in the file now.
    const FileLock lock(path);
    if (!lock.held()) {
        error = lock.error();
        return false;
    }
    std::optional<std::string> current;
    if (!read_current_values(path, current, error)) return false;
    return write_values_over(schema, values, current, path, error);
}

bool save_setting_value(const SettingsSchema& schema, std::size_t position,
                        const SettingValue& value, const std::filesystem::path& path,
                        std::string& error) {
    if (position >= schema.settings.size()) {
        error = "no setting at position " + std::to_string(position) + " of this plugin";
        return false;
    }
    const FileLock lock(path);
    if (!lock.held()) {
        error = lock.error();
        return false;
    }
    std::optional<std::string> current;
    // A file that does not parse passes here and gives no values below; write_values_over then
    // refuses it, so the defaults filled in for it are not written.
    if (!read_current_values(path, current, error)) return false;
    // Every other setting as the file has it now: a value another program stored since this
    // one read the file stays.
    const PlayerSettingValues now =
        current ? parse_setting_values(schema, *current) : PlayerSettingValues{};
    // A value that fails its check now (limits changed since) stays as the file holds it.
    std::vector<SettingValue> values;
    // Each setting takes the accepted value from the file, else the refused one, else the default.
    // The size checks matter when there is no file, as both vectors are then empty.
    for (std::size_t i = 0; i < schema.settings.size(); ++i) {
        if (i < now.values.size() && now.values[i]) {
            values.push_back(*now.values[i]);
        } else if (i < now.refused.size() && now.refused[i]) {
            values.push_back(*now.refused[i]);
        } else {
            values.push_back(schema.settings[i].default_value);
        }
    }
    // Set last, so the new value wins over whatever the file held at this position, a refused
    // value included.
    values[position] = value;
    return write_values_over(schema, values, current, path, error);
}

// Lists the retired values in the text and gives the text without their lines, keeping the
// player's other lines and comments as written. On failure `ok` is not set and `error` says why.
RetiredValuesSplit split_retired_values(const SettingsSchema& schema, std::string_view text,
                                        std::string& error) {
    RetiredValuesSplit split;
    // Nothing can be retired, so the text is not even parsed. Here, as when no retired key is
    // found, `rest` is not filled in, so `lines` must be looked at before `rest` is used.
    if (schema.retired.empty()) {
        split.ok = true;
        return split;
    }
    toml::table document;
    try {
        document = parse_toml(text);
    } catch (const toml::parse_error& parse_error) {
        error =
            line_prefix(parse_error.source().begin.line) + std::string(parse_error.description());
        return split;
    }
    // A copy that loses each retired key in the loop. It ends as the table that the remaining text
    // must parse to.
    toml::table expected = document;
    std::set<std::uint32_t> removed_lines;
    for (const TableKey& key : table_keys(document)) {
        const RetiredSetting* retired = find_retired(schema, key.name);
        if (retired == nullptr) continue;
        const toml::node& value = *key.value;
        // A table under its own header or built from dotted keys is spread over lines that do not
        // form one value, so it cannot be cut out as a range. An inline table can.
        if (value.is_table() && !value.as_table()->is_inline()) {
            error = line_prefix(key.line) + "'" + key.name + "' is a table, not a value";
            split.lines.clear();
            return split;
        }
        ValuesFileLine line;
        line.name = key.name;
        line.module = retired->module;
        line.value = toml_value_text(value);
        line.line = key.line;
        line.in_off = value_in_list(retired->off, value);
        line.in_on = value_in_list(retired->on, value);
        line.in_ironman = value_in_list(retired->ironman, value);
        line.in_multiplayer = value_in_list(retired->multiplayer, value);
        split.lines.push_back(std::move(line));
        const std::uint32_t last = std::max(key.line, value.source().end.line);
        for (std::uint32_t n = key.line; n <= last; ++n) removed_lines.insert(n);
        expected.erase(key.name);
    }
    if (split.lines.empty()) {
        split.ok = true;
        return split;
    }

    std::string rest;
    std::uint32_t number = 1;
    for (std::size_t start = 0; start < text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        // The line end belongs to its line and goes or stays with it; a last line without one ends
        // at the end of the text.
        end = end == std::string_view::npos ? text.size() : end + 1;
        if (removed_lines.count(number) == 0) rest.append(text.substr(start, end - start));
        start = end;
    }

    toml::table parsed_rest;
    try {
        parsed_rest = parse_toml(rest);
    } catch (const toml::parse_error&) {
        error = "the file would not parse without the retired values";
        split.lines.clear();
        return split;
    }
    // Lines were cut by number, not by syntax, so this is the proof that the cut took the retired
    // keys and nothing more. On a mismatch no lines are given, and the caller has nothing to act
    // on.
    if (parsed_rest != expected) {
        error = "the file would not read back as itself without the retired values";
        split.lines.clear();
        return split;
    }
    // When only comments and blank lines remain, no values are left to keep, so the text is given
    // as empty.
    split.rest = only_comments(rest) ? std::string() : std::move(rest);
    split.ok = true;
    return split;
}

}  // namespace trevn
