/*
 * Finds the plugin folders that enabled mods carry in their trevn subfolder, checks each one and
 * gives it an approval state. The scan reads the playset, holds and fingerprints one folder at a
 * time, and collects plugins beside notes for the player; discovery then reads the trust list and
 * classifies what was found. Classification groups plugins by id, settles shadowed and competing
 * ones itself, and leaves a lone plugin, or the one whose mod holds the approval, to the
 * per-plugin rules. Checking must come first, since those rules read the id, hash and problem it
 * leaves. Failures become texts on a plugin or notes, not exceptions thrown here.
 */
#include "core/plan/mod_plugins.h"

#include <map>
#include <system_error>
#include <utility>

#include "core/base/text.h"
#include "core/formats/entry_file.h"
#include "core/formats/files.h"
#include "core/plan/approved_copies.h"
#include "core/plan/folder_fingerprint.h"
#include "core/plan/held_manifest.h"

namespace trevn {

namespace {

using i18n::coded_message;
using i18n::coded_with_texts;
using i18n::literal_message;
using i18n::Message;

constexpr std::string_view kManifestPrefix = "plugin.toml: ";

// The map-mode rule files of a mod live beside its plugins; that folder is not a plugin.
constexpr std::wstring_view kMapModesFolder = L"map_modes";

// With the error_code overload, a path that cannot be queried counts as absent instead of
// throwing.
bool is_existing_folder(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// A faulty plugin is still returned, carrying its problem, so that it can be listed. The id is the
// folder's name, and the manifest must agree with it.
ModPlugin check_mod_plugin_folder(const EnabledMod& mod, const std::filesystem::path& folder,
                                  const HeldFolder& held) {
    ModPlugin plugin;
    plugin.id = utf8_from_wide(folder.filename().native());
    plugin.mod = mod;
    plugin.folder = folder;

    if (is_plugin_id(plugin.id)) {
        // With a fingerprint, the manifest comes from the same held folder as the hash. Without
        // one it is read from the folder itself, so its version or its own error can still be
        // shown.
        const bool fingerprinted = held.fingerprint.problem.empty();
        ManifestResult result = fingerprinted ? load_manifest(held) : load_manifest(folder);
        if (!result.manifest) {
            // Most manifest errors already name the file; say it once.
            plugin.set_problem(literal_message(result.error.starts_with(kManifestPrefix)
                                                   ? result.error
                                                   : std::string(kManifestPrefix) + result.error));
        } else if (result.manifest->id != plugin.id) {
            plugin.set_problem(coded_with_texts("id_mismatch", {result.manifest->id, plugin.id}));
        } else {
            Message entry = check_entry_file(*result.manifest);
            if (!entry.empty()) plugin.set_problem(std::move(entry));
        }
        // Moved only after the last use of result.manifest. It is kept even when the id or entry
        // file is wrong, so version_text can still name a version; after a failed load it is
        // empty.
        plugin.manifest = std::move(result.manifest);
    } else if (plugin.id == kReservedPluginId) {
        // Reached only when is_plugin_id refuses the name: the reserved id gets its own
        // explanation, not the general one for bad folder names.
        plugin.set_problem(literal_message(std::string(kReservedIdText)));
    } else {
        plugin.set_problem(coded_message("bad_folder_id"));
    }

    plugin.hash = held.fingerprint.hash;
    // An earlier problem wins: the fingerprint's is given only when manifest, id and entry file
    // raised none.
    if (!held.fingerprint.problem.empty() && plugin.problem.empty()) {
        plugin.set_problem(literal_message(held.fingerprint.problem));
    }
    return plugin;
}

// Per-mod notes of one kind are given for the first few mods, then summed.
constexpr std::size_t kNotesOfAKind = 5;

// What the sum of a kind of problem says of the mods ("without a descriptor"), or empty for a
// problem that is always noted.
std::string_view problem_kind(std::string_view problem) {
    // Kinds are recognised by the problem's wording, so rewording a problem where it is made,
    // without changing this, makes it noted for every mod instead of summed.
    if (problem.starts_with("cannot read the descriptor")) return "without a descriptor";
    if (problem.starts_with("the descriptor has no path")) return "whose descriptor has no path";
    // Searched for anywhere in the text, because the entry's problem begins with these words after
    // "a" while the folder's begins "its path is a".
    if (problem.find("network or device path") != std::string_view::npos)
        return "with a network or device path";
    if (problem == kNulEntryProblem || problem == kNulFolderProblem)
        return "with a NUL character in a path";
    if (problem == kLongEntryProblem || problem == kLongFolderProblem)
        return "with a path longer than Windows opens";
    return {};
}

void note_playset_problems(const Playset& playset, std::vector<std::string>& notes) {
    if (playset.repeated > 0) {
        notes.push_back("dlc_load.json lists mods again " + std::to_string(playset.repeated) +
                        " time(s); each mod is looked at once, where it is first listed");
    }
    if (playset.left_out > 0) {
        notes.push_back("dlc_load.json enables more than " +
                        std::to_string(kMostEnabledMods) + " mods; only the first " +
                        std::to_string(playset.mods.size()) + " are looked at for plugins, " +
                        std::to_string(playset.left_out) + " more are left out: " +
                        named_list(playset.first_left_out,
                                   playset.left_out > playset.first_left_out.size()));
    }
    // The keys are views of string literals, which outlive the map. A sum therefore needs no copy
    // of its kind.
    std::map<std::string_view, std::size_t> counts;
    for (const EnabledMod& mod : playset.mods) {
        // A zipped mod is an ordinary way to ship a mod; it just cannot carry plugins.
        if (mod.problem.empty() || mod.problem.starts_with("a zipped mod")) continue;
        const std::string_view kind = problem_kind(mod.problem);
        // The count also grows for mods that are skipped, and the sum needs that: with eight mods
        // without a descriptor, five are noted and the last line says 3 more. A problem without a
        // kind is not counted, so it is noted each time.
        if (!kind.empty() && ++counts[kind] > kNotesOfAKind) continue;
        notes.push_back("mod " + mod.entry + ": " + mod.problem);
    }
    for (const auto& [kind, count] : counts) {
        if (count > kNotesOfAKind) {
            notes.push_back("\u2026 and " + std::to_string(count - kNotesOfAKind) +
                            " more mods " + std::string(kind));
        }
    }
}

// The plugin folders of a mod's trevn folder, at most kMostPluginsOfAMod of them, from the
// first kMostTrevnEntries entries listed: a mod decides how many folders it ships, and every
// one is fingerprinted on the game's main thread before the game starts. What is left out is
// noted, naming the mod and the first folders left out.
std::vector<std::filesystem::path> mod_plugin_folders(const EnabledMod& mod,
                                                      const std::filesystem::path& trevn_folder,
                                                      std::vector<std::string>& notes) {
    bool cut = false;
    std::vector<std::filesystem::path> folders =
        list_subfolders(trevn_folder, kMostTrevnEntries, cut);
    // Dropped before counting, so the rule folder neither takes a plugin's place nor appears among
    // the names left out.
    std::erase_if(folders, [](const std::filesystem::path& folder) {
        return folder.filename().native() == kMapModesFolder;
    });
    if (folders.size() <= kMostPluginsOfAMod && !cut) return folders;

    std::vector<std::string> first;
    for (std::size_t i = kMostPluginsOfAMod; i < folders.size() && first.size() < kNamedLeftOut;
         ++i) {
        first.push_back(utf8_from_wide(folders[i].filename().native()));
    }
    // The sizes are unsigned, so the test keeps the subtraction from wrapping when the listing was
    // cut but holds fewer plugin folders than the cap.
    const std::size_t left = folders.size() > kMostPluginsOfAMod
                                 ? folders.size() - kMostPluginsOfAMod
                                 : 0;
    std::string note = "mod " + mod.entry + " ('" + mod.name + "'): ";
    if (cut) {
        note += "its trevn folder holds more than " + std::to_string(kMostTrevnEntries) +
                " entries; only the first " + std::to_string(kMostPluginsOfAMod) +
                " plugin folders of the first " + std::to_string(kMostTrevnEntries) +
                " are looked at, the rest are left out";
    } else {
        note += "its trevn folder holds " + std::to_string(folders.size()) +
                " plugin folders; only the first " + std::to_string(kMostPluginsOfAMod) +
                " are looked at, " + std::to_string(left) + " more are left out";
    }
    // After a cut the true number left out is unknown, so the list ends in an ellipsis however few
    // names it has. When no listed folder lies past the cap there is no name to give, and the note
    // ends without a list.
    if (!first.empty()) note += ": " + named_list(first, left > first.size() || cut);
    notes.push_back(std::move(note));
    // Shrinks only after the names past the cap were read. Without the test, a cut listing with
    // few folders would be padded with empty paths.
    if (folders.size() > kMostPluginsOfAMod) folders.resize(kMostPluginsOfAMod);
    return folders;
}

std::vector<std::string> names_of_others(const std::vector<ModPlugin*>& group,
                                         const ModPlugin* self) {
    std::vector<std::string> names;
    // Told apart by address, so another plugin from a mod with the same display name is still
    // listed.
    for (const ModPlugin* other : group) {
        if (other != self) names.push_back(other->mod.name);
    }
    return names;
}

}  // namespace

const char* approval_state_name(ApprovalState state) {
    switch (state) {
        case ApprovalState::approved:
            return "approved";
        case ApprovalState::update_pending:
            return "update-pending";
        case ApprovalState::pending:
            return "pending";
        case ApprovalState::conflict:
            return "conflict";
        case ApprovalState::shadowed:
            return "shadowed";
        case ApprovalState::invalid:
            return "invalid";
    }
    return "?";
}

// Rendered before the move, which may leave the message empty. Going through this setter keeps the
// English text in step with the problem.
void ModPlugin::set_problem(i18n::Message message) {
    problem_text = i18n::render_english(message);
    problem = std::move(message);
}

void ModPlugin::set_note(i18n::Message message) {
    note_text = i18n::render_english(message);
    note = std::move(message);
}

std::string ModPlugin::version_text() const {
    return manifest ? manifest->version.to_string() : "?";
}

// The plugins come back unclassified. The visitor runs while the folder is still held and before
// the plugin moves into the list, so it must not keep a reference to either argument.
ModDiscovery scan_mod_plugins(const std::filesystem::path& user_folder,
                              const ModPluginVisitor& on_plugin) {
    ModDiscovery discovery;
    discovery.playset = read_enabled_mods(user_folder);
    if (!discovery.playset.note.empty()) {
        // This has to stay the first note: discover_mod_plugins puts the trust note at index 1
        // whenever the playset has a note.
        discovery.notes.push_back(discovery.playset.note + "; no plugins from mods are loaded");
    }
    note_playset_problems(discovery.playset, discovery.notes);
    for (const EnabledMod& mod : discovery.playset.mods) {
        if (!mod.problem.empty()) continue;
        const std::filesystem::path trevn_folder = mod.folder / L"trevn";
        if (!is_existing_folder(trevn_folder)) continue;
        for (const std::filesystem::path& folder : mod_plugin_folders(mod, trevn_folder,
                                                                      discovery.notes)) {
            const HeldFolder held(folder);
            ModPlugin plugin = check_mod_plugin_folder(mod, folder, held);
            if (on_plugin) on_plugin(plugin, held);
            discovery.plugins.push_back(std::move(plugin));
        }
    }
    return discovery;
}

ModDiscovery discover_mod_plugins(const std::filesystem::path& trevn_folder,
                                  const std::filesystem::path& user_folder,
                                  const std::set<std::string>& local_ids) {
    ModDiscovery discovery = scan_mod_plugins(user_folder);
    discovery.trust = read_trust_toml(trevn_folder / L"trust.toml");
    const std::string trust_note = trust_problem_note(discovery.trust);
    if (!trust_note.empty()) {
        // Right after the playset's line, which is the first note when there is one.
        const std::size_t at = discovery.playset.note.empty() ? 0 : 1;
        discovery.notes.insert(discovery.notes.begin() + static_cast<std::ptrdiff_t>(at),
                               trust_note);
    }
    classify_mod_plugins(discovery.plugins, discovery.trust, local_ids, trevn_folder,
                         [&](std::string_view id, std::string_view hash) {
                             const std::filesystem::path copy =
                                 approved_copy_path(trevn_folder, id, hash);
                             // An empty path from approved_copy_path counts as no copy.
                             return !copy.empty() && is_existing_folder(copy);
                         });
    return discovery;
}

// Expects approval and approved_here to be filled in already, as classify_mod_plugins does. It
// decides on three things in turn: whether this mod holds the approval, whether the hash is the
// approved one, and whether the approved copy is there.
void classify_mod_plugin(ModPlugin& plugin, const std::filesystem::path& trevn_folder,
                         const CopyExists& copy_exists) {
    const bool has_problem = !plugin.problem.empty();
    if (!plugin.approved_here || !plugin.approval) {
        // Without an approval for this mod, a problem outweighs everything else: the plugin is
        // invalid, not waiting for approval.
        if (has_problem) {
            plugin.state = ApprovalState::invalid;
            plugin.set_note(plugin.problem);
        } else if (plugin.approval) {
            plugin.state = ApprovalState::pending;
            plugin.set_note(coded_with_texts("approved_other_mod", {plugin.approval->mod_name}));
        } else {
            plugin.state = ApprovalState::pending;
            plugin.set_note(coded_with_texts("waiting_approval", {short_hash(plugin.hash)}));
        }
        return;
    }

    const Approval& approval = *plugin.approval;
    // Equal fingerprints mean equal files, so a problem found now was there when approved.
    if (!plugin.hash.empty() && plugin.hash == approval.hash) {
        // An empty hash, left by a failed fingerprint, cannot get here even if the recorded hash
        // were empty too. The state does not promise an empty problem, nor that the copy exists;
        // copy_missing tells the latter.
        plugin.state = ApprovalState::approved;
        // Ten characters are the length of a YYYY-MM-DD date; a shorter text is taken whole, since
        // substr from 0 does not throw.
        plugin.set_note(coded_with_texts(
            "approved_on", {approval.approved.substr(0, 10), short_hash(approval.hash)}));
        plugin.copy_folder = approved_copy_path(trevn_folder, plugin.id, approval.hash);
        plugin.copy_missing = !copy_exists(plugin.id, approval.hash);
        return;
    }

    // Asked for the approved hash, not the present one: the files have changed, and what counts is
    // whether the earlier version can still be used.
    const bool copy_intact = copy_exists(plugin.id, approval.hash);
    if (copy_intact) {
        plugin.state = ApprovalState::update_pending;
        // Points at the approved version, while plugin.folder and plugin.hash describe the changed
        // one.
        plugin.copy_folder = approved_copy_path(trevn_folder, plugin.id, approval.hash);
        if (has_problem) {
            plugin.set_note(coded_message("update_invalid",
                                          {plugin.problem, literal_message(approval.version)}));
        } else {
            plugin.set_note(coded_with_texts(
                "update_waits",
                {plugin.version_text(), short_hash(plugin.hash), approval.version}));
        }
    } else if (has_problem) {
        plugin.state = ApprovalState::invalid;
        plugin.set_note(
            coded_message("approved_gone", {plugin.problem, literal_message(approval.version)}));
    } else {
        // The changed files are sound but the approved copy is gone, so nothing approved is left
        // and the plugin waits like a new one.
        plugin.state = ApprovalState::pending;
        plugin.set_note(
            coded_with_texts("changed_copy_missing", {approval.version, short_hash(plugin.hash)}));
    }
}

// Overwrites the results of an earlier run, so the same list can be classified again with other
// trust or local ids; problem, hash and manifest stay. The groups point into the vector, which
// must not grow or move meanwhile.
void classify_mod_plugins(std::vector<ModPlugin>& plugins, const TrustToml& trust,
                          const std::set<std::string>& local_ids,
                          const std::filesystem::path& trevn_folder,
                          const CopyExists& copy_exists) {
    std::map<std::string, std::vector<ModPlugin*>> groups;  // ascending byte order of ids
    for (ModPlugin& plugin : plugins) {
        plugin.state = ApprovalState::pending;
        plugin.note = {};
        plugin.note_text.clear();
        plugin.approval.reset();
        plugin.approved_here = false;
        plugin.copy_folder.clear();
        plugin.copy_missing = false;
        plugin.other_mods.clear();
        // A plugin with an unusable id joins no group, so it is never shadowed or in conflict and
        // its note simply repeats its problem.
        if (!is_plugin_id(plugin.id)) {
            plugin.state = ApprovalState::invalid;
            plugin.set_note(plugin.problem);
            continue;
        }
        groups[plugin.id].push_back(&plugin);
    }

    for (auto& [id, group] : groups) {
        ModPlugin* bound = nullptr;
        if (const Approval* approval = trust.find(id)) {
            for (ModPlugin* plugin : group) {
                // Copied to each plugin of the id, not only the approved mod's, so that a lone
                // plugin from another mod can say whose approval exists.
                plugin->approval = *approval;
                // Matched by playset entry, not by display name. If several plugins match, the
                // first in scan order is bound.
                plugin->approved_here = approval->mod == plugin->mod.entry;
                if (plugin->approved_here && bound == nullptr) bound = plugin;
            }
        }

        // A local plugin with the same id wins over every mod's, even an approved one, so this
        // comes before the approval rules.
        if (local_ids.contains(id)) {
            for (ModPlugin* plugin : group) {
                plugin->state = ApprovalState::shadowed;
                plugin->set_note(coded_message("shadowed"));
                plugin->other_mods = names_of_others(group, plugin);
            }
            continue;
        }
        if (group.size() == 1) {
            classify_mod_plugin(*group.front(), trevn_folder, copy_exists);
            continue;
        }

        const std::vector<const ModPlugin*> all(group.begin(), group.end());
        for (ModPlugin* plugin : group) {
            plugin->other_mods = names_of_others(group, plugin);
            // An approval settles the contest: with mods A, B and C shipping one id and B
            // approved, B is classified as if alone, while A and C are in conflict with a note
            // naming B. With no bound plugin, all three are in conflict and each note lists all
            // three names.
            if (plugin == bound) {
                classify_mod_plugin(*plugin, trevn_folder, copy_exists);
                continue;
            }
            plugin->state = ApprovalState::conflict;
            if (bound != nullptr) {
                plugin->set_note(coded_with_texts("conflict_bound", {bound->mod.name}));
            } else {
                plugin->set_note(coded_with_texts(
                    "conflict_none", {std::to_string(group.size()), id, mod_names_list(all)}));
            }
        }
    }
}

// Gives the names in the order received, each in single quotes, without shortening; an empty list
// gives an empty text.
std::string mod_names_list(const std::vector<const ModPlugin*>& plugins) {
    std::string text;
    for (const ModPlugin* plugin : plugins) {
        if (!text.empty()) text += ", ";
        text += "'" + plugin->mod.name + "'";
    }
    return text;
}

std::string mod_names_list(const std::vector<ModPlugin>& plugins) {
    // These pointers reach into the caller's vector and are used only during this call.
    std::vector<const ModPlugin*> pointers;
    for (const ModPlugin& plugin : plugins) pointers.push_back(&plugin);
    return mod_names_list(pointers);
}

}  // namespace trevn
