/*
 * Checks how the overlay's State reads the loader's table and how those reads become the facts,
 * refusals and notices the player sees. The fixture points state().control at a ScriptedControl,
 * so a test scripts the loader's data, calls State or a snapshot refresh, then looks at the result
 * and at the log of slot calls. Much of it concerns older loaders, played by shortening single
 * records or the whole table. The last two tests cover the list helpers and need no table. The
 * current language is shared by the whole process, so its order of changes matters within a test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fstream>

#include "core/formats/messages.h"
#include "core/tests/temp_folder.h"
#include "frame_steps.h"
#include "overlay_fixture.h"
#include "overlay_state.h"
#include "panel_registry.h"
#include "plugin_texts.h"
#include "scripted_control.h"
#include "snapshot.h"
#include "ui/i18n/texts.h"
#include "ui_state.h"

namespace overlay::testing {
namespace {

using trevn::i18n::coded_with_texts;
using trevn::i18n::encode_message;

// Gives each test a fresh script that is already in place when the test body starts.
class Snapshot : public OverlayTest {
protected:
    // Stores the address of the table and not a copy, so a test may change the script or even
    // table.size afterwards and the next read sees it. The member is fully built by the time this
    // body runs.
    Snapshot() { state().control.store(&scripted.table); }

    ScriptedControl scripted;
};

TEST_F(Snapshot, TheOverlaysOwnLanguageReachesThePluginsTexts) {
    // The game in French, the overlay set to Japanese: a plugin's texts come from its own
    // Japanese file, each text it lacks in English; never in the game's French.
    scripted.language = "fr";
    // The loader knows French for both texts, so a fallback to the loader would show up as
    // "Supplément" or "Autre" in the checks below.
    scripted.translations["Extra"] = "Supplément";
    scripted.translations["Other"] = "Autre";
    const trevn::test::TempFolder plugins;
    std::filesystem::create_directories(plugins.path() / "sample" / "translations");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before load_plugin_texts reads it.
    std::ofstream(plugins.path() / "sample" / "translations" / "ja.toml")
        << "status = \"checked\"\n[text]\n\"Extra\" = \"追加\"\n";
    State& s = state();
    load_plugin_texts(plugins.path(), trevn::i18n::Language::japanese);
    // Marks the language as the overlay's own choice. The current language is then set to match
    // the one the texts were loaded for.
    s.own_language.store(true);
    trevn::i18n::set_current_language(trevn::i18n::Language::japanese);
    EXPECT_EQ(s.translate("sample", "Extra"), "追加");
    // "Other" is missing from ja.toml and has a French text in the loader; English is expected.
    EXPECT_EQ(s.translate("sample", "Other"), "Other");
    // No file was written for this plugin, so its text stays English although "sample" has a
    // translation of the same words. The same goes for a plugin from a mod, checked next.
    EXPECT_EQ(s.translate("elsewhere", "Extra"), "Extra");
    EXPECT_EQ(s.translate_mod_plugin(0, "Extra"), "Extra");
}

TEST_F(Snapshot, PluginFieldsPastTheWrittenSizeReadAsAbsent) {
    // Each case names a record length and which groups of fields a record of that length still
    // holds.
    struct Case {
        std::uint32_t written;
        bool mod_fields;
        bool message;
        bool opt_ins;
    };
    // The lengths grow by 8 bytes, and each step adds a group: at 88 the record ends before the
    // mod fields, 96 adds mod_name and from_mod, 104 adds the coded message, 112 adds both opt-in
    // flags.
    for (const Case c : {Case{88, false, false, false}, Case{96, true, false, false},
                         Case{104, true, true, false}, Case{112, true, true, true}}) {
        SCOPED_TRACE(c.written);
        // Every field is filled in for each case, so a value missing from the result can come from
        // the written length alone.
        ScriptedPlugin plugin;
        plugin.id = "sample-mod-plugin";
        plugin.state = "skipped";
        plugin.reason = "plugin.toml not found";
        plugin.mod_name = "Sample Mod";
        plugin.from_mod = true;
        // The message is one encoded string holding a code and its texts; the reader is expected
        // to get the code back out of it.
        plugin.reason_message = encode_message(coded_with_texts("manifest_missing", {"x"}));
        plugin.ironman_opt_in = plugin.multiplayer_opt_in = true;
        plugin.written = c.written;
        scripted.plugins = {plugin};

        const std::vector<PluginFacts> plugins = state().read_plugins();
        ASSERT_EQ(plugins.size(), 1u);
        EXPECT_EQ(plugins[0].id, "sample-mod-plugin");
        EXPECT_EQ(plugins[0].reason, "plugin.toml not found");
        // A field past the end has to read as empty or false, although the script holds a value
        // for it.
        EXPECT_EQ(plugins[0].mod_name, c.mod_fields ? "Sample Mod" : "");
        EXPECT_EQ(plugins[0].from_mod, c.mod_fields);
        EXPECT_EQ(plugins[0].message.code, c.message ? "manifest_missing" : "");
        EXPECT_EQ(plugins[0].allow_ironman, c.opt_ins);
        EXPECT_EQ(plugins[0].allow_multiplayer, c.opt_ins);
        // Without the message the English reason is what the player reads.
        if (!c.message) {
            EXPECT_EQ(plugins[0].reason_text(), "plugin.toml not found");
        }
    }
}

TEST_F(Snapshot, TrailingFieldsOfTheOtherRecords) {
    ScriptedModule module;
    module.key = "sample.extra";
    module.name = "Extra";
    module.group = "Display";
    ScriptedPlugin plugin;
    plugin.id = "sample";
    // The same module twice: the first is written whole and the second cut at 72 bytes, so one
    // read compares both lengths. The mod plugins and settings below follow the same pattern.
    plugin.modules = {module, module};
    plugin.modules[1].written = 72;
    scripted.plugins = {plugin};
    ScriptedModPlugin mod;
    mod.id = "from-mod";
    mod.status = "waits for approval";
    mod.status_message = encode_message(coded_with_texts("approval_pending", {}));
    scripted.mod_plugins = {mod, mod};
    // At 168 bytes the record ends before status_message, so the reader has the plain status text
    // to fall back on.
    scripted.mod_plugins[1].written = 168;
    ScriptedSetting setting;
    setting.name = "speed";
    setting.module = 2;
    setting.advanced = setting.affects_gameplay = setting.locked = true;
    scripted.settings["sample"] = {setting, setting};
    // At 104 bytes the setting loses its module number and the three flags after it, all of which
    // are set to values unlike their defaults.
    scripted.settings["sample"][1].written = 104;

    const std::vector<PluginFacts> plugins = state().read_plugins();
    ASSERT_EQ(plugins.size(), 1u);
    ASSERT_EQ(plugins[0].modules.size(), 2u);
    EXPECT_EQ(plugins[0].modules[0].group, "Display");
    EXPECT_EQ(plugins[0].modules[1].group, "");
    // The name lies before the cut, so it survives while the group is gone.
    EXPECT_EQ(plugins[0].modules[1].name, "Extra");

    const std::vector<ModPluginFacts> mods = state().read_mod_plugins();
    ASSERT_EQ(mods.size(), 2u);
    EXPECT_EQ(mods[0].message.code, "approval_pending");
    EXPECT_TRUE(mods[1].message.empty());
    EXPECT_EQ(mods[1].reason_text(), "waits for approval");
    // The index is the plugin's place in the loader's list; approve and revoke name the plugin to
    // the loader by it.
    EXPECT_EQ(mods[1].index, 1u);

    const std::optional<SettingFacts> full = state().read_setting("sample", 0);
    const std::optional<SettingFacts> short_record = state().read_setting("sample", 1);
    ASSERT_TRUE(full && short_record);
    EXPECT_EQ(full->module, 2);
    EXPECT_TRUE(full->advanced && full->gameplay && full->locked);
    // An absent module number must read as -1, meaning no module. A plain zeroed field would give
    // 0, which is the index of the first module.
    EXPECT_EQ(short_record->module, -1);
    EXPECT_FALSE(short_record->advanced || short_record->gameplay || short_record->locked);
}

TEST_F(Snapshot, ReadsStopAtTheFirstRefusal) {
    // A plugin list that ends at once, and a module the loader refuses half-way.
    EXPECT_TRUE(state().read_plugins().empty());
    // The whole log is compared, which also proves that an empty list costs one call and no module
    // or settings reads.
    EXPECT_EQ(scripted.calls, (std::vector<std::string>{"plugin_at 0"}));
    ScriptedPlugin plugin;
    plugin.id = "sample";
    plugin.modules.resize(3);
    // The module in the middle is refused. The third one could be written, but reading stops at
    // the second, so one module is expected and not two.
    plugin.modules[1].written = 0;
    scripted.plugins = {plugin};
    const std::vector<PluginFacts> plugins = state().read_plugins();
    ASSERT_EQ(plugins.size(), 1u);
    EXPECT_EQ(plugins[0].modules.size(), 1u);
    // More plugins from mods counted than the loader gives.
    scripted.mod_plugins.resize(2);
    // The count slot still says 2 while the second record is refused; the reader has to keep the
    // one it got and not add an empty entry.
    scripted.mod_plugins[1].written = 0;
    EXPECT_EQ(state().read_mod_plugins().size(), 1u);
}

TEST_F(Snapshot, EachSlotIsUsedOnlyWhenTheTableReachesIt) {
    scripted.language = "fr";
    scripted.translations["Extra"] = "Supplément";
    ScriptedModule module;
    module.key = "sample.extra";
    ScriptedPlugin plugin;
    plugin.id = "sample";
    plugin.modules = {module};
    scripted.plugins = {plugin};
    scripted.mod_plugins.resize(1);
    // The slot sets the size word itself when it answers, and the empty last field means there is
    // no reason against switching.
    scripted.switches[{"sample", 0}] = TrevnControlSwitch{24, 1, 1, 1, ""};
    scripted.next_starts["sample"] = ScriptedNextStart{};
    scripted.mod_next_starts[0] = ScriptedNextStart{};

    // Each case gives a table size and the groups of slots that a table of that size is expected
    // to offer.
    struct Case {
        std::uint64_t size;
        bool mod_plugins, language, translate, modules, switches, next_start;
    };
    // The sizes rise so that each of the first seven cases turns on one more group than the case
    // before, starting with none at 144. The size 272 adds nothing to 264. The last case has a
    // large 64-bit value but 152 in its low half, so it must act like the 152 case.
    const Case cases[] = {
        {144, false, false, false, false, false, false},
        {152, true, false, false, false, false, false},
        {160, true, true, false, false, false, false},
        {184, true, true, true, false, false, false},
        {216, true, true, true, true, false, false},
        {248, true, true, true, true, true, false},
        {264, true, true, true, true, true, true},
        {272, true, true, true, true, true, true},
        // Only the low 32 bits of the size word count, as at the load.
        {(std::uint64_t{1} << 32) | 152, true, false, false, false, false, false},
    };
    const State& s = state();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Just the size word changes; the slot pointers past it stay filled in. A slot used beyond
        // the size would therefore answer and make a check fail, instead of crashing on a null
        // pointer.
        scripted.table.size = c.size;
        EXPECT_EQ(s.read_plugins().size(), 1u) << "the first slots need only a table";
        EXPECT_EQ(s.read_mod_plugins().size(), c.mod_plugins ? 1u : 0u);
        // The script says French throughout, so English here shows that the language slot was not
        // used.
        EXPECT_EQ(s.language(),
                  c.language ? trevn::i18n::Language::french : trevn::i18n::Language::english);
        EXPECT_EQ(s.translate("sample", "Extra"), c.translate ? "Supplément" : "Extra");
        EXPECT_EQ(s.translate_mod_plugin(0, "Extra"), c.translate ? "Supplément" : "Extra");
        EXPECT_EQ(s.read_plugins()[0].modules.size(), c.modules ? 1u : 0u);
        EXPECT_EQ(s.read_switch("sample", 0).has_value(), c.switches);
        EXPECT_EQ(s.has_switches(), c.switches);
        EXPECT_EQ(s.next_start_of("sample").has_value(), c.next_start);
        EXPECT_EQ(s.next_start_at(0).has_value(), c.next_start);
        // An empty string means the edit went through. The switch is turned off in the script, but
        // later rounds check just that a switch can be read, so the cases do not disturb each
        // other.
        EXPECT_EQ(s.set_switch("sample", 0, false),
                  c.switches ? "" : "this Trevn cannot change switches in the game");
        // A default ModPluginFacts will do, because the scripted slot answers whatever index and
        // hash it is sent.
        const ModPluginFacts mod;
        EXPECT_EQ(s.approve(mod), c.mod_plugins ? "" : "this Trevn has no plugins from mods");
        EXPECT_EQ(s.revoke(mod), c.mod_plugins ? "" : "this Trevn has no plugins from mods");
    }
}

TEST_F(Snapshot, WithoutTheLoadersTableEveryOperationFallsBack) {
    // A language other than English is needed twice below: to show that language() falls back to
    // English and not to the current language, and to give the translated refusals a text that
    // differs from the English one.
    trevn::i18n::set_current_language(trevn::i18n::Language::german);
    // Replaces the table the fixture put in place, so the reads have no loader to ask. Each must
    // give an empty or zero result.
    state().control.store(nullptr);
    const State& s = state();
    const TrevnControlStatus status = s.read_status();
    EXPECT_EQ(status.plugins_loaded, 0u);
    EXPECT_EQ(status.loader_version, nullptr);
    EXPECT_TRUE(s.read_plugins().empty());
    EXPECT_TRUE(s.read_mod_plugins().empty());
    EXPECT_TRUE(s.read_log_problems().empty());
    EXPECT_FALSE(s.read_newest_crash());
    EXPECT_EQ(s.read_log_tail(10), "");
    EXPECT_EQ(s.setting_count("x"), 0);
    EXPECT_FALSE(s.read_setting("x", 0));
    EXPECT_EQ(s.translate("x", "Speed"), "Speed");
    EXPECT_EQ(s.language(), trevn::i18n::Language::english);
    // The loader's own missing table is not translated where it is shown; the others are.
    const TrevnControlValue value{};
    // These four edits need no more than a table, so they share the refusal for a missing one.
    // Switches and plugins from mods have their own refusals, checked after the loop.
    for (const std::string& refusal : {s.disable_plugin("x"), s.set_setting("x", 0, value),
                                       s.set_setting_text("x", 0, "a"), s.reset_setting("x", 0)}) {
        EXPECT_EQ(refusal, "no trevn.control");
        EXPECT_EQ(shown_refusal(refusal), "no trevn.control");
    }
    const std::string no_switches = s.set_switch("x", 0, true);
    EXPECT_EQ(no_switches, "this Trevn cannot change switches in the game") << "the log's English";
    EXPECT_EQ(shown_refusal(no_switches),
              trevn::i18n::tr("this Trevn cannot change switches in the game"));
    // Without this the check above could pass with no translation at all, since tr() gives the
    // English text back for a text it cannot translate.
    EXPECT_NE(shown_refusal(no_switches), no_switches);
    const std::string no_mod_plugins = s.approve(ModPluginFacts{});
    EXPECT_EQ(no_mod_plugins, "this Trevn has no plugins from mods");
    EXPECT_EQ(shown_refusal(no_mod_plugins),
              trevn::i18n::tr("this Trevn has no plugins from mods"));
}

TEST_F(Snapshot, RefusalTexts) {
    // One answer of the loader, the English refusal it leads to and what a Polish player sees. An
    // empty refusal means the edit is not refused.
    struct Case {
        TrevnResult result;
        bool ok;
        const char* message;
        std::string refusal;
        std::string polish;  // as a Polish player reads it
    };
    // An answer of TREVN_OK with ok false is a refusal just when it carries a message, and that
    // message gets the overlay's own opening words. Any other result shows the loader's message as
    // it is, or the number when there is none: 8 with no text becomes "refused (8)".
    const Case cases[] = {
        {TREVN_OK, true, "", "", ""},
        {TREVN_OK, true, "written", "", ""},
        {TREVN_OK, false, "", "", ""},
        // A values file not written; "x" is no path the loader names, so its reason stays.
        {TREVN_OK, false, "cannot write x (error 5)",
         "The settings were not saved: cannot write x (error 5)",
         "Ustawienia nie zostały zapisane: cannot write x (error 5)"},
        {11, false, "no such plugin", "no such plugin", "no such plugin"},
        {8, false, "", "refused (8)", "odmowa (8)"},
        {-1, false, "", "refused (-1)", "odmowa (-1)"},
        // The loader's words that only look like the overlay's stay its own.
        {11, false, "refused (x)", "refused (x)", "refused (x)"},
    };
    for (const Case& c : cases) {
        TrevnControlAnswer answer{};
        answer.ok = c.ok ? 1 : 0;
        std::snprintf(answer.message, sizeof answer.message, "%s", c.message);
        // The refusal is made while the language is English, then shown in both languages. That
        // keeps the stored text fit for the log and leaves the translation to the moment it is
        // displayed.
        const std::string refusal = refusal_text(c.result, answer);
        EXPECT_EQ(refusal, c.refusal) << c.result << " " << c.message;
        EXPECT_EQ(shown_refusal(refusal), refusal) << "English as the loader words it";
        trevn::i18n::set_current_language(trevn::i18n::Language::polish);
        EXPECT_EQ(shown_refusal(refusal), c.polish) << c.result << " " << c.message;
        // Back to English for the next case, whose first check on shown_refusal expects the text
        // unchanged.
        trevn::i18n::set_current_language(trevn::i18n::Language::english);
    }
    // A message that fills its whole array is read only that far.
    TrevnControlAnswer full{};
    // The array is filled to its last byte and has no terminator, so the reader has to stop at its
    // length; the expected text is exactly 256 letters.
    std::fill(std::begin(full.message), std::end(full.message), 'm');
    EXPECT_EQ(refusal_text(1, full), std::string(256, 'm'));
    // Through an editing slot, in English and as the player reads it.
    trevn::i18n::set_current_language(trevn::i18n::Language::french);
    scripted.answers["set_setting_text"] = ScriptedAnswer{TREVN_OK, false, "disk full"};
    const std::string refusal = state().set_setting_text("sample", 1, "abc");
    EXPECT_EQ(refusal, "The settings were not saved: disk full");
    // French puts a narrow space before the colon.
    EXPECT_EQ(shown_refusal(refusal),
              std::string(trevn::i18n::tr("The settings were not saved")) + "\u202F: disk full");
    // The edit reached the loader with its plugin, index and text intact, so the refusal came from
    // the slot's answer and not from an earlier check.
    EXPECT_EQ(scripted.calls.back(), "set_setting_text sample 1 abc");
}

TEST_F(Snapshot, RefreshesAreASecondApartUnlessForced) {
    UiState& ui = ui_state();
    // The time is passed in, so the test needs no waiting. One "status" call in the log stands for
    // one refresh.
    refresh_snapshot_at(false, 50000);
    EXPECT_EQ(scripted.count("status"), 1u);
    EXPECT_EQ(ui.last_refresh_ms, 50000u);
    refresh_snapshot_at(false, 50999);
    EXPECT_EQ(scripted.count("status"), 1u) << "999 ms later";
    // A forced refresh ignores the wait and also moves the mark from 50000 to 50999. The next
    // unforced call at 51999 is then exactly 1000 ms later, which is just enough.
    refresh_snapshot_at(true, 50999);
    EXPECT_EQ(scripted.count("status"), 2u);
    refresh_snapshot_at(false, 51999);
    EXPECT_EQ(scripted.count("status"), 3u) << "a second later";
    // A refresh asked for with the view dirty is forced.
    ui.view_dirty = true;
    // The flag is passed as the force argument, and the refresh is expected to clear it, so one
    // change of the view leads to one forced refresh.
    refresh_snapshot(ui.view_dirty);
    EXPECT_EQ(scripted.count("status"), 4u);
    EXPECT_FALSE(ui.view_dirty);
}

TEST_F(Snapshot, TheCrashIsReadOnceAndStays) {
    ScriptedCrash crash;
    // An empty item and a stray space at the end are included on purpose; the expected list has
    // three clean names.
    crash.plugins = "alpha, beta,, gamma ";
    crash.text_path = L"C:\\trevn\\crashes\\x.txt";
    scripted.crash = crash;
    refresh_snapshot_at(true, 1);
    // The loader no longer reports a crash at the second refresh. The facts must still be there,
    // and the count of 1 shows that the loader was not asked again.
    scripted.crash.reset();
    refresh_snapshot_at(true, 2);
    EXPECT_EQ(scripted.count("newest_crash"), 1u);
    const std::optional<CrashFacts>& kept = ui_state().crash;
    ASSERT_TRUE(kept);
    // The script's default crash level arrives as the cause.
    EXPECT_EQ(kept->cause, "in_plugin_code");
    EXPECT_EQ(kept->plugins, (std::vector<std::string>{"alpha", "beta", "gamma"}));
    EXPECT_TRUE(kept->is_new);
}

TEST_F(Snapshot, TheApprovalsNoticeClosesOnceNothingWaits) {
    ScriptedModPlugin mod;
    mod.id = "from-mod";
    scripted.mod_plugins = {mod};
    UiState& ui = ui_state();
    // Two notices are queued in this order, so index 0 below is the approvals notice and index 1
    // is one that approvals must leave alone.
    for (const char* id : {"approvals", "not-loaded"}) {
        QueuedNotice queued;
        queued.notice.id = id;
        ui.start_notices.push_back(queued);
    }
    // Forced, because the two refreshes in this test are 1 ms apart and the second would otherwise
    // be held back.
    refresh_snapshot_at(true, 1);
    EXPECT_FALSE(ui.start_notices[0].closed);
    // Approved for the next start (through the service, as the Plugins tab does).
    EXPECT_EQ(state().approve(ui.mod_plugins[0]), "");
    // Sends the plugin's index and the hash that was read with it; "ABCD" is the script's default
    // hash.
    EXPECT_EQ(scripted.calls.back(), "approve 0 ABCD");
    refresh_snapshot_at(true, 2);
    EXPECT_TRUE(ui.start_notices[0].closed);
    EXPECT_FALSE(ui.start_notices[1].closed);
}

// The loader answers an empty text when it fails inside: the English text stands, never a
// blank label.
TEST_F(Snapshot, AnEmptyTranslationFallsBackToEnglish) {
    // A text with a real translation is checked beside the empty one, so the fallback cannot pass
    // by ignoring the loader's translations altogether.
    scripted.translations["Speed"] = "速度";
    scripted.translations["Volume"] = "";
    EXPECT_EQ(state().translate("sample", "Speed"), "速度");
    EXPECT_EQ(state().translate("sample", "Volume"), "Volume");
    EXPECT_EQ(state().translate_mod_plugin(0, "Volume"), "Volume");
}

// Items are split at each comma, spaces around them are cut and empty items dropped. In the last
// case the space inside "a b" stays, and so does the tab before the second c, as tabs are not
// trimmed.
TEST(SplitCommaList, Items) {
    EXPECT_EQ(split_comma_list(""), std::vector<std::string>{});
    EXPECT_EQ(split_comma_list(" , ,"), std::vector<std::string>{});
    EXPECT_EQ(split_comma_list("a"), std::vector<std::string>{"a"});
    EXPECT_EQ(split_comma_list(" a b ,c,\tc "), (std::vector<std::string>{"a b", "c", "\tc"}));
}

// The authors and the other mods the loader joins with ", " reach the player joined as their
// language joins a list: not "Ann, Bo" in Japanese, but "Ann、Bo".
TEST(ListInLanguage, TheLoadersListsTakeTheLanguagesSeparator) {
    struct Case {
        trevn::i18n::Language language;
        const char* joined;
        const char* shown;
    };
    // Just a comma followed by a space separates items: "Rome,Reborn, Bo" is two names, and the
    // bare comma in the first stays. German keeps ", ", while a single name and an empty list come
    // through unchanged.
    const Case cases[] = {
        {trevn::i18n::Language::japanese, "Ann, Bo", "Ann\u3001Bo"},
        {trevn::i18n::Language::chinese_simplified, "Ann, Bo, Cy",
         "Ann\u3001Bo\u3001"
         "Cy"},
        {trevn::i18n::Language::chinese_traditional, "Rome,Reborn, Bo",
         "Rome,Reborn\u3001"
         "Bo"},
        {trevn::i18n::Language::german, "Ann, Bo", "Ann, Bo"},
        {trevn::i18n::Language::japanese, "Ann", "Ann"},
        {trevn::i18n::Language::japanese, "", ""},
    };
    // This test does not use the Snapshot fixture, so it saves the language itself and puts it
    // back at the end. The checks in the loop do not end the test when they fail, so the last line
    // is still reached.
    const trevn::i18n::Language before = trevn::i18n::current_language();
    for (const Case& c : cases) {
        trevn::i18n::set_current_language(c.language);
        EXPECT_EQ(list_in_language(c.joined), c.shown) << c.joined;
    }
    trevn::i18n::set_current_language(before);
}

}  // namespace
}  // namespace overlay::testing
