#pragma once
// The script-errors window's texts in the nine languages of the overlay, keyed by English.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/common/plugin_texts.h"

namespace log_throttle {

// 50 rows; the first is the window's title.
std::span<const trevn::i18n::PluginTextRow> window_texts();

// A text of the table in a language column, and the same with its placeholders filled.
std::string_view window_text(int column, std::string_view english);
std::string window_text(int column, std::string_view english,
                        const std::vector<std::string>& arguments);

}  // namespace log_throttle
