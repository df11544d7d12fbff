#include "start_notices.h"

#include <windows.h>

#include <algorithm>
#include <set>

#include "core/base/text.h"
#include "core/formats/crash_attribution.h"
#include "frame_steps.h"
#include "overlay_state.h"
#include "snapshot.h"
#include "ui/i18n/texts.h"
#include "ui_state.h"

namespace overlay {
namespace {

constexpr std::size_t kMaxListedLines = 6;

std::vector<std::string> ids_of(const std::vector<const PluginFacts*>& plugins) {
    std::vector<std::string> ids;
    for (const PluginFacts* plugin : plugins) ids.push_back(plugin->id);
    return ids;
}

bool for_unknown_build(const PluginFacts& plugin) {
    return plugin.message.code == "build_unknown" || plugin.message.code == "build_unknown_gog";
}

bool waits_for_build(const PluginFacts& plugin) {
    return plugin.message.code == "symbols_build" || plugin.message.code == "symbols_builds";
}

// Lines of a list that may be long: six, then how many more.
std::vector<std::string> listed(std::vector<std::string> lines) {
    if (lines.size() > kMaxListedLines) {
        const std::size_t more = lines.size() - kMaxListedLines;
        lines.resize(kMaxListedLines);
        lines.push_back(more_line(static_cast<std::int64_t>(more)));
    }
    return lines;
}

NoticeAction open_panel_action(const char* label) {
    return NoticeAction{action_open_panel, {}, trevn::i18n::tr(label), {}};
}

bool is_plugin_of_this_start(const StartFacts& facts, const std::string& id) {
    return std::any_of(facts.plugins.begin(), facts.plugins.end(),
                       [&](const PluginFacts& plugin) { return plugin.id == id; });
}

bool off_from_next_start(const StartFacts& facts, const std::string& id) {
    return std::any_of(facts.plugins.begin(), facts.plugins.end(), [&](const PluginFacts& plugin) {
        return plugin.id == id && plugin.off_next;
    });
}

Notice crash_notice(const StartFacts& facts, const CrashFacts& crash) {
    Notice notice;
    notice.id = "crash";
    notice.kind = 1;
    notice.title = crash.before_ready
                       ? trevn::i18n::tr("The previous start crashed before the game was ready")
                       : trevn::i18n::tr("The game crashed last time");
    notice.lines = {explain_crash(crash),
                    trevn::i18n::format("Report: {0}", {"trevn\\crashes\\" + crash.name + ".txt"})};
    if (crash.cause == "in_plugin_code" || crash.cause == "in_plugin_change") {
        for (const std::string& id : crash.plugins) {
            if (!is_plugin_of_this_start(facts, id) || off_from_next_start(facts, id)) continue;
            notice.actions.push_back(
                NoticeAction{action_disable_plugin,
                             id,
                             trevn::i18n::format("Disable {0} at the next start", {id}),
                             {}});
        }
    }
    notice.actions.push_back(open_panel_action(trevn::i18n::text_key("Crash report")));
    return notice;
}

std::string approval_line(const ModPluginFacts& plugin) {
    std::string name = plugin.id;
    if (!plugin.version.empty()) name += " " + plugin.version;
    std::string why;
    if (plugin.approval == "update-pending") {
        why = trevn::i18n::format("an update; the approved {0} runs", {plugin.approved_version});
    } else if (plugin.approval == "conflict") {
        why = trevn::i18n::format("the same id as a plugin in {0}",
                                  {list_in_language(plugin.extra_text2)});
    } else {
        why = trevn::i18n::tr("new");
    }
    return trevn::i18n::format("{0} from mod '{1}': {2}", {name, plugin.mod_name, why});
}

}  // namespace

std::string more_line(std::int64_t count) {
    return trevn::i18n::format("and {0} more", {std::to_string(count)});
}

std::string waiting_title(std::int64_t count) {
    return trevn::i18n::format_count(
        "{0} plugin waits for this game version|{0} plugins wait for this game version", count);
}

std::vector<const PluginFacts*> skipped_where(
    const std::vector<PluginFacts>& plugins,
    const std::function<bool(const PluginFacts&)>& selected) {
    std::vector<const PluginFacts*> taken;
    std::set<std::string> ids;
    for (const PluginFacts& plugin : plugins) {
        if (plugin.state != "skipped" || !selected(plugin)) continue;
        if (ids.insert(plugin.id).second) taken.push_back(&plugin);
    }
    return taken;
}

std::string explain_crash(const CrashFacts& crash) {
    if (crash.cause == "no_plugin") return trevn::i18n::tr("No plugin was involved.");
    const trevn::i18n::Message message =
        trevn::crash_attribution_message(crash.cause, crash.plugins, crash.summary);
    if (message.code.empty()) {
        if (message.text.empty()) return trevn::i18n::tr("The report names no plugin.");
        return trevn::i18n::format("The report says: {0}", {message.text});
    }
    const bool also = message.code == "crash_also";
    static const trevn::i18n::Message kNone;
    const trevn::i18n::Message& main = !also                   ? message
                                       : !message.args.empty() ? message.args[0]
                                                               : kNone;
    if (main.code == "crash_none" || main.args.empty()) {
        return trevn::i18n::tr("The report names no plugin.");
    }
    const std::string plugin = trevn::i18n::render(main.args[0]);
    const std::string others =
        also && message.args.size() > 1 ? trevn::i18n::render(message.args[1]) : std::string();
    if (main.code == "crash_in_code") {
        return also ? trevn::i18n::format("The crash was in plugin {0}'s code (also {1}).",
                                          {plugin, others})
                    : trevn::i18n::format("The crash was in plugin {0}'s code.", {plugin});
    }
    if (main.code == "crash_in_change") {
        return also ? trevn::i18n::format("The crash was in plugin {0}'s change (also {1}).",
                                          {plugin, others})
                    : trevn::i18n::format("The crash was in plugin {0}'s change.", {plugin});
    }
    return also ? trevn::i18n::format(
                      "Plugin {0} was on the stack when the game crashed (also {1}).",
                      {plugin, others})
                : trevn::i18n::format("Plugin {0} was on the stack when the game crashed.",
                                      {plugin});
}

std::vector<Notice> start_notices(const StartFacts& facts) {
    std::vector<Notice> notices;

    if (facts.safe_mode) {
        Notice notice;
        notice.id = "safe-mode";
        notice.kind = 2;
        notice.title = trevn::i18n::tr("Trevn safe mode");
        notice.lines.push_back(trevn::i18n::format(
            "The last {0} starts ended before the game was ready, so this start loads only "
            "trevn-game and trevn-overlay. The next start loads every plugin again.",
            {std::to_string(facts.unfinished)}));
        if (facts.crash) notice.lines.push_back(explain_crash(*facts.crash));
        notice.actions.push_back(open_panel_action(trevn::i18n::text_key("Open the panel")));
        notices.push_back(std::move(notice));
    }

    if (facts.crash && facts.crash->is_new) notices.push_back(crash_notice(facts, *facts.crash));

    const std::vector<const PluginFacts*> unknown = skipped_where(facts.plugins, for_unknown_build);
    if (!unknown.empty()) {
        Notice notice;
        notice.id = "unknown-build";
        notice.kind = 1;
        notice.keep = true;
        notice.title =
            trevn::i18n::format_count("{0} plugin was not loaded|{0} plugins were not loaded",
                                      static_cast<std::int64_t>(unknown.size()));
        std::string first = trevn::i18n::tr(
            "eu4.exe is not a build Trevn knows (EU4 updated?): plugins that need game addresses "
            "are skipped, the others load.");
        // The loader's own words for GOG builds replace the general line.
        for (const PluginFacts* plugin : unknown) {
            if (plugin->message.code == "build_unknown_gog") first = plugin->reason_text();
        }
        notice.lines = {first, trevn::i18n::joined_list(ids_of(unknown))};
        notice.actions.push_back(open_panel_action(trevn::i18n::text_key("Details")));
        notices.push_back(std::move(notice));
    }

    const std::vector<const PluginFacts*> waiting = skipped_where(facts.plugins, waits_for_build);
    if (!waiting.empty()) {
        Notice notice;
        notice.id = "waiting-for-build";
        notice.kind = 1;
        notice.keep = true;
        const auto count = static_cast<std::int64_t>(waiting.size());
        notice.title = waiting_title(count);
        notice.lines = {trevn::i18n::format_count(
                            "Trevn knows this game version, but this plugin does not support it "
                            "yet. Look for an update.|Trevn knows this game version, but these "
                            "plugins do not support it yet. Look for an update of each.",
                            count),
                        trevn::i18n::joined_list(ids_of(waiting))};
        notice.actions.push_back(open_panel_action(trevn::i18n::text_key("Details")));
        notices.push_back(std::move(notice));
    }

    std::vector<std::string> not_loaded;
    for (const PluginFacts& plugin : facts.plugins) {
        // Those two notices speak for them already, each id once.
        const bool listed_above =
            plugin.state == "skipped" && (for_unknown_build(plugin) || waits_for_build(plugin));
        if (listed_above) continue;
        if (plugin.state == "failed") {
            not_loaded.push_back(
                trevn::i18n::format("{0}: failed: {1}", {plugin.id, plugin.reason_text()}));
        } else if (plugin.state == "skipped" && !plugin.off_now && !plugin.from_mod &&
                   !(facts.safe_mode && plugin.reason == "safe mode")) {
            not_loaded.push_back(plugin.id + trevn::i18n::tr(": ") + plugin.reason_text());
        }
    }
    if (!not_loaded.empty()) {
        Notice notice;
        notice.id = "not-loaded";
        notice.kind = 1;
        notice.title =
            trevn::i18n::format_count("{0} plugin was not loaded|{0} plugins were not loaded",
                                      static_cast<std::int64_t>(not_loaded.size()));
        notice.lines = listed(std::move(not_loaded));
        notice.actions.push_back(open_panel_action(trevn::i18n::text_key("Details")));
        notices.push_back(std::move(notice));
    }

    std::vector<std::string> approvals;
    for (const ModPluginFacts& plugin : facts.mod_plugins) {
        if (plugin.waits_for_approval()) approvals.push_back(approval_line(plugin));
    }
    if (!approvals.empty()) {
        Notice notice;
        notice.id = "approvals";
        notice.kind = 0;
        notice.title = trevn::i18n::format_count(
            "{0} plugin from a mod waits for your approval|{0} plugins from mods wait for your "
            "approval",
            static_cast<std::int64_t>(approvals.size()));
        notice.lines = listed(std::move(approvals));
        notice.lines.push_back(
            trevn::i18n::tr("Plugins are native code. Approved ones load from the next start."));
        notice.actions.push_back(open_panel_action(trevn::i18n::text_key("Review")));
        notices.push_back(std::move(notice));
    }
    return notices;
}

std::vector<Notice> session_notices(const SessionFacts& facts) {
    std::vector<Notice> notices;
    if (!facts.in_session) return notices;
    if (facts.ironman && facts.acting_count > 0) {
        Notice notice;
        notice.id = "ironman";
        notice.kind = 1;
        notice.title = trevn::i18n::tr("Ironman with gameplay plugins");
        notice.lines.push_back(trevn::i18n::format_count(
            "{0} plugin that changes the game acts in this ironman game because you allowed it. "
            "Achievements stay enabled, but such plugins may break Paradox's rules for them.|{0} "
            "plugins that change the game act in this ironman game because you allowed it. "
            "Achievements stay enabled, but such plugins may break Paradox's rules for them.",
            facts.acting_count));
        if (!facts.acting.empty()) {
            const std::string acting = trevn::i18n::joined_list(facts.acting);
            const std::string_view list[] = {acting};
            notice.lines.push_back(trevn::i18n::format_count(
                "Acting because you allowed it: {1}|Acting because you allowed them: {1}",
                static_cast<std::int64_t>(facts.acting.size()), list));
        }
        notices.push_back(std::move(notice));
    }
    if (facts.multiplayer) {
        Notice notice;
        notice.id = "multiplayer";
        notice.kind = 0;
        notice.closable = true;
        notice.title = trevn::i18n::tr("Multiplayer");
        notice.lines.push_back(
            facts.acting_count > 0
                ? trevn::i18n::format_count(
                      "Gameplay plugins: {1} ({0} active). Every player should see the same.|"
                      "Gameplay plugins: {1} ({0} active). Every player should see the same.",
                      facts.acting_count, {facts.code})
                : std::string(
                      trevn::i18n::tr("No plugin that changes the game acts in this game.")));
        notices.push_back(std::move(notice));
    }
    return notices;
}

std::vector<std::string> acting_ids(const std::vector<PluginFacts>& plugins) {
    std::vector<std::string> acting;
    for (const PluginFacts& plugin : plugins) {
        if (plugin.state != "loaded") continue;
        if (plugin.affects_gameplay && !plugin.suspended) acting.push_back(plugin.id);
        for (const ModuleFacts& module : plugin.modules) {
            if (module.affects_gameplay && module.on_now && !module.suspended) {
                acting.push_back(module.qualified_id);
            }
        }
    }
    return acting;
}

void post_start_notices(std::uint64_t now) {
    State& s = state();
    UiState& ui = ui_state();
    const TrevnControlStatus status = s.read_status();
    if (status.plugins_loaded == 0) {
        // The main phase still runs: the next frame asks again.
        s.dirty.set();
        return;
    }
    StartFacts facts;
    facts.safe_mode = status.safe_mode != 0;
    facts.unfinished = static_cast<std::int32_t>(status.unfinished_starts);
    facts.plugins = s.read_plugins();
    facts.mod_plugins = s.read_mod_plugins();
    read_crash_once();
    facts.crash = ui.crash;
    ui.waiting_count =
        static_cast<std::int32_t>(skipped_where(facts.plugins, waits_for_build).size());
    for (Notice& notice : start_notices(facts)) {
        ui.start_notices.push_back(QueuedNotice{std::move(notice), now, false});
    }
    ui.start_notices_posted = true;
    if (!ui.start_notices.empty()) log_info("{} notice(s) at the start", ui.start_notices.size());
    start_release_check(now);
}

void post_session_notices() {
    const State& s = state();
    UiState& ui = ui_state();
    const TrevnControlStatus status = s.read_status();
    SessionFacts facts;
    facts.in_session = status.in_session != 0;
    facts.ironman = status.ironman != 0;
    facts.multiplayer = status.multiplayer != 0;
    facts.acting_count = static_cast<std::int32_t>(status.gameplay_count);
    facts.code.assign(status.gameplay_fingerprint,
                      strnlen(status.gameplay_fingerprint, sizeof status.gameplay_fingerprint));
    facts.acting = acting_ids(s.read_plugins());
    ui.session_notices = session_notices(facts);
    ui.session_closed.assign(ui.session_notices.size(), false);
    ui.session_posted_ms = GetTickCount64();
    ui.unfolded_session = -1;
}

}  // namespace overlay
