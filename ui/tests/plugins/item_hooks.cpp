/*
 * Records the items ImGui reports through its test engine hooks, so that tests can look them up by
 * a readable path. record_items() binds the one shared recording to the current context and has to
 * come before the frame of interest. While that frame is drawn, the ItemAdd hook stores the items
 * with their id stacks and the ItemInfo hook adds labels. find_items() then hashes the parts of a
 * path as ImGui hashes ids and compares the results with the stored stacks.
 */
#include "ui/tests/plugins/item_hooks.h"

#include <cstdarg>
#include <cstdlib>

namespace trevn::test {
namespace {

struct Recording {
    ImGuiContext* context = nullptr;
    int frame = -1;
    std::vector<RecordedItem> items;
};

Recording& recording() {
    static Recording data;
    return data;
}

// "#3" is hashed as the int 3, the way PushID(int) does it. A lone "#" or a scope starting with
// "##" is hashed as text.
ImGuiID scope_id(std::string_view scope, ImGuiID seed) {
    if (scope.size() > 1 && scope[0] == '#' && scope[1] != '#') {
        const int number = std::atoi(std::string(scope.substr(1)).c_str());
        return ImHashData(&number, sizeof(number), seed);
    }
    return ImHashStr(scope.data(), scope.size(), seed);
}

// "a/b/c##x/y" gives "a", "b" and "c##x/y".
std::vector<std::string_view> split(std::string_view path) {
    std::vector<std::string_view> parts;
    // A label may hold '/' after "##"; only the part before is split.
    const std::size_t hidden = path.find("##");
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos ||
            (hidden != std::string_view::npos && slash > hidden)) {
            parts.push_back(path.substr(start));
            return parts;
        }
        parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
}

// Ids are chained hashes, each seeded with the one below it. For "row/ok" and the stack {W, A, B},
// B must be the hash of "row" seeded with A, and the item's id the hash of "ok" seeded with B.
// Hence the stack needs one entry more than the path has scopes.
bool matches(const RecordedItem& item, const std::vector<std::string_view>& parts) {
    const std::size_t scopes = parts.size() - 1;
    if (item.scopes.size() < scopes + 1) return false;
    const std::size_t first = item.scopes.size() - 1 - scopes;
    for (std::size_t i = 0; i < scopes; ++i) {
        if (item.scopes[first + i + 1] != scope_id(parts[i], item.scopes[first + i])) return false;
    }
    return item.id == ImHashStr(parts.back().data(), parts.back().size(), item.scopes.back());
}

}  // namespace

void record_items() {
    recording() = Recording{ImGui::GetCurrentContext(), -1, {}};
    ImGui::GetCurrentContext()->TestEngineHookItems = true;
}

const std::vector<RecordedItem>& recorded_items() {
    return recording().items;
}

// The pointers lead into the recording, so they must not be kept once another frame is drawn.
std::vector<const RecordedItem*> find_items(std::string_view path) {
    const std::vector<std::string_view> parts = split(path);
    std::vector<const RecordedItem*> found;
    for (const RecordedItem& item : recording().items) {
        if (matches(item, parts)) found.push_back(&item);
    }
    return found;
}

const RecordedItem* find_item(std::string_view path) {
    const auto found = find_items(path);
    return found.empty() ? nullptr : found.front();
}

}  // namespace trevn::test

void ImGuiTestEngineHook_ItemAdd(ImGuiContext* ctx, const ImRect& bb, ImGuiID id) {
    trevn::test::Recording& data = trevn::test::recording();
    if (data.context != ctx) return;
    // The first item of a new frame drops the previous frame's items; a frame without items leaves
    // them in place.
    if (data.frame != ctx->FrameCount) {
        data.frame = ctx->FrameCount;
        data.items.clear();
    }
    ImGuiWindow* window = ctx->CurrentWindow;
    trevn::test::RecordedItem item;
    item.id = id;
    item.rect = bb;
    item.window = window;
    if (window != nullptr) item.scopes.assign(window->IDStack.begin(), window->IDStack.end());
    item.disabled = (ctx->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
    data.items.push_back(std::move(item));
}

void ImGuiTestEngineHook_ItemInfo(ImGuiContext* ctx, ImGuiID id, const char* label,
                                  ImGuiItemStatusFlags) {
    trevn::test::Recording& data = trevn::test::recording();
    if (data.context != ctx || data.frame != ctx->FrameCount || label == nullptr) return;
    // Searched from the end, so that of several items with one id the latest gets the label.
    for (auto it = data.items.rbegin(); it != data.items.rend(); ++it) {
        if (it->id == id) {
            it->label = label;
            return;
        }
    }
}

void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}

const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext*, ImGuiID) {
    return nullptr;
}
