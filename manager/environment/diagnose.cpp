// The installation diagnosis: the loader's own steps of a start (inventory, choices, plan)
// run against the folder without starting the game, every plugin folder checked, and the
// whole summed up as fine, needs attention or failed.
#include <windows.h>

#include <deque>

#include "core/base/text.h"
#include "core/image/build_identity.h"
#include "core/image/game_image.h"
#include "core/image/image_reader.h"
#include "core/plan/start_history.h"
#include "core/plan/user_folder.h"
#include "manager/cli/plugin_file_checks.h"
#include "manager/environment/diagnosis.h"
#include "manager/environment/file_hash.h"

namespace trevn::manager {
namespace {

// With the error_code overload a path that cannot be queried gives false instead of an exception,
// so the diagnosis reports it as absent.
bool is_folder(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// As is_folder: a failed query counts as no file.
bool is_file(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Off by the player's own choice: disabled in trevn.toml, or every plugin switched off. A
// trevn.toml that does not read keeps plugins off too, but that is a fault, not a choice.
bool turned_off_by_player(const PlannedPlugin* planned) {
    // A null plan entry is no choice of the player, so its faults still count in sum_up.
    return planned != nullptr && planned->kind == PlanKind::off && planned->off &&
           !planned->benchmark_left_out && planned->reason.code != "trevn_toml_broken";
}

bool contains(const std::vector<std::string>& list, std::string_view value) {
    for (const std::string& item : list) {
        if (item == value) return true;
    }
    return false;
}

// The check of one folder against the image the inventory read it with.
cli::CheckReport check_folder(const PluginEntry& entry, const std::filesystem::path& folder,
                              const std::filesystem::path& exe,
                              const cli::KnownBuildLookup& lookup, const GameImage& image) {
    cli::CheckOptions options;
    options.folder = folder;
    options.exe = exe;
    options.write_lock = false;  // the manager only looks
    options.known_build = lookup;
    cli::CheckReport report = cli::check_plugin_files(entry, options, &image);
    // The manifest gets the folder that was really checked, which for a plugin from a mod can be
    // its copy instead of the mod's own folder.
    if (report.manifest) report.manifest->folder = folder;
    return report;
}

cli::CheckReport missing_manifest_report(const LocalPlugin& local) {
    cli::CheckReport report;
    report.status = cli::CheckStatus::problems;
    report.problems.push_back(
        cli::CheckProblem{normal_path_text(local.folder / L"plugin.toml"), 0,
                          "plugin.toml not found"});
    report.reason = local.entry.first_problem;
    report.reason_text = i18n::render_english(local.entry.first_problem);
    return report;
}

// Flattens a plugin from a mod into the row that is shown. Fields without a source keep their
// defaults, and some of those carry meaning: an empty copy_folder_text later says that the plugin
// does not load. The check reports are not set here; diagnose_installation adds them.
ModPluginRow mod_plugin_row(const ModPlugin& plugin) {
    ModPluginRow row;
    row.id = plugin.id;
    row.mod_name = plugin.mod.name;
    row.mod = plugin.mod.entry;
    row.workshop_id = plugin.mod.workshop_id;
    row.folder_text = normal_path_text(plugin.folder);
    row.state = plugin.state;
    row.status_text = plugin.note_text;
    // A note with a code or a text is kept as a message; one with neither is replaced by the plain
    // note text, wrapped as a literal.
    row.status_message = !plugin.note.code.empty() || !plugin.note.text.empty()
                             ? plugin.note
                             : i18n::literal_message(plugin.note_text);
    row.folder_hash = plugin.hash;
    if (plugin.manifest) row.version = plugin.manifest->version.to_string();
    row.problem_text = plugin.problem_text;
    // Says why the plugin cannot be approved. A problem of its own comes before being shadowed or
    // in conflict; in other states the field stays empty.
    if (!plugin.problem_text.empty()) {
        row.unapprovable = plugin.problem_text;
    } else if (plugin.state == ApprovalState::shadowed || plugin.state == ApprovalState::conflict) {
        row.unapprovable = plugin.note_text;
    }
    // An approval alone is not enough: without approved_here the row shows none of its version,
    // hash or time.
    if (plugin.approval && plugin.approved_here) {
        row.approved_version = plugin.approval->version;
        row.approved_hash = plugin.approval->hash;
        row.approved_at = plugin.approval->approved;
    }
    // sum_up takes an empty text here as "does not load" and skips the row's report, so this must
    // be set for loading plugins only.
    if (plugin.loads()) row.copy_folder_text = normal_path_text(plugin.copy_folder);
    row.copy_pending = plugin.copy_missing;
    return row;
}

// Does nothing for an empty error, so callers pass each file's error without testing it. The
// consequence is joined on directly and so begins with its own space.
void add_problem(Diagnosis& diagnosis, const std::filesystem::path& file, std::uint32_t line,
                 const std::string& error, const char* consequence) {
    if (error.empty()) return;
    diagnosis.problems.push_back(Problem{normal_path_text(file), line, error + consequence});
}

// Reduces the finished diagnosis to one status. A plugin that could not be checked gives failed,
// which outranks attention; without either, the result is fine. It reads the plan, both lists of
// checks and the problems, so it must run after all of them are filled.
void sum_up(Diagnosis& diagnosis) {
    bool attention = !diagnosis.problems.empty();
    bool failed = false;
    const auto error_found = [&](std::string text) {
        failed = true;
        // Only the first error becomes the message; later ones still keep the status at failed.
        if (diagnosis.message.empty()) diagnosis.message = std::move(text);
    };
    const StartPlan& plan = diagnosis.plan;
    // With the plan not enabled, the folder plugins' reports do not affect the status.
    if (plan.enabled) {
        for (const FolderPluginCheck& check : diagnosis.folder_plugins) {
            const cli::CheckReport& report = check.report;
            // A switched-off plugin's problems are ignored. The match needs the id from the
            // manifest, so a folder whose manifest could not be read is still counted.
            if (report.manifest && contains(plan.trevn_toml.disabled_plugins, report.manifest->id)) {
                continue;
            }
            // A check that could not run fails the diagnosis, while problems that a check found
            // only ask for attention.
            if (report.status == cli::CheckStatus::not_checked) {
                error_found(check.name + ": " + report.message);
            } else if (!report.problems.empty()) {
                attention = true;
            }
        }
    }
    for (const ModPluginRow& row : diagnosis.mod_plugins) {
        // Tested before the skip below, so an invalid plugin asks for attention even though it may
        // not load.
        if (row.state == ApprovalState::invalid) attention = true;
        if (row.copy_folder_text.empty()) continue;
        if (turned_off_by_player(diagnosis.planned_mod_plugin(row))) continue;
        if (row.report.status == cli::CheckStatus::not_checked) {
            error_found(row.id + " from mod '" + row.mod_name + "': " + row.report.message);
        } else if (!row.report.problems.empty()) {
            attention = true;
        }
    }
    // Looks at what the plan leaves out. A plugin from the trevn folder counts in any case; one
    // from a mod counts only when it is approved or has an update pending, so plugins the player
    // has not approved do not raise the status. With local_index -1 and mod_index 2, row 2's state
    // decides.
    for (const PlannedPlugin& planned : plan.skipped) {
        bool counts = planned.local_index >= 0;
        // The sign is tested before the cast, since -1 as size_t would be a huge index.
        if (!counts && planned.mod_index >= 0 &&
            static_cast<std::size_t>(planned.mod_index) < diagnosis.mod_plugins.size()) {
            const ApprovalState state =
                diagnosis.mod_plugins[static_cast<std::size_t>(planned.mod_index)].state;
            counts = state == ApprovalState::approved || state == ApprovalState::update_pending;
        }
        // A plugin that the player switched off is left out on purpose and asks for no attention.
        if (counts && !turned_off_by_player(&planned)) attention = true;
    }
    if (failed) {
        diagnosis.status = DiagnosisStatus::failed;
    } else {
        diagnosis.status = attention ? DiagnosisStatus::needs_attention : DiagnosisStatus::fine;
    }
}

}  // namespace

// A plugin that the plan does not hold at all is named like a skipped one. Only the player's own
// choice gives "disabled"; a plugin kept off by a broken trevn.toml is "skipped".
const char* plan_state_name(const PlannedPlugin* planned) {
    if (planned == nullptr) return "skipped";
    if (planned->kind == PlanKind::loads) return "loaded";
    return turned_off_by_player(planned) ? "disabled" : "skipped";
}

std::string normal_path_text(const std::filesystem::path& path) {
    return cli::path_text(path);
}

// Gives null for a hash that no known build has; the lookup below passes that on as "unknown".
const char* known_build_of_sha256(std::string_view sha256) {
    const KnownBuild* known = find_known_build_by_sha256(sha256);
    return known != nullptr ? known->id : nullptr;
}

Diagnosis diagnose_installation(const std::filesystem::path& game_folder,
                                const std::filesystem::path& user_folder,
                                const std::optional<BuildLookup>& build_lookup) {
    return diagnose_installation(DiagnosisRequest{game_folder, user_folder, build_lookup, {}});
}

// Works in fixed order: the folder and eu4.exe are tested, the build is settled, the inventory,
// choices and plan are made from it, each plugin is checked, and sum_up draws the result. A failed
// test at the start returns at once with only the fields set so far. Later faults are collected
// instead, so one broken plugin does not hide the others.
Diagnosis diagnose_installation(const DiagnosisRequest& request) {
    Diagnosis diagnosis;
    diagnosis.folder_text = normal_path_text(request.folder);
    const std::filesystem::path exe = request.folder / L"eu4.exe";
    const std::filesystem::path trevn_folder = request.folder / L"trevn";

    // Steps that end the diagnosis: without these there is nothing to plan against.
    if (!is_folder(request.folder)) {
        diagnosis.fail(diagnosis.folder_text + " is not a folder");
        return diagnosis;
    }
    if (!is_file(exe)) {
        diagnosis.fail("no eu4.exe in " + diagnosis.folder_text);
        return diagnosis;
    }
    if (!is_folder(trevn_folder)) {
        diagnosis.fail("no trevn folder in " + diagnosis.folder_text + " (is Trevn installed?)");
        return diagnosis;
    }
    std::string reason;
    std::optional<FileImageReader> reader = read_image_file(exe, reason);
    if (!reader) {
        diagnosis.fail("cannot read eu4.exe: " + reason);
        return diagnosis;
    }
    // The reason given here is only a start value; it and the build are set again once the hash is
    // known.
    GameImage image = identify_game_image(&*reader, nullptr, i18n::coded_message("build_unknown"));
    if (!image.sections) {
        diagnosis.fail("eu4.exe: " + image.section_error);
        return diagnosis;
    }
    diagnosis.exe_sha256 = file_sha256(exe);
    // An empty hash means that hashing failed. It must stop here, because both the build and the
    // checks depend on the hash.
    if (diagnosis.exe_sha256.empty()) {
        diagnosis.fail("cannot hash eu4.exe");
        return diagnosis;
    }

    // The build: one answer for the whole diagnosis, which the image and the checks share.
    if (request.build_lookup) {
        // A lookup in the request has the last word: when it answers with an empty string, the
        // build stays unknown and the table of known builds is not asked.
        diagnosis.build = (*request.build_lookup)(diagnosis.exe_sha256);
    } else if (const KnownBuild* known =
                   find_known_build(read_file_identity(exe), diagnosis.exe_sha256)) {
        diagnosis.build = known->id;
    }
    // The image keeps only a pointer into this string, so the string must live, unchanged, as long
    // as the image is used.
    const std::string build = diagnosis.build;
    image.build = build.empty() ? nullptr : build.c_str();
    image.unknown_reason = unknown_build_reason(request.folder);
    image.sha256 = diagnosis.exe_sha256;
    // The checks ask for builds by hash; the lookup's answers are kept as long as they are.
    std::deque<std::string> answers;
    const cli::KnownBuildLookup lookup = [&](std::string_view sha256) -> const char* {
        // The game's own hash gets the answer settled above, so the checks cannot disagree with
        // the image about the build.
        if (sha256 == diagnosis.exe_sha256) return image.build;
        if (!request.build_lookup) return known_build_of_sha256(sha256);
        // A deque does not move its elements when it grows at the end, so the pointers handed out
        // earlier stay valid. In a vector, growth could move the strings and leave those pointers
        // dangling.
        answers.push_back((*request.build_lookup)(sha256));
        return answers.back().empty() ? nullptr : answers.back().c_str();
    };

    // A folder named in the request wins; only an empty one is searched for.
    const std::filesystem::path user_folder =
        request.user_folder.empty() ? find_user_folder(request.folder) : request.user_folder;
    // The choices are loaded from the inventory and the plan needs both, so this order is fixed.
    diagnosis.inventory = take_inventory(trevn_folder, user_folder, image);
    diagnosis.choices = load_player_choices(diagnosis.inventory);
    const StartHistory history = read_start_history(trevn_folder);
    diagnosis.unfinished_starts = history.unfinished_starts;
    diagnosis.safe_mode = history.safe_mode;
    // Must come before the plan: the conditions below parse loader_version, which nothing else in
    // this function sets.
    check_loader_identity(request, diagnosis);

    // The plan of an ordinary start: safe mode and crash notes do not change it.
    StartConditions conditions;
    conditions.loader_version = Version::parse(diagnosis.loader_version);
    diagnosis.plan = plan_start(diagnosis.inventory, diagnosis.choices, conditions);

    const TrevnToml& toml = diagnosis.choices.trevn_toml;
    add_problem(diagnosis, trevn_folder / L"trevn.toml", toml.error_line, toml.error,
                " (the loader loads no plugin until it is fixed)");
    diagnosis.user_folder_text = normal_path_text(user_folder);
    // The playset's note comes without a line number, so 0 is passed.
    add_problem(diagnosis, user_folder / L"dlc_load.json", 0, diagnosis.inventory.playset.note,
                " (the loader then loads no plugins from mods)");
    const TrustToml& trust = diagnosis.choices.trust;
    add_problem(diagnosis, trevn_folder / L"trust.toml", trust.line, trust.error,
                " (the loader then approves no plugin from a mod)");

    // The playset's notes as the loader logs them: a kind of problem noted for a few mods, then
    // summed, so that a playset of thousands of broken entries stays a short report. A playset
    // that cannot be read is the problem above, and has no mods to note.
    if (diagnosis.inventory.playset.note.empty())
        diagnosis.mod_notes = diagnosis.inventory.mod_notes;

    // Adds exactly one check for each local plugin, in inventory order, even when plugin.toml is
    // missing. The plan's local_index is used as an index into this list, so skipping an entry
    // would pair later plugins with the wrong report.
    for (const LocalPlugin& local : diagnosis.inventory.local_plugins) {
        FolderPluginCheck check;
        check.name = utf8_from_wide(local.folder.filename().native());
        check.report = local.entry.plugin_toml_missing
                           ? missing_manifest_report(local)
                           : check_folder(local.entry, local.folder, exe, lookup, image);
        diagnosis.folder_plugins.push_back(std::move(check));
    }

    // Rows keep the inventory's order for the same reason: mod_index points into them.
    for (std::size_t i = 0; i < diagnosis.inventory.mod_plugins.size(); ++i) {
        const InventoryModPlugin& held = diagnosis.inventory.mod_plugins[i];
        // The plan's copy carries the approval state of this start.
        const ModPlugin& plugin =
            i < diagnosis.plan.mod_plugins.size() ? diagnosis.plan.mod_plugins[i] : held.plugin;
        ModPluginRow row = mod_plugin_row(plugin);
        // A plugin that loads is checked in its copy. If the copy is still missing, or the plugin
        // does not load, the mod's own folder is checked.
        const bool from_copy = plugin.loads() && !plugin.copy_missing;
        const PluginEntry* entry = &held.entry;
        // While an update waits, the approved version and the one in the mod's folder differ. The
        // entry is therefore looked up by the approved hash, so that it fits the copy; if none is
        // found, the mod's entry is used.
        if (plugin.state == ApprovalState::update_pending && plugin.approval) {
            if (const PluginEntry* copy =
                    diagnosis.inventory.find_source(plugin.id, plugin.approval->hash)) {
                entry = copy;
            }
        }
        row.report = check_folder(*entry, from_copy ? plugin.copy_folder : plugin.folder, exe,
                                  lookup, image);
        // The waiting update gets a report of its own from the mod's folder, beside the report on
        // what is approved.
        if (plugin.state == ApprovalState::update_pending) {
            row.update_report = check_folder(held.entry, plugin.folder, exe, lookup, image);
        }
        diagnosis.mod_plugins.push_back(std::move(row));
    }

    // Holds pointers into the two lists, so it is filled only after both are complete; a later
    // push_back could move the reports.
    std::vector<const cli::CheckReport*> loading;
    for (const PlannedPlugin& planned : diagnosis.plan.load) {
        const auto local = static_cast<std::size_t>(planned.local_index);
        const auto mod = static_cast<std::size_t>(planned.mod_index);
        // An unused index is negative and turns into a huge value in the casts above, so the sign
        // is tested first.
        if (planned.local_index >= 0 && local < diagnosis.folder_plugins.size()) {
            loading.push_back(&diagnosis.folder_plugins[local].report);
        } else if (planned.mod_index >= 0 && mod < diagnosis.mod_plugins.size()) {
            loading.push_back(&diagnosis.mod_plugins[mod].report);
        }
    }
    diagnosis.overlap_notes = symbol_overlap_notes(loading);

    sum_up(diagnosis);
    return diagnosis;
}

}  // namespace trevn::manager
