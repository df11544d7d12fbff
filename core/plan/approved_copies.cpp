/*
 * Stores copies of approved plugins under data/trevn/approved/<id>/<hash> and keeps them in step
 * with the approvals in trust.toml. Approving makes the copy, records the approval and then prunes
 * the id's other copies; revoking drops the record and then prunes. The state shared between these
 * steps is on disk, so ids, hashes and links on the way are checked before a copy is written or
 * removed. Failures come back as text, except in pruning, which reports nothing.
 */
#include "core/plan/approved_copies.h"

#include <windows.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "core/base/text.h"
#include "core/formats/files.h"
#include "core/formats/manifest.h"
#include "core/plan/folder_fingerprint.h"

namespace trevn {
namespace {

// Goes through the wide form because path::string() converts to the ANSI code page and can fail on
// characters outside it.
std::string path_text(const std::filesystem::path& path) {
    return utf8_from_wide(path.native());
}

std::string error_number(std::uint32_t code) {
    return std::to_string(code);
}

// The id and hash a copy path is built from; false with error set for either one that could
// name a folder outside the approved root or the root itself.
bool check_id(std::string_view id, std::string& error) {
    if (is_plugin_id(id)) return true;
    error = id == kReservedPluginId ? std::string(kReservedIdText)
                                    : "'" + std::string(id) + "' is not a plugin id";
    return false;
}

bool check_hash(std::string_view hash, std::string& error) {
    if (is_folder_hash(hash)) return true;
    error = "'" + std::string(hash) + "' is not a folder hash (64 lower-case hex digits)";
    return false;
}

bool is_link(DWORD attributes) {
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // count as a link, and in is_folder as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool is_folder(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The first folder from the data folder down to `below` (a path under the approved root)
// that is a junction or link, or an empty path. Such a folder would lead removals and
// copies out of the approved root.
std::filesystem::path link_on_the_way(const std::filesystem::path& trevn_folder,
                                      const std::filesystem::path& below) {
    // The walk starts below `trevn_folder`, which is not tested itself: for below = "abc" it looks
    // at data, data/trevn, data/trevn/approved and data/trevn/approved/abc. A folder that does not
    // exist yet is no link, so a first approval passes.
    std::filesystem::path folder = trevn_folder;
    for (const std::filesystem::path& name :
         std::filesystem::path(L"data") / L"trevn" / L"approved" / below) {
        folder /= name;
        if (is_link(GetFileAttributesW(folder.c_str()))) return folder;
    }
    return {};
}

bool id_folder_is_link(const std::filesystem::path& trevn_folder, std::string_view id) {
    return !link_on_the_way(trevn_folder, wide_from_utf8(id)).empty();
}

std::string does_not_parse(const TrustToml& trust) {
    return "trevn/trust.toml does not parse (" + trust.error + "); fix or remove it first";
}

}  // namespace

std::filesystem::path approved_root(const std::filesystem::path& trevn_folder) {
    return trevn_folder / L"data" / L"trevn" / L"approved";
}

bool is_folder_hash(std::string_view text) {
    // Capitals are refused, so one hash has one spelling and can be compared as plain text; names
    // read from disk go through approved_folder_key first.
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::filesystem::path approved_copy_path(const std::filesystem::path& trevn_folder,
                                         std::string_view id, std::string_view hash) {
    // An empty path stands for a bad id or hash, so a caller that has not checked both must test
    // for it before using the result.
    if (!is_plugin_id(id) || !is_folder_hash(hash)) return {};
    return approved_root(trevn_folder) / wide_from_utf8(id) / wide_from_utf8(hash);
}

bool make_approved_copy(const std::filesystem::path& trevn_folder, std::string_view id,
                        const std::filesystem::path& source, std::string_view hash,
                        std::string& error) {
    if (!check_id(id, error) || !check_hash(hash, error)) return false;
    if (const std::filesystem::path link = link_on_the_way(trevn_folder, wide_from_utf8(id));
        !link.empty()) {
        error = "cannot make the approved copy: " + path_text(link) + " is a link";
        return false;
    }

    // The source is hashed afresh here, so the decision rests on the files as they are now and not
    // on a hash taken earlier. The list of files it returns also drives the copying below.
    const FolderFingerprint original = hash_plugin_folder(source);
    if (!original.problem.empty()) {
        error = original.problem;
        return false;
    }
    if (original.hash != hash) {
        error = "the plugin's files changed (hash " + short_hash(original.hash) + ", not " +
                short_hash(hash) + "); look at it again";
        return false;
    }

    const std::filesystem::path destination = approved_copy_path(trevn_folder, id, hash);
    if (is_folder(GetFileAttributesW(destination.c_str()))) {
        // A copy that still has the right hash is reused, which makes a repeated call cheap and
        // harmless. One that differs is removed first, because the finished staging folder is
        // moved to this same name.
        if (hash_plugin_folder(destination).hash == hash) return true;
        if (const std::uint32_t code = remove_tree(destination)) {
            error = "cannot replace the damaged copy " + path_text(destination) + " (error " +
                    error_number(code) + ")";
            return false;
        }
    }

    // The process id keeps the loader and the manager out of each other's staging folder.
    const std::filesystem::path staging =
        destination.parent_path() / (L".new-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                     std::to_wstring(GetTickCount64()));
    // The result is not needed: a leftover file would either make CopyFileW fail or change the
    // staging folder's hash, and both are caught below.
    remove_tree(staging);
    std::error_code created;
    std::filesystem::create_directories(staging, created);
    if (created) {
        error = "cannot create " + path_text(staging) + " (error " +
                std::to_string(created.value()) + ")";
        return false;
    }

    for (const FolderFingerprint::File& file : original.files) {
        // Subfolders are kept: source/lib/a.dll goes to staging/lib/a.dll.
        const std::filesystem::path target = staging / relative_to(file.path, source);
        std::error_code ignored;  // a missing parent shows in the copy
        std::filesystem::create_directories(target.parent_path(), ignored);
        // TRUE makes the copy fail when the target already exists, so nothing in the staging
        // folder is overwritten.
        if (!CopyFileW(file.path.c_str(), target.c_str(), TRUE)) {
            error = "cannot copy " + file.name + " (error " + error_number(GetLastError()) + ")";
            remove_tree(staging);
            return false;
        }
    }

    // The mod's files may change while they are copied; only the approved bytes go in place.
    if (hash_plugin_folder(staging).hash != hash) {
        error = "the plugin's files changed while they were copied; try again";
        remove_tree(staging);
        return false;
    }
    // The copy gets its final name only after its hash matched, so a copy broken off halfway stays
    // under a .new- name and is not taken for an approved one.
    if (const std::uint32_t code = move_to_new_name(staging, destination)) {
        error = "cannot move the copy to " + path_text(destination) + " (error " +
                error_number(code) + ")";
        remove_tree(staging);
        return false;
    }
    return true;
}

bool approve_mod_plugin(const std::filesystem::path& trevn_folder, const ModPlugin& plugin,
                        std::string_view hash, std::string_view hash_in_use, std::string& error) {
    if (!plugin.problem_text.empty()) {
        error = "cannot be approved: " + plugin.problem_text;
        return false;
    }
    if (!plugin.manifest) {
        error = "cannot be approved: no plugin.toml";
        return false;
    }
    // The empty test matters when the plugin has no hash: two empty strings would otherwise
    // compare equal and pass.
    if (hash.empty() || hash != plugin.hash) {
        error = "the plugin changed since it was shown; look at it again";
        return false;
    }
    // Checked before anything is written, because prune_approved_copies returns without a word on
    // a malformed hash and the old copies would stay.
    if (!hash_in_use.empty() && !check_hash(hash_in_use, error)) return false;
    const std::filesystem::path file = trevn_folder / L"trust.toml";
    // Read only to fail early, before the copying; the approval itself goes into the contents that
    // update_trust_toml hands to the callback.
    if (const TrustToml trust = read_trust_toml(file); !trust.error.empty()) {
        error = does_not_parse(trust);
        return false;
    }
    // The copy comes before the record, so a saved approval has its files in place. If saving
    // fails the copy stays, and a retry with the same hash reuses it.
    if (!make_approved_copy(trevn_folder, plugin.id, plugin.folder, hash, error)) return false;

    // The copy may have taken long: the approval is added to the file as it is now, under
    // its lock, so that a revoke or approval made meanwhile by the other program stays.
    const Approval approval{plugin.id,
                            plugin.manifest->version.to_string(),
                            plugin.mod.entry,
                            plugin.mod.name,
                            plugin.mod.workshop_id,
                            std::string(hash),
                            utc_now_text(),
                            0};
    const bool saved = update_trust_toml(
        file,
        [&](TrustToml& current, std::string&) {
            // Older approvals of this id go first, so the file ends up with one approval for it,
            // the new one.
            std::erase_if(current.approvals,
                          [&](const Approval& old) { return old.id == approval.id; });
            current.approvals.push_back(approval);
            return true;
        },
        error);
    if (!saved) return false;
    // Pruning waits for the save: until then trust.toml may still name the old copy. The copy for
    // `hash_in_use` survives as well; an empty one is skipped.
    prune_approved_copies(trevn_folder, plugin.id, {std::string(hash), std::string(hash_in_use)});
    return true;
}

bool revoke_approval(const std::filesystem::path& trevn_folder, std::string_view id,
                     std::string_view hash_in_use, std::string& error) {
    if (!check_id(id, error)) return false;
    if (!hash_in_use.empty() && !check_hash(hash_in_use, error)) return false;
    const std::filesystem::path file = trevn_folder / L"trust.toml";
    const TrustToml trust = read_trust_toml(file);
    if (!trust.error.empty()) {
        error = does_not_parse(trust);
        return false;
    }
    // With no approval on record the file is not rewritten, but pruning below still clears copies
    // left behind for this id.
    if (trust.find(id) != nullptr) {
        // Re-read under the file's lock, so an approval of another plugin made meanwhile by
        // the other program stays.
        const bool saved = update_trust_toml(
            file,
            [id](TrustToml& current, std::string&) {
                std::erase_if(current.approvals,
                              [id](const Approval& approval) { return approval.id == id; });
                return true;
            },
            error);
        if (!saved) return false;
    }
    // An empty `hash_in_use` keeps nothing, so the id's folder goes too once it is empty.
    prune_approved_copies(trevn_folder, id, {std::string(hash_in_use)});
    return true;
}

void prune_approved_copies(const std::filesystem::path& trevn_folder, std::string_view id,
                           const std::vector<std::string>& keep) {
    // The id becomes part of a path whose entries are deleted below, so a bad one must stop here.
    if (!is_plugin_id(id)) return;
    bool keeps_any = false;
    for (const std::string& kept : keep) {
        if (kept.empty()) continue;
        // One malformed hash stops the whole call before anything is deleted, since the copy it
        // was meant to protect cannot be told from the others.
        if (!is_folder_hash(kept)) return;
        keeps_any = true;
    }
    if (id_folder_is_link(trevn_folder, id)) return;

    const std::filesystem::path id_folder = approved_root(trevn_folder) / wide_from_utf8(id);
    std::vector<std::filesystem::path> entries;
    std::error_code listed;
    // Entries are gathered before any is removed, so the folder does not change under the
    // iterator. A missing folder sets `listed` and leaves the list empty.
    for (std::filesystem::directory_iterator it(id_folder, listed), end; !listed && it != end;
         it.increment(listed)) {
        entries.push_back(it->path());
    }
    for (const std::filesystem::path& entry : entries) {
        // Compared as the file system names it: a copy in capitals is the same copy.
        const std::string name = approved_folder_key(utf8_from_wide(entry.filename().native()));
        // Whatever matches no kept hash is removed, including .new- staging folders left by an
        // interrupted copy.
        if (std::find(keep.begin(), keep.end(), name) != keep.end()) continue;
        remove_tree(entry);
    }
    if (!keeps_any) RemoveDirectoryW(id_folder.c_str());  // only when it is empty now
}

std::string approved_folder_key(std::string_view name) {
    std::string key(name);
    for (char& c : key) {
        // Only ASCII letters change, whatever the locale: "AB12" becomes "ab12", and the bytes of
        // other UTF-8 characters stay as they are.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

std::string remove_stale_copy(const std::filesystem::path& trevn_folder,
                              const std::filesystem::path& stale) {
    // Works on the text of the paths without touching the disk: approved/abc/<hash> gives two
    // names, approved/abc gives one.
    const std::filesystem::path below = stale.lexically_relative(approved_root(trevn_folder));
    std::vector<std::string> names;
    for (const std::filesystem::path& name : below) names.push_back(utf8_from_wide(name.native()));
    // The size tests come first because they guard names[0] and names[1]; a path with no names or
    // more than two is refused.
    const bool shaped = (names.size() == 1 || names.size() == 2) &&
                        is_plugin_id(approved_folder_key(names[0])) &&
                        (names.size() == 1 || is_folder_hash(approved_folder_key(names[1])));
    if (!shaped) return path_text(stale) + " is not an approved copy; left alone";
    // The whole of `below` is walked, so a hash folder that is itself a link is left alone too,
    // not just one above it.
    if (const std::filesystem::path link = link_on_the_way(trevn_folder, below); !link.empty()) {
        return path_text(link) + " is a link; approved copies behind it are left alone";
    }
    if (const std::uint32_t code = remove_tree(stale)) {
        return "cannot remove " + path_text(stale) + " (error " + error_number(code) + ")";
    }
    return {};
}

std::string trust_problem_note(const TrustToml& trust) {
    if (trust.error.empty()) return {};
    std::string note = "trevn/trust.toml does not parse (" + trust.error;
    if (trust.line != 0) note += ", line " + std::to_string(trust.line);
    return note + "): no plugin from a mod is approved until it is fixed or removed";
}

}  // namespace trevn
