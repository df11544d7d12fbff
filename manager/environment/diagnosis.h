#pragma once
// The diagnosis of a game folder: what the loader would do at the next start and what is
// wrong with the installation, as the manager shows it without starting the game.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/messages.h"
#include "core/formats/version.h"
#include "core/image/last_start.h"
#include "core/plan/inventory.h"
#include "core/plan/mod_plugins.h"
#include "core/plan/player_choices.h"
#include "core/plan/plugin_folder.h"
#include "core/plan/start_plan.h"
#include "manager/cli/check_report.h"

namespace trevn::manager {

enum class DiagnosisStatus : std::uint32_t { fine = 0, needs_attention = 1, failed = 2 };

// Where the loader version the plan was made for came from.
enum class LoaderVersionSource : std::uint32_t { given = 0, read = 1, assumed = 2 };

// One local plugin folder and its check; entry i is the inventory's local plugin i.
struct FolderPluginCheck {
    std::string name;  // the folder's last path part: the plugin's id
    cli::CheckReport report;
};

// One plugin of an enabled mod; entry i is the inventory's mod plugin i.
struct ModPluginRow {
    std::string id;
    std::string mod_name;     // the mod's display name
    std::string mod;          // the mod's entry as the playset lists it
    std::string workshop_id;  // empty for a local mod
    std::string folder_text;  // the plugin's folder inside the mod
    ApprovalState state = ApprovalState::pending;
    std::string status_text;
    i18n::Message status_message;  // its code or text, else a literal of status_text
    std::string folder_hash;
    std::string version;  // the manifest's version; empty when it was not read
    std::string unapprovable;
    std::string problem_text;  // what the scan found wrong with the folder; empty when nothing
    // Of its approval in trust.toml, only when one exists for this mod.
    std::string approved_version;
    std::string approved_hash;
    std::string approved_at;
    std::string copy_folder_text;  // only when approved or update-pending
    bool copy_pending = false;
    std::vector<std::string> notes;
    // The files it loads from: the approved copy when approved or update-pending and the copy
    // is there, else the mod's folder.
    cli::CheckReport report;
    // Only while an update waits for approval: the mod's new files.
    std::optional<cli::CheckReport> update_report;
};

// Two plugins that change the same code.
struct OverlapNote {
    std::string plugin;        // the earlier in load order
    std::string other_plugin;  // the later
    Problem problem;
};

struct Diagnosis {
    DiagnosisStatus status = DiagnosisStatus::fine;
    std::string message;  // why it failed, or the first error found
    std::string folder_text;
    std::string exe_name = "eu4.exe";
    std::string exe_sha256;  // empty when the diagnosis stopped before it
    std::string build;       // empty for an unknown build
    std::string loader_version;
    LoaderVersionSource loader_version_source = LoaderVersionSource::assumed;
    std::string loader_problem;
    std::vector<Problem> problems;  // about the configuration files
    PluginInventory inventory;
    PlayerChoices choices;
    StartPlan plan;
    std::uint32_t unfinished_starts = 0;
    bool safe_mode = false;
    std::vector<FolderPluginCheck> folder_plugins;
    std::vector<ModPluginRow> mod_plugins;
    std::vector<OverlapNote> overlap_notes;
    std::string user_folder_text;
    std::vector<std::string> mod_notes;

    // Status failed with the text; the caller returns the diagnosis as it stands.
    void fail(std::string text);
    // The plan's entry of a folder plugin of this diagnosis, or null.
    const PlannedPlugin* planned_folder_plugin(const FolderPluginCheck& check) const;
    // The plan's entry of a mod plugin of this diagnosis (by id and mod), or null.
    const PlannedPlugin* planned_mod_plugin(const ModPluginRow& row) const;
};

// The loader's last-start record as the manager reads it.
using LastStartRecord = LastStart;

// From the SHA-256 text of eu4.exe to a build id.
using BuildLookup = std::function<std::string(std::string_view sha256)>;

struct DiagnosisRequest {
    std::filesystem::path folder;       // the game folder
    std::filesystem::path user_folder;  // empty: found from the game folder
    // From eu4.exe's SHA-256 to a build id, empty for an unknown build; none: the known builds
    // (by digest where a row has one, else by eu4.exe's header fields).
    std::optional<BuildLookup> build_lookup;
    // None: read from the folder's version.dll.
    std::optional<Version> loader_version;
};

// What the next start in the folder would do and what is wrong with the installation. Runs
// on a worker; never throws for anything on disk.
Diagnosis diagnose_installation(const DiagnosisRequest& request);
// The same without a loader version given. An empty user folder is found from the game
// folder; no lookup means the known builds.
Diagnosis diagnose_installation(const std::filesystem::path& game_folder,
                                const std::filesystem::path& user_folder,
                                const std::optional<BuildLookup>& build_lookup);

// "loaded", "disabled" (turned off by the player) or "skipped" (also for null).
const char* plan_state_name(const PlannedPlugin* planned);

// Lexically normal, UTF-8, every backslash written as a slash.
std::string normal_path_text(const std::filesystem::path& path);

// The known build with that eu4.exe SHA-256, or null.
const char* known_build_of_sha256(std::string_view sha256);

// One note per pair of loading plugins whose declared code ranges overlap (ranges that start
// at the same rva are not counted). The reports are in load order.
std::vector<OverlapNote> symbol_overlap_notes(const std::vector<const cli::CheckReport*>& reports);

// Fills loader_version, loader_version_source and loader_problem: the request's version, or
// the one version.dll names, or the manager's own with the reason.
void check_loader_identity(const DiagnosisRequest& request, Diagnosis& diagnosis);

// The loader's last-start record; nothing when the file cannot be read.
std::optional<LastStartRecord> read_last_start(const std::filesystem::path& path);

}  // namespace trevn::manager
