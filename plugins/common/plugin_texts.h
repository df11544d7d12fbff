#pragma once
// The window texts of the feature plugins: each plugin carries its own table, one row per
// text with nine columns (English, French, German, Spanish, Simplified Chinese, Traditional
// Chinese, Japanese, Korean, Polish), keyed by the English column.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/plural_rules.h"

namespace trevn::i18n {

inline constexpr int kPluginTextColumns = 9;
using PluginTextRow = std::array<const char*, kPluginTextColumns>;

// The column of a language code as the overlay's panel gives it: "fr" 1, "de" 2, "es" 3,
// "zh-Hans" 4, "zh-Hant" 5, "ja" 6, "ko" 7, "pl" 8, compared exactly; every other code 0.
int language_index(std::string_view code);

// A number written with a decimal point, as the language of a column writes it: with a
// decimal comma in French, German, Spanish and Polish (columns 1, 2, 3 and 8).
std::string column_number(int column, std::string number);

// The text in the column of the first row whose English column is `english` byte for byte;
// `english` itself for column 0, for a column outside 1-8 and for a text no row holds.
std::string_view lookup_plugin_text(std::span<const PluginTextRow> table, int column,
                                    std::string_view english);

// The looked-up text with every "{d}" (one decimal digit) replaced by argument d, or dropped
// when there is no such argument. Every other character, a lone brace included, is copied.
std::string translate_plugin_text(std::span<const PluginTextRow> table, int column,
                                  std::string_view english,
                                  const std::vector<std::string>& arguments = {});

// The plural rule of a column's language.
PluralRule column_plural_rule(int column);

// A count-dependent text, its forms separated by '|' (English one|other; each column as many
// as its language's rule has): the form `count` takes in the column's language, filled with
// the arguments as translate_plugin_text fills it. The count is among the arguments, written
// as the window writes its numbers. A text no row holds, and column 0, take the English forms
// and rule.
std::string translate_plugin_count(std::span<const PluginTextRow> table, int column,
                                   std::string_view english, std::int64_t count,
                                   const std::vector<std::string>& arguments = {});

// The items of a list in a column's language, joined as the overlay joins them: "、" in
// Chinese and Japanese, ", " in the others.
std::string joined_in_column(int column, const std::vector<std::string>& items);

}  // namespace trevn::i18n
