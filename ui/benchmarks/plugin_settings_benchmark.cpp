// Microseconds per frame that the Plugins tab costs with a plugin of many settings selected
// (the overlay's panel draws it in the game's frame): the list and the detail of a plugin with
// 20 number settings, each changed from its default, whose labels sit beside their fields, in
// a pane of the width the overlay's panel and the manager give it and in a narrow one. Not a
// test: run it by hand under Wine.
#include <windows.h>

#include <imgui.h>

#include <cstdio>
#include <string>

#include "ui/benchmarks/benchmark_context.h"
#include "ui/plugins_model.h"
#include "ui/plugins_tab.h"

namespace {

constexpr int kFrames = 2000;

using namespace trevn::ui;

// A host whose editors are number fields with the label beside them, as the manager's are.
class BenchmarkHost final : public PluginsHost {
public:
    explicit BenchmarkHost(const PluginsView& view) : view_(view) {}
    bool read_only() override { return false; }
    void apply_edits(const std::vector<Edit>&, OnRefusal) override {}
    bool can_switch(std::size_t) override { return true; }
    std::string switch_lock_reason(std::size_t) override { return {}; }
    void edit_setting(std::size_t row, std::size_t setting, bool) override {
        int value = 25;
        ImGui::InputInt("##value", &value);
        side_note(view_.rows[row].settings[setting].label);
    }
    std::string value_text(std::size_t, std::size_t, const std::string& value) override {
        return value;
    }
    bool in_game() override { return false; }
    bool has_header_actions(std::size_t) override { return false; }
    float header_actions_width(std::size_t) override { return 0; }
    void draw_header_actions(std::size_t) override {}
    void draw_facts(std::size_t) override {}
    void draw_notes(std::size_t) override {}
    bool show_empty_group(int) override { return false; }
    void draw_group_note(int, const GroupCounts&) override {}

private:
    const PluginsView& view_;
};

PluginsView settings_view() {
    PluginsView view;
    PluginRow row;
    row.id = "log-throttle";
    row.name = "Log throttle";
    row.version = "1.27.0";
    row.loads = true;
    row.next.on = row.now.on = true;
    for (int i = 0; i < 20; ++i) {
        SettingRow setting;
        setting.key = "setting_" + std::to_string(i);
        setting.label = "Lines kept per message, setting " + std::to_string(i);
        setting.default_value = "10";
        setting.value = setting.value_now = "25";
        row.settings.push_back(setting);
    }
    view.rows.push_back(row);
    return view;
}

double microseconds_per_frame(float width) {
    const PluginsView view = settings_view();
    BenchmarkHost host(view);
    PluginsTab tab;
    tab.selected = "log-throttle";
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (int i = 0; i < kFrames; ++i) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width, 1400));
        ImGui::Begin("page");
        tab.draw(view, host);
        ImGui::End();
        ImGui::Render();
    }
    QueryPerformanceCounter(&end);
    return (end.QuadPart - start.QuadPart) * 1e6 / frequency.QuadPart / kFrames;
}

}  // namespace

int main() {
    trevn::ui::benchmark::start_ui_context(ImVec2(1040, 1400));
    for (const float width : {840.0f, 560.0f}) {
        microseconds_per_frame(width);  // warm-up
        std::printf("Plugins tab, a plugin of 20 changed settings, %.0f px wide: %.1f us a frame\n",
                    width, microseconds_per_frame(width));
    }
    ImGui::DestroyContext();
    return 0;
}
