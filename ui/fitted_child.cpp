#include "ui/fitted_child.h"

#include <imgui_internal.h>

namespace trevn::ui {

bool begin_fitted_child(const char* id, bool border, ImGuiWindowFlags flags) {
    ImGuiWindow* parent = ImGui::GetCurrentWindow();
    ImGuiStorage* storage = parent->DC.StateStorage;
    const ImGuiID height_key = parent->GetID(id);
    const ImGuiID skipped_key = ImHashStr("fitted-child-skipped", 0, height_key);
    const float height = storage->GetFloat(height_key, 0.0f);
    // A height of 0 would fill the parent: an unmeasured region starts one pixel tall.
    const bool open = ImGui::BeginChild(id, ImVec2(0.0f, height > 0.0f ? height : 1.0f), border,
                                        flags | ImGuiWindowFlags_AlwaysUseWindowPadding);
    ImGuiWindow* child = ImGui::GetCurrentWindow();
    // The content size comes from the last frame; a frame in which the region was out of
    // sight drew nothing and measured nothing, so its measure is not taken.
    if (!storage->GetBool(skipped_key, true)) {
        storage->SetFloat(height_key, child->ContentSize.y + 2.0f * child->WindowPadding.y);
    }
    storage->SetBool(skipped_key, child->SkipItems);
    return open;
}

}  // namespace trevn::ui
