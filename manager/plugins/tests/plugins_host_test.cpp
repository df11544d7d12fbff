// The manager's host of the Plugins tab on a fixture game folder: switches written to the
// lists of trevn.toml, setting values to the values files, refusals reported once, retired
// settings moved first, plugin folders removed, and the rows rebuilt and settled.
#include "manager/plugins/plugins_host.h"

#include <string>
#include <vector>

#include "core/base/unique_handle.h"
#include "core/formats/trevn_toml.h"
#include "core/plan/trust_toml.h"
#include "core/tests/wine_fs_probe.h"
#include "manager/install/mod_approval.h"
#include "manager/plugins/plugins_page.h"
#include "manager/plugins/tests/plugins_fixture.h"
#include "ui/tests/imgui_harness.h"

namespace trevn::manager {
namespace {

using test::fs_probe;
using test::lacks_junctions;
using test::make_junction;
using test::make_unix_symlink;
using test::PluginsFixture;
using test::remove_unix_symlink;

// Scope picks the list the switch writes to: 0 the on/off lists, 1 allow_ironman, 2
// allow_multiplayer. An empty module means the plugin itself, so ("alpha", "", 2, true) enters
// "alpha" while ("alpha", "borders", 1, true) enters "alpha.borders".
ui::Edit toggle(std::string plugin, std::string module, std::int32_t scope, bool on) {
    return ui::make_switch_edit(std::move(plugin), std::move(module), scope, on);
}

// The value is TOML text, not a plain value: a number or bool goes in bare, as 5 or false, while a
// string or an enum option brings its own quotes, as "\"new\"".
ui::Edit setting(std::string plugin, std::string key, std::string value) {
    ui::Edit edit;
    edit.kind = ui::EditKind::setting;
    edit.plugin = std::move(plugin);
    edit.key = std::move(key);
    edit.value = std::move(value);
    return edit;
}

// The comma goes before an item once there is text, so an empty list gives an empty string and
// lists() then shows just the label, as in "em= ".
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
    return text;
}

// The five lists of trevn.toml as one line.
std::string lists(const std::filesystem::path& path) {
    // The file goes through the program's own reader, so this compares what the lists mean.
    // Comments and layout don't show here; tests that care about them compare the file's bytes.
    const TrevnToml toml = read_trevn_toml(path);
    return "dp=" + joined(toml.disabled_plugins) + " em=" + joined(toml.enabled_modules) +
           " dm=" + joined(toml.disabled_modules) + " ai=" + joined(toml.allow_ironman) +
           " am=" + joined(toml.allow_multiplayer);
}

// Adds a plugin with a retired setting and a one-call way to apply edits and wait for their
// outcome. The extra plugin is not part of write_game(), so a test has to write it before
// open_app(), which is when the folder is read and the moves are planned.
class ManagerPluginsHost : public PluginsFixture {
protected:
    // gamma: a module "m" and a retired setting "old" that turns it off when it moves.
    void write_gamma_with_retired_setting() {
        temp.write(L"game/trevn/plugins/gamma/plugin.toml",
                   test::plugin_manifest("gamma",
                                         "settings = \"settings.toml\"\n\n[[modules]]\nid = "
                                         "\"m\"\nname = \"M\"\naffects_gameplay = false\n"));
        temp.write(L"game/trevn/plugins/gamma/plugin.dll", "MZ");
        // "off = [false]" lists the old values that mean the module is off. With "old = false"
        // stored, the move therefore has to enter gamma.m in disabled_modules and take "old" out
        // of the values file.
        temp.write(L"game/trevn/plugins/gamma/settings.toml",
                   "[retired.old]\nmodule = \"m\"\noff = [false]\n");
        temp.write(L"game/trevn/data/gamma/settings.toml", "old = false\n");
    }

