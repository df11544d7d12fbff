#pragma once
// The script-errors window's texts in the nine languages of the overlay, keyed by English.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/common/plugin_texts.h"

namespace log_throttle {

// 55 rows; the first is the window's title.
std::span<const trevn::i18n::PluginTextRow> window_texts();

// A text of the table in a language column, and the same with its placeholders filled.
std::string_view window_text(int column, std::string_view english);
std::string window_text(int column, std::string_view english,
                        const std::vector<std::string>& arguments);
// A count-dependent text in the form `count` takes in the column's language: filled with the
// count's digits, grouped as the window writes them, or with the arguments given.
std::string window_count(int column, std::string_view english, std::uint64_t count);
std::string window_count(int column, std::string_view english, std::uint64_t count,
                         const std::vector<std::string>& arguments);

}  // namespace log_throttle
