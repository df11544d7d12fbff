// What the manager adds to a plugin's detail: the facts line, the approval box of a plugin
// from a mod with its actions, the notes from the plugin's check, and the playset note under
// the plugins from mods.
#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "manager/app/manager_app.h"
#include "manager/app/page_texts.h"
#include "manager/install/mod_approval.h"
#include "manager/neighbours.h"
#include "manager/plugins/player_problems.h"
#include "manager/plugins/plugins_page.h"
#include "ui/i18n/texts.h"
#include "ui/widgets.h"

namespace trevn::manager {
namespace {

// A plan entry's reason in the player's language; a plugin of a mod says why by its inner
// reason.
std::string reason_text(const PlannedPlugin& entry) {
    // An entry without a coded message falls back to its plain text, so that there is still a
    // reason to show.
    i18n::Message message =
        entry.reason.empty() ? i18n::literal_message(entry.reason_text) : entry.reason;
    // The third argument of such a message is the inner reason. The size test keeps the index
    // valid; a message of another shape is rendered whole.
    if (message.code == "from_mod" && message.args.size() == 3) {
        // Taken out into a local first: assigning the argument straight to the message would
        // overwrite the object that owns it.
        i18n::Message inner = message.args[2];
        message = std::move(inner);
    }
    return i18n::render(message);
}

// The problems of a check report players are shown: all of them against a known build, else
// only the first (the rest follow from not knowing the build), and each that keeps the plugin
// from loading on any machine.
std::vector<const cli::CheckProblem*> shown_problems(const cli::CheckReport& report) {
    // The pointers lead into the report, so the report must outlive the result.
    std::vector<const cli::CheckProblem*> shown;
    bool first = true;
    for (const cli::CheckProblem& problem : report.problems) {
        // With an empty exe_build and three problems of which only the third has a text for
        // players, the first and the third are shown. With a build given, all three are.
        if (first || !report.exe_build.empty() || problem.for_players.text != nullptr) {
            shown.push_back(&problem);
        }
        first = false;
    }
    return shown;
}

// A row that cannot load says its reason already.
bool said_by_reason(const ui::PluginRow& row, const std::string& text) {
    // The match is a search within the reason because the reason may join several problem texts
    // with line breaks. For a row that cannot load, an empty text counts as said too, which keeps
    // blank lines out of the notes.
    return row.state == ui::RowState::cannot_load &&
           (text.empty() || row.reason.find(text) != std::string::npos);
}

}  // namespace

// A mod without a Workshop id is named as a local one; both parts go through the translation
// before they are joined.
std::string from_mod_label(const ModPluginRow& plugin) {
    const std::string where = plugin.workshop_id.empty()
                                  ? std::string(i18n::tr("local mod"))
                                  : i18n::format("Workshop {0}", {plugin.workshop_id});
    return i18n::format("from mod '{0}' ({1})", {plugin.mod_name, where});
}

// Gives the headline of the approval box. The approval state alone decides it, except for an
// approved plugin, where the plan is asked first and then the row, since approval does not yet
// mean that the plugin loads.
std::string approval_text(const Diagnosis& diagnosis, const ModPluginRow& plugin,
                          const ui::PluginRow& row) {
    switch (plugin.state) {
        case ApprovalState::approved: {
            const PlannedPlugin* entry = diagnosis.planned_mod_plugin(plugin);
            // The plan's own reason comes first, as it is more exact than the general words used
            // below for a row taken out after planning.
            if (entry != nullptr && entry->kind != PlanKind::loads) {
                return i18n::format("approved, but {0}", {reason_text(*entry)});
            }
            // The plan loads it, but its files keep it out: the row says why.
            if (entry != nullptr && !row.loads) {
                return i18n::format("approved, but {0}", {i18n::tr("cannot load")});
            }
            return i18n::tr("approved: loads");
        }
        case ApprovalState::update_pending:
            return i18n::format("An update to {0} waits for your approval; the approved {1} loads.",
                                {plugin.version, plugin.approved_version});
        case ApprovalState::pending:
            return i18n::tr("waits for approval: does not load");
        case ApprovalState::conflict:
            return i18n::tr("conflict: does not load");
        case ApprovalState::shadowed:
            return i18n::tr("a plugin in trevn/plugins has this id and loads instead");
        // Any state without a case of its own ends here and is described as one that cannot be
        // approved.
        default:
            return i18n::tr("cannot be approved: does not load");
    }
}

// Builds one line from the parts that exist: a record may lack a manifest, a mod, or both, and
// with neither nothing is drawn. The approval box follows only for a plugin from a mod.
void ManagerApp::draw_plugin_facts(std::size_t row) {
    if (row >= plugin_records.size()) return;
    const PluginRecord& record = plugin_records[row];
    std::string text;
    if (record.manifest) {
        const Manifest& manifest = *record.manifest;
        text = manifest.authors.empty()
                   ? i18n::format("id {0}", {manifest.id})
                   : i18n::format("id {0}, by {1}",
                                  {manifest.id, i18n::joined_list(manifest.authors)});
    }
    if (record.mod_plugin != nullptr) {
        ui::append_part(text, from_mod_label(*record.mod_plugin));
    }
    if (!text.empty()) ui::dim_text(text);
    if (record.mod_plugin != nullptr) draw_mod_state(row);
}

// Fills the approval box from the record, the plan and the row, draws it, and carries out the
// action it returns. The same index is used for plugin_records and plugins_view->rows, so the two
// must be in the same order; both are bounds-checked because they are separate lists.
void ManagerApp::draw_mod_state(std::size_t row) {
    const Diagnosis* diagnosis = usable_diagnosis();
    if (diagnosis == nullptr || !plugins_view || row >= plugin_records.size() ||
        row >= plugins_view->rows.size()) {
        return;
    }
    const PluginRecord& record = plugin_records[row];
    if (record.mod_plugin == nullptr) return;
    const ui::PluginRow& view_row = plugins_view->rows[row];
    const ModPluginRow& plugin = *record.mod_plugin;
    const PlannedPlugin* entry = diagnosis->planned_mod_plugin(plugin);
    const ApprovalState state = plugin.state;

    ui::ModStateView box;
    // The row is asked as well as the plan, because a plugin the plan loads may have been taken
    // out of the row's loading state by its check report. The box is compact only when approval,
    // plan and row agree.
    box.compact = state == ApprovalState::approved && entry != nullptr &&
                  entry->kind == PlanKind::loads && view_row.loads;
    box.kind = state == ApprovalState::update_pending || state == ApprovalState::pending ||
                       state == ApprovalState::conflict
                   ? ui::notice_caution
                   : ui::notice_error;
    box.headline = approval_text(*diagnosis, plugin, view_row);
    // The headline already tells all there is to say for the two waiting states, so only the
    // others add the status note.
    if (!box.compact && state != ApprovalState::update_pending && state != ApprovalState::pending) {
        const std::string note = plugin.status_message.empty()
                                     ? plugin.status_text
                                     : i18n::render(plugin.status_message);
        if (!note.empty()) box.lines.push_back(note);
    }
    std::vector<std::string> others;
    for (const ModPluginRow& other : diagnosis->mod_plugins) {
        // Comparing the mod as well as the id keeps the plugin from being listed as its own rival.
        if (other.id == plugin.id && other.mod != plugin.mod) others.push_back(other.mod_name);
    }
    if (!others.empty()) {
        box.lines.push_back(i18n::format_count(
            "Another mod with this id: {1}|Other mods with this id: {1}",
            static_cast<std::int64_t>(others.size()), {i18n::joined_list(others)}));
    }
    // Where the update has a report of its own, the problems shown are those of the update, which
    // is what the player has to decide about, and not those of the plugin's main report.
    const cli::CheckReport& report = plugin.update_report ? *plugin.update_report : plugin.report;
    for (const cli::CheckProblem* problem : shown_problems(report)) {
        std::string text = problem_text(*problem);
        if (!said_by_reason(view_row, text)) box.lines.push_back(std::move(text));
    }
    if (!plugin.approved_hash.empty()) {
        // Only the first ten characters of the time and the first eight of the hash are shown.
        // Starting at 0, substr accepts shorter and even empty strings and gives what there is.
        box.approval = i18n::format("Approved: {0} on {1} (hash {2})",
                                    {plugin.approved_version, plugin.approved_at.substr(0, 10),
                                     plugin.approved_hash.substr(0, 8)});
    }
    if (record.manifest) box.repository = ui::https_link(record.manifest->repository);
    box.can_approve = can_approve(plugin);
    box.is_update = state == ApprovalState::update_pending;
    // This depends on the stored hash and not on the state, so an approval can be withdrawn in
    // whatever state the plugin is now.
    box.can_revoke = !plugin.approved_hash.empty();
    box.disabled = changes_locked();

    switch (box.draw()) {
        // Nothing is approved here: the plugin is kept as the candidate and a flag is raised for
        // the step that follows.
        case ui::ModStateAction::approve:
            approve_candidate = plugin;
            open_approve = true;
            break;
        case ui::ModStateAction::revoke: {
            // A copy: the refresh that follows replaces the diagnosis the record points into.
            const ModPluginRow chosen = plugin;
            revoke_mod_approval(chosen);
            break;
        }
        case ui::ModStateAction::open_repository:
            neighbours().open_https_link(box.repository);
            break;
        default:
            break;
    }
}

// Withdraws the approval unless the game has started in the meantime. The refresh runs in every
// case, also after a failure, so that the page shows the state as it now is.
void ManagerApp::revoke_mod_approval(const ModPluginRow& plugin) {
    if (!game_started_meanwhile()) {
        std::string error;
        if (!revoke_approval(std::filesystem::path(game_folder), plugin, error)) {
            show_failure(i18n::tr("The approval was not revoked"), error, false);
        }
    }
    refresh();
}

// Gathers errors and cautions first and then draws up to five notices in a fixed order: settings
// schema, values file, what keeps the plugin from loading, cautions, and an update in the Catalog.
// Gathering first lets each kind share one box, and an empty kind draws none.
void ManagerApp::draw_plugin_notes(std::size_t row) {
    const Diagnosis* diagnosis = usable_diagnosis();
    if (diagnosis == nullptr || !plugins_view || row >= plugin_records.size() ||
        row >= plugins_view->rows.size()) {
        return;
    }
    const PluginRecord& record = plugin_records[row];
    const ui::PluginRow& view_row = plugins_view->rows[row];
    // What keeps the plugin from loading on any machine is an error, as the zip dialog shows
    // it; the check's other findings are cautions.
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    // Only records of folder plugins carry this id. A plugin from a mod leaves it empty, and its
    // check findings appear in the approval box instead.
    if (!record.id.empty()) {
        for (const FolderPluginCheck& check : diagnosis->folder_plugins) {
            if (check.name != record.id) continue;
            for (const cli::CheckProblem* problem : shown_problems(check.report)) {
                std::string text = problem_text(*problem);
                if (said_by_reason(view_row, text)) continue;
                (problem->for_players.text != nullptr ? errors : warnings)
                    .push_back(std::move(text));
            }
            break;
        }
    }
    for (const OverlapNote& note : diagnosis->overlap_notes) {
        // A note names two plugins and is shown on the page of either one.
        if (note.plugin == view_row.id || note.other_plugin == view_row.id) {
            warnings.push_back(note.problem.text);
        }
    }
    for (const std::string& problem : record.value_problems) {
        warnings.push_back(i18n::format("Ignored in your file: {0}", {problem}));
    }

    if (!record.schema_error.empty()) {
        ui::begin_notice("settings-error", ui::notice_error);
        ui::wrapped_text(record.schema_error);
        ui::end_notice(ui::notice_error);
    }
    if (!record.values_file_problem.empty()) {
        ui::begin_notice("values-file", ui::notice_error);
        ui::wrapped_text(values_file_notice(record));
        // The file cannot be reset while changes are locked. EndDisabled must run whatever the
        // button returns, because ImGui keeps disabled scopes on a stack.
        ImGui::BeginDisabled(changes_locked());
        if (ui::link_button(i18n::tr("Reset to defaults..."))) ask_reset_values_file(row);
        ImGui::EndDisabled();
        ui::end_notice(ui::notice_error);
    }
    if (!errors.empty()) {
        ui::begin_notice("unloadable", ui::notice_error);
        for (const std::string& error : errors) ui::wrapped_text(error);
        ui::end_notice(ui::notice_error);
    }
    if (!warnings.empty()) {
        ui::begin_notice("warnings", ui::notice_caution);
        for (const std::string& warning : warnings) ui::wrapped_text(warning);
        ui::end_notice(ui::notice_caution);
    }
    for (const CatalogPlugin* update : catalog_updates()) {
        // The first update with the row's id ends the loop, so at most one such notice is drawn.
        if (update->id != view_row.id) continue;
        ui::begin_notice("update", ui::notice_note);
        ui::wrapped_text(i18n::format("{0} is available in the Catalog.", {update->version}));
        if (ui::link_button(i18n::tr("Open the Catalog"))) page = "Catalog";
        ui::end_notice(ui::notice_note);
        break;
    }
}

void ManagerApp::draw_playset_note() {
    const Diagnosis* diagnosis = usable_diagnosis();
    if (diagnosis == nullptr) return;
    const Playset& playset = diagnosis->inventory.playset;
    // A dlc_load.json that enables no mod leaves nothing to say. The notice is for the two other
    // cases: no such file, or mods to list.
    if (playset.has_dlc_load && playset.mods.empty()) return;
    ui::begin_notice("playset", ui::notice_caution);
    if (!playset.has_dlc_load) {
        ui::wrapped_text(i18n::format("No dlc_load.json in {0}: no mods are enabled.",
                                      {diagnosis->user_folder_text}));
    }
    // A mod without a name is listed by its entry, so that no line is blank.
    for (const EnabledMod& mod : playset.mods)
        ui::wrapped_text(mod.name.empty() ? mod.entry : mod.name);
    ui::end_notice(ui::notice_caution);
}

}  // namespace trevn::manager
