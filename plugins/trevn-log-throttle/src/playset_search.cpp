/*
 * Walks the script folders of each layer and collects the lines that hold a given word, marked as
 * definitions or uses. For each search folder that exists, one Search object lists files in a
 * fixed order, reads them, cuts comments off and follows the brace depth from line to line, since
 * the depth decides what counts as a definition. The counts and held hits build up in that object
 * over all layers and are handed out once at the end. Counting goes on after the hit lists are
 * full, so the totals can exceed the hits returned.
 */
#include "playset_search.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/base/text.h"
#include "plugins/common/folder_links.h"

namespace log_throttle {
namespace {

// The limits work together: 6 definitions leave room for 4 uses, 2 definitions for all 8, and with
// no definition at most 8 hits come back.
constexpr std::size_t kHeldDefinitions = 6;
constexpr std::size_t kHeldUses = 8;
constexpr std::size_t kMostHits = 10;

struct SearchFindCloser {
    void operator()(HANDLE handle) const { FindClose(handle); }
};
using SearchFindHandle = std::unique_ptr<void, SearchFindCloser>;

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool is_identifier_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_word_byte(char c, std::uint8_t kind) {
    if (is_identifier_byte(c)) return true;
    return (kind == kWordScript || kind == kWordMission) && (c == '-' || c == '.');
}

std::int64_t brace_sum(std::string_view code) {
    std::int64_t sum = 0;
    for (const char c : code) {
        if (c == '{') ++sum;
        if (c == '}') --sum;
    }
    return sum;
}

// The byte before the key must not belong to a longer name: "{ id" ends with the key id, "valid"
// does not.
bool ends_with_key(std::string_view text, std::string_view key) {
    if (text.size() < key.size() || text.substr(text.size() - key.size()) != key) return false;
    const size_t start = text.size() - key.size();
    return start == 0 || !is_identifier_byte(text[start - 1]);
}

struct WalkFolder {
    std::wstring path;
    std::string relative;  // from the layer's folder, '/'-separated
};

// The names of a folder's entries, split into .txt files and folders to enter, each sorted
// by their UTF-8 bytes so that every system lists them in one order. A folder that cannot be
// listed gives nothing, as an empty one.
void list_folder(const std::wstring& folder, std::vector<std::string>& files,
                 std::vector<std::string>& folders) {
    WIN32_FIND_DATAW found;
    const std::wstring pattern = folder + L"\\*";
    const HANDLE first =
        FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                         FIND_FIRST_EX_LARGE_FETCH);
    if (first == INVALID_HANDLE_VALUE) return;
    const SearchFindHandle find(first);
    do {
        const std::wstring_view name(found.cFileName);
        if (name == L"." || name == L"..") continue;
        std::string utf8 = trevn::utf8_from_wide(name);
        // A name that does not survive the round trip through UTF-8 could not be opened again from
        // its UTF-8 form.
        if (utf8.empty() || trevn::wide_from_utf8(utf8) != name) continue;  // unpaired surrogate
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A link could lead back to a folder above it, and the walk would then not end.
            if (!trevn::kit::is_link_entry(found.dwFileAttributes, found.dwReserved0)) {
                folders.push_back(std::move(utf8));
            }
        } else if (utf8.size() > 4 && utf8.compare(utf8.size() - 4, 4, ".txt") == 0) {
            files.push_back(std::move(utf8));
        }
    } while (FindNextFileW(find.get(), &found));
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
}

// Used for one search: walk is called for each root, then result once. The word is kept as a view,
// so the caller's text must outlive the object.
class Search {
public:
    Search(std::string_view word, std::uint8_t kind) : word_(word), kind_(kind) {}

    void walk(const std::vector<PlaysetLayer>& layers, std::size_t layer, const std::wstring& root,
              const std::string& root_relative) {
        // An explicit stack takes the place of recursion, so deep folders do not use up the
        // thread's stack.
        std::vector<WalkFolder> pending{{root, root_relative}};
        while (!pending.empty()) {
            const WalkFolder folder = std::move(pending.back());
            pending.pop_back();
            std::vector<std::string> files;
            std::vector<std::string> folders;
            list_folder(folder.path, files, folders);
            // A replaced folder loses only the files directly in it. Its subfolders are still
            // entered and judged by their own path: replacing common does not hide common/ideas.
            if (!replaced_later(layers, layer, folder.relative)) {
                for (const std::string& name : files) {
                    read_file(folder.path + L"\\" + trevn::wide_from_utf8(name),
                              folder.relative + "/" + name);
                }
            }
            // Pushed in reverse because the last one pushed is taken first; the folders are thus
            // visited in sorted order, each with its whole subtree before the next.
            for (auto name = folders.rbegin(); name != folders.rend(); ++name) {
                pending.push_back({folder.path + L"\\" + trevn::wide_from_utf8(*name),
                                   folder.relative + "/" + *name});
            }
        }
    }

    SearchResult result() {
        SearchResult out;
        // This is the number of lines with the word, those that define it included, not just the
        // uses held below.
        out.uses = uses_;
        out.files = files_;
        // Moves the held hits out, so a second call would return the counts without them.
        out.hits = std::move(definitions_);
        for (SearchHit& use : uses_held_) {
            if (out.hits.size() >= kMostHits) break;
            out.hits.push_back(std::move(use));
        }
        return out;
    }

private:
    static bool replaced_later(const std::vector<PlaysetLayer>& layers, std::size_t layer,
                               const std::string& relative_folder) {
        // Takes off the leading '/' that the walk's paths carry, as the replace paths are stored
        // without it; the comparison is then exact.
        const std::string folder = normalize_relative(relative_folder);
        // Starting at layer + 1 means that a layer's own replace_path does not hide its own files.
        for (std::size_t j = layer + 1; j < layers.size(); ++j) {
            for (const std::string& replaced : layers[j].replace_paths) {
                if (replaced == folder) return true;
            }
        }
        return false;
    }

