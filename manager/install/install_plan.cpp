/*
 * Turns the state found in a game folder into an ordered list of steps and notes for the player;
 * it changes no files itself. plan_install puts another loader's files into a backup folder,
 * clears and writes the plugin files, and leaves version.dll to the end. plan_uninstall works the
 * other way round: version.dll goes first, and a backup may be moved back at the end. The order of
 * the steps matters, because a run can stop after any of them and the next plan starts from what
 * is left.
 */
#include "manager/install/install_plan.h"

#include <algorithm>
#include <set>

#include "manager/environment/file_identity.h"
#include "manager/install/game_paths.h"
#include "manager/install/plan_texts.h"
#include "ui/i18n/texts.h"

namespace trevn::manager {
namespace {

constexpr std::string_view kLoader = "version.dll";
// The player's own settings file: installing writes it only when it is missing, and uninstalling
// removes it only together with all data.
constexpr std::string_view kChoices = "trevn/trevn.toml";

// The target stays empty for steps that concern a single path; a move uses it as the destination.
void add(InstallPlan& plan, StepKind kind, std::string path, std::string target = {}) {
    plan.steps.push_back({kind, std::move(path), std::move(target)});
}

bool lists(const std::vector<PackageFile>& files, std::string_view path) {
    return std::any_of(files.begin(), files.end(),
                       [&](const PackageFile& file) { return file.path == path; });
}

// A new backup folder's name: what it saves, the date, and "-2", "-3"... when a folder of
// that name is there already.
std::string new_backup_name(const InstallState& state, const std::string& date) {
    // With both known loaders present, the name is "eu4dll+eu4-unicode-patch-" or the reverse, by
    // their order in the state, followed by the date.
    std::string words;
    for (const OtherLoader& loader : state.other_loaders) {
        if (!words.empty()) words += "+";
        words += loader.kind == OtherLoader::eu4dll ? "eu4dll" : "eu4-unicode-patch";
    }
    if (words.empty()) words = "version-dll";
    const std::string name = words + "-" + date;
    const auto taken = [&](const std::string& candidate) {
        return std::find(state.backups.begin(), state.backups.end(), candidate) !=
               state.backups.end();
    };
    if (!taken(name)) return name;
    // Ends at the first free number, as the list of backups is finite: with the plain name and
    // "-2" taken, the result ends in "-3".
    for (std::uint64_t n = 2;; ++n) {
        const std::string numbered = name + "-" + std::to_string(n);
        if (!taken(numbered)) return numbered;
    }
}

// Moves another loader's files into the backup folder and marks it complete. A loader's
// files that find it move after the others: a run stopped half-way then still finds the
// loader, and the next plan moves the rest into the same folder.
void plan_backup(InstallPlan& plan, const InstallState& state, const std::string& folder,
                 bool new_folder) {
    // Only a new backup takes version.dll. When an unfinished one is taken up, plan_install has
    // already found that no foreign version.dll is in the game folder.
    if (new_folder) add(plan, StepKind::move, std::string(kLoader), folder + "/version.dll");
    for (const OtherLoader& loader : state.other_loaders) {
        // The first pass takes the files that do not identify the loader, the second those that
        // do; within a pass the loader's own file order is kept.
        for (const bool finding : {false, true}) {
            for (const std::string& file : loader.files) {
                if (finds_loader(loader.kind, file) != finding) continue;
                add(plan, StepKind::move, file, folder + "/" + file);
            }
        }
    }
    // Taking up an unfinished backup, the loaders' files may all be in it already while the
    // emptied plugins folder is still there.
    if (!state.other_loaders.empty() || !new_folder) {
        add(plan, StepKind::remove_if_empty, "plugins");
    }
    // The marker follows the moves because it stands for a finished backup: a run stopped earlier
    // leaves the folder without it.
    add(plan, StepKind::write_marker, folder + "/" + std::string(kCompleteMarker));

    if (!state.other_loaders.empty()) {
        const std::string names = state.other_loader_names();
        plan.notes.push_back(i18n::format(
            "{0} is replaced: its files move to {1}. Uninstalling Trevn can put them back.",
            {names, folder}));
        if (!state.stray_plugin_files.empty()) {
            plan.notes.push_back(i18n::format_count(
                "This file in plugins is not {1}'s and stays: {2}|These files in plugins are not "
                "{1}'s and stay: {2}",
                static_cast<std::int64_t>(state.stray_plugin_files.size()),
                {names, join_comma(state.stray_plugin_files)}));
        }
    } else if (new_folder) {
        plan.notes.push_back(
            i18n::format("version.dll is not Trevn's: it moves to {0}.", {folder}));
    }
}

// The folders above each path and the other folders given, each once, deepest first (then
// by bytes).
std::vector<std::string> folders_deepest_first(const std::vector<std::string>& paths,
                                               const std::vector<std::string>& others) {
    // The set drops duplicates and sorts by bytes; the stable sort below keeps that order among
    // folders of equal depth.
    std::set<std::string> folders(others.begin(), others.end());
    for (const std::string& path : paths) {
        // "a/b/c.txt" gives "a" and "a/b". The deeper one must be removed first, since a folder
        // that still holds another is not empty.
        for (std::size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            folders.insert(path.substr(0, slash));
        }
    }
    std::vector<std::string> ordered(folders.begin(), folders.end());
    const auto depth = [](const std::string& path) {
        return std::count(path.begin(), path.end(), '/');
    };
    std::stable_sort(
        ordered.begin(), ordered.end(),
        [&](const std::string& a, const std::string& b) { return depth(a) > depth(b); });
    return ordered;
}

// Moves a backup's files to their old places, then clears away the emptied folders. Files listed
// as present are left out, because the game folder already has a file at that path; they stay in
// the backup and get a note each.
void plan_restore(InstallPlan& plan, const LegacyBackup& backup) {
    const std::string& folder = backup.folder;
    const auto present = [&](const std::string& path) {
        return std::find(backup.present.begin(), backup.present.end(), path) !=
               backup.present.end();
    };
    std::string loader;  // version.dll as the backup spells it, moved back last
    for (const std::string& path : backup.files) {
        if (present(path)) continue;
        // Compared without case, as the backup may spell the name differently. The source keeps
        // that spelling, while the target is the usual lower-case name.
        if (iequals(path, kLoader)) {
            loader = path;
            continue;
        }
        add(plan, StepKind::move, folder + "/" + path, path);
    }
    // Coming last, version.dll is not back in the game folder before the files that belong with
    // it.
    if (!loader.empty()) add(plan, StepKind::move, folder + "/" + loader, std::string(kLoader));
    for (const std::string& inner : folders_deepest_first(backup.files, backup.folders)) {
        add(plan, StepKind::remove_if_empty, folder + "/" + inner);
    }
    // The marker goes only when no file has to stay behind. Otherwise the folder still holds part
    // of a finished backup and keeps its mark. Left in place after a full restore, it would stop
    // the folder below from being empty.
    if (backup.complete && backup.present.empty()) {
        add(plan, StepKind::remove, folder + "/" + std::string(kCompleteMarker));
    }
    add(plan, StepKind::remove_if_empty, folder);
    // Stays when it holds other backups.
    add(plan, StepKind::remove_if_empty, std::string(kBackupRoot));

    plan.notes.push_back(i18n::format("{0} goes back from {1}.", {backup.loader, folder}));
    if (backup.loader != "version.dll") {
        plan.notes.push_back(
            i18n::format("Saves made with Oru may show garbled text in {0}.", {backup.loader}));
    }
    for (const std::string& path : backup.present) {
        plan.notes.push_back(i18n::format(
            "{0} stays in the backup: the game folder has another file there.", {path}));
    }
}

}  // namespace

InstallPlan plan_install(const Package& package, const InstallState& state,
                         const std::filesystem::path& game_folder,
                         const std::filesystem::path& manager_path, bool replace_foreign,
                         const std::string& backup_date) {
    InstallPlan plan;
    const bool foreign_loader = state.state == InstallState::foreign_version_dll;
    // Only an unrecognised version.dll needs the caller's consent; a loader known by its files is
    // backed up and replaced without it. The refused plan is returned before any step is added.
    if (foreign_loader && state.other_loaders.empty() && !replace_foreign) {
        plan.refusal = i18n::tr(
            "version.dll in the game folder is not Trevn's: another mod may use it. Remove it "
            "first, or replace it on purpose.");
        return plan;
    }

    if (foreign_loader) {
        const std::string date = backup_date.empty() ? today_text() : backup_date;
        plan_backup(plan, state, std::string(kBackupRoot) + "/" + new_backup_name(state, date),
                    true);
    } else if (!state.incomplete_backup.empty()) {
        // The folder found unfinished is used again under its own name, with no new date or
        // number, so that one backup is not split over two folders.
        plan_backup(plan, state, std::string(kBackupRoot) + "/" + state.incomplete_backup, false);
    }

    if (state.state == InstallState::installed && state.version != package.version) {
        plan.notes.push_back(
            i18n::format("Trevn {0} is updated to {1}.", {state.version, package.version}));
    }

    if (!state.foreign.empty()) {
        // Files of the standard plugin folders are ours to replace; say which go.
        plan.notes.push_back(i18n::format_count(
            "This file in Trevn's plugin folders is not in the package and is removed: {1}|These "
            "files in Trevn's plugin folders are not in the package and are removed: {1}",
            static_cast<std::int64_t>(state.foreign.size()), {join_comma(state.foreign)}));
    }
    // Leftover files go before the package's files are written.
    for (const std::string& path : state.foreign) add(plan, StepKind::remove, path);

    bool loader_held_back = false;
    for (const PackageFile& file : package.files) {
        const bool missing = lists(state.missing, file.path);
        // The settings file counts only when missing, so a changed one is not overwritten. Any
        // other file is written when it is missing or differs; one that matches the package gets
        // no step.
        const bool planned =
            file.path == kChoices ? missing : missing || lists(state.differing, file.path);
        if (!planned) continue;
        if (file.path == kLoader) {
            // Kept for the end of the plan, so a run stopped among the other files has not yet put
            // the new version.dll in place.
            loader_held_back = true;
            continue;
        }
        add(plan, StepKind::write_from_package, file.path);
    }

    // No copy is needed when the folder has this very program already, and none is possible when
    // the program is running from there, as source and target would be one file.
    if (!manager_path.empty() && !state.manager_copy_is_this &&
        !same_file(manager_path, game_folder / L"TrevnManager.exe")) {
        add(plan, StepKind::copy_manager, "TrevnManager.exe");
    }

    // A foreign version.dll is moved away by the backup steps, so the new one is needed whatever
    // the missing and differing lists say about that path.
    if (loader_held_back || foreign_loader) {
        add(plan, StepKind::write_from_package, std::string(kLoader));
    }

    // Said only when the file exists; a missing one is among the files written above.
    if (!lists(state.missing, kChoices)) {
        plan.notes.push_back(i18n::tr("trevn/trevn.toml is yours and stays as it is."));
    }
    return plan;
}

InstallPlan plan_uninstall(const Package& package, const InstallState& state, bool remove_data,
                           bool restore_backup) {
    InstallPlan plan;
    if (state.state == InstallState::installed) {
        // First of all the steps, so a run stopped later leaves the game without the loader. It
        // must also come before a restore, which may put another version.dll at the same path.
        add(plan, StepKind::remove, std::string(kLoader));
    } else if (state.state == InstallState::foreign_version_dll) {
        plan.notes.push_back(i18n::tr("version.dll is not Trevn's and stays."));
    }

    if (remove_data) {
        if (state.has_trevn_folder) add(plan, StepKind::remove_tree, "trevn");
        plan.notes.push_back(
            i18n::tr("Everything in the trevn folder goes: your plugins, their settings and data, "
                     "crash reports and logs."));
    } else {
        // Only the folders of the package's own plugins go; a plugin the player added has another
        // id and is not touched.
        for (const std::string& id : package.plugins) {
            add(plan, StepKind::remove_tree, "trevn/plugins/" + id);
        }
        for (const PackageFile& file : package.files) {
            if (file.path == kLoader || file.path == kChoices) continue;
            // These files lie in folders that are removed whole, by the plugin steps above or the
            // docs step below, and need no step of their own.
            if (!plugin_id_in_path(file.path).empty() || file.path.starts_with("trevn/docs/")) {
                continue;
            }
            add(plan, StepKind::remove, file.path);
        }
        add(plan, StepKind::remove_tree, "trevn/docs");
        // Inner folders come before "trevn", which can be empty only once they are gone. What the
        // player keeps, such as the settings file, holds its folder in place.
        for (const char* folder : {"trevn/plugins", "trevn/crashes", "trevn"}) {
            add(plan, StepKind::remove_if_empty, folder);
        }
        plan.notes.push_back(i18n::tr(
            "Your plugins, trevn/trevn.toml, trevn/data, trevn/crashes and the logs stay."));
    }

    if (state.has_manager_copy) add(plan, StepKind::remove_file, "TrevnManager.exe");

    if (state.legacy_backup && restore_backup) {
        // Ends the plan here, since the restore adds its own steps for the emptied backup folders.
        plan_restore(plan, *state.legacy_backup);
        return plan;
    }
    // What a restore stopped after its last move leaves, no later plan would look at again:
    // the newest backup without a file (its empty folders and marker), or an empty
    // trevn-legacy-backup.
    if (!state.legacy_backup && !state.backups.empty()) {
        add(plan, StepKind::remove, std::string(kBackupRoot) + "/" + state.backups.back());
    }
    // When the player has a backup but chose not to restore it, the folder is not empty and
    // remains.
    add(plan, StepKind::remove_if_empty, std::string(kBackupRoot));
    return plan;
}

}  // namespace trevn::manager
