#pragma once
#include <imgui.h>

namespace trevn::ui {

// A full-width child region as tall as its content. This library version sizes a child only
// from the size it is given, so the height is the content's height measured in the last
// frame in which the content was drawn: a new region settles within two frames. End it with
// ImGui::EndChild(). Answers what ImGui::BeginChild answers.
bool begin_fitted_child(const char* id, bool border, ImGuiWindowFlags flags = 0);

}  // namespace trevn::ui
