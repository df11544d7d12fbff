#pragma once
// The model reload window's texts in the nine languages of the overlay.
#include <span>

#include "plugins/common/plugin_texts.h"

namespace model_reload {

// 46 rows; the first is the window's title.
std::span<const trevn::i18n::PluginTextRow> window_texts();

}  // namespace model_reload