    void read_file(const std::wstring& path, const std::string& relative) {
        const std::string text = read_file_text(path);
        // Most of the work is spared for a file without the word; the match may still be part of a
        // longer word, which first_counted settles.
        if (text.find(word_) == std::string::npos) return;
        const std::string_view all(text);
        std::int64_t depth = 0;
        std::int32_t line_number = 0;
        bool file_counted = false;
        size_t start = 0;
        while (start <= all.size()) {
            size_t end = all.find('\n', start);
            if (end == std::string_view::npos) end = all.size();
            const std::string_view line = all.substr(start, end - start);
            // Stops at the largest value instead of overflowing.
            if (line_number < INT32_MAX) ++line_number;
            const std::string_view code = line.substr(0, line.find('#'));
            // A line counts once however often it holds the word, and only the first free-standing
            // occurrence is judged.
            const size_t at = first_counted(code);
            if (at != std::string_view::npos) {
                ++uses_;
                if (!file_counted) {
                    ++files_;
                    file_counted = true;
                }
                // The depth at the word is the depth carried into the line plus the braces before
                // the word: in "country_event = { id = my.1", starting from 0, it is 1, so my.1 is
                // a definition.
                const bool definition = is_definition(code, at, word_.size(),
                                                      depth + brace_sum(code.substr(0, at)), kind_);
                // The relative path starts with '/', which is dropped for the hit.
                hold({relative.substr(1), trevn::utf8_from_wide(path), line_number, definition});
            }
            // A surplus closing brace stops at 0; a negative depth would shift every later line of
            // the file.
            depth = std::max<std::int64_t>(0, depth + brace_sum(code));
            start = end + 1;
        }
    }

    // The first occurrence of the word in the code part that stands on its own.
    size_t first_counted(std::string_view code) const {
        size_t from = 0;
        for (;;) {
            const size_t at = code.find(word_, from);
            if (at == std::string_view::npos) return at;
            const size_t after = at + word_.size();
            const bool free_before = at == 0 || !is_word_byte(code[at - 1], kind_);
            const bool free_after = after >= code.size() || !is_word_byte(code[after], kind_);
            if (free_before && free_after) return at;
            // Moves on by one byte, not by the word's length, so overlapping occurrences are tried
            // too.
            from = at + 1;
        }
    }

    // The first hits in playset order are kept, and those past a limit are dropped although the
    // totals include them.
    void hold(SearchHit hit) {
        if (hit.definition) {
            if (definitions_.size() < kHeldDefinitions) definitions_.push_back(std::move(hit));
        } else if (uses_held_.size() < kHeldUses) {
            uses_held_.push_back(std::move(hit));
        }
    }

    std::string_view word_;
    std::uint8_t kind_;
    std::uint64_t uses_ = 0;
    std::uint64_t files_ = 0;
    std::vector<SearchHit> definitions_;
    std::vector<SearchHit> uses_held_;
};

}  // namespace

std::vector<std::string_view> search_folders(std::uint8_t kind) {
    switch (kind) {
        case kWordTarget:
            return {"events", "common", "decisions", "missions", "history/countries"};
        case kWordScript:
            return {"events"};
        case kWordMission:
            return {"missions"};
        default:
            return {};
    }
}

SearchResult search_playset(const std::vector<PlaysetLayer>& layers, std::string_view word,
                            std::uint8_t kind) {
    // An empty word would match at every place, so it is answered with an empty result.
    if (word.empty() || kind == kWordNone) return {};
    Search search(word, kind);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        for (const std::string_view folder : search_folders(kind)) {
            const std::wstring root = join_layer_path(layers[i].folder, folder);
            const DWORD attributes = GetFileAttributesW(root.c_str());
            // A layer need not have each of these folders; an absent one is passed over.
            if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                continue;
            }
            search.walk(layers, i, root, "/" + std::string(folder));
        }
    }
    return search.result();
}

bool is_definition(std::string_view code, std::size_t position, std::size_t word_length,
                   std::int64_t depth, std::uint8_t kind) {
    switch (kind) {
        case kWordTarget:
            // For this kind the whole code part decides; position and depth play no part.
            return code.find("event_target_as") != std::string_view::npos;
        case kWordScript: {
            // Walks back from the word over blanks, the equals sign and blanks again. In "id =
            // my.1" the word is at 5, the sign at 3, and the text left before it is "id".
            size_t p = std::min(position, code.size());
            while (p > 0 && is_blank(code[p - 1])) --p;
            if (p == 0 || code[p - 1] != '=') return false;
            --p;
            while (p > 0 && is_blank(code[p - 1])) --p;
            const std::string_view before = code.substr(0, p);
            // Depth 1 is directly inside the event's block, depth 2 inside a block within it, such
            // as an option with its name.
            if (depth == 1) return ends_with_key(before, "id");
            if (depth == 2) return ends_with_key(before, "name");
            return false;
        }
        case kWordMission: {
            if (depth != 1 || position > code.size()) return false;
            // The word must be the first thing on its line; after "{ " or another key it is not
            // taken as a block's name.
            for (size_t i = 0; i < position; ++i) {
                if (!is_blank(code[i])) return false;
            }
            size_t q = position + word_length;
            while (q < code.size() && is_blank(code[q])) ++q;
            return q < code.size() && code[q] == '=';
        }
        default:
            return false;
    }
}

}  // namespace log_throttle
