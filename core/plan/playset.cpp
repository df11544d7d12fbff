#include "core/plan/playset.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <set>

#include "core/base/text.h"
#include "core/base/utf8.h"
#include "core/plan/json_scanner.h"
#include "core/plan/mod_paths.h"
#include "core/plan/user_folder.h"

namespace trevn {

namespace {

struct Token {
    std::string text;
    bool quoted = false;

    bool is(char c) const { return !quoted && text.size() == 1 && text[0] == c; }
};

bool is_descriptor_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::vector<Token> descriptor_tokens(std::string_view text) {
    std::vector<Token> tokens;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (is_descriptor_space(c)) {
            ++at;
        } else if (c == '#') {
            const std::size_t end = text.find('\n', at);
            at = end == std::string_view::npos ? text.size() : end;
        } else if (c == '=' || c == '{' || c == '}') {
            tokens.push_back({std::string(1, c), false});
            ++at;
        } else if (c == '"') {
            Token token{{}, true};
            ++at;
            while (at < text.size() && text[at] != '"') {
                if (text[at] == '\\' && at + 1 < text.size() &&
                    (text[at + 1] == '"' || text[at + 1] == '\\')) {
                    token.text += text[at + 1];
                    at += 2;
                } else {
                    token.text += text[at++];
                }
            }
            if (at < text.size()) ++at;  // the closing quote
            tokens.push_back(std::move(token));
        } else {
            const std::size_t start = at;
            while (at < text.size() && !is_descriptor_space(text[at]) && text[at] != '=' &&
                   text[at] != '{' && text[at] != '}' && text[at] != '#' && text[at] != '"') {
                ++at;
            }
            tokens.push_back({std::string(text.substr(start, at - start)), false});
        }
    }
    return tokens;
}

bool is_slash(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// Absolute as the game means it: a drive with its root, or a network or device path.
bool is_absolute_mod_path(const std::wstring& path) {
    if (path.size() >= 3 &&
        ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
        path[1] == L':' && is_slash(path[2])) {
        return true;
    }
    return path.size() >= 2 && is_slash(path[0]) && is_slash(path[1]);
}

// "." and ".." folded and every "/" made a backslash. The standard library here folds the two
// leading slashes of a network or device path into one, so those are kept apart.
std::filesystem::path normal_path(const std::filesystem::path& path) {
    const std::wstring& text = path.native();
    if (text.size() >= 2 && is_slash(text[0]) && is_slash(text[1])) {
        return std::filesystem::path(
            L"\\\\" + std::filesystem::path(text.substr(2)).lexically_normal().native());
    }
    return path.lexically_normal();
}

bool nothing_exists_at(const std::filesystem::path& path) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool equals_ascii_lower(const std::wstring& text, std::wstring_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != lower[i]) return false;
    }
    return true;
}

}  // namespace

EnabledMod parse_mod_descriptor(std::string_view text) {
    const std::vector<Token> tokens = descriptor_tokens(text);
    std::string name;
    std::string path;
    std::string archive;
    int depth = 0;
    std::size_t i = 0;
    while (i < tokens.size()) {
        if (depth == 0 && i + 2 < tokens.size() && tokens[i + 1].is('=') &&
            !tokens[i + 2].is('{') && !tokens[i + 2].is('}')) {
            const std::string& key = tokens[i].text;
            const std::string& value = tokens[i + 2].text;
            if (key == "name") {
                name = value;
            } else if (key == "path") {
                path = value;
            } else if (key == "archive") {
                archive = value;
            }
            i += 3;
            continue;
        }
        if (tokens[i].is('{')) ++depth;
        if (tokens[i].is('}') && depth > 0) --depth;
        ++i;
    }

    EnabledMod mod;
    mod.name = valid_utf8(name);
    if (!path.empty()) {
        mod.folder = std::filesystem::path(wide_from_utf8(valid_utf8(path)));
    } else if (!archive.empty()) {
        mod.problem = "a zipped mod (archive = \"" + valid_utf8(archive) +
                      "\"); plugins load only from a mod folder";
    } else {
        mod.problem = "the descriptor has no path";
    }
    return mod;
}

std::string workshop_id_of_mod_folder(const std::filesystem::path& folder) {
    std::filesystem::path normal = normal_path(folder);
    if (!normal.has_filename()) normal = normal.parent_path();
    const std::wstring name = normal.filename().native();
    const std::filesystem::path parent = normal.parent_path();
    if (name.empty() || parent == normal) return {};
    for (const wchar_t c : name) {
        if (c < L'0' || c > L'9') return {};
    }
    if (!equals_ascii_lower(parent.filename().native(), L"236850")) return {};
    const std::filesystem::path grandparent = parent.parent_path();
    if (grandparent == parent || !equals_ascii_lower(grandparent.filename().native(), L"content")) {
        return {};
    }
    return utf8_from_wide(name);
}

Playset read_enabled_mods(const std::filesystem::path& user_folder, std::size_t most) {
    Playset playset;
    playset.user_folder = user_folder;
    if (user_folder.empty()) return playset;

    const std::filesystem::path file = user_folder / L"dlc_load.json";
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

    // Repeats are told by the file each entry names and the folder each descriptor names, as
    // the file system compares them: spellings of one mod are one mod.
    std::set<std::wstring> seen_entries;
    std::set<std::wstring> seen_folders;
    for (const std::string& entry : *entries) {
        const std::wstring wide_entry = wide_from_utf8(entry);
        const bool remote = is_network_or_device_path(wide_entry);
        // The path operator would keep only a share's root slash and look on the user
        // folder's drive.
        const std::filesystem::path descriptor =
            remote ? std::filesystem::path(wide_entry)
                   : normal_path(is_long_drive_path(wide_entry) ? std::filesystem::path(wide_entry)
                                                                : user_folder / wide_entry);
        if (!seen_entries.insert(mod_path_key(descriptor)).second) {
            ++playset.repeated;
            continue;
        }
        if (playset.mods.size() >= most) {
            if (playset.left_out++ < kNamedLeftOut)
                playset.first_left_out.push_back(valid_utf8(entry));
            continue;
        }
        EnabledMod mod;
        if (remote) {
            mod.entry = valid_utf8(entry);
            mod.name = mod.entry;
            mod.problem = kNetworkEntryProblem;
            playset.mods.push_back(std::move(mod));
            continue;
        }
        if (const std::optional<std::string> bytes = read_small_text_file(descriptor)) {
            mod = parse_mod_descriptor(*bytes);
            if (!mod.folder.empty() && is_network_or_device_path(mod.folder.native())) {
                mod.problem = kNetworkFolderProblem;
                mod.folder.clear();
            }
            if (!mod.folder.empty()) {
                if (!is_absolute_mod_path(mod.folder.native()))
                    mod.folder = user_folder / mod.folder;
                mod.folder = normal_path(mod.folder);
                mod.workshop_id = workshop_id_of_mod_folder(mod.folder);
                if (!seen_folders.insert(mod_path_key(mod.folder)).second) {
                    ++playset.repeated;
                    continue;
                }
            }
        } else {
            mod.problem = "cannot read the descriptor " + utf8_from_wide(descriptor.native());
        }
        // The entry names the mod in trust.toml, which must read back as UTF-8.
        mod.entry = valid_utf8(entry);
        if (mod.name.empty()) mod.name = utf8_from_wide(descriptor.filename().native());
        playset.mods.push_back(std::move(mod));
    }
    return playset;
}

}  // namespace trevn
