#pragma once
// Items of the last frame as the UI library's item hooks report them: id, rectangle, window,
// the id scopes around them and whether they were disabled; found by a path of scopes and a
// label, as a player finds them by what they read.
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <string_view>
#include <vector>

namespace trevn::test {

struct RecordedItem {
    ImGuiID id = 0;
    ImRect rect;
    ImGuiWindow* window = nullptr;
    std::vector<ImGuiID> scopes;  // the window's id stack when the item was added
    bool disabled = false;
    std::string label;  // when the widget reports one
};

// Starts recording in the current context.
void record_items();
const std::vector<RecordedItem>& recorded_items();

// The items of the last frame whose path matches: "scope/scope/label", the scopes being the
// innermost id scopes around the item in order ("#3" for a number scope). Frame order.
std::vector<const RecordedItem*> find_items(std::string_view path);
const RecordedItem* find_item(std::string_view path);

}  // namespace trevn::test
