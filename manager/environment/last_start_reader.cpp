/*
 * Turns last-start TOML text into a LastStartRecord. parse_last_start parses the whole text,
 * refuses broken syntax or a format other than 1 with a reason, and then fills the record field by
 * field, treating a missing or wrongly typed value as absent. Setting values go through
 * toml_value_text, so the record holds them as TOML text and not as typed values. read_last_start
 * puts a size-limited file read in front and gives up the reason.
 */
#include "manager/environment/last_start_reader.h"

#include <cmath>

#include "core/formats/limited_reads.h"
#include "core/formats/toml_helpers.h"

namespace trevn::manager {
namespace {

// The loader writes far less; anything larger is not its file.
constexpr std::uint64_t kLastStartLimit = 0x1000000;

// An integer as the TOML library converts a value to one: integers, whole finite floats in
// range, booleans as 0 and 1.
std::optional<std::int64_t> integer_of(const toml::node* node) {
    if (node == nullptr) return std::nullopt;
    if (const auto* integer = node->as_integer()) return integer->get();
    if (const auto* boolean = node->as_boolean()) return boolean->get() ? 1 : 0;
    if (const auto* floating = node->as_floating_point()) {
        const double value = floating->get();
        // The bounds lie just inside the 64-bit range (2^63 is about 9.223e18), so the cast is
        // defined; infinities and NaN fail before floor is compared. 1.0 gives 1, 1.5 gives none.
        if (std::isfinite(value) && value == std::floor(value) && value >= -9.2e18 &&
            value <= 9.2e18) {
            return static_cast<std::int64_t>(value);
        }
    }
    return std::nullopt;
}

// A missing key and a value that is no string both come back as an empty text, so callers cannot
// tell them apart.
std::string text_of(const toml::node* node) {
    if (node == nullptr) return {};
    const auto* text = node->as_string();
    return text != nullptr ? text->get() : std::string();
}

// Appends to the list and passes over elements that are no strings: ["a", 3, "b"] adds a and b.
void read_list(const toml::table& table, std::string_view key, std::vector<std::string>& list) {
    const toml::array* array = table[key].as_array();
    if (array == nullptr) return;
    for (const toml::node& element : *array) {
        if (const auto* text = element.as_string()) list.push_back(text->get());
    }
}

}  // namespace

std::optional<std::string> toml_value_text(const toml::node& node) {
    if (const auto* boolean = node.as_boolean()) return boolean->get() ? "true" : "false";
    if (const auto* integer = node.as_integer()) return std::to_string(integer->get());
    // Quoting keeps the string "true" apart from the boolean true in the resulting text.
    if (const auto* text = node.as_string()) return toml_quote(text->get());
    if (const auto* floating = node.as_floating_point()) return toml_float_text(floating->get());
    return std::nullopt;
}

std::optional<LastStartRecord> parse_last_start(std::string_view text, std::string& error) {
    toml::table root;
    try {
        root = parse_toml(text);
    } catch (const toml::parse_error& failure) {
        error = "line " + std::to_string(failure.source().begin.line) + ": " +
                std::string(failure.description());
        return std::nullopt;
    }
    // Since integer_of converts, 1.0 and true also count as format 1; a missing key does not.
    const std::optional<std::int64_t> format = integer_of(root.get("format"));
    if (!format || *format != 1) {
        error = "not format 1";
        return std::nullopt;
    }

    LastStartRecord record;
    record.trevn_version = text_of(root.get("trevn"));
    record.written = text_of(root.get("written"));
    if (const auto* safe_mode = root["safe_mode"].as_boolean()) record.safe_mode = safe_mode->get();

    if (const toml::table* lists = root["trevn_toml"].as_table()) {
        read_list(*lists, "disabled_plugins", record.disabled_plugins);
        read_list(*lists, "allow_ironman", record.allow_ironman);
        read_list(*lists, "allow_multiplayer", record.allow_multiplayer);
        read_list(*lists, "enabled_modules", record.enabled_modules);
        read_list(*lists, "disabled_modules", record.disabled_modules);
    }
    if (const toml::array* approvals = root["approval"].as_array()) {
        for (const toml::node& element : *approvals) {
            const toml::table* approval = element.as_table();
            if (approval == nullptr) continue;
            // An approval table lacking a field is kept with that field empty.
            record.approvals.push_back({text_of(approval->get("id")), text_of(approval->get("mod")),
                                        text_of(approval->get("version")),
                                        text_of(approval->get("hash"))});
        }
    }
    if (const toml::table* settings = root["settings"].as_table()) {
        for (const auto& [plugin, values] : *settings) {
            const toml::table* table = values.as_table();
            if (table == nullptr) continue;
            // The entry is made before its values are seen, so a plugin whose table is empty, or
            // holds only arrays, tables or dates, still appears with no settings.
            auto& entry = record.settings[std::string(plugin.str())];
            for (const auto& [name, value] : *table) {
                if (std::optional<std::string> value_text = toml_value_text(value)) {
                    entry[std::string(name.str())] = std::move(*value_text);
                }
            }
        }
    }
    return record;
}

std::optional<LastStartRecord> read_last_start(const std::filesystem::path& path) {
    const std::optional<std::string> text = read_file_limited(path, kLastStartLimit);
    if (!text) return std::nullopt;
    // The reason is dropped here: a file that gives no text and a malformed one both end as none.
    std::string error;
    return parse_last_start(*text, error);
}

}  // namespace trevn::manager
