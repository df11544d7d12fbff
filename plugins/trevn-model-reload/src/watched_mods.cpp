/*
 * Turns the game's playset into the list of mods whose folders can be watched, with a note for the
 * log about those that cannot. watched_mods drives it: the playset's entries pass one by one
 * through a shared judge and sieve, then the descriptor is read, then the folder it names is
 * judged and looked up on disk. An entry that fails a check leaves the loop there, so the order of
 * the checks decides which note it gets. The sieve carries state from entry to entry, which is how
 * repeats and the upper limit are known. The text helpers read one quoted value from a descriptor
 * line by line.
 */
#include "watched_mods.h"

#include <optional>

#include "core/base/text.h"
#include "core/base/utf8.h"
#include "core/plan/mod_descriptor.h"
#include "core/plan/mod_paths.h"
#include "core/plan/playset.h"
#include "file_status.h"
#include "plugins/common/user_folder.h"

namespace model_reload {
namespace {

// The newline is missing on purpose, since lines are split at it beforehand; the carriage return
// of a CRLF file stays on the line and counts as blank.
bool is_line_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// May stop at the end of the line, so a caller checks `at` against the size before it reads a
// character.
void skip_blanks(std::string_view line, std::size_t& at) {
    while (at < line.size() && is_line_blank(line[at])) ++at;
}

// The value of the key when the line sets it: key, '=', a quoted text on the same line.
std::optional<std::string> line_value(std::string_view line, std::string_view key) {
    // For `name = "My Mod"` and the key `name`, `at` moves from 0 to 4, then to the '=' at 5 and
    // the opening quote at 7; the closing quote is at 14, and the 6 characters from 8 are the
    // value.
    std::size_t at = 0;
    skip_blanks(line, at);
    // This only matches a prefix: with the key `name`, a line setting `name_x` gets past here and
    // fails at the test for '='.
    if (line.substr(at, key.size()) != key) return std::nullopt;
    at += key.size();
    skip_blanks(line, at);
    // An '=' that ends the line is refused as well, as no value can follow it.
    if (at + 1 >= line.size() || line[at] != '=') return std::nullopt;
    ++at;
    skip_blanks(line, at);
    if (at >= line.size() || line[at] != '"') return std::nullopt;
    const std::size_t close = line.find('"', at + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(line.substr(at + 1, close - at - 1));
}

// Net change of depth over one line, with a comment after '#' left out: `tags={` gives 1, `}`
// gives -1, and `tags={ }` gives 0.
long brace_change(std::string_view line) {
    long change = 0;
    for (const char c : line.substr(0, line.find('#'))) {
        if (c == '{') ++change;
        if (c == '}') --change;
    }
    return change;
}

// An entry as a note can show it: bytes that are not UTF-8 become U+FFFD.
std::string shown(std::string_view text) {
    return trevn::valid_utf8(text);
}

}  // namespace

std::filesystem::path user_folder(const TrevnGameApi* game) {
    return trevn::plugin_kit::user_folder(game);
}

// Walks the text line by line and keeps the brace depth reached before each line. After `tags={`
// the depth is 1, so a `name="x"` inside the block is passed over until the closing brace brings
// it back to 0.
std::string descriptor_value(std::string_view text, std::string_view key) {
    long depth = 0;
    std::size_t start = 0;
    // The last line needs no newline: its end is then the text's size, start becomes size + 1 and
    // the loop stops. An empty text gets one pass over an empty line.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        if (depth == 0) {
            if (std::optional<std::string> value = line_value(line, key)) {
                if (!value->empty()) return std::move(*value);
                // A quoted empty value counts as absent, and the first matching line wins.
                return {};
            }
        }
        // Added after the key test, so a line is judged by the depth it starts at, not by the
        // braces it holds itself.
        depth += brace_change(line);
        start = end + 1;
    }
    return {};
}

// Replacing single bytes after the conversion is sound because in UTF-8 the byte of a backslash
// never occurs inside a longer character.
std::string path_text(std::wstring_view path) {
    std::string text = trevn::utf8_from_wide(path);
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    return text;
}

// The texts are indexed by NoteKind's values, so their order must follow the enum. A new kind
// needs its text here too: an array shorter than kNoteKinds still compiles and leaves a null
// pointer at the end.
std::string more_notes_line(NoteKind kind, std::size_t count) {
    static constexpr const char* kWhat[kNoteKinds] = {
        "mods whose descriptor is not a UTF-8 path",
        "mods without a readable descriptor",
        "mods that are archives",
        "mods whose folder does not exist",
        "mods with a network or device path",
    };
    return "... and " + std::to_string(count) + " more " +
           kWhat[static_cast<std::size_t>(kind)];
}

