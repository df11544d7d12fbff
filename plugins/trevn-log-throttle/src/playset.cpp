/*
 * Turns the playset file and the mods' descriptors into an ordered list of layers, and finds which
 * layer supplies a file. Each enabled entry is judged, its descriptor read, its folder judged in
 * turn, and a layer added with the folders it replaces. Order carries the meaning: the list is
 * built from the game upwards and searched from the back, so a later mod wins. Failures to read
 * shorten the list instead of stopping the work. The path checks come in two steps, first on the
 * text of a relative path, then on the full path Windows makes of it.
 */
#include "playset.h"

#include <windows.h>

#include <algorithm>
#include <optional>

#include "core/base/executable_path.h"
#include "core/base/text.h"
#include "core/base/unique_handle.h"
#include "core/formats/limited_reads.h"
#include "core/plan/json_scanner.h"
#include "core/plan/mod_descriptor.h"
#include "core/plan/mod_paths.h"
#include "message_table.h"
#include "plugins/common/user_folder.h"
#include "trevn/trevn.hpp"

namespace log_throttle {
namespace {

bool is_space_byte(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool is_separator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// Win32 drops trailing dots and blanks of a name, so ". ." or "..." could act as "..": any
// segment made of dots and blanks alone, with two dots or more, counts as one.
bool is_parent_segment(std::string_view segment) {
    int dots = 0;
    for (const char c : segment) {
        if (c == '.') {
            ++dots;
        } else if (c != ' ') {
            return false;
        }
    }
    // ". ." has two dots and counts, "." has one and does not, and "..a" was already turned down
    // at the letter.
    return dots >= 2;
}

// Gives an empty string on failure. The first call returns the size with the terminating NUL, the
// second the length without it, so a result that is not below size means that the path no longer
// fitted.
std::wstring full_path_of(const std::wstring& path) {
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return {};
    std::wstring out(size, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), size, out.data(), nullptr);
    if (written == 0 || written >= size) return {};
    out.resize(written);
    return out;
}

// Whether `path`, made full, lies inside `folder` made full (letter case aside).
bool lies_inside(const std::wstring& folder, const std::wstring& path) {
    std::wstring root = full_path_of(folder);
    const std::wstring full = full_path_of(path);
    if (root.empty() || full.empty()) return false;
    while (!root.empty() && is_separator(root.back())) root.pop_back();
    // The separator must stand right after the root, or a sibling would pass: for the root C:\mod,
    // the path C:\modern\a.txt has an 'e' at index 6 and is refused. The length test comes first
    // so that this index exists, and it also refuses the folder itself.
    if (full.size() <= root.size() + 1 || !is_separator(full[root.size()])) return false;
    return CompareStringOrdinal(full.data(), static_cast<int>(root.size()), root.data(),
                                static_cast<int>(root.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

std::string read_file_text(const std::wstring& path) {
    // All three share flags are given so that the file can be read while another program holds it
    // open for writing or deletes it.
    const trevn::UniqueHandle file(CreateFileW(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return {};
    LARGE_INTEGER size{};
    // The size is checked before the buffer is allocated, so an oversized file costs no memory.
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 ||
        static_cast<std::uint64_t>(size.QuadPart) > kLargestReadFile) {
        return {};
    }
    std::string text(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        DWORD read = 0;
        // ReadFile takes a 32-bit count, so the file is read in pieces of at most 16 MiB.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 24));
        // An error midway discards what was already read: the caller gets an empty text, not a
        // partial one.
        if (!ReadFile(file.get(), text.data() + done, want, &read, nullptr)) return {};
        if (read == 0) break;  // the file shrank meanwhile: what is there
        done += read;
    }
    text.resize(done);
    return text;
}

std::vector<std::string> descriptor_values(std::string_view text, std::string_view key) {
    std::vector<std::string> values;
    // An empty key matches everywhere with length zero, so from = after below would not advance
    // and the loop could run forever.
    if (key.empty()) return values;
    // The next '=' and '"' at or after a place only move forward, so each is searched for
    // again only once the search has passed it: the whole text is read a bounded number of
    // times however many occurrences it holds.
    size_t next_equals = 0;
    size_t next_quote = 0;
    bool equals_known = false;
    bool quote_known = false;
    // The cached place is right only while from does not go back between calls. A cached npos
    // stays valid, since nothing was found from an earlier place either.
    auto first_at = [&](char c, size_t from, size_t& cached, bool& known) {
        if (!known || (cached != std::string_view::npos && cached < from)) {
            cached = text.find(c, from);
            known = true;
        }
        return cached;
    };
    size_t from = 0;
    while (from < text.size()) {
        const size_t at = text.find(key, from);
        if (at == std::string_view::npos) break;
        // A match inside a longer word, as name in rename, is passed over by one character.
        if (at > 0 && !is_space_byte(text[at - 1])) {
            from = at + 1;
            continue;
        }
        const size_t after = at + key.size();
        const size_t equals = first_at('=', after, next_equals, equals_known);
        const size_t quote = first_at('"', after, next_quote, quote_known);
        // The quote must follow the equals sign, otherwise it belongs to something else. In
        // name="A" path="mod/a" the key path is found at 9, the equals sign at 13 and the quotes
        // at 14 and 20, which gives mod/a.
        if (equals == std::string_view::npos || quote == std::string_view::npos || quote < equals) {
            from = after;
            continue;
        }
        const size_t end = text.find('"', quote + 1);
        // A value whose quote is not closed ends the search; the values found before it are kept.
        if (end == std::string_view::npos) break;
        values.emplace_back(text.substr(quote + 1, end - quote - 1));
        // Going on after the closing quote keeps a key inside a value from being taken for an
        // occurrence.
        from = end + 1;
    }
    return values;
}

std::string descriptor_value(std::string_view text, std::string_view key) {
    std::vector<std::string> values = descriptor_values(text, key);
    return values.empty() ? std::string() : std::move(values.front());
}

std::string normalize_relative(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\\') c = '/';
    }
    size_t begin = 0;
    while (begin < out.size() && out[begin] == '/') ++begin;
    size_t end = out.size();
    while (end > begin && out[end - 1] == '/') --end;
    return out.substr(begin, end - begin);
}

std::wstring join_layer_path(const std::wstring& folder, std::string_view relative_path) {
    std::wstring path = folder;
    if (!path.empty() && !is_separator(path.back())) path += L'\\';
    std::wstring relative = trevn::wide_from_utf8(relative_path);
    for (wchar_t& c : relative) {
        if (c == L'/') c = L'\\';
    }
    return path + relative;
}

std::vector<PlaysetLayer> read_playset(const std::wstring& dlc_load,
                                       const std::wstring& user_folder,
                                       const std::wstring& game_folder,
                                       std::vector<std::string>* refused) {
    std::vector<PlaysetLayer> layers;
    if (!game_folder.empty()) layers.push_back({"game", game_folder, {}});

    // The playset and its descriptors are read as every reader of the playset reads them (the
    // loader, the manager and the other plugins): the same entries, judged and told apart
    // alike, name the same mods in the same places.
    const std::optional<std::string> text = trevn::read_file_limited(dlc_load, kPlaysetLimit);
    std::string error;
    const std::optional<std::vector<std::string>> entries =
        text ? trevn::parse_enabled_mods_json(*text, error) : std::nullopt;
    // A file that is missing, too large or not parsed leaves the game's layer alone; the parser's
    // error text is not passed on.
    if (!entries) return layers;

    const auto refuse = [&](const std::string& entry, std::string_view problem) {
        if (refused) refused->push_back("mod " + entry + ": " + std::string(problem));
    };
    const trevn::ModPathJudge judge(user_folder);
    trevn::ModSieve sieve(kMostMods);
    for (const std::string& entry : *entries) {
        const trevn::JudgedPath descriptor = judge.judge_utf8(entry);
        // The sieve is asked before the refusal is looked at, so an entry it does not take adds
        // neither a layer nor a refusal line.
        if (sieve.entry(descriptor, entry) != trevn::ModSieve::Step::take) continue;
        const std::string shown = clean_text(entry);
        if (descriptor.refused()) {
            refuse(shown, trevn::entry_problem(descriptor.refusal));
            continue;
        }
        const std::optional<std::string> descriptor_text =
            trevn::read_descriptor_file(descriptor.path);
        // An unreadable descriptor, like one without a path below, is passed over silently; only
        // the judge's refusals are reported.
        if (!descriptor_text) continue;
        const std::string path = trevn::read_descriptor_values(*descriptor_text).path;
        if (path.empty()) continue;
        const trevn::JudgedPath folder = judge.judge_utf8(path);
        if (folder.refused()) {
            refuse(shown, trevn::folder_problem(folder.refusal));
            continue;
        }
        // Entries were told apart by descriptor above; this second question tells them apart by
        // folder, which is known only now.
        if (!sieve.folder(folder)) continue;
        PlaysetLayer layer;
        layer.folder = folder.path;
        layer.name = clean_text(descriptor_value(*descriptor_text, "name"));
        if (layer.name.empty()) layer.name = shown;
        for (const std::string& value : descriptor_values(*descriptor_text, "replace_path")) {
            std::string replaced = normalize_relative(value);
            // A value such as "/" normalizes to nothing and names no folder, so it is dropped.
            if (!replaced.empty()) layer.replace_paths.push_back(std::move(replaced));
        }
        layers.push_back(std::move(layer));
    }
    return layers;
}

std::wstring window_user_folder() {
    // The log throttle loads early and does without trevn-game: no answer of the game's.
    return trevn::plugin_kit::user_folder(nullptr);
}

std::wstring game_folder() {
    const std::wstring path = trevn::executable_path();
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::vector<PlaysetLayer> read_current_playset() {
    const std::wstring user = window_user_folder();
    std::vector<std::string> refused;
    std::vector<PlaysetLayer> layers =
        read_playset(join_layer_path(user, "dlc_load.json"), user, game_folder(), &refused);
    // At most one line per mod, and the number of mods is capped.
    const trevn::Host host{};
    for (const std::string& line : refused) {
        host.log(TREVN_LOG_WARNING, "the script errors panel: {}", line);
    }
    return layers;
}

bool is_layer_relative(std::string_view path) {
    if (path.empty() || path[0] == '/' || path[0] == '\\') return false;
    // A colon is refused at any place, which covers both a drive and a stream name.
    if (path.find(':') != std::string_view::npos) return false;
    if (path.find('\0') != std::string_view::npos) return false;
    size_t start = 0;
    // The test is <= so that the part after a final separator is looked at too; start then becomes
    // size + 1 and the loop ends.
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        if (is_parent_segment(path.substr(start, end - start))) return false;
        start = end + 1;
    }
    return true;
}

bool locate_file(const std::vector<PlaysetLayer>& layers, std::string_view relative_path,
                 std::string& full_path, std::string& layer_name) {
    if (!is_layer_relative(relative_path)) return false;
    // Going from the last layer back makes the first hit the file that overrides the others.
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        const std::wstring candidate = join_layer_path(layer->folder, relative_path);
        const DWORD attributes = GetFileAttributesW(candidate.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
            continue;
        }
        // The text check ran on the path as written; this one runs on what Windows makes of it
        // after its own normalizing.
        if (!lies_inside(layer->folder, candidate)) continue;
        full_path = trevn::utf8_from_wide(candidate);
        layer_name = layer->name;
        return true;
    }
    return false;
}

}  // namespace log_throttle
