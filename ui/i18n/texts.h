#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base/plural_rules.h"
#include "core/formats/language.h"
#include "core/formats/messages.h"

namespace trevn::i18n {

// Hashes as a plain string view so that a lookup by `const char*` never allocates.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};

// One language's lookup: English text (exact bytes) to its translation in constant data.
struct TextTable {
    std::unordered_map<std::string_view, const char*, TextHash, std::equal_to<>> texts;
};

// The UI language of this process; English until set.
Language current_language();
void set_current_language(Language language);

// The table of a language, built on first use and kept until the process ends. English and
// any value outside the languages share one empty table.
const TextTable& text_table(Language language);

// The translation of `english` in `language`; `english` itself (the same pointer) when it is
// null, the language is English, or the table has no translation or an empty one. The result
// lives as long as the process.
const char* translate(Language language, const char* english);

// translate() into the current UI language: the call every text for the player goes through.
const char* tr(const char* english);

// Marks a literal as a text for the player that is translated later, where it is shown
// (a page label kept as a value, for example). Returns it unchanged.
constexpr const char* text_key(const char* english) {
    return english;
}

// The plural rule of a language, and which of its forms a count takes (0 for the first).
PluralRule plural_rule(Language language);
int plural_index(Language language, std::int64_t count);

// What separates the items of a list of names in a language: "、" in Chinese and Japanese,
// which keep "，" (tr(", ")) for clauses and counts, and ", " in the others.
std::string_view list_separator_in(Language language);
std::string_view list_separator();

// The items joined with the list separator of the current language.
std::string joined_list(const std::vector<std::string>& items);

// The template translated into the current language, then filled with the arguments.
std::string format(const char* templ, std::span<const std::string_view> args = {});
std::string format(const char* templ, std::initializer_list<std::string_view> args);

// A count-dependent text: the form the count takes, filled with the count as {0} and the
// arguments as {1}, {2}, ... A text without a translation uses the English forms and rule.
std::string format_count_in(Language language, const char* templ, std::int64_t count,
                            std::span<const std::string_view> args = {});
std::string format_count(const char* templ, std::int64_t count,
                         std::span<const std::string_view> args = {});
std::string format_count(const char* templ, std::int64_t count,
                         std::initializer_list<std::string_view> args);

// A number with `decimals` digits after the decimal separator of a language: a comma in
// French, German, Spanish and Polish, a point in the others. Every number with decimals that
// reaches the player goes through here.
std::string decimal_text_in(Language language, double value, int decimals);
std::string decimal_text(double value, int decimals);

// A message in a language: literal messages unchanged; coded ones from the catalog's
// template, translated and filled with the arguments rendered the same way; an id outside
// the catalog in its English form (the id and its arguments).
std::string render_in(Language language, const Message& message);
std::string render(const Message& message);

// A key chord as stored ("Ctrl+Shift+F12") with its modifier keys named as the keyboards of
// the current language label them: "Strg+Umschalt+F12" in German, "Ctrl+Maj+F12" in French.
std::string key_chord_shown(std::string_view chord);

// The English template of a catalog id, or null.
const char* message_template(std::string_view id);

// The program's own Chinese, Japanese or Korean font subset for a language; empty for the
// other languages and when the program carries none.
std::span<const std::uint8_t> cjk_font(Language language);
// The same subset in bold, for headings.
std::span<const std::uint8_t> cjk_bold_font(Language language);

// The language named by the overlay's `language` setting: none for "game" and for any name
// that is not a language code with '_' ("zh_hans").
std::optional<Language> language_from_setting(std::string_view value);

// The --lang override when it is set, else TREVN_LANGUAGE when it names a language.
std::optional<Language> language_from_environment();

}  // namespace trevn::i18n
