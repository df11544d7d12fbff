// The overlay's host of the Plugins tab, the facts of plugins from mods and the setting
// editor, over a scripted trevn.control and drawn headless where the player clicks.
#include "overlay_host.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/base/text.h"
#include "core/base/unique_handle.h"
#include "core/formats/files.h"
#include "core/formats/trevn_toml_edit.h"
#include "core/tests/temp_folder.h"
#include "core/tests/thread_time.h"
#include "frame_steps.h"
#include "link_thread.h"
#include "notices.h"
#include "overlay_fixture.h"
#include "overlay_state.h"
#include "plugin_facts.h"
#include "save_worker.h"
#include "scripted_control.h"
#include "setting_editor.h"
#include "snapshot.h"
#include "ui/tests/imgui_harness.h"
#include "ui/tests/plugins/item_hooks.h"
#include "ui_host.h"
#include "ui_state.h"

namespace overlay::testing {
namespace {

using trevn::ui::Edit;
using trevn::ui::OnRefusal;

std::vector<std::wstring> g_repository_links;
void record_repository_link(const std::wstring& link) {
    g_repository_links.push_back(link);
}

struct KeepUiContext {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ~KeepUiContext() { ImGui::SetCurrentContext(previous); }
};

class PluginsHostTest : public OverlayTest {
protected:
    PluginsHostTest() {
        state().control.store(&scripted.table);
        scripted.status.plugins_loaded = 1;
        ScriptedPlugin sample;
        sample.id = "sample";
        sample.name = "Sample";
        scripted.plugins = {sample};
        trevn::test::record_items();
    }

    void refresh() {
        refresh_snapshot_at(true, 5000);
        scripted.clear_calls();
    }
    ScriptedSetting& add_setting(const char* name, std::uint32_t type, const char* saved) {
        ScriptedSetting setting;
        setting.name = name;
        setting.label = name;
        setting.type = type;
        setting.value_saved = setting.value_now = saved;
        std::vector<ScriptedSetting>& list = scripted.settings["sample"];
        list.push_back(setting);
        scripted.plugins[0].setting_count = static_cast<std::uint32_t>(list.size());
        return list.back();
    }

    // The editor of each setting of row 0, or a body given, in a window of its own.
    void draw_body() {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(900, 700));
        ImGui::Begin("tab");
        if (body) {
            body();
        } else if (ui_state().view) {
            for (std::size_t i = 0; i < ui_state().view->rows[0].settings.size(); ++i) {
                ImGui::PushID(static_cast<int>(i));
                draw_setting_editor(0, i);
                ImGui::PopID();
            }
        }
        ImGui::End();
    }
    void frame() {
        harness.frame([this] { draw_body(); });
    }
    void click(const char* path) {
        frame();
        const trevn::test::RecordedItem* item = trevn::test::find_item(path);
        ASSERT_NE(item, nullptr) << path;
        harness.click(item->rect.GetCenter(), [this] { draw_body(); });
    }

