/*
 * Checks how plain fact structs become the notices shown at the start of the game and during a
 * session, down to the wording, order, buttons and limits on list length. The tests up to the
 * fixture fill StartFacts, CrashFacts or SessionFacts by hand and compare what start_notices,
 * explain_crash, session_notices and acting_ids return, so they need no host. The fixture tests go
 * one layer up: a scripted control table supplies the facts, post_start_notices or
 * post_session_notices reads them, and the result is looked up in the shared UiState. Sentences
 * are compared in English, so a test that switches the language has to switch it back.
 */
#include "start_notices.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/formats/messages.h"
#include "frame_steps.h"
#include "overlay_fixture.h"
#include "overlay_state.h"
#include "scripted_control.h"
#include "ui/i18n/texts.h"
#include "ui_state.h"

namespace overlay::testing {
namespace {

using trevn::i18n::coded_with_texts;
using trevn::i18n::literal_message;

// With an empty code the message stays at its default and the notice has only the reason text to
// show. With a code, the coded message can be rendered in the current language and also decides
// which notice the plugin lands in.
PluginFacts plugin(const std::string& id, const std::string& state, const std::string& reason,
                   const std::string& code = {}) {
    PluginFacts facts;
    facts.id = id;
    facts.state = state;
    facts.reason = reason;
    if (!code.empty()) facts.message = coded_with_texts(code, {});
    return facts;
}

// Returns a copy, so it can be called directly on the temporary that start_notices returns. Only
// the first notice with the id is found; use ids() where order or duplicates matter.
std::optional<Notice> find(const std::vector<Notice>& notices, const std::string& id) {
    for (const Notice& notice : notices) {
        if (notice.id == id) return notice;
    }
    return std::nullopt;
}

// Keeps the order of the notices, so comparing the result checks their sequence as well as their
// presence.
std::vector<std::string> ids(const std::vector<Notice>& notices) {
    std::vector<std::string> found;
    for (const Notice& notice : notices) found.push_back(notice.id);
    return found;
}

std::vector<std::string> labels(const Notice& notice) {
    std::vector<std::string> found;
    for (const NoticeAction& action : notice.actions) found.push_back(action.label);
    return found;
}

// The order of the plugins matters: explain_crash makes the first one its subject and puts the
// rest in "(also ...)". The crash is new by default, which is what gives it a notice of its own.
CrashFacts crash_in(std::vector<std::string> plugins, const std::string& cause = "in_plugin_code") {
    CrashFacts crash;
    crash.name = "crash-1";
    crash.cause = cause;
    crash.plugins = std::move(plugins);
    crash.is_new = true;
    return crash;
}

// A loaded plugin and one the player has turned off are both normal, so neither is worth a notice.
TEST(StartNotices, NothingToSay) {
    StartFacts facts;
    facts.plugins = {plugin("trevn-game", "loaded", ""), plugin("off-one", "skipped", "off")};
    facts.plugins[1].off_now = true;
    EXPECT_TRUE(start_notices(facts).empty());
}

TEST(StartNotices, NotLoadedListsAndTitles) {
    struct Case {
        int failed;
        int skipped;
        std::string title;
        std::size_t lines;
        std::string last;
    };
    // The title counts every plugin, while the list stops at six and adds one line for the rest.
    // Six plugins therefore give 6 lines, seven give 6 + "and 1 more" = 7 lines, and nine also
    // give 7 lines, ending in "and 3 more".
    const Case cases[] = {
        {0, 1, "1 plugin was not loaded", 1, "skipped-0: needs trevn-game"},
        {1, 1, "2 plugins were not loaded", 2, "skipped-0: needs trevn-game"},
        {3, 3, "6 plugins were not loaded", 6, "skipped-2: needs trevn-game"},
        {4, 3, "7 plugins were not loaded", 7, "and 1 more"},
        {0, 9, "9 plugins were not loaded", 7, "and 3 more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        StartFacts facts;
        for (int i = 0; i < c.failed; ++i) {
            facts.plugins.push_back(
                plugin("failed-" + std::to_string(i), "failed", "load returned 10"));
        }
        for (int i = 0; i < c.skipped; ++i) {
            facts.plugins.push_back(
                plugin("skipped-" + std::to_string(i), "skipped", "needs trevn-game"));
        }
        const std::vector<Notice> notices = start_notices(facts);
        // ASSERT rather than EXPECT, because the checks below index notices[0].
        ASSERT_EQ(ids(notices), std::vector<std::string>{"not-loaded"});
        EXPECT_EQ(notices[0].kind, 1);
        EXPECT_FALSE(notices[0].keep);
        EXPECT_EQ(notices[0].title, c.title);
        ASSERT_EQ(notices[0].lines.size(), c.lines);
        EXPECT_EQ(notices[0].lines.back(), c.last);
        // A failed plugin's line has "failed: " before its reason; a skipped one shows the reason
        // alone, as the last column of the cases shows.
        if (c.failed > 0) {
            EXPECT_EQ(notices[0].lines[0], "failed-0: failed: load returned 10");
        }
        EXPECT_EQ(labels(notices[0]), std::vector<std::string>{"Details"});
    }
}

// Each plugin but "other-reason" has one ground for being left out: it was skipped by the safe
// mode now in force, turned off, comes from a mod, or did load. Plugins from mods have the
// approvals notice instead.
TEST(StartNotices, WhoIsNotListedAsNotLoaded) {
    StartFacts facts;
    facts.safe_mode = true;
    facts.unfinished = 2;
    facts.plugins = {plugin("early-safe", "skipped", "safe mode", "safe_mode"),
                     plugin("other-reason", "skipped", "needs trevn-game"),
                     plugin("turned-off", "skipped", "turned off"),
                     plugin("from-a-mod", "skipped", "waits for approval"),
                     plugin("loaded-one", "loaded", "")};
    facts.plugins[2].off_now = true;
    facts.plugins[3].from_mod = true;
    const std::optional<Notice> not_loaded = find(start_notices(facts), "not-loaded");
    ASSERT_TRUE(not_loaded);
    EXPECT_EQ(not_loaded->lines, std::vector<std::string>{"other-reason: needs trevn-game"});
    // Outside safe mode a plugin skipped for "safe mode" is listed like any other.
    facts.safe_mode = false;
    // The same facts now give two lines, early-safe and other-reason: the code safe_mode excuses a
    // plugin only while facts.safe_mode is set.
    EXPECT_EQ(find(start_notices(facts), "not-loaded")->lines.size(), 2u);
}

TEST(StartNotices, ReasonTextsInThePlayersLanguage) {
    // The language is global state that outlives this test, which is why the last line sets
    // English again for the tests that compare English sentences.
    trevn::i18n::set_current_language(trevn::i18n::Language::german);
    StartFacts facts;
    facts.plugins = {plugin("a", "skipped", "safe mode", "safe_mode")};
    const std::optional<Notice> not_loaded = find(start_notices(facts), "not-loaded");
    ASSERT_TRUE(not_loaded);
    EXPECT_EQ(not_loaded->lines[0],
              "a: " + trevn::i18n::render(trevn::i18n::coded_message("safe_mode")));
    // Proves that the coded message wins over the plain reason. Without this check, a German text
    // equal to the English one would let the expectation above pass for either source.
    EXPECT_NE(not_loaded->lines[0], "a: safe mode");
    // French puts a narrow space before the colon that follows the id.
    trevn::i18n::set_current_language(trevn::i18n::Language::french);
    const std::string french = find(start_notices(facts), "not-loaded")->lines[0];
    EXPECT_TRUE(french.starts_with("a\u202F: ")) << french;
    trevn::i18n::set_current_language(trevn::i18n::Language::english);
}

// sym-a and wait-b appear twice but are counted and listed once, so both titles say 2. The codes
// symbols_build and symbols_builds share the waiting notice, and the last plugin is ignored
// despite its code because it loaded. The exact id list also shows that none of these plugins is
// repeated under "not-loaded".
TEST(StartNotices, UnknownBuildAndWaitingListsTakeEachIdOnce) {
    StartFacts facts;
    facts.plugins = {plugin("sym-a", "skipped", "unknown build", "build_unknown"),
                     plugin("sym-a", "skipped", "unknown build", "build_unknown"),
                     plugin("sym-b", "skipped", "unknown build", "build_unknown"),
                     plugin("wait-a", "skipped", "no addresses for this build", "symbols_build"),
                     plugin("wait-b", "skipped", "no addresses", "symbols_builds"),
                     plugin("wait-b", "skipped", "no addresses", "symbols_builds"),
                     plugin("loaded", "loaded", "", "symbols_build")};
    const std::vector<Notice> notices = start_notices(facts);
    EXPECT_EQ(ids(notices), (std::vector<std::string>{"unknown-build", "waiting-for-build"}));
    const Notice& unknown = notices[0];
    EXPECT_EQ(unknown.kind, 1);
    // Both build notices set keep, while the general "not-loaded" notice does not.
    EXPECT_TRUE(unknown.keep);
    EXPECT_EQ(unknown.title, "2 plugins were not loaded");
    EXPECT_EQ(unknown.lines,
              (std::vector<std::string>{"eu4.exe is not a build Trevn knows (EU4 updated?): "
                                        "plugins that need game addresses are skipped, the "
                                        "others load.",
                                        "sym-a, sym-b"}));
    const Notice& waiting = notices[1];
    EXPECT_TRUE(waiting.keep);
    EXPECT_EQ(waiting.title, "2 plugins wait for this game version");
    EXPECT_EQ(waiting.lines.back(), "wait-a, wait-b");
    EXPECT_EQ(labels(waiting), std::vector<std::string>{"Details"});

    // Leaves only the first sym-a, which switches the title to the singular and drops the waiting
    // notice.
    facts.plugins.resize(1);
    EXPECT_EQ(start_notices(facts)[0].title, "1 plugin was not loaded");
    EXPECT_EQ(waiting_title(1), "1 plugin waits for this game version");
}

// One plugin with the GOG code is enough to replace the general sentence with that plugin's own
// reason text. The id line is unaffected and still names the plugins of both codes.
TEST(StartNotices, TheGogMessageReplacesTheGeneralLine) {
    StartFacts facts;
    facts.plugins = {plugin("sym-a", "skipped", "unknown build", "build_unknown"),
                     plugin("sym-b", "skipped", "unknown GOG build", "build_unknown_gog")};
    const std::optional<Notice> unknown = find(start_notices(facts), "unknown-build");
    ASSERT_TRUE(unknown);
    ASSERT_EQ(unknown->lines.size(), 2u);
    EXPECT_EQ(unknown->lines[0], facts.plugins[1].reason_text());
    EXPECT_NE(unknown->lines[0].find("GOG"), std::string::npos) << unknown->lines[0];
    EXPECT_EQ(unknown->lines[1], "sym-a, sym-b");
}

TEST(StartNotices, CrashNoticeAndItsDisableButtons) {
    struct Case {
        const char* name;
        CrashFacts crash;
        std::vector<std::string> buttons;
    };
    // A disable button needs a cause that puts the crash in the plugin's code or change, a plugin
    // present in this start, and one not already off for the next. From alpha, gone, beta and off,
    // "gone" is missing from facts.plugins and "off" has off_next set, which leaves alpha and
    // beta. Being on the stack is too weak a cause for a button.
    const Case cases[] = {
        {"in code: plugins of this start not yet off",
         crash_in({"alpha", "gone", "beta", "off"}),
         {"Disable alpha at the next start", "Disable beta at the next start", "Crash report"}},
        {"in a change",
         crash_in({"beta"}, "in_plugin_change"),
         {"Disable beta at the next start", "Crash report"}},
        {"on the stack: no disable button",
         crash_in({"alpha"}, "plugin_on_stack"),
         {"Crash report"}},
        {"no plugin", crash_in({}, "no_plugin"), {"Crash report"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartFacts facts;
        facts.plugins = {plugin("alpha", "loaded", ""), plugin("beta", "loaded", ""),
                         plugin("off", "loaded", "")};
        facts.plugins[2].off_next = true;
        facts.crash = c.crash;
        const std::optional<Notice> crash = find(start_notices(facts), "crash");
        ASSERT_TRUE(crash);
        EXPECT_EQ(crash->kind, 1);
        EXPECT_EQ(crash->title, "The game crashed last time");
        EXPECT_EQ(labels(*crash), c.buttons);
        ASSERT_EQ(crash->lines.size(), 2u);
        // Compared with explain_crash itself, since the wording has its own test below.
        EXPECT_EQ(crash->lines[0], explain_crash(c.crash));
        EXPECT_EQ(crash->lines[1], "Report: trevn\\crashes\\crash-1.txt");
        for (const NoticeAction& action : crash->actions) {
            // The label is what the player reads and action.plugin is the id the action carries,
            // so the two must name the same plugin.
            if (action.kind == action_disable_plugin) {
                EXPECT_EQ(action.label, "Disable " + action.plugin + " at the next start");
            }
        }
    }
}

// A new crash gets its own notice after the safe mode one. Once is_new is false that notice goes,
// and the crash is told only as the second line of the safe mode notice. The number of starts in
// the text comes from unfinished.
TEST(StartNotices, ACrashShownBeforeIsOnlyExplainedBySafeMode) {
    StartFacts facts;
    facts.safe_mode = true;
    facts.unfinished = 3;
    facts.crash = crash_in({"alpha"});
    facts.crash->before_ready = true;
    std::vector<Notice> notices = start_notices(facts);
    EXPECT_EQ(ids(notices), (std::vector<std::string>{"safe-mode", "crash"}));
    // before_ready selects this title in place of "The game crashed last time".
    EXPECT_EQ(notices[1].title, "The previous start crashed before the game was ready");
    facts.crash->is_new = false;
    notices = start_notices(facts);
    ASSERT_EQ(ids(notices), std::vector<std::string>{"safe-mode"});
    const Notice& safe = notices[0];
    EXPECT_EQ(safe.kind, 2);
    EXPECT_EQ(safe.title, "Trevn safe mode");
    EXPECT_EQ(safe.lines,
              (std::vector<std::string>{
                  "The last 3 starts ended before the game was ready, so this start loads only "
                  "trevn-game and trevn-overlay. The next start loads every plugin again.",
                  "The crash was in plugin alpha's code."}));
    EXPECT_EQ(labels(safe), std::vector<std::string>{"Open the panel"});
}

TEST(StartNotices, Approvals) {
    // Fills in every field a line could use, so the approval state alone decides which of them
    // show up: only an update mentions approved_version, and only a conflict mentions extra_text2.
    const auto mod = [](const std::string& id, const std::string& version,
                        const std::string& approval) {
        ModPluginFacts facts;
        facts.id = id;
        facts.version = version;
        facts.mod_name = "Mod of " + id;
        facts.approval = approval;
        facts.can_approve = true;
        facts.approved_version = "0.9.0";
        facts.extra_text2 = "Other Mod";
        return facts;
    };
    StartFacts facts;
    facts.mod_plugins = {
        mod("new-one", "1.0.0", "pending"), mod("updated", "1.1.0", "update-pending"),
        mod("clash", "", "conflict"),       mod("fine", "1.0.0", "approved"),
        mod("shadow", "1.0.0", "shadowed"), mod("approved-now", "1.0.0", "pending"),
        mod("cannot", "1.0.0", "pending")};
    // Still "pending", but already approved for the next start, so there is nothing left to ask.
    // Together with the one that cannot be approved and the approved and shadowed ones, this
    // leaves 3 of 7 in the notice.
    facts.mod_plugins[5].approved_next = true;
    facts.mod_plugins[6].can_approve = false;
    std::vector<Notice> notices = start_notices(facts);
    ASSERT_EQ(ids(notices), std::vector<std::string>{"approvals"});
    EXPECT_EQ(notices[0].kind, 0);
    EXPECT_EQ(notices[0].title, "3 plugins from mods wait for your approval");
    // The clash has an empty version, and its line must not keep a gap where the version would
    // stand. The sentence about native code closes the list.
    EXPECT_EQ(notices[0].lines,
              (std::vector<std::string>{
                  "new-one 1.0.0 from mod 'Mod of new-one': new",
                  "updated 1.1.0 from mod 'Mod of updated': an update; the approved 0.9.0 runs",
                  "clash from mod 'Mod of clash': the same id as a plugin in Other Mod",
                  "Plugins are native code. Approved ones load from the next start."}));
    EXPECT_EQ(labels(notices[0]), std::vector<std::string>{"Review"});

    facts.mod_plugins.resize(1);
    EXPECT_EQ(start_notices(facts)[0].title, "1 plugin from a mod waits for your approval");
    // Eight entries give 6 plugin lines, "and 2 more" and the closing sentence, 8 lines in all.
    // They share one id and are still counted separately, unlike the plugins in the build notices.
    facts.mod_plugins.assign(8, mod("many", "1.0.0", "pending"));
    // Has to be a copy: the vector returned by start_notices is destroyed at the end of this
    // statement.
    const std::vector<std::string> lines = start_notices(facts)[0].lines;
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[6], "and 2 more");
}

TEST(ExplainCrash, Sentences) {
    struct Case {
        CrashFacts crash;
        std::string sentence;
    };
    // A summary that differs from the sentence built from the facts is quoted as the report's own
    // words.
    CrashFacts summarised = crash_in({"alpha"});
    summarised.summary = "An old report's own words";
    CrashFacts matching = crash_in({"alpha"});
    // The same text the facts would give in English, so the summary adds nothing and the built
    // sentence is used without "The report says".
    matching.summary = trevn::i18n::render_english(coded_with_texts("crash_in_code", {"alpha"}));
    // The cause picks the sentence, and the plugins after the first go into "(also ...)". A cause
    // that needs a plugin but has an empty list, and a cause that is not known, both end in "The
    // report names no plugin."
    const Case cases[] = {
        {crash_in({}, "no_plugin"), "No plugin was involved."},
        {crash_in({"alpha"}), "The crash was in plugin alpha's code."},
        {crash_in({"alpha", "beta", "gamma"}),
         "The crash was in plugin alpha's code (also beta, gamma)."},
        {crash_in({"alpha"}, "in_plugin_change"), "The crash was in plugin alpha's change."},
        {crash_in({"alpha", "beta"}, "in_plugin_change"),
         "The crash was in plugin alpha's change (also beta)."},
        {crash_in({"alpha"}, "plugin_on_stack"),
         "Plugin alpha was on the stack when the game crashed."},
        {crash_in({"alpha", "beta"}, "plugin_on_stack"),
         "Plugin alpha was on the stack when the game crashed (also beta)."},
        {crash_in({}, "in_plugin_code"), "The report names no plugin."},
        {crash_in({"alpha"}, "unknown_cause"), "The report names no plugin."},
        {summarised, "The report says: An old report's own words"},
        {matching, "The crash was in plugin alpha's code."},
    };
    for (const Case& c : cases) EXPECT_EQ(explain_crash(c.crash), c.sentence) << c.crash.cause;
}

TEST(SessionNotices, IronmanAndMultiplayer) {
    struct Case {
        const char* name;
        SessionFacts facts;
        std::vector<std::string> ids;
    };
    // The code is set in every case, so a text without it shows that it was left out on purpose
    // and not for want of a value.
    const auto facts = [](bool in_session, bool ironman, bool multiplayer, int acting) {
        SessionFacts session;
        session.in_session = in_session;
        session.ironman = ironman;
        session.multiplayer = multiplayer;
        session.acting_count = acting;
        session.code = "ABCD-EF01";
        return session;
    };
    // Nothing is shown outside a session, whatever the other flags say. Ironman needs at least one
    // acting plugin, while multiplayer is announced even with none; when both apply, ironman comes
    // first.
    const Case cases[] = {
        {"no session", facts(false, true, true, 2), {}},
        {"normal game", facts(true, false, false, 2), {}},
        {"ironman without acting plugins", facts(true, true, false, 0), {}},
        {"ironman", facts(true, true, false, 1), {"ironman"}},
        {"multiplayer", facts(true, false, true, 0), {"multiplayer"}},
        {"ironman multiplayer", facts(true, true, true, 2), {"ironman", "multiplayer"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ids(session_notices(c.facts)), c.ids) << c.name;

    SessionFacts ironman = facts(true, true, false, 1);
    // acting_count counts plugins, while acting lists ids, including those of modules. One plugin
    // with one module thus gives "1 plugin ... allowed it" in the first line but "allowed them" in
    // the second, which follows the number of ids.
    ironman.acting = {"sample-gameplay", "sample-gameplay.rules"};
    const Notice notice = session_notices(ironman)[0];
    EXPECT_FALSE(notice.closable);
    EXPECT_EQ(notice.title, "Ironman with gameplay plugins");
    EXPECT_EQ(notice.lines,
              (std::vector<std::string>{
                  "1 plugin that changes the game acts in this ironman game because you allowed "
                  "it. Achievements stay enabled, but such plugins may break Paradox's rules for "
                  "them.",
                  "Acting because you allowed them: sample-gameplay, sample-gameplay.rules"}));
    // Only the count changes. The first 40 characters reach past "plugins", "change" and "act",
    // the words that must switch to the plural.
    ironman.acting_count = 2;
    EXPECT_EQ(session_notices(ironman)[0].lines[0].substr(0, 40),
              "2 plugins that change the game act in th");

    // The multiplayer notice can be closed, the ironman one cannot.
    const Notice with = session_notices(facts(true, false, true, 3))[0];
    EXPECT_TRUE(with.closable);
    EXPECT_EQ(with.lines, std::vector<std::string>{
                              "Gameplay plugins: ABCD-EF01 (3 active). Every player should see "
                              "the same."});
    // With no acting plugin there is nothing to compare between players, so the code is not shown.
    EXPECT_EQ(session_notices(facts(true, false, true, 0))[0].lines,
              std::vector<std::string>{"No plugin that changes the game acts in this game."});
}

// A module acts if its plugin is loaded and the module affects gameplay, is on now and is not
// suspended. A plugin's own id is listed by the same idea, but separately from its modules.
TEST(SessionNotices, ActingIdsOfLoadedPlugins) {
    PluginFacts gameplay = plugin("gameplay", "loaded", "");
    gameplay.affects_gameplay = true;
    ModuleFacts on;
    on.qualified_id = "gameplay.rules";
    on.affects_gameplay = on.on_now = true;
    // off and held start as copies of the acting module and differ, besides the id, in one flag
    // each, so that flag is the only thing that can keep them out.
    ModuleFacts off = on;
    off.qualified_id = "gameplay.off";
    off.on_now = false;
    ModuleFacts held = on;
    held.qualified_id = "gameplay.held";
    held.suspended = true;
    gameplay.modules = {on, off, held};
    PluginFacts suspended = gameplay;
    suspended.id = "suspended";
    // Suspending the plugin removes its own id but not its module, which is why "suspended.rules"
    // is still expected.
    suspended.suspended = true;
    suspended.modules = {ModuleFacts{on}};
    suspended.modules[0].qualified_id = "suspended.rules";
    // Keeps the acting module of gameplay, so the result shows that a state other than "loaded"
    // shuts out the modules along with the plugin.
    PluginFacts failed = gameplay;
    failed.id = "failed";
    failed.state = "failed";
    EXPECT_EQ(acting_ids({gameplay, suspended, failed}),
              (std::vector<std::string>{"gameplay", "gameplay.rules", "suspended.rules"}));
}

// Puts the scripted table in place of the host's control before the test body runs. The member is
// constructed before the constructor body, so the stored address is already valid, and changes a
// test makes to scripted are seen by the next call.
class PostedNotices : public OverlayTest {
protected:
    PostedNotices() { state().control.store(&scripted.table); }
    ScriptedControl scripted;
};

TEST_F(PostedNotices, StartNoticesWaitForThePluginsAndArePostedOnce) {
    ScriptedPlugin failed;
    failed.id = "broken";
    failed.state = "failed";
    failed.reason = "load returned 10";
    ScriptedPlugin waiting;
    waiting.id = "waits";
    waiting.state = "skipped";
    // The control hands a message over in encoded form, so this also covers the way back to a
    // coded message, which has to keep its code for the plugin to count as waiting.
    waiting.reason_message = trevn::i18n::encode_message(coded_with_texts("symbols_build", {"x"}));
    scripted.plugins = {failed, waiting};
    scripted.status.plugins_loaded = 0;
    host.ints[kReleaseCheck] = 2;  // no release question in this test
    state().release_check.store(2);

    // While plugins_loaded is 0 the call only marks the overlay dirty and returns. The plugin list
    // is not even read, since states taken now could still change.
    post_start_notices(1000);
    EXPECT_TRUE(state().dirty.take()) << "asks again at the next frame";
    EXPECT_FALSE(ui_state().start_notices_posted);
    EXPECT_EQ(scripted.count("plugin_at"), 0u);

    scripted.status.plugins_loaded = 1;
    post_start_notices(2000);
    const UiState& ui = ui_state();
    EXPECT_TRUE(ui.start_notices_posted);
    ASSERT_EQ(ui.start_notices.size(), 2u);
    // The order is that of the kinds of notice, not of the plugins: "broken" comes first in the
    // list but its notice comes second.
    EXPECT_EQ(ui.start_notices[0].notice.id, "waiting-for-build");
    EXPECT_EQ(ui.start_notices[1].notice.id, "not-loaded");
    // The time is that of the call that posted, not of the first attempt at 1000.
    EXPECT_EQ(ui.start_notices[1].posted_ms, 2000u);
    // Counts the plugins waiting for the build, so the failed one is not included.
    EXPECT_EQ(ui.waiting_count, 1);
    EXPECT_EQ(lines_with("notice(s) at the start"),
              std::vector<std::string>{"info  2 notice(s) at the start"});
}

// Having nothing to say still completes the step: the posted flag is set although the list stays
// empty, and the log is left alone.
TEST_F(PostedNotices, NoLogLineWithoutANotice) {
    state().release_check.store(2);
    post_start_notices(1000);
    EXPECT_TRUE(ui_state().start_notices_posted);
    EXPECT_TRUE(ui_state().start_notices.empty());
    EXPECT_TRUE(lines_with("notice(s) at the start").empty());
}

TEST_F(PostedNotices, SessionNoticesFollowTheSession) {
    ScriptedPlugin gameplay;
    gameplay.id = "sample-gameplay";
    gameplay.affects_gameplay = true;
    scripted.plugins = {gameplay};
    scripted.status.in_session = 1;
    scripted.status.ironman = 1;
    scripted.status.multiplayer = 1;
    scripted.status.gameplay_count = 1;
    scripted.gameplay_fingerprint = "0123-4567-89AB-CDEF";
    post_session_notices();
    // A reference to the live state, so the checks after each later call see the new notices
    // without fetching it again.
    UiState& ui = ui_state();
    ASSERT_EQ(ui.session_notices.size(), 2u);
    EXPECT_EQ(ui.session_notices[0].lines.back(), "Acting because you allowed it: sample-gameplay");
    EXPECT_EQ(ui.session_notices[1].lines[0],
              "Gameplay plugins: 0123-4567-89AB-CDEF (1 active). Every player should see the "
              "same.");
    // One flag for each notice, at the same index as in session_notices.
    EXPECT_EQ(ui.session_closed, (std::vector<bool>{false, false}));
    // Closed by the player, back at the next session; gone outside a session.
    ui.session_closed[1] = true;
    // Posting builds the list and its flags afresh, so the flag set above is lost even though the
    // facts are the same. Calling this in the middle of a session would bring back notices the
    // player has closed.
    post_session_notices();
    EXPECT_EQ(ui.session_closed, (std::vector<bool>{false, false}));
    // Ironman and multiplayer stay set, so leaving the session is by itself enough to empty the
    // list.
    scripted.status.in_session = 0;
    post_session_notices();
    EXPECT_TRUE(ui.session_notices.empty());
}

}  // namespace
}  // namespace overlay::testing
