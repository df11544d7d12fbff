#pragma once
// Small drawing helpers the plugins tab's list, rows and detail share.
#include <imgui.h>

#include <cmath>

#include "ui/style.h"

namespace trevn::ui {

// The semibold face of names and headings: the heading font once the fonts are built.
inline const ImFont* semibold() {
    return heading_font != nullptr ? heading_font : ImGui::GetFont();
}

// Whole pixels, so that lines and text stay sharp.
inline float rounded(float value) {
    return std::round(value);
}

}  // namespace trevn::ui