    ScriptedControl scripted;
    KeepUiContext keep;
    trevn::test::ImGuiHarness harness{1280.0f, 800.0f};
    std::function<void()> body;
    OverlayHost tab_host;
};

TEST_F(PluginsHostTest, EditsWaitForTheFirstRefreshThenGoToTheLoader) {
    EXPECT_TRUE(tab_host.read_only());
    tab_host.apply_edits({trevn::ui::make_switch_edit("sample", {}, 0, false)},
                         OnRefusal::apply_rest);
    EXPECT_EQ(scripted.count("set_switch"), 0u);
    EXPECT_FALSE(ui_state().view_dirty);

    refresh();
    EXPECT_FALSE(tab_host.read_only());
    tab_host.apply_edits({trevn::ui::make_switch_edit("sample", {}, 5, true),
                          trevn::ui::make_switch_edit("sample", "extra", 0, false),
                          trevn::ui::make_switch_edit("sample", {}, 1, true)},
                         OnRefusal::apply_rest);
    EXPECT_EQ(scripted.calls,
              (std::vector<std::string>{"set_switch sample 2 1", "set_switch sample.extra 0 0",
                                        "set_switch sample 1 1"}));
    EXPECT_TRUE(ui_state().view_dirty);
    EXPECT_EQ(ui_state().panel_message, "");

    scripted.answers["set_switch"] = ScriptedAnswer{TREVN_ERROR_CONFLICT, false, "locked now"};
    apply_edits({trevn::ui::make_switch_edit("sample", {}, 0, true)}, OnRefusal::stop_at_first);
    EXPECT_EQ(ui_state().panel_message, "locked now");
    EXPECT_TRUE(ui_state().panel_message_error);
}

TEST_F(PluginsHostTest, SettingEditsStoreOrPutTheDefaultBack) {
    add_setting("name", 4, "abc").value_default = "dflt";
    add_setting("other", 4, "").value_default = "";
    refresh();
    ui_state().edit_texts[setting_key("sample", 0)] = "typing";
    Edit edit;
    edit.kind = trevn::ui::EditKind::setting;
    edit.plugin = "sample";
    struct Case {
        const char* key;
        const char* value;
        const char* call;
    };
    for (const Case& c : {Case{"name", "new", "set_setting_text sample 0 new"},
                          Case{"name", "dflt", "reset_setting sample 0"},
                          Case{"other", "", "reset_setting sample 1"}}) {
        scripted.clear_calls();
        edit.key = c.key;
        edit.value = c.value;
        EXPECT_EQ(apply_one_edit(edit), "");
        EXPECT_EQ(scripted.calls, std::vector<std::string>{c.call});
    }
    EXPECT_EQ(ui_state().edit_texts.count(setting_key("sample", 0)), 0u);
    // Not in the view: nothing sent, nothing said.
    scripted.clear_calls();
    edit.key = "missing";
    EXPECT_EQ(apply_one_edit(edit), "");
    edit.plugin = "other-plugin";
    edit.key = "name";
    EXPECT_EQ(apply_one_edit(edit), "");
    EXPECT_TRUE(scripted.calls.empty()) << ::testing::PrintToString(scripted.calls);
}

TEST_F(PluginsHostTest, NeededPluginsAreLockedOnWithAReason) {
    scripted.switches[{"sample", 0}] = TrevnControlSwitch{0, 1, 1, 0, "needed"};
    refresh();
    EXPECT_EQ(tab_host.switch_lock_reason(0),
              "The overlay needs it, so it stays on here; turn it off in Trevn Manager.");
    EXPECT_TRUE(tab_host.can_switch(0));
    EXPECT_EQ(tab_host.switch_lock_reason(7), "");
    EXPECT_FALSE(tab_host.can_switch(7));
}

TEST(ApprovalLabel, FirstMatchWins) {
    struct Case {
        const char* approval;
        bool loaded;
        bool approved_next;
        bool revoked_next;
        const char* label;
    };
    for (const Case& c : {Case{"pending", false, true, true, "approved for the next start"},
                          Case{"approved", true, false, true, "revoked from the next start"},
                          Case{"approved", true, false, false, "approved, loaded"},
                          Case{"approved", false, false, false, "approved"},
                          Case{"update-pending", true, false, false,
                               "An update to 1.1 waits for your approval; the approved 1.0 loads."},
                          Case{"update-pending", false, false, false, "update waits"},
                          Case{"pending", false, false, false, "waits for approval"},
                          Case{"conflict", false, false, false, "conflict"},
                          Case{"shadowed", false, false, false, "a local plugin wins"},
                          Case{"invalid", false, false, false, "cannot be approved"}}) {
        ModPluginFacts plugin;
        plugin.approval = c.approval;
        plugin.loaded = c.loaded;
        plugin.approved_next = c.approved_next;
        plugin.revoked_next = c.revoked_next;
        plugin.version = "1.1";
        plugin.approved_version = "1.0";
        EXPECT_EQ(approval_label(plugin), c.label);
    }
}

TEST_F(PluginsHostTest, PanelKeyTextFromTheFirstKeySetting) {
    EXPECT_EQ(panel_key_text(), "");
    ScriptedSetting flag;
    flag.type = 0;
    flag.value_now = "true";
    ScriptedSetting key = flag;
    key.type = 5;
    key.value_now = "Ctrl+Shift+F12";
    key.value_saved = "F11";
    ScriptedSetting later = key;
    later.value_now = "F9";
    scripted.settings["trevn-overlay"] = {flag, key, later};
    EXPECT_EQ(panel_key_text(), "Ctrl+Shift+F12");
}

TEST_F(PluginsHostTest, ModFactsBox) {
    ModPluginFacts m;
    m.id = "from-mod";
    m.mod_name = "Big Mod";
    EXPECT_EQ(from_mod_label(m), "from mod 'Big Mod' (local mod)");
    m.workshop_id = "12345";
    EXPECT_EQ(from_mod_label(m), "from mod 'Big Mod' (Workshop 12345)");
    // One text, so that the noun takes its preposition's case: not "z mod" but "z moda".
    trevn::i18n::set_current_language(trevn::i18n::Language::polish);
    EXPECT_EQ(from_mod_label(m), "z moda \u201EBig Mod\u201D (Warsztat 12345)");
    trevn::i18n::set_current_language(trevn::i18n::Language::german);
    EXPECT_EQ(from_mod_label(m), "aus dem Mod \u201EBig Mod\u201C (Workshop 12345)");
    trevn::i18n::set_current_language(trevn::i18n::Language::english);

    m.approval = "approved";
    m.reason = "did not load";
    m.approved_version = "1.0";
    m.approved_at = "2024-05-06T07:08:09Z";
    m.approved_hash = "0123456789ABCDEF";
    m.repository = "http://example.com/repo";
    trevn::ui::ModStateView box = mod_state_view(m);
    // Approved but not loaded and not approved for the next start: an error with its reason.
    EXPECT_FALSE(box.compact);
    EXPECT_EQ(box.kind, trevn::ui::notice_error);
    EXPECT_EQ(box.lines, std::vector<std::string>{"did not load"});
    EXPECT_EQ(box.approval, "Approved: 1.0 on 2024-05-06 (hash 01234567)");
    EXPECT_EQ(box.repository, "");

    m.loaded = true;
    m.repository = "https://example.com/repo";
    box = mod_state_view(m);
    EXPECT_TRUE(box.compact);
    EXPECT_TRUE(box.lines.empty());
    EXPECT_EQ(box.repository, "https://example.com/repo");

    m.approval = "pending";
    m.loaded = false;
    box = mod_state_view(m);
    EXPECT_EQ(box.kind, trevn::ui::notice_caution);
    EXPECT_TRUE(box.lines.empty()) << "a pending plugin's reason is its headline";
}

TEST_F(PluginsHostTest, ApprovingAPluginFromAMod) {
    ScriptedModPlugin mod;
    mod.id = "from-mod";
    mod.name = "From Mod";
    mod.version = "2.0";
    mod.mod_name = "Big Mod";
    mod.hash = "";
    mod.repository = "https://example.com/repo";
    scripted.mod_plugins = {mod};
    refresh();
    ASSERT_EQ(ui_state().view->rows.size(), 2u);
    link_opener = record_repository_link;
    g_repository_links.clear();
    body = [] { draw_plugin_facts(1); };
    click("Open its repository");
    EXPECT_EQ(g_repository_links, std::vector<std::wstring>{L"https://example.com/repo"});
    link_opener = open_link_on_thread;

    click("Approve...");
    const auto& confirm = ui_state().plugins_tab.confirm;
    ASSERT_TRUE(confirm.has_value());
    EXPECT_EQ(confirm->title, "From Mod 2.0");
    ASSERT_EQ(confirm->lines.size(), 4u);
    EXPECT_EQ(confirm->lines[0],
              "Approve native code from mod 'Big Mod' (local mod)? It loads from the next start.");
    EXPECT_EQ(confirm->lines[3], "Hash: -");
    ASSERT_TRUE(confirm->action);
    scripted.clear_calls();
    confirm->action();
    EXPECT_EQ(scripted.count("approve 0"), 1u);
    EXPECT_EQ(ui_state().panel_message,
              "from-mod 2.0 from mod 'Big Mod' (local mod) is approved; it loads from the next "
              "start.");
    EXPECT_FALSE(ui_state().panel_message_error);
    EXPECT_TRUE(ui_state().view_dirty);
}

// What the loader answers when it cannot edit trevn.toml, as the code it edits the file with
// words it, and the same sentence in Polish around the path and the Windows error: a file held
// by a program that shares nothing, one held without sharing its deletion, a folder of its name
// and a folder where its new copy goes.
struct TomlRefusal {
    const char* what;
    std::string english;
    std::string polish;
    std::string path;  // as the refusal names it
    std::string code;  // the Windows error
};

// "<verb> <path> (error <code>)": the code, or "?" for a text of another shape.
std::string error_code(const std::string& text, const std::string& verb, const std::string& path) {
    const std::string prefix = verb + " " + path + " (error ";
    if (!text.starts_with(prefix) || !text.ends_with(")")) return "?";
    return text.substr(prefix.size(), text.size() - prefix.size() - 1);
}

std::vector<TomlRefusal> trevn_toml_refusals(const trevn::test::TempFolder& folder) {
    // No pause between the tries of a replace: a held file fails at once.
    const trevn::ReplacePause pauses = trevn::set_replace_pause([](std::uint32_t) {});
    const auto refusal = [](const std::filesystem::path& file) {
        std::string error;
        EXPECT_FALSE(trevn::edit_trevn_toml(file, {{"disabled_plugins", "sample", true}}, error));
        return error;
    };
    const auto named = [](const std::filesystem::path& file) {
        return trevn::utf8_from_wide(file.wstring());
    };
    const auto make = [](const char* what, std::string english, const char* verb,
                         const char* polish_verb, const std::string& path) {
        const std::string code = error_code(english, verb, path);
        return TomlRefusal{what, english,
                           std::string(polish_verb) + " " + path + " (błąd " + code + ")", path,
                           code};
    };
    std::vector<TomlRefusal> refusals;
    {
        // Held by a program that shares nothing: it cannot be opened.
        const std::filesystem::path file =
            folder.write(std::filesystem::path(L"held") / L"trevn.toml", "enabled = true\n");
        const trevn::UniqueHandle holder(CreateFileW(
            file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        EXPECT_TRUE(holder.valid());
        refusals.push_back(
            make("held", refusal(file), "cannot open", "nie można otworzyć", named(file)));
    }
    {
        // Read and written shared, but not its deletion: it cannot be replaced.
        const std::filesystem::path file =
            folder.write(std::filesystem::path(L"shared") / L"trevn.toml", "enabled = true\n");
        const trevn::UniqueHandle holder(
            CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        EXPECT_TRUE(holder.valid());
        refusals.push_back(make("held without its deletion", refusal(file), "cannot replace",
                                "nie można zastąpić", named(file)));
    }
    {
        // A folder of that name: opening it is denied.
        const std::filesystem::path file = folder / L"folder" / L"trevn.toml";
        std::filesystem::create_directories(file);
        refusals.push_back(
            make("a folder", refusal(file), "cannot open", "nie można otworzyć", named(file)));
    }
    {
        // A folder where its new copy is written.
        const std::filesystem::path file =
            folder.write(std::filesystem::path(L"blocked") / L"trevn.toml", "enabled = true\n");
        std::filesystem::path copy = file;
        copy += L".tmp";
        std::filesystem::create_directories(copy);
        refusals.push_back(make("no room for its new copy", refusal(file), "cannot write",
                                "nie można zapisać", named(copy)));
    }
    trevn::set_replace_pause(pauses);
    return refusals;
}

// The nine languages the overlay speaks.
constexpr trevn::i18n::Language kLanguages[] = {trevn::i18n::Language::english,
                                                trevn::i18n::Language::french,
                                                trevn::i18n::Language::german,
                                                trevn::i18n::Language::spanish,
                                                trevn::i18n::Language::chinese_simplified,
                                                trevn::i18n::Language::chinese_traditional,
                                                trevn::i18n::Language::japanese,
                                                trevn::i18n::Language::korean,
                                                trevn::i18n::Language::polish};

// A refused edit of trevn.toml reads in the player's language, the sentence around the path and
// the Windows error, wherever the player asked it: a switch of the Plugins tab, a plugin
// disabled from a notice, a plugin from a mod approved or its approval revoked.
TEST_F(PluginsHostTest, ARefusedEditOfTrevnTomlReadsInThePlayersLanguage) {
    ScriptedModPlugin mod;
    mod.id = "from-mod";
    mod.name = "From Mod";
    mod.mod_name = "Big Mod";
    mod.approval = "approved";
    mod.bound = true;
    scripted.mod_plugins = {mod};
    refresh();
    const trevn::test::TempFolder folder;
    for (const TomlRefusal& refusal : trevn_toml_refusals(folder)) {
        SCOPED_TRACE(refusal.what);
        ASSERT_NE(refusal.code, "?") << refusal.english;
        for (const trevn::i18n::Language language : kLanguages) {
            SCOPED_TRACE(trevn::i18n::language_code(language));
            trevn::i18n::set_current_language(language);
            const ScriptedAnswer refused{TREVN_ERROR_INTERNAL, false, refusal.english};
            for (const char* slot : {"set_switch", "disable_plugin", "approve", "revoke"}) {
                scripted.answers[slot] = refused;
            }
            apply_edits({trevn::ui::make_switch_edit("sample", "", 0, false)},
                        OnRefusal::stop_at_first);
            const std::string shown = ui_state().panel_message;
            EXPECT_TRUE(ui_state().panel_message_error);
            if (language == trevn::i18n::Language::english) {
                EXPECT_EQ(shown, refusal.english);
            } else if (language == trevn::i18n::Language::polish) {
                EXPECT_EQ(shown, refusal.polish);
            } else {
                // The English sentence does not stay; the path and the error do.
                EXPECT_EQ(shown.find("cannot"), std::string::npos) << shown;
                EXPECT_NE(shown.find(refusal.path), std::string::npos) << shown;
                EXPECT_NE(shown.find(refusal.code), std::string::npos) << shown;
            }
            disable_plugin_next_start("sample");
            EXPECT_EQ(ui_state().panel_message,
                      trevn::i18n::format("Cannot disable {0}: {1}", {"sample", shown}));
            approve_mod_plugin(ui_state().mod_plugins.at(0));
            EXPECT_EQ(ui_state().panel_message,
                      trevn::i18n::format("Cannot approve {0}: {1}", {"from-mod", shown}));
            body = [] { draw_plugin_facts(1); };
            click(trevn::i18n::tr("Revoke the approval"));
            body = nullptr;
            EXPECT_EQ(ui_state().panel_message,
                      trevn::i18n::format("Cannot revoke {0}: {1}", {"from-mod", shown}));
        }
    }
}

// A mod's name is outside text. In a Korean overlay the facts of its plugin are drawn every
// frame while the plugin is selected, and a name of 20,000 ")" followed by a hedged particle
// costs those frames no more than its length: what a short name costs, and one pass over it.
TEST_F(PluginsHostTest, AKoreanModNameOfBracketsCostsTheFramesOfAShortOne) {
    const std::string long_name = std::string(20000, ')') + "\xEC\x9D\x84(\xEB\xA5\xBC)";
    const double limit = trevn::test::linear_limit(long_name, 2000);
    const auto frames_of = [&](const std::string& mod_name, double stop_at) {
        ScriptedModPlugin mod;
        mod.id = "from-mod";
        mod.name = "From Mod";
        mod.version = "2.0";
        mod.mod_name = mod_name;
        scripted.mod_plugins = {mod};
        refresh();
        trevn::i18n::set_current_language(trevn::i18n::Language::korean);
        body = [] { draw_plugin_facts(1); };
        frame();  // the first frame lays the window out
        double spent = 0;
        // Stops at the limit, so that a frame cost that grows with the square of the name
        // fails in seconds.
        for (int i = 0; i < 20 && spent < stop_at; ++i) {
            spent += trevn::test::cpu_seconds_of([&] { frame(); });
        }
        return spent;
    };
    const double short_frames = frames_of("Big Mod", 1e9);
    const double long_frames = frames_of(long_name, 4 * short_frames + limit);
    EXPECT_LT(long_frames, 4 * short_frames + limit)
        << "20 frames: " << long_frames << " s with the long name, " << short_frames
        << " s with a short one";
    // The name is shown as it stands, its hedge-like ending included.
    ASSERT_EQ(ui_state().mod_plugins.size(), 1u);
    const std::string source = from_mod_label(ui_state().mod_plugins[0]);
    // 출처: 모드 '
    EXPECT_EQ(source.find("\xEC\xB6\x9C\xEC\xB2\x98: \xEB\xAA\xA8\xEB\x93\x9C '"), 0u)
        << "not Korean: " << source;
    EXPECT_NE(source.find(long_name), std::string::npos);
}

TEST_F(PluginsHostTest, BoolsAndEnums) {
    add_setting("flag", 0, "1");
    ScriptedSetting& language = add_setting("language", 3, "xx");
    language.options = {{"en", "English"}, {"zh_hans", "Chinese (Simplified)"}};
    refresh();
    // Only "true" is on: the switch shows off and a click turns it on.
    click("#0/##bool");
    EXPECT_EQ(scripted.calls, std::vector<std::string>{"set_setting sample 0 1"});
    EXPECT_TRUE(ui_state().view_dirty);

    const HostSetting& flag = ui_state().host_rows[0].settings[0];
    EXPECT_EQ(value_text(flag, "false"), "off");
    EXPECT_EQ(value_text(flag, "true"), "on");
    const HostSetting& options = ui_state().host_rows[0].settings[1];
    EXPECT_EQ(value_text(options, "zh_hans"), "Chinese (Simplified)");
    EXPECT_EQ(value_text(options, "xx"), "xx");
    EXPECT_EQ(tab_host.value_text(0, 1, "en"), "English");
    EXPECT_EQ(tab_host.value_text(0, 9, "en"), "en");

    // No option matches "xx": the combo shows it raw and marks nothing.
    scripted.clear_calls();
    click("#1/##value");
    frame();
    const trevn::test::RecordedItem* english = trevn::test::find_item("English##0");
    ASSERT_NE(english, nullptr);
    harness.click(english->rect.GetCenter(), [this] { draw_body(); });
    EXPECT_EQ(scripted.calls, std::vector<std::string>{"set_setting sample 1 0"});
}

// A save waits off the frame while the loader waits for a settings file another program
// holds: the frames go on, nothing is said before the save ends, and its answer, a failure
// here, is reported in the frame after it. A second edit meanwhile is saved after the first.
TEST_F(PluginsHostTest, ASaveWaitsOffTheFrameAndIsReportedWhenItEnds) {
    add_setting("flag", 0, "false");
    add_setting("other", 0, "false");
    refresh();
    const trevn::UniqueHandle in_save(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const trevn::UniqueHandle let_go(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const trevn::UniqueHandle clicked(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    int answered = 0;
    scripted.before_answer = [&](const std::string&) {
        if (answered++ > 0) return;
        SetEvent(in_save.get());
        WaitForSingleObject(let_go.get(), INFINITE);
    };
    SavesOffFrame saves;
    std::thread frames([&] {
        click("#0/##bool");
        click("#1/##bool");
        SetEvent(clicked.get());
    });
    const bool frames_went_on = WaitForSingleObject(clicked.get(), 10000) == WAIT_OBJECT_0;
    EXPECT_EQ(WaitForSingleObject(in_save.get(), 60000), WAIT_OBJECT_0) << "nothing was saved";
    report_saves();
    EXPECT_EQ(ui_state().panel_message, "") << "a save was reported before it ended";
    scripted.answers["set_setting"] =
        ScriptedAnswer{TREVN_OK, false, "cannot replace C:/game/settings.toml (error 32)"};
    SetEvent(let_go.get());
    frames.join();

    EXPECT_TRUE(frames_went_on) << "a frame waited for its save";
    EXPECT_TRUE(saves.finish());
    EXPECT_EQ(scripted.calls,
              (std::vector<std::string>{"set_setting sample 0 1", "set_setting sample 1 1"}));
    EXPECT_EQ(ui_state().panel_message,
              "The settings were not saved: cannot replace C:/game/settings.toml (error 32)");
    EXPECT_TRUE(ui_state().panel_message_error);
    EXPECT_TRUE(ui_state().view_dirty);
    scripted.before_answer = nullptr;
}

// The calls of the editing slots, without the reads of the view's refreshes.
std::vector<std::string> saves_made(const ScriptedControl& scripted) {
    std::vector<std::string> saves;
    for (const std::string& call : scripted.calls) {
        if (call.rfind("set_", 0) == 0) saves.push_back(call);
    }
    return saves;
}

// Holds the first save an editing slot makes until the test lets it go, as the loader's wait
// for a file another program holds does; the later saves go through.
struct HeldFirstSave {
    explicit HeldFirstSave(ScriptedControl& scripted) : scripted_(scripted) {
        scripted.before_answer = [this](const std::string&) {
            if (answered_++ > 0) return;
            SetEvent(in_save.get());
            WaitForSingleObject(let_go.get(), INFINITE);
        };
    }
    ~HeldFirstSave() {
        SetEvent(let_go.get());
        saves.finish();
        scripted_.before_answer = nullptr;
    }
    bool under_way() const { return WaitForSingleObject(in_save.get(), 60000) == WAIT_OBJECT_0; }

    ScriptedControl& scripted_;
    std::atomic<int> answered_{0};
    const trevn::UniqueHandle in_save{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    const trevn::UniqueHandle let_go{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    SavesOffFrame saves;
};

// While a save waits, the editor shows what the player asked from the frame of the edit, also
// after the view is read again from the loader, and the next click starts from it; of the edits
// made meanwhile only the newest is saved after the first.
TEST_F(PluginsHostTest, AnEditShowsAtOnceAndTheNextStartsFromIt) {
    add_setting("flag", 0, "false");
    refresh();
    HeldFirstSave held(scripted);
    std::vector<std::string> shown;
    for (int i = 0; i < 4; ++i) {
        click("#0/##bool");
        // The next clicks come while the first save waits.
        if (i == 0) {
            ASSERT_TRUE(held.under_way()) << "nothing was saved";
        }
        refresh_snapshot_at(true, 6000 + static_cast<std::uint64_t>(i));
        frame();
        shown.push_back(ui_state().view->rows[0].settings[0].value);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"true", "false", "true", "false"}));
    SetEvent(held.let_go.get());
    EXPECT_TRUE(held.saves.finish());
    EXPECT_EQ(saves_made(scripted),
              (std::vector<std::string>{"set_setting sample 0 1", "set_setting sample 0 0"}));
}

// Text typed and left while its save waits stays in the field until the answer comes.
TEST_F(PluginsHostTest, TextTypedWhileItsSaveWaitsStaysInTheField) {
    add_setting("name", 4, "abc");
    refresh();
    HeldFirstSave held(scripted);
    click("#0/##value");
    ImGui::GetIO().AddInputCharactersUTF8("x");
    frame();
    harness.click(ImVec2(800, 650), [this] { draw_body(); });
    ASSERT_TRUE(held.under_way()) << "nothing was saved";
    for (int i = 0; i < 3; ++i) {
        refresh_snapshot_at(true, 6000 + static_cast<std::uint64_t>(i));
        frame();
        EXPECT_EQ(ui_state().edit_texts[setting_key("sample", 0)], "abcx") << "frame " << i;
    }
    SetEvent(held.let_go.get());
    EXPECT_TRUE(held.saves.finish());
    EXPECT_EQ(saves_made(scripted), std::vector<std::string>{"set_setting_text sample 0 abcx"});
}

// The game exits while a save waits: the exit waits until the loader's deadline for it and for
// the saves asked after it, and logs by its words each that the loader refused, in the log's
// English whatever the player's language.
TEST_F(PluginsHostTest, AtTheExitTheSavesAskedAreMadeOrLogged) {
    trevn::i18n::set_current_language(trevn::i18n::Language::polish);
    add_setting("flag", 0, "false");
    refresh();
    HeldFirstSave held(scripted);
    click("#0/##bool");
    ASSERT_TRUE(held.under_way()) << "nothing was saved";
    apply_edits({trevn::ui::make_switch_edit("sample", "", 0, false)}, OnRefusal::stop_at_first);
    // The setting is taken, but its values file is not written.
    scripted.answers["set_setting"] = ScriptedAnswer{
        TREVN_OK, false, "cannot replace C:\\game\\trevn\\data\\sample\\settings.toml (error 5)"};
    scripted.answers["set_switch"] = ScriptedAnswer{
        TREVN_ERROR_INTERNAL, false, "cannot replace C:/game/trevn/trevn.toml (error 32)"};
    // The loader's deadline, far enough that the saves end by it on any machine.
    const TrevnControlExit exit{sizeof(TrevnControlExit), 0, GetTickCount64() + 60000};
    std::thread exiting([&] { finish_saves_at_exit(&exit); });
    SetEvent(held.let_go.get());
    exiting.join();
    EXPECT_EQ(saves_made(scripted),
              (std::vector<std::string>{"set_setting sample 0 1", "set_switch sample 0 0"}));
    EXPECT_EQ(
        lines_with("asked by the player"),
        (std::vector<std::string>{
            "WARN  cannot set sample.flag to true (asked by the player): The settings were "
            "not saved: cannot replace C:\\game\\trevn\\data\\sample\\settings.toml (error 5)",
            "WARN  cannot turn sample off from the next start (asked by the player): cannot "
            "replace C:/game/trevn/trevn.toml (error 32)"}));
    resume_saves_after_exit();
}

// The game exits while a save waits, and the write of the save after it never returns: the exit
// ends by the loader's deadline all the same, and names the edit that was not saved (under way
// then, or not begun on a machine so busy that the first save still ran).
TEST_F(PluginsHostTest, AtTheExitASaveThatNeverReturnsIsNamedByTheDeadline) {
    add_setting("flag", 0, "false");
    refresh();
    const trevn::UniqueHandle first_in(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const trevn::UniqueHandle first_go(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const trevn::UniqueHandle never_ends(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<int> calls{0};
    scripted.before_answer = [&](const std::string&) {
        const int call = calls++;
        if (call == 0) {
            SetEvent(first_in.get());
            WaitForSingleObject(first_go.get(), INFINITE);
        } else if (call == 1) {
            WaitForSingleObject(never_ends.get(), INFINITE);
        }
    };
    bool ended = false;
    {
        SavesOffFrame saves;
        click("#0/##bool");
        ASSERT_EQ(WaitForSingleObject(first_in.get(), 60000), WAIT_OBJECT_0) << "nothing was saved";
        apply_edits({trevn::ui::make_switch_edit("sample", "", 0, false)},
                    OnRefusal::stop_at_first);
        const TrevnControlExit exit{sizeof(TrevnControlExit), 0, GetTickCount64() + 2000};
        const trevn::UniqueHandle exited(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        std::thread exiting([&] {
            finish_saves_at_exit(&exit);
            SetEvent(exited.get());
        });
        SetEvent(first_go.get());
        ended = WaitForSingleObject(exited.get(), 60000) == WAIT_OBJECT_0;
        SetEvent(never_ends.get());
        exiting.join();
        resume_saves_after_exit();
    }
    scripted.before_answer = nullptr;
    EXPECT_TRUE(ended) << "the exit waited past its deadline for a save that never returned";
    const std::vector<std::string> named = lines_with("cannot turn sample off");
    ASSERT_EQ(named.size(), 1u) << ::testing::PrintToString(lines_with("asked by the player"));
    EXPECT_EQ(named[0].rfind("WARN  cannot turn sample off from the next start (asked by the "
                             "player): the game exits before its save ",
                             0),
              0u)
        << named[0];
}

TEST_F(PluginsHostTest, TextIsStoredOnceWhenTheFieldIsLeft) {
    add_setting("name", 4, "abc");
    refresh();
    ImGuiIO& io = ImGui::GetIO();
    constexpr int kBackspace = 8;
    io.KeyMap[ImGuiKey_Backspace] = kBackspace;
    // Typed and taken back again: the saved value, nothing to store. Typed and left: stored.
    for (const bool take_back : {true, false}) {
        SCOPED_TRACE(take_back);
        scripted.clear_calls();
        click("#0/##value");
        io.AddInputCharactersUTF8("x");
        frame();
        if (take_back) {
            io.KeysDown[kBackspace] = true;
            frame();
            io.KeysDown[kBackspace] = false;
            frame();
        }
        harness.click(ImVec2(800, 650), [this] { draw_body(); });
        frame();
        EXPECT_EQ(scripted.count("set_setting_text"), take_back ? 0u : 1u);
        // The answer came (saves run at once here): the view is read again, as the panel reads
        // it in the frame after an answer, and the buffer is made again from the saved value.
        if (ui_state().view_dirty) refresh_snapshot_at(true, 7000);
        frame();
        EXPECT_EQ(ui_state().edit_texts[setting_key("sample", 0)], "abc");
    }
}

TEST_F(PluginsHostTest, ALongLabelWrapsAndLeavesTheHelpMarkerInThePane) {
    // Labels as long as German, Spanish and Polish make them, beside a slider, a field, a
    // choice and a text.
    const char* const kLong =
        "Anzeigedauer der Hinweise über dem Spiel in Sekunden, bevor sie sich schließen";
    ScriptedSetting& slider = add_setting("slider", 1, "30");
    slider.min = 0;
    slider.max = 600;
    add_setting("field", 2, "1.5");
    add_setting("text", 4, "abc");
    for (ScriptedSetting& setting : scripted.settings["sample"]) setting.label = kLong;
    refresh();
    body = [this] {
        if (ui_state().view) ui_state().plugins_tab.draw(*ui_state().view, tab_host);
    };
    for (int i = 0; i < 3; ++i) frame();
    ASSERT_NE(trevn::test::find_item("#0/##value"), nullptr);
    ASSERT_NE(trevn::test::find_item("#2/##value"), nullptr);
    int panes = 0;
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (!window->Active ||
            std::string_view(window->Name).find("detail") == std::string_view::npos) {
            continue;
        }
        ++panes;
        // Nothing, the "(?)" after each label included, reaches past the pane's right edge.
        EXPECT_LE(window->DC.CursorMaxPos.x, window->WorkRect.Max.x + 1.0f) << window->Name;
    }
    EXPECT_GT(panes, 0);
}

TEST_F(PluginsHostTest, NumbersSlideOnlyBetweenTwoBounds) {
    ScriptedSetting& bounded = add_setting("bounded", 1, "30");
    bounded.min = 0;
    bounded.max = 600;
    add_setting("open", 1, "7").min = 0;
    // Bounds past half the 64-bit range, which the library's slider cannot span.
    ScriptedSetting& huge = add_setting("huge", 1, "5");
    huge.min = -9223372036854775808.0;
    huge.max = 9223372036854775808.0;
    refresh();
    frame();
    const trevn::test::RecordedItem* slider = trevn::test::find_item("#0/##value");
    ASSERT_NE(slider, nullptr);
    // Copies: the items are recorded again at every frame.
    const ImVec2 slider_left(slider->rect.Min.x + 2, slider->rect.GetCenter().y);
    // A slider takes a click at once; an input field only starts editing.
    scripted.clear_calls();
    harness.click(slider_left, [this] { draw_body(); });
    frame();
    EXPECT_EQ(scripted.calls, std::vector<std::string>{"set_setting sample 0 0"});
    EXPECT_EQ(ui_state().edit_numbers.size(), 0u);
    for (const char* path : {"#1/##value", "#2/##value"}) {
        SCOPED_TRACE(path);
        frame();
        const trevn::test::RecordedItem* field = trevn::test::find_item(path);
        ASSERT_NE(field, nullptr);
        const ImVec2 field_centre = field->rect.GetCenter();
        const ImGuiID field_id = field->id;
        scripted.clear_calls();
        harness.click(field_centre, [this] { draw_body(); });
        EXPECT_EQ(ImGui::GetCurrentContext()->InputTextState.ID, field_id);
        EXPECT_TRUE(scripted.calls.empty());
        harness.click(ImVec2(800, 650), [this] { draw_body(); });
    }
    // A value typed into the wide field is stored as typed.
    click("#2/##value");
    ImGui::GetIO().AddInputCharactersUTF8("-9000000000000000000");
    frame();
    scripted.clear_calls();
    harness.click(ImVec2(800, 650), [this] { draw_body(); });
    frame();
    EXPECT_EQ(scripted.calls,
              std::vector<std::string>{"set_setting sample 2 -9000000000000000000"});
}

TEST_F(PluginsHostTest, KeysArmACaptureAndClearStoresNone) {
    add_setting("hotkey", 5, "Ctrl+F5");
    add_setting("unset", 5, "");
    refresh();
    frame();
    EXPECT_NE(trevn::test::find_item("#1/no key##key"), nullptr);
    EXPECT_EQ(trevn::test::find_item("#1/Clear"), nullptr) << "nothing to clear";

    state().captured_key.store(42);
    click("#0/Ctrl+F5##key");
    EXPECT_TRUE(state().key_capture.get());
    EXPECT_EQ(state().captured_key.load(), -1);
    EXPECT_EQ(ui_state().capture_plugin, "sample");
    EXPECT_EQ(ui_state().capture_setting, 0);
    frame();
    EXPECT_NE(trevn::test::find_item("#0/Press a key (Esc cancels)##key"), nullptr);

    // Esc in the game window: the frame ends the capture and stores nothing.
    scripted.clear_calls();
    state().key_capture.clear();
    state().captured_key.store(0);
    draw_frame(nullptr);
    EXPECT_EQ(scripted.count("set_setting"), 0u);
    EXPECT_EQ(ui_state().capture_plugin, "");
    // A key: stored for the setting the capture was armed for.
    click("#1/no key##key");
    state().key_capture.clear();
    state().captured_key.store(kCtrlShiftF12);
    draw_frame(nullptr);
    EXPECT_EQ(scripted.calls.back(), "set_setting sample 1 891");

    scripted.clear_calls();
    click("#0/Clear");
    EXPECT_EQ(scripted.calls, std::vector<std::string>{"set_setting sample 0 0"});
    const HostSetting& unset = ui_state().host_rows[0].settings[1];
    EXPECT_EQ(value_text(unset, ""), "no key");
}

TEST_F(PluginsHostTest, TabItemsSelectTheRequestedTab) {
    ui_state().tab_request = 2;
    std::vector<std::string> shown;
    body = [&] {
        if (ImGui::BeginTabBar("tabs")) {
            tab_item("Plugins", 1, [&] { shown.push_back("Plugins"); });
            tab_item("Crashes", 2, [&] { shown.push_back("Crashes"); });
            ImGui::EndTabBar();
        }
    };
    frame();
    frame();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "Crashes");
}

}  // namespace
}  // namespace overlay::testing
