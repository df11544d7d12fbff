// The value editors of the manager's Plugins page, driven with the mouse and typed text as
// the player would, and what each leaves in the plugin's values file.
#include <imgui.h>

#include <string>

#include "manager/plugins/plugins_host.h"
#include "manager/plugins/tests/plugins_fixture.h"
#include "ui/tests/page_capture.h"

namespace trevn::manager {
namespace {

const ImVec2 kField(300, 18);       // inside the editor's field, past its text
const ImVec2 kElsewhere(500, 300);  // empty space of the window

class ManagerPluginsEditors : public test::PluginsFixture {
protected:
    void SetUp() override {
        PluginsFixture::SetUp();
        app = open_app();
        row = row_of(*app, "alpha");
        ASSERT_NE(row, ui::npos);
        ASSERT_TRUE(app->plugin_records[row].schema) << app->plugin_records[row].schema_error;
    }

    std::function<void()> editor(std::size_t setting) {
        return [this, setting] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 400));
            ImGui::Begin("Editor", nullptr, ImGuiWindowFlags_NoTitleBar);
            app->draw_setting_editor(row, setting);
            ImGui::End();
        };
    }

    // A click into the field, the text typed, and a click elsewhere that leaves the field.
    void type(std::size_t setting, const char* text) {
        const auto draw = editor(setting);
        gui.frame(draw);
        gui.click(kField, draw);
        ImGui::GetIO().AddInputCharactersUTF8(text);
        gui.frame(draw);
        last_text = test::captured_frame(gui, draw);
        gui.click(kElsewhere, draw);
        gui.frame(draw);
    }

    SettingValue stored(std::size_t setting) const {
        return app->plugin_records[row].values[setting];
    }

    test::ImGuiHarness gui{800, 600};
    std::unique_ptr<ManagerApp> app;
    std::size_t row = 0;
    std::string last_text;
};

TEST_F(ManagerPluginsEditors, KeyChordsAreStoredAsCodes) {
    type(kHotkey, "Ctrl+Shift+F12");
    EXPECT_EQ(stored(kHotkey).integer, 0x37B);
    EXPECT_NE(read(values(L"alpha")).find("hotkey = \"Ctrl+Shift+F12\""), std::string::npos)
        << read(values(L"alpha"));
    EXPECT_FALSE(test::has(last_text, "not a key")) << last_text;
}

TEST_F(ManagerPluginsEditors, ModifiersWithoutAKeyShowTheHintAndStoreNothing) {
    type(kHotkey, "Ctrl+Shift");
    EXPECT_TRUE(test::has(last_text, "not a key (e.g. Ctrl+Shift+F12)")) << last_text;
    EXPECT_EQ(stored(kHotkey).integer, 0);
    EXPECT_FALSE(test::TempFolder::exists(values(L"alpha")));
    // Still there once the field is left: the text still does not read.
    EXPECT_TRUE(test::has(test::captured_frame(gui, editor(kHotkey)), "not a key"));
}

TEST_F(ManagerPluginsEditors, AnEmptiedKeyFieldStoresNoKey) {
    temp.write(L"game/trevn/data/alpha/settings.toml", "hotkey = \"Ctrl+Shift+F12\"\n");
    app = open_app();
    ASSERT_EQ(stored(kHotkey).integer, 0x37B);
    const auto draw = editor(kHotkey);
    gui.frame(draw);
    EXPECT_EQ(app->setting_buffers["alpha/hotkey"], "Ctrl+Shift+F12");
    gui.click(kField, draw);
    // Every character deleted, as the field's own keys would.
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Backspace] = VK_BACK;
    for (int i = 0; i < 20; ++i) {
        io.KeysDown[VK_BACK] = true;
        gui.frame(draw);
        io.KeysDown[VK_BACK] = false;
        gui.frame(draw);
    }
    EXPECT_EQ(app->setting_buffers["alpha/hotkey"], "");
    gui.click(kElsewhere, draw);
    gui.frame(draw);
    EXPECT_EQ(stored(kHotkey).integer, 0);
    EXPECT_EQ(read(values(L"alpha")), "<missing>");  // every value its default: no file
}

TEST_F(ManagerPluginsEditors, NumbersAreClampedToTheirLimits) {
    type(kSpeed, "99");  // the field's text is selected on the click: replaced
    EXPECT_EQ(stored(kSpeed).integer, 10);
    EXPECT_EQ(app->plugins_view->rows[row].settings[kSpeed].value, "10");
    EXPECT_NE(read(values(L"alpha")).find("speed = 10"), std::string::npos);
}