    void apply(ManagerApp& app, const std::vector<ui::Edit>& edits,
               ui::OnRefusal on_refusal = ui::OnRefusal::apply_rest) {
        ManagerApp::PluginsHost host(app);
        host.apply_edits(edits, on_refusal);
        // A change to the lists starts a refresh in the background. Waiting for it here lets the
        // callers check rebuilt rows; a reference to a row taken before this call should not be
        // used after it.
        settle(app);
    }
};

TEST_F(ManagerPluginsHost, SwitchEditsChangeTheListsAndKeepTheRestOfTheFile) {
    auto app = open_app();
    ASSERT_TRUE(app->plugins_view);
    struct Step {
        const char* what;
        ui::Edit edit;
        const char* lists;
    };
    // The steps build on each other: each starts from the file the one before left. A list holds
    // only departures from the manifest's default: "quiet" is off by default, so turning it on
    // enters it in enabled_modules and turning it off again leaves no entry, while "borders" is on
    // by default and needs a disabled_modules entry to be off.
    const Step steps[] = {
        {"plugin off", toggle("alpha", "", 0, false), "dp=alpha em= dm=alpha.quiet ai= am="},
        {"plugin on", toggle("alpha", "", 0, true), "dp= em= dm=alpha.quiet ai= am="},
        {"off-by-default module on", toggle("alpha", "quiet", 0, true),
         "dp= em=alpha.quiet dm= ai= am="},
        {"and off again", toggle("alpha", "quiet", 0, false), "dp= em= dm= ai= am="},
        {"default-on module off", toggle("alpha", "borders", 0, false),
         "dp= em= dm=alpha.borders ai= am="},
        {"module's ironman opt-in", toggle("alpha", "borders", 1, true),
         "dp= em= dm=alpha.borders ai=alpha.borders am="},
        {"plugin's multiplayer opt-in", toggle("alpha", "", 2, true),
         "dp= em= dm=alpha.borders ai=alpha.borders am=alpha"},
        {"unknown plugin", toggle("nobody", "", 0, false),
         "dp= em= dm=alpha.borders ai=alpha.borders am=alpha"},
    };
    for (const Step& step : steps) {
        apply(*app, {step.edit});
        EXPECT_EQ(lists(trevn_toml()), step.lists) << step.what;
        // The unknown plugin in the last step is passed over silently: the lists stay as they were
        // and no message opens.
        EXPECT_FALSE(app->open_message) << step.what << ": " << app->message_text;
    }
    // Compares the bytes, which catches a lost comment or changed layout that lists() cannot see.
    EXPECT_EQ(read(trevn_toml()), expected("trevn.toml"));
    // The rows follow the file after the refresh.
    const ui::PluginRow& alpha = app->plugins_view->rows[row_of(*app, "alpha")];
    // modules[0] is "borders", the first module in the manifest; the steps turned it off and gave
    // the plugin its multiplayer opt-in.
    EXPECT_TRUE(alpha.next.multiplayer);
    EXPECT_FALSE(alpha.modules[0].next.on);
}

TEST_F(ManagerPluginsHost, AWrittenSwitchShowsBeforeTheRefreshEnds) {
    // The refresh that follows a write reads the whole game folder, and changes wait for it:
    // until it ends the row shows the switch as written, not as it was before the click.
    auto app = open_app();
    ASSERT_TRUE(app->plugins_view);
    ManagerApp::PluginsHost host(*app);
    // Calls the host directly because apply() would settle the refresh and so skip the very state
    // this test looks at.
    host.apply_edits({toggle("alpha", "borders", 1, true)}, ui::OnRefusal::apply_rest);
    // A valid task means the refresh has not been taken in yet, so the row read next can only show
    // the switch because the host put it there itself.
    ASSERT_TRUE(app->refresh_task.valid());
    const ui::PluginRow& shown = app->plugins_view->rows[row_of(*app, "alpha")];
    EXPECT_TRUE(shown.modules[0].next.ironman);
    settle(*app);
    // The file and a freshly looked up row are checked again, since the refresh must confirm the
    // early display and not turn it back. The row is not read through the old reference, as the
    // refresh may have replaced the rows.
    EXPECT_EQ(lists(trevn_toml()), "dp= em= dm=alpha.quiet ai=alpha.borders am=");
    EXPECT_TRUE(app->plugins_view->rows[row_of(*app, "alpha")].modules[0].next.ironman);
}

TEST_F(ManagerPluginsHost, ARefusalIsReportedOnceAndStopsOnlyWhenAskedTo) {
    // One good edit stands between two bad ones: "zzz" is not an option of mode, and alpha has no
    // setting "nokey". Whether alpha ends up disabled tells if the call went on after the first
    // refusal, and the message text tells which refusal was shown.
    const std::vector<ui::Edit> edits = {setting("alpha", "mode", "\"zzz\""),
                                         toggle("alpha", "", 0, false),
                                         setting("alpha", "nokey", "1")};
    struct Case {
        ui::OnRefusal on_refusal;
        const char* lists;
    };
    for (const Case& c : {Case{ui::OnRefusal::stop_at_first, "dp= em= dm=alpha.quiet ai= am="},
                          Case{ui::OnRefusal::apply_rest, "dp=alpha em= dm=alpha.quiet ai= am="}}) {
        // The second pass needs the starting lists and a new application, or it would begin with
        // the first pass's file and its message still open.
        temp.write(L"game/trevn/trevn.toml", test::kTrevnToml);
        auto app = open_app();
        apply(*app, edits, c.on_refusal);
        EXPECT_EQ(lists(trevn_toml()), c.lists);
        EXPECT_TRUE(app->open_message);
        EXPECT_EQ(app->message_title, "The settings were not saved");
        // The first refusal's text: the second one showed nothing.
        EXPECT_NE(app->message_text.find("zzz"), std::string::npos) << app->message_text;
        // These edits were refused for their content, which more rights would not change, so no
        // restart as administrator is offered.
        EXPECT_FALSE(app->message_offers_admin);
    }
}

TEST_F(ManagerPluginsHost, AccessRefusedOffersTheAdministratorRestart) {
    struct Case {
        const wchar_t* blocked;  // a folder where the safe write puts its new file
        ui::Edit edit;
        const char* title;
    };
    // Writing a file "x" below the name of the temporary file makes a folder of that name. The
    // safe write then cannot create its file there, and Windows reports access denied, which is
    // error 5.
    const Case cases[] = {
        {L"game/trevn/trevn.toml.tmp/x", toggle("beta", "", 0, false),
         "trevn.toml was not changed"},
        {L"game/trevn/data/alpha/settings.toml.trevn-new/x", setting("alpha", "speed", "5"),
         "The settings were not saved"},
    };
    for (const Case& c : cases) {
        auto app = open_app();
        const std::filesystem::path blocked = temp.write(c.blocked, "x");
        apply(*app, {c.edit});
        EXPECT_EQ(app->message_title, c.title);
        EXPECT_TRUE(app->message_offers_admin) << app->message_text;
        // The closing bracket is part of the search so that only error 5 matches, not a longer
        // number such as 50.
        EXPECT_NE(app->message_text.find("error 5)"), std::string::npos) << app->message_text;
        EXPECT_EQ(read(trevn_toml()), test::kTrevnToml);
        // A refused value stays out of the record, which holds what the file holds: a later
        // save of another setting does not write it after all.
        const std::size_t a = row_of(*app, "alpha");
        EXPECT_EQ(app->plugin_records[a].values[kSpeed].integer, 3);
        EXPECT_EQ(app->plugins_view->rows[a].settings[kSpeed].value, "3");
        // Takes away the folder in the way, so the next case meets only its own obstacle.
        std::filesystem::remove_all(blocked.parent_path());
    }
}

TEST_F(ManagerPluginsHost, NothingHappensWhileChangesAreLocked) {
    auto app = open_app();
    // The flag alone is set and no process is started: a locked application drops both kinds of
    // edit without a message, and the values file is not even created.
    app->game_running = true;
    apply(*app, {toggle("alpha", "", 0, false), setting("alpha", "speed", "5")});
    EXPECT_EQ(read(trevn_toml()), test::kTrevnToml);
    EXPECT_FALSE(test::TempFolder::exists(values(L"alpha")));
    EXPECT_FALSE(app->open_message);
}

TEST_F(ManagerPluginsHost, RetiredSettingsMoveBeforeTheFirstSwitchOfTheirPlugin) {
    write_gamma_with_retired_setting();
    auto app = open_app();
    ASSERT_EQ(app->snapshot->diagnosis->plan.retired_moves.size(), 1u);
    // The move turns the module off; the edit after it turns it on: the edit wins only when
    // the move came first. The second edit of the plugin moves nothing again.
    apply(*app, {toggle("gamma", "m", 0, true), toggle("gamma", "", 2, true)});
    EXPECT_FALSE(app->open_message) << app->message_text;
    // Traced: the move enters gamma.m in disabled_modules, then the first edit takes it out again,
    // and since m is on by default nothing goes to enabled_modules. In the other order gamma.m
    // would still be in dm. The second edit adds gamma to am.
    EXPECT_EQ(lists(trevn_toml()), "dp= em= dm=alpha.quiet ai= am=gamma");
    // Holds whether the values file was rewritten without the key or removed, since read() gives
    // "<missing>" for a file that is not there.
    EXPECT_EQ(read(values(L"gamma")).find("old"), std::string::npos);
    EXPECT_TRUE(app->snapshot->diagnosis->plan.retired_moves.empty());
}

TEST_F(ManagerPluginsHost, AFailedMoveOfRetiredSettingsEndsTheCall) {
    struct Case {
        std::vector<const wchar_t*> blocked;
        bool hold_values;  // the values file held open: it can be neither rewritten nor removed
        const char* title;
        const char* lists;
    };
    // The cases fail at different points of the move. In the first trevn.toml cannot be written,
    // so nothing has changed. In the second trevn.toml goes through, which is why gamma.m is
    // expected in dm, and the failure comes later, at the files under trevn/data.
    const Case cases[] = {
        {{L"game/trevn/trevn.toml.tmp/x"},
         false,
         "trevn.toml was not changed",
         "dp= em= dm=alpha.quiet ai= am="},
        {{L"game/trevn/data/trevn/retired-moved.toml.trevn-new/x"},
         true,
         "The settings were not saved",
         "dp= em= dm=alpha.quiet,gamma.m ai= am="},
    };
    for (const Case& c : cases) {
        // Both the lists and gamma's files are put back for each case, as a move that got part of
        // the way leaves them changed.
        temp.write(L"game/trevn/trevn.toml", test::kTrevnToml);
        write_gamma_with_retired_setting();
        auto app = open_app();
        std::vector<std::filesystem::path> made;
        for (const wchar_t* blocked : c.blocked) made.push_back(temp.write(blocked, "x"));
        UniqueHandle held;
        if (c.hold_values) {
            // FILE_SHARE_READ still lets the application read the file, but writing, replacing or
            // deleting it fails while this handle is open.
            held =
                UniqueHandle(CreateFileW(values(L"gamma").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(held);
        }
        apply(*app, {toggle("gamma", "", 1, true), toggle("beta", "", 0, false)});
        held = UniqueHandle();
        EXPECT_EQ(app->message_title, c.title) << app->message_text;
        // The folder in the way of trevn.toml.tmp makes a plain switch edit offer the
        // administrator restart; a failed move reports the problem without that offer.
        EXPECT_FALSE(app->message_offers_admin);
        // Not even the other plugin's edit was applied.
        EXPECT_EQ(lists(trevn_toml()), c.lists);
        for (const auto& path : made) std::filesystem::remove_all(path.parent_path());
    }
}

TEST_F(ManagerPluginsHost, SettingEditsWriteTheValuesFileWithoutARefresh) {
    auto app = open_app();
    const std::size_t a = row_of(*app, "alpha");
    // Stands for text still in the title's edit box, kept under "plugin/key". Saving the title has
    // to drop it, or the box would go on showing "typed" instead of the saved value.
    app->setting_buffers["alpha/title"] = "typed";
    const std::uint64_t generation = app->snapshot_generation;
    ManagerApp::PluginsHost host(*app);
    // speed comes twice to show that the edits are applied in order: 7 is replaced by 8, and 8 is
    // what the row ends with.
    host.apply_edits({setting("alpha", "speed", "7"), setting("alpha", "title", "\"new\""),
                      setting("alpha", "mode", "\"b\""), setting("alpha", "speed", "8")},
                     ui::OnRefusal::apply_rest);
    // Setting values are not in trevn.toml, so no refresh is started and the snapshot stays the
    // same one; the row is updated in place.
    EXPECT_FALSE(app->refresh_task.valid());
    EXPECT_EQ(app->snapshot_generation, generation);
    EXPECT_EQ(app->setting_buffers.count("alpha/title"), 0u);
    EXPECT_EQ(read(values(L"alpha")), expected("alpha-settings.toml"));
    const ui::PluginRow& row = app->plugins_view->rows[a];
    EXPECT_EQ(row.settings[kSpeed].value, "8");
    EXPECT_EQ(row.settings[kTitle].value, "\"new\"");
    EXPECT_EQ(row.settings[kSpeed].value_now, "3");  // waits for the next start

    // Shown values: the default's and the stored value's display texts, anything else as is.
    struct Case {
        std::size_t setting;
        std::string value;
        std::string shown;
    };
    // By now title is stored as "new" and mode as "b", while show still has its default. So "true"
    // is show's default and reads "on", but "false" is neither default nor stored and comes back
    // unchanged. Likewise "other" keeps its quotes where "new" loses them. Option b has no label,
    // so its name is shown.
    const Case cases[] = {
        {kShow, "true", "on"}, {kShow, "false", "false"},   {kMode, "\"a\"", "Aye"},
        {kMode, "\"b\"", "b"}, {kTitle, "\"new\"", "new"},  {kTitle, "\"other\"", "\"other\""},
        {kSpeed, "3", "3"},    {kHotkey, "\"\"", "no key"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host.value_text(a, c.setting, c.value), c.shown) << c.value;
    }
    // An option's label in the plugin's translation, as its editor has it: "default: Aye" in a
    // Japanese manager was English.
    temp.write(L"game/trevn/plugins/alpha/translations/ja.toml",
               "status = \"checked\"\n[text]\n\"Aye\" = \"\xE3\x81\xAF\xE3\x81\x84\"\n");
    // The language is shared by the whole process, so it is put back at the end; otherwise later
    // tests would get Japanese texts.
    const i18n::Language before = i18n::current_language();
    i18n::set_current_language(i18n::Language::japanese);
    // The translation file was written after the application opened, so texts already kept for the
    // plugin are dropped to have it read.
    app->plugin_texts.clear();
    EXPECT_EQ(host.value_text(a, kMode, "\"a\""), "\xE3\x81\xAF\xE3\x81\x84");
    i18n::set_current_language(before);
}

TEST_F(ManagerPluginsHost, AValueOutsideItsDeclarationIsNotSaved) {
    auto app = open_app();
    const std::size_t a = row_of(*app, "alpha");
    // Puts 50 straight into the record, past the edit's own check, so that the save itself has to
    // notice that speed allows only 1 to 10.
    app->plugin_records[a].values[kSpeed].integer = 50;  // stored before the limits changed
    EXPECT_FALSE(app->save_plugin_settings(a));
    EXPECT_EQ(app->message_title, "Not saved");
    // rfind with position 0 matches only at the start: the message has to begin with the setting's
    // label.
    EXPECT_EQ(app->message_text.rfind("Speed: ", 0), 0u) << app->message_text;
    EXPECT_FALSE(test::TempFolder::exists(values(L"alpha")));
}

// A values file that cannot be used (held open without sharing, not TOML, too large) shows
// its problem on the plugin, takes no edit and is never written over, until the player
// resets it or it reads again.
TEST_F(ManagerPluginsHost, AValuesFileThatCannotBeUsedIsNeverWrittenOver) {
    // One byte more than 16 MB (16 * 1024 * 1024 = 16777216). Blanks alone are valid TOML, so only
    // the size can be the reason for the refusal.
    const std::string large(16777217, ' ');
    struct Case {
        const char* what;
        std::string bytes;
        bool held;
        std::string problem;
    };
    // Each problem text is the expected start of the message. Error 32 is the Windows sharing
    // violation that a reader gets while another handle refuses to share the file.
    const Case cases[] = {
        {"held open", "speed = 7\n", true, "error 32"},
        {"not TOML", "speed = = 7\ntitle = \"mine\"\n", false, "line 1: "},
        {"too large", large, false, "larger than 16 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path file = values(L"alpha");
        temp.write(L"game/trevn/data/alpha/settings.toml", c.bytes);
        UniqueHandle held;
        if (c.held) {
            // Share mode 0 keeps out readers too, unlike FILE_SHARE_READ. The handle must be open
            // before open_app(), since the values file is read there.
            held.reset(CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(held);
        }
        auto app = open_app();
        const std::size_t a = row_of(*app, "alpha");
        const PluginRecord& record = app->plugin_records[a];
        EXPECT_EQ(record.values_file_problem.rfind(c.problem, 0), 0u) << record.values_file_problem;
        EXPECT_EQ(app->plugins_view->rows[a].settings[kSpeed].value, "3");  // the default shown

        apply(*app, {setting("alpha", "show", "false"), setting("alpha", "speed", "5")});
        EXPECT_EQ(app->message_title, "The settings were not saved");
        EXPECT_NE(app->message_text.find("trevn/data/alpha/settings.toml"), std::string::npos)
            << app->message_text;
        // Bools are kept in the integer field, so 1 is show's default, true: the refused edit did
        // not reach the record either.
        EXPECT_EQ(app->plugin_records[a].values[kShow].integer, 1);
        app->open_message = false;
        EXPECT_FALSE(app->save_plugin_settings(a));
        // The handle has to go first: while it is open the test cannot read the file back and the
        // reset below could not delete it.
        held.reset();
        EXPECT_EQ(read(file), c.bytes);

        // The notice's reset, confirmed: the file goes and the defaults can be changed again.
        app->ask_reset_values_file(a);
        ASSERT_TRUE(app->plugins_tab.confirm);
        EXPECT_EQ(app->plugins_tab.confirm->title, "Reset the settings of Plugin alpha");
        // Runs what the confirm button would run. The reset also clears the recorded problem,
        // which is why the edit after it is accepted without opening the application again.
        app->plugins_tab.confirm->action();
        EXPECT_FALSE(test::TempFolder::exists(file));
        EXPECT_EQ(app->plugin_records[a].values_file_problem, "");
        apply(*app, {setting("alpha", "speed", "5")});
        EXPECT_NE(read(file).find("speed = 5"), std::string::npos) << read(file);
        std::filesystem::remove(file);
    }
}

// A values file whose folder is a link (a junction, or under Wine a Unix symbolic link) is
// neither written nor reset through it, as the install plans refuse such a way.
TEST_F(ManagerPluginsHost, AValuesFileBehindALinkIsNeverWritten) {
    const std::filesystem::path elsewhere = temp.path() / L"elsewhere";
    const std::filesystem::path link = temp.path() / L"game/trevn/data/alpha";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::remove_all(link);
    std::filesystem::create_directories(link.parent_path());
    temp.write(L"elsewhere/settings.toml", "speed = 4\n");
    // A junction is tried first. A Unix link counts only where the probe says it appears as a
    // reparse point; elsewhere it would look like a plain folder and the test would prove nothing,
    // so it is skipped.
    bool linked = lacks_junctions().empty() && make_junction(link, elsewhere) == 0;
    if (!linked && fs_probe().unix_symlink_is_reparse) linked = make_unix_symlink(link, elsewhere);
    if (!linked) {
        GTEST_SKIP() << lacks_junctions() << ", nor a Unix link that is a reparse point";
    }
    auto app = open_app();
    const std::size_t a = row_of(*app, "alpha");
    apply(*app, {setting("alpha", "speed", "5")});
    EXPECT_EQ(app->message_title, "The settings were not saved");
    EXPECT_EQ(app->message_text, "trevn/data/alpha is a link; Trevn does not follow links");
    // Read by the target's own path, so this checks the file behind the link and not the link.
    EXPECT_EQ(read(elsewhere / L"settings.toml"), "speed = 4\n");

    app->open_message = false;
    // Calls the reset directly, without the question, to show that the refusal is in the reset
    // itself.
    app->reset_values_file("alpha", app->plugin_records[a].values_path);
    EXPECT_TRUE(app->open_message);
    EXPECT_EQ(read(elsewhere / L"settings.toml"), "speed = 4\n");
    if (fs_probe().under_wine && !lacks_junctions().empty()) {
        remove_unix_symlink(link);
    } else {
        // RemoveDirectoryW on a junction removes only the junction and leaves the folder it points
        // to alone.
        RemoveDirectoryW(link.c_str());
    }
}

// A stored value outside limits that changed since is shown as stored with its note; saving
// another setting refuses instead of dropping it, and only changing it writes it.
TEST_F(ManagerPluginsHost, AStoredValueOutsideItsLimitsIsShownAndKept) {
    temp.write(L"game/trevn/data/alpha/settings.toml", "speed = 50\n");
    auto app = open_app();
    const std::size_t a = row_of(*app, "alpha");
    EXPECT_EQ(app->plugin_records[a].values[kSpeed].integer, 50);
    EXPECT_EQ(app->plugins_view->rows[a].settings[kSpeed].value, "50");
    ASSERT_EQ(app->plugin_records[a].value_problems.size(), 1u);
    EXPECT_NE(app->plugin_records[a].value_problems[0].find("50 is above the maximum 10"),
              std::string::npos);
    // A save covers all of the plugin's values, so the stored 50 stops it although only show was
    // changed. The file keeps its bytes, and the next edit, a speed within 1 to 10, clears the
    // way.
    apply(*app, {setting("alpha", "show", "false")});
    EXPECT_EQ(app->message_title, "Not saved");
    EXPECT_EQ(read(values(L"alpha")), "speed = 50\n");
    apply(*app, {setting("alpha", "speed", "9")});
    EXPECT_NE(read(values(L"alpha")).find("speed = 9"), std::string::npos);
}

TEST_F(ManagerPluginsHost, SavingUpdatesEveryRowOfTheId) {
    // The same plugin in a mod: a second row of the id, with the same values file.
    temp.write(L"user/mod/first/trevn/alpha/plugin.toml",
               test::plugin_manifest("alpha", test::kAlphaManifest));
    temp.write(L"user/mod/first/trevn/alpha/plugin.dll", "MZ");
    temp.write(L"user/mod/first/trevn/alpha/settings.toml", test::kAlphaSettings);
    auto app = open_app();
    std::vector<std::size_t> rows;
    // Looks through the rows by hand because row_of() gives a single index and here two rows share
    // the id.
    for (std::size_t i = 0; i < app->plugins_view->rows.size(); ++i) {
        if (app->plugins_view->rows[i].id == "alpha") rows.push_back(i);
    }
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_TRUE(app->plugin_records[rows[1]].schema);
    // The edit names the id, not a row, and both rows stand for the same values file; updating one
    // alone would leave the other showing 3.
    apply(*app, {setting("alpha", "speed", "9")});
    EXPECT_EQ(app->plugins_view->rows[rows[0]].settings[kSpeed].value, "9");
    EXPECT_EQ(app->plugins_view->rows[rows[1]].settings[kSpeed].value, "9");
    EXPECT_EQ(app->plugin_records[rows[1]].values[kSpeed].integer, 9);
}

TEST_F(ManagerPluginsHost, RemoveIsOfferedOnlyForThePlayersOwnPlugins) {
    auto app = open_app();
    ManagerApp::PluginsHost host(*app);
    struct Case {
        const char* id;
        bool offered;
    };
    // trevn-game and trevn-map are among the package's plugins and delta belongs to a mod, so none
    // of them may be removed here.
    for (const Case& c : {Case{"alpha", true}, Case{"beta", true}, Case{"trevn-game", false},
                          Case{"trevn-map", false}, Case{"delta", false}}) {
        const std::size_t row = row_of(*app, c.id);
        ASSERT_NE(row, ui::npos) << c.id;
        EXPECT_EQ(host.has_header_actions(row), c.offered) << c.id;
    }
    // The broken manifest puts this standard plugin in the player's group, so the group alone must
    // not decide whether removal is offered.
    EXPECT_EQ(app->plugins_view->rows[row_of(*app, "trevn-map")].group, ui::RowGroup::yours);
}

TEST_F(ManagerPluginsHost, RemoveAsksThenTakesTheFolderAway) {
    auto app = open_app();
    test::ImGuiHarness gui;
    ManagerApp::PluginsHost host(*app);
    // The window has a fixed place and size so that the click at (30, 20) lands on the button, and
    // the row is looked up anew for each frame drawn.
    const auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 100));
        ImGui::Begin("Header", nullptr, ImGuiWindowFlags_NoTitleBar);
        host.draw_header_actions(row_of(*app, "beta"));
        ImGui::End();
    };
    gui.click(ImVec2(30, 20), draw);
    ASSERT_TRUE(app->plugins_tab.confirm);
    const ui::Confirm& confirm = *app->plugins_tab.confirm;
    EXPECT_EQ(confirm.title, "Remove the plugin");
    EXPECT_EQ(confirm.button, "Remove");
    EXPECT_EQ(
        confirm.lines,
        std::vector<std::string>{
            "Remove the folder trevn/plugins/beta? Its settings and data in trevn/data stay."});
    // Removal is not a change to a list or a setting, so the question carries an action and no
    // edits.
    EXPECT_TRUE(confirm.edits.empty());
    ASSERT_TRUE(confirm.action);
    confirm.action();
    EXPECT_FALSE(app->open_message) << app->message_text;
    EXPECT_FALSE(test::TempFolder::exists(game() / L"trevn/plugins/beta"));
    settle(*app);
    // The folder is gone as soon as the action ends, but the row goes only with the refresh, hence
    // the settle() before this check.
    EXPECT_EQ(row_of(*app, "beta"), ui::npos);
}

TEST_F(ManagerPluginsHost, RemovalIsRefusedWhileTheGameRuns) {
    auto app = open_app();
    EXPECT_FALSE(app->game_running);  // the flag has not seen the game yet
    start_game();
    app->ask_remove("beta");
    // The application's flag is still false here, so the action must look for the process itself;
    // it then sets the flag, as checked below.
    app->plugins_tab.confirm->action();
    EXPECT_EQ(app->message_title, "Nothing changed");
    EXPECT_EQ(app->message_text, "EU4 is running from this folder. Close it first.");
    EXPECT_TRUE(app->game_running);
    EXPECT_TRUE(test::TempFolder::exists(game() / L"trevn/plugins/beta/plugin.toml"));
}

TEST_F(ManagerPluginsHost, RevocationLooksForTheRunningGameItself) {
    auto app = open_app();
    ASSERT_EQ(app->snapshot->diagnosis->mod_plugins.size(), 1u);
    // A failed ASSERT inside the helper returns only from the helper; this wrapper ends the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(approve_delta(*app));
    // A copy, since the row belongs to the snapshot's diagnosis, which a refresh replaces.
    const ModPluginRow delta = app->snapshot->diagnosis->mod_plugins[0];
    ASSERT_EQ(delta.state, ApprovalState::approved);
    const std::string approved = read(game() / L"trevn/trust.toml");

    start_game();
    app->revoke_mod_approval(delta);
    EXPECT_EQ(app->message_title, "Nothing changed");
    EXPECT_TRUE(app->game_running);
    EXPECT_EQ(read(game() / L"trevn/trust.toml"), approved);

    stop_game();
    // Ending the process does not change the flag that the refused attempt set, so it is cleared
    // by hand before the second attempt.
    app->game_running = false;
    app->open_message = false;
    app->revoke_mod_approval(delta);
    EXPECT_FALSE(app->open_message) << app->message_text;
    EXPECT_TRUE(read_trust_toml(game() / L"trevn/trust.toml").approvals.empty());
    settle(*app);
    EXPECT_EQ(app->snapshot->diagnosis->mod_plugins[0].state, ApprovalState::pending);
}

TEST_F(ManagerPluginsHost, RebuildKeepsTheValuesInEffectAndSettlingLeavesNothingPending) {
    auto app = open_app();
    const std::size_t a = row_of(*app, "alpha");
    apply(*app, {toggle("alpha", "", 0, false), setting("alpha", "speed", "6")});
    // No last-start record: what was in effect before the change still is.
    ASSERT_FALSE(app->snapshot->last_start);
    const ui::PluginRow& row = app->plugins_view->rows[a];
    EXPECT_FALSE(row.next.on);
    EXPECT_TRUE(row.now.on);
    EXPECT_EQ(row.settings[kSpeed].value, "6");
    EXPECT_EQ(row.settings[kSpeed].value_now, "3");
    // The two are the plugin's switch (now on, next off) and speed (now 3, next 6).
    EXPECT_EQ(ui::total_pending(*app->plugins_view), 2u);
    EXPECT_TRUE(app->setting_buffers.empty());

    // Settling takes the next values as the ones in effect, so both differences vanish without
    // another write or refresh being needed in the test.
    app->settle_pending_changes();
    EXPECT_EQ(ui::total_pending(*app->plugins_view), 0u);
    EXPECT_FALSE(app->plugins_view->rows[a].now.on);
    EXPECT_EQ(app->plugins_view->rows[a].settings[kSpeed].value_now, "6");
}

TEST(ManagerPluginTexts, EditTargetsAndValueDisplayTexts) {
    EXPECT_EQ(edit_target(ui::make_switch_edit("alpha", "", 0, true)), "alpha");
    EXPECT_EQ(edit_target(ui::make_switch_edit("alpha", "borders", 1, true)), "alpha.borders");

    SettingDecl key;
    key.type = SettingType::Key;
    SettingDecl options;
    options.type = SettingType::Enum;
    options.values = {{"a", "Aye"}, {"b", ""}};
    SettingDecl number;
    number.type = SettingType::Float;
    struct Case {
        const SettingDecl* decl;
        SettingValue value;
        std::string shown;
    };
    // For an enum the integer is the option's index: 1 is b, whose empty label falls back to its
    // name, and 7 is past the two options and gives "?" rather than reading outside the list. In
    // 0x37B the low byte 0x7B is the Windows virtual-key code of F12, and the bits above it show
    // as Ctrl and Shift.
    const Case cases[] = {
        {&key, {0, 0.0, ""}, "no key"},  {&key, {0x37B, 0.0, ""}, "Ctrl+Shift+F12"},
        {&options, {0, 0.0, ""}, "Aye"}, {&options, {1, 0.0, ""}, "b"},
        {&options, {7, 0.0, ""}, "?"},   {&number, {0, 2.5, ""}, "2.5"},
    };
    for (const Case& c : cases) EXPECT_EQ(value_display_text(*c.decl, c.value), c.shown) << c.shown;
}

}  // namespace
}  // namespace trevn::manager
