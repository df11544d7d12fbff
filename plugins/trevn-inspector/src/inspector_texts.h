#pragma once
// The inspector window's texts: one row per English text, with its eight translations.
#include <span>

#include "plugins/common/plugin_texts.h"

namespace inspector {

std::span<const trevn::i18n::PluginTextRow> inspector_texts();

}  // namespace inspector