// Drawing shows a stored value outside the limits as it is and writes nothing; only the
// player's change is held to the limits and saved.
TEST_F(ManagerPluginsEditors, AStoredValueOutsideTheLimitsIsShownUntilChanged) {
    temp.write(L"game/trevn/data/alpha/settings.toml", "speed = 50\nscale = 9.5\n");
    app = open_app();
    for (const std::size_t setting : {kSpeed, kScale}) {
        gui.frame(editor(setting));
        const std::string shown = test::captured_frame(gui, editor(setting));
        EXPECT_TRUE(test::has(shown, setting == kSpeed ? "50" : "9.5")) << shown;
    }
    EXPECT_EQ(stored(kSpeed).integer, 50);
    EXPECT_DOUBLE_EQ(stored(kScale).number, 9.5);
    EXPECT_EQ(read(values(L"alpha")), "speed = 50\nscale = 9.5\n");
    // Another value outside its limits refuses the save of this one, and both stay.
    type(kSpeed, "7");
    EXPECT_EQ(app->message_title, "Not saved");
    EXPECT_EQ(stored(kSpeed).integer, 50);
    EXPECT_EQ(read(values(L"alpha")), "speed = 50\nscale = 9.5\n");

    temp.write(L"game/trevn/data/alpha/settings.toml", "speed = 50\n");
    app = open_app();
    type(kSpeed, "70");
    EXPECT_EQ(stored(kSpeed).integer, 10);
    EXPECT_NE(read(values(L"alpha")).find("speed = 10"), std::string::npos);
}

// While the values file cannot be used, the editors take nothing.
TEST_F(ManagerPluginsEditors, AValuesFileOutOfReachDisablesTheEditors) {
    temp.write(L"game/trevn/data/alpha/settings.toml", "title = = \"mine\"\n");
    app = open_app();
    ASSERT_FALSE(app->plugin_records[row].values_file_problem.empty());
    type(kTitle, " world");
    EXPECT_EQ(stored(kTitle).text, "hello");
    EXPECT_EQ(read(values(L"alpha")), "title = = \"mine\"\n");
}

TEST_F(ManagerPluginsEditors, StringsSaveWhenTheFieldIsLeft) {
    type(kTitle, " world");
    EXPECT_EQ(stored(kTitle).text, "hello world");
    EXPECT_NE(read(values(L"alpha")).find("title = \"hello world\""), std::string::npos);
    // A buffer emptied from outside an edit is filled again from the stored value.
    app->setting_buffers.clear();
    gui.frame(editor(kTitle));
    EXPECT_EQ(app->setting_buffers["alpha/title"], "hello world");
}

TEST_F(ManagerPluginsEditors, TheSwitchAndTheComboStoreAtOnce) {
    gui.frame(editor(kShow));
    gui.click(ImVec2(20, 18), editor(kShow));
    EXPECT_EQ(stored(kShow).integer, 0);
    EXPECT_NE(read(values(L"alpha")).find("show = false"), std::string::npos);

    // The combo: opened, then its second option picked.
    const auto combo = editor(kMode);
    gui.frame(combo);
    gui.click(kField, combo);
    const std::string open = test::captured_frame(gui, combo);
    EXPECT_TRUE(test::has(open, "Aye")) << open;
    ImGuiWindow* popup = nullptr;
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (window->Active && (window->Flags & ImGuiWindowFlags_Popup)) popup = window;
    }
    ASSERT_NE(popup, nullptr);
    const float line = ImGui::GetTextLineHeightWithSpacing();
    gui.click(ImVec2(popup->Pos.x + 20, popup->Pos.y + popup->WindowPadding.y + line * 1.5f),
              combo);
    EXPECT_EQ(stored(kMode).integer, 1);
    EXPECT_NE(read(values(L"alpha")).find("mode = \"b\""), std::string::npos);
}

TEST_F(ManagerPluginsEditors, FloatsUseTheirStepAndLimits) {
    type(kScale, "2.75");
    EXPECT_DOUBLE_EQ(stored(kScale).number, 2.75);
    EXPECT_NE(read(values(L"alpha")).find("scale = 2.75"), std::string::npos);
    type(kScale, "9");
    EXPECT_DOUBLE_EQ(stored(kScale).number, 4.0);
    type(kScale, "0.1");
    EXPECT_DOUBLE_EQ(stored(kScale).number, 0.5);
}

}  // namespace
}  // namespace trevn::manager
