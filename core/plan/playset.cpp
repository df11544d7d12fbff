/*
 * Turns dlc_load.json into a list of mods, each with either a usable folder or a problem text. The
 * JSON gives the entries; each entry is judged as a path, its descriptor is read, and the path
 * inside the descriptor is judged in the same way. One sieve runs through the loop, drops repeats
 * and surplus entries, and supplies the counts at the end. A failure to read the playset itself
 * ends early with a note, while a failure of one mod is kept in that mod's record.
 */
#include "core/plan/playset.h"

#include <windows.h>

#include <optional>

#include "core/base/text.h"
#include "core/base/utf8.h"
#include "core/plan/json_scanner.h"
#include "core/plan/mod_descriptor.h"
#include "core/plan/mod_paths.h"
#include "core/plan/user_folder.h"

namespace trevn {

namespace {

// GetFileAttributesW fails for other reasons than absence, such as denied access. Only the two
// not-found errors count as missing, so a file that is there but closed to us goes on to the read
// and ends in a note.
bool nothing_exists_at(const std::filesystem::path& path) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Folds only A to Z of text, whatever the locale. The second argument must already be lower case,
// or equal names would not match.
bool equals_ascii_lower(std::wstring_view text, std::wstring_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != lower[i]) return false;
    }
    return true;
}

// The last name of a whole path.
std::wstring_view file_name_of(std::wstring_view whole) {
    const std::size_t slash = whole.rfind(L'\\');
    return slash == std::wstring_view::npos ? whole : whole.substr(slash + 1);
}

// Why a descriptor without a path names no mod folder.
std::string pathless_problem(const DescriptorValues& values) {
    if (values.archive.empty()) return "the descriptor has no path";
    return "a zipped mod (archive = \"" + valid_utf8(values.archive) +
           "\"); plugins load only from a mod folder";
}

}  // namespace

// The folder is taken as written, without being judged, and entry and workshop_id stay empty.
EnabledMod parse_mod_descriptor(std::string_view text) {
    const DescriptorValues values = read_descriptor_values(text);
    EnabledMod mod;
    mod.name = valid_utf8(values.name);
    if (!values.path.empty()) {
        mod.folder = std::filesystem::path(wide_from_utf8(valid_utf8(values.path)));
    } else {
        mod.problem = pathless_problem(values);
    }
    return mod;
}

std::string workshop_id_of_mod_folder(const std::filesystem::path& folder) {
    const std::wstring whole = whole_path({}, folder.native());
    std::wstring_view path = whole;
    // A trailing backslash would make the last name empty, and the id would be lost.
    if (path.size() > 1 && path.back() == L'\\') path.remove_suffix(1);
    // The last three names: the item id, 236850 and content.
    std::wstring_view names[3];
    // Cuts names off the end: D:\x\content\236850\123 gives 123, then 236850, then content. A path
    // with fewer names leaves the remaining views empty, and these fail the comparisons below.
    for (std::wstring_view& name : names) {
        const std::size_t slash = path.rfind(L'\\');
        if (slash == std::wstring_view::npos) {
            name = path;
            path = {};
        } else {
            name = path.substr(slash + 1);
            path = path.substr(0, slash);
        }
    }
    if (names[0].empty()) return {};
    // Compared by character range, so digits of other scripts are refused too.
    for (const wchar_t c : names[0]) {
        if (c < L'0' || c > L'9') return {};
    }
    if (!equals_ascii_lower(names[1], L"236850") || !equals_ascii_lower(names[2], L"content")) {
        return {};
    }
    return utf8_from_wide(names[0]);
}

Playset read_enabled_mods(const std::filesystem::path& user_folder, std::size_t most) {
    Playset playset;
    playset.user_folder = user_folder;
    if (user_folder.empty()) return playset;

    const std::filesystem::path file = user_folder / L"dlc_load.json";
    // has_dlc_load stays false here; from the next line on it is true even if reading or parsing
    // fails.
    if (nothing_exists_at(file)) return playset;
    playset.has_dlc_load = true;

    const std::optional<std::string> text = read_small_text_file(file);
    if (!text) {
        playset.note = "cannot read " + utf8_from_wide(file.native());
        return playset;
    }
    std::string error;
    const std::optional<std::vector<std::string>> entries = parse_enabled_mods_json(*text, error);
    if (!entries) {
        playset.note = utf8_from_wide(file.native()) + ": " + error;
        return playset;
    }

    const ModPathJudge judge(user_folder);
    ModSieve sieve(most);
    for (const std::string& entry : *entries) {
        const JudgedPath descriptor = judge.judge_utf8(entry);
        // Decided before the descriptor is opened, so an entry that is dropped costs no file read.
        if (sieve.entry(descriptor, entry) != ModSieve::Step::take) continue;
        EnabledMod mod;
        if (descriptor.refused()) {
            mod.problem = entry_problem(descriptor.refusal);
        } else if (const std::optional<std::string> bytes = read_descriptor_file(descriptor.path)) {
            // As parse_mod_descriptor reads it, with the path judged before it becomes a folder.
            const DescriptorValues values = read_descriptor_values(*bytes);
            mod.name = valid_utf8(values.name);
            if (values.path.empty()) {
                mod.problem = pathless_problem(values);
            } else {
                const JudgedPath folder = judge.judge_utf8(values.path);
                if (folder.refused()) {
                    mod.problem = folder_problem(folder.refusal);
                } else if (!sieve.folder(folder)) {
                    // Another descriptor already led to this folder, so the mod gets no second
                    // record.
                    continue;
                } else {
                    mod.folder = folder.path;
                    mod.workshop_id = workshop_id_of_mod_folder(mod.folder);
                }
            }
        } else {
            mod.problem = "cannot read the descriptor " + utf8_from_wide(descriptor.path);
        }
        // The entry names the mod in trust.toml, which must read back as UTF-8.
        mod.entry = valid_utf8(entry);
        // Also reached for a descriptor that could not be read or gives no name. A refused entry
        // falls back on its own text instead of on a path that was not accepted.
        if (mod.name.empty()) {
            mod.name =
                descriptor.refused() ? mod.entry : utf8_from_wide(file_name_of(descriptor.path));
        }
        playset.mods.push_back(std::move(mod));
    }
    playset.repeated = sieve.repeated();
    playset.left_out = sieve.left_out();
    playset.first_left_out = sieve.first_left_out();
    return playset;
}

}  // namespace trevn
