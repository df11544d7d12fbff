#pragma once
#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/style.h"
#include "ui/widgets.h"

namespace trevn::test {

// A UI context without a device: the library's own font in a built atlas and a display of a
// given size. Frames are drawn and laid out as in the program; nothing is rendered.
class ImGuiHarness {
public:
    explicit ImGuiHarness(float width = 1040.0f, float height = 720.0f) {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(width, height);
        io.DeltaTime = 1.0f / 60.0f;
        io.Fonts->AddFontDefault();
        unsigned char* pixels = nullptr;
        int w = 0;
        int h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        // Fonts of another context are gone: only the library's own font is drawn with.
        ui::heading_font = nullptr;
        ui::mono_font = nullptr;
    }
    ~ImGuiHarness() { ImGui::DestroyContext(context_); }
    ImGuiHarness(const ImGuiHarness&) = delete;
    ImGuiHarness& operator=(const ImGuiHarness&) = delete;

    // One frame; every push has its pop and every begin its end when the drawing returns.
    void frame(const std::function<void()>& draw) {
        ImGui::NewFrame();
        draw();
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        EXPECT_EQ(g.ColorStack.Size, 0) << "colours pushed and not popped";
        EXPECT_EQ(g.StyleVarStack.Size, 0) << "style values pushed and not popped";
        EXPECT_EQ(g.FontStack.Size, 0) << "fonts pushed and not popped";
        EXPECT_EQ(g.DisabledStackSize, 0) << "disabled blocks not ended";
        EXPECT_EQ(g.BeginPopupStack.Size, 0) << "popups not ended";
        EXPECT_EQ(g.CurrentWindowStack.Size, 1) << "windows not ended";
        ImGui::Render();
    }
    void frames(int count, const std::function<void()>& draw) {
        for (int i = 0; i < count; ++i) frame(draw);
    }

    // A click at a point: moved there, pressed, released, a frame each.
    void click(ImVec2 at, const std::function<void()>& draw) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        frame(draw);
        io.MouseDown[0] = true;
        frame(draw);
        io.MouseDown[0] = false;
        frame(draw);
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    }

    // The child windows drawn in the last frame whose own id is `id`, top first.
    static std::vector<ImGuiWindow*> children(std::string_view id) {
        std::vector<ImGuiWindow*> found;
        const std::string part = "/" + std::string(id) + "_";
        for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
            if (window->Active && (window->Flags & ImGuiWindowFlags_ChildWindow) &&
                std::string_view(window->Name).find(part) != std::string_view::npos) {
                found.push_back(window);
            }
        }
        std::sort(found.begin(), found.end(),
                  [](ImGuiWindow* a, ImGuiWindow* b) { return a->Pos.y < b->Pos.y; });
        return found;
    }

    // The notice boxes of that id closed in the last frame, top first.
    static std::vector<ui::NoticeRecord> notices(std::string_view id) {
        std::vector<ui::NoticeRecord> found;
        for (ui::NoticeRecord& record : ui::notices_drawn()) {
            if (record.id == id) found.push_back(std::move(record));
        }
        std::sort(
            found.begin(), found.end(),
            [](const ui::NoticeRecord& a, const ui::NoticeRecord& b) { return a.min.y < b.min.y; });
        return found;
    }

    // Whether a window drew anything in a colour.
    static bool draws_colour(const ImGuiWindow* window, ImU32 colour) {
        for (const ImDrawVert& vertex : window->DrawList->VtxBuffer) {
            if (vertex.col == colour) return true;
        }
        return false;
    }

private:
    ImGuiContext* context_ = nullptr;
};

}  // namespace trevn::test
