#pragma once
#include <imgui.h>

namespace trevn::ui {

// The heading and monospace fonts of the current font build; null when their font file
// could not be loaded. Code that draws headings, logs or code pushes them when set.
inline ImFont* heading_font = nullptr;
inline ImFont* mono_font = nullptr;

// Replaces the current style with the library's default, then the program's spacing,
// roundings and warm dark colours with the orange accent (sizes at scale 1).
void apply_style();

}  // namespace trevn::ui