namespace {

// Where a refused path's note goes: a path with a NUL character, or longer than Windows
// opens, names no folder there is.
NoteKind refusal_kind(trevn::PathRefusal refusal) {
    return refusal == trevn::PathRefusal::network_or_device ? NoteKind::network
                                                            : NoteKind::no_folder;
}

// The count before the increment decides: notes 1 to 5 of a kind find 0 to 4 and are kept, the
// sixth finds 5 and is only counted. Seven archives thus give 5 lines, noted 7, more 2, and add 7
// to note_count.
void add_note(WatchedMods& result, NoteKind kind, std::string text) {
    const auto index = static_cast<std::size_t>(kind);
    ++result.note_count;
    if (result.noted[index]++ < kNotesPerKind) {
        result.notes.push_back(std::move(text));
    } else {
        ++result.more[index];
    }
}

}  // namespace

WatchedMods watched_mods(const std::filesystem::path& user_folder) {
    WatchedMods result;
    const PlaysetFile playset = read_playset_file(user_folder);
    if (playset.problem != PlaysetProblem::none) {
        result.playset = playset.problem;
        result.playset_error = playset.error;
        result.notes.push_back(playset_note(playset));
        return result;
    }
    // Entries and descriptors' paths are judged, and mods told apart, as every reader of the
    // playset does: the loader, the manager and the other plugins read the same mods.
    const trevn::ModPathJudge judge(user_folder);
    // Lives for the whole loop, since it must remember the descriptors and folders of earlier
    // entries to recognise a later one as a repeat.
    trevn::ModSieve sieve(trevn::kMostEnabledMods);
    for (const std::string& entry : playset.entries) {
        const trevn::JudgedPath descriptor = judge.judge_utf8(entry);
        // Repeated entries and those over the limit end here, before their descriptor is opened;
        // their numbers are taken from the sieve after the loop.
        if (sieve.entry(descriptor, entry) != trevn::ModSieve::Step::take) continue;
        const std::string not_utf8 =
            "the descriptor " + shown(entry) + " is not a UTF-8 path: it cannot be watched";
        // Comes before the refusal check and the notes below, which put the entry into their text
        // unchanged and so rely on it being valid UTF-8.
        if (!trevn::is_valid_utf8(entry)) {
            add_note(result, NoteKind::not_utf8, not_utf8);
            continue;
        }
        // Must stay ahead of the read below, so that a descriptor on a network share or a device
        // is never opened.
        if (descriptor.refused()) {
            add_note(result, refusal_kind(descriptor.refusal),
                     "mod " + entry + ": " + std::string(trevn::entry_problem(descriptor.refusal)));
            continue;
        }
        const std::optional<std::string> text = trevn::read_descriptor_file(descriptor.path);
        if (!text) {
            add_note(result, NoteKind::unreadable, "the descriptor " + entry + " cannot be read");
            continue;
        }
        std::string name = descriptor_value(*text, "name");
        if (name.empty()) name = entry;
        // A descriptor that gives no folder path is taken for an archive mod, whose files do not
        // lie in a folder to watch.
        const std::string path = trevn::read_descriptor_values(*text).path;
        if (path.empty()) {
            add_note(result, NoteKind::archive,
                     name + " is an archive (" + entry + "): it cannot be watched");
            continue;
        }
        if (!trevn::is_valid_utf8(path)) {
            add_note(result, NoteKind::not_utf8, not_utf8);
            continue;
        }
        const trevn::JudgedPath folder = judge.judge_utf8(path);
        // Again ahead of any disk access: the directory test below would otherwise reach out to a
        // network path.
        if (folder.refused()) {
            add_note(result, refusal_kind(folder.refusal),
                     "mod " + entry + ": " + std::string(trevn::folder_problem(folder.refusal)));
            continue;
        }
        // Asked before the folder is looked up on disk, so two descriptors naming the same missing
        // folder lead to one note, not two.
        if (!sieve.folder(folder)) continue;  // the mod's place is where it was first listed
        if (is_directory_following_links(folder.path)) {
            result.mods.push_back({std::move(name), std::filesystem::path(folder.path)});
        } else {
            add_note(result, NoteKind::no_folder,
                     "the folder of " + name + " does not exist: " + path_text(folder.path));
        }
    }
    result.repeated = sieve.repeated();
    result.left_out = sieve.left_out();
    // Counts each left-out mod although they share a single line: 3 left out raise note_count by 3
    // and add one note.
    result.note_count += sieve.left_out();
    if (result.left_out > 0) {
        result.notes.push_back("dlc_load.json enables more than " +
                               std::to_string(trevn::kMostEnabledMods) + " mods; only the first " +
                               std::to_string(sieve.taken()) + " are watched, " +
                               std::to_string(result.left_out) + " more are left out: " +
                               trevn::named_list(sieve.first_left_out(),
                                                 result.left_out > sieve.first_left_out().size()));
    }
    return result;
}

std::filesystem::path file_in_mod(const std::filesystem::path& folder,
                                  std::string_view relative_path) {
    // A mod folder in its long form (\\?\C:\...) is passed on unparsed: "/" is no separator there.
    std::wstring relative = trevn::wide_from_utf8(relative_path);
    for (wchar_t& c : relative) {
        if (c == L'/') c = L'\\';
    }
    // The path must really be relative: the path operator drops the folder when its right side is
    // absolute.
    return folder / relative;
}

}  // namespace model_reload
