/*
 * Turns the playset's enabled mods into parsed map modes. Listing reads dlc_load.json, judges each
 * mod's descriptor and folder, and collects rule files in one table keyed by lower-cased name,
 * where a later mod's file replaces an earlier one of the same name. Reading then parses the
 * listed files in order, and there the first definition of a mode name wins. Stamps and matching
 * serve a later reload: they show which files differ and how a new reading compares with the
 * registered modes. A bad entry is left out and the rest is still read.
 */
#include "mode_files.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <set>

#include "core/base/text.h"
#include "core/base/unique_handle.h"
#include "core/base/utf8.h"
#include "core/plan/json_scanner.h"
#include "core/plan/mod_descriptor.h"
#include "core/plan/mod_paths.h"

namespace trevn_map::files {
namespace {

// Counted for each file: 25 duplicates in one file give 20 messages and a last one that says 5
// more.
constexpr int kReportedDuplicates = 20;

// substr stops at the end of a shorter text, so a text of two bytes is simply unequal to the mark.
std::string_view without_bom(std::string_view text) {
    if (text.substr(0, trevn::kUtf8Bom.size()) == trevn::kUtf8Bom)
        text.remove_prefix(trevn::kUtf8Bom.size());
    return text;
}

bool is_separator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// An empty folder gives the bare name, and a folder that ends in either slash gets no second one.
std::wstring joined_path(const std::wstring& folder, std::wstring_view name) {
    std::wstring out = folder;
    if (!out.empty() && !is_separator(out.back())) out += L'\\';
    out += name;
    return out;
}

// UTF-16 to UTF-8, none for an unpaired surrogate.
bool strict_utf8(std::wstring_view text, std::string& out) {
    out.clear();
    // WideCharToMultiByte fails for a length of 0, so an empty text is answered here.
    if (text.empty()) return true;
    // The first call only measures. WC_ERR_INVALID_CHARS makes it return 0 for an unpaired
    // surrogate, which would otherwise turn into a replacement character.
    const int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(),
                            static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return false;
    out.resize(static_cast<std::size_t>(size));
    return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(),
                               static_cast<int>(text.size()), out.data(), size, nullptr,
                               nullptr) == size;
}

// Changes A to Z only. The bytes of other UTF-8 letters stay, so names that differ in the case of
// an accented letter remain two keys.
std::string ascii_lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool is_rule_file_name(const std::string& name) {
    // The extension is what follows the last dot; a name that is only ".txt" has none.
    const std::size_t dot = name.rfind('.');
    // "Borders.TXT" passes; "borders.txt.bak" does not, as its extension is ".bak".
    return dot != std::string::npos && dot > 0 && ascii_lower(name.substr(dot)) == ".txt";
}

// The descriptor's tokens: words, quoted texts (with \" and \\), and = { }.
struct DescriptorToken {
    // A token left as constructed means the end of the text.
    enum Kind { word, quoted, equals, open, close, end } kind = end;
    std::string text;
    // Set when the text ended before the closing quote.
    bool unclosed = false;
};

// Reads one token from `pos` and leaves `pos` just behind it. At the end of the text it gives
// `end`, on every further call too.
DescriptorToken descriptor_token(std::string_view text, std::size_t& pos) {
    for (;;) {
        while (pos < text.size() &&
               (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n'))
            ++pos;
        // The newline itself is left for the next round, which skips it as a blank along with any
        // further comments.
        if (pos < text.size() && text[pos] == '#') {
            while (pos < text.size() && text[pos] != '\n') ++pos;
            continue;
        }
        break;
    }
    DescriptorToken token;
    if (pos >= text.size()) return token;
    const char c = text[pos];
    if (c == '=' || c == '{' || c == '}') {
        ++pos;
        token.kind = c == '='   ? DescriptorToken::equals
                     : c == '{' ? DescriptorToken::open
                                : DescriptorToken::close;
        return token;
    }
    if (c == '"') {
        token.kind = DescriptorToken::quoted;
        ++pos;
        for (;;) {
            if (pos >= text.size()) {
                token.unclosed = true;
                return token;
            }
            const char q = text[pos++];
            if (q == '"') return token;
            // A backslash escapes only a quote or another backslash. In "C:\mods" it stays as
            // written, while "C:\\mods" yields the same text with one backslash.
            if (q == '\\' && pos < text.size() && (text[pos] == '"' || text[pos] == '\\')) {
                token.text += text[pos++];
            } else {
                token.text += q;
            }
        }
    }
    token.kind = DescriptorToken::word;
    const std::size_t start = pos;
    while (pos < text.size()) {
        const char w = text[pos];
        // The ending character is not consumed, so name="x" splits into a word, an equals sign and
        // a quoted text without any blanks. None of these characters can start a word, as they
        // were dealt with above; a word therefore has at least one character and the callers'
        // loops always advance.
        if (w == ' ' || w == '\t' || w == '\r' || w == '\n' || w == '=' || w == '{' || w == '}' ||
            w == '#' || w == '"')
            break;
        ++pos;
    }
    token.text.assign(text.substr(start, pos - start));
    return token;
}

// A file on its way to the result. `mod` is the place of its mod in the playset and later decides
// the order.
struct ListedFile {
    std::size_t mod = 0;  // R, from 1
    std::wstring path;
    std::string display_name;
};

// The .txt files directly in a folder, at most the first caps.files_per_mod by lower-cased
// name, into the table by that name.
void list_folder(const std::wstring& folder, std::size_t mod, const std::string& mod_name,
                 const ListingCaps& caps, std::map<std::string, ListedFile>& table,
                 std::vector<std::string>& messages) {
    WIN32_FIND_DATAW entry{};
    const HANDLE find = FindFirstFileExW(joined_path(folder, L"*").c_str(), FindExInfoBasic, &entry,
                                         FindExSearchNameMatch, nullptr, 0);
    // A mod without this folder ends here, with no message.
    if (find == INVALID_HANDLE_VALUE) return;
    std::map<std::string, ListedFile> found;
    std::size_t entries = 0;
    bool more_entries = false;
    do {
        // Counts each entry, folders and other file types too, so it bounds the work in a huge
        // folder. With a cap of 100, entry 101 ends the loop unread.
        if (++entries > caps.folder_entries) {
            more_entries = true;
            break;
        }
        if (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) continue;
        std::string name;
        if (!strict_utf8(entry.cFileName, name) || !is_rule_file_name(name)) continue;
        // The map sorts by lower-cased name, so the cap below takes the first names whatever order
        // the file system lists them in.
        found[ascii_lower(name)] = ListedFile{mod, joined_path(folder, entry.cFileName),
                                              mod_name + "/trevn/map_modes/" + name};
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    const std::string where = mod_name + "/trevn/map_modes";
    if (more_entries)
        messages.push_back(where + ": more than " + std::to_string(caps.folder_entries) +
                           " entries; the rest are not looked at");
    if (found.size() > caps.files_per_mod)
        messages.push_back(where + ": only the first " + std::to_string(caps.files_per_mod) +
                           " rule files by name are read; " +
                           std::to_string(found.size() - caps.files_per_mod) +
                           " more are left out");
    std::size_t taken = 0;
    for (auto& [key, file] : found) {
        if (++taken > caps.files_per_mod) break;
        // Replaces an earlier mod's file of the same name together with its mod number: when mods
        // 1 and 3 both have a.txt, only that of mod 3 is read, at the place of mod 3.
        table[key] = std::move(file);
    }
}

}  // namespace

// A file that cannot be opened or read gives the same result as an empty one; only too_large is
// told apart.
FileText read_file_text(const std::wstring& path) {
    FileText result;
    // Sharing read, write and delete lets an editor save, rename or remove the file while it is
    // open here.
    const trevn::UniqueHandle file(CreateFileW(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return result;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0) return result;
    // Checked before the allocation; the bound also keeps the remaining size within the DWORD that
    // ReadFile takes.
    if (size.QuadPart > kLargestRuleFile) {
        result.too_large = true;
        return result;
    }
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t done = 0;
    // ReadFile may return fewer bytes than asked for, so it is called until the size taken above
    // is reached. What is appended after that is not read.
    while (done < bytes.size()) {
        DWORD read = 0;
        if (!ReadFile(file.get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                      &read, nullptr))
            return result;
        if (read == 0) break;  // shrunk meanwhile: what is there
        done += read;
    }
    // Cuts the zero bytes left over when the file shrank. The result gets its bytes only here, so
    // a failed read hands out no half text.
    bytes.resize(done);
    result.bytes = std::move(bytes);
    return result;
}

std::vector<std::string> scan_enabled_mods(std::string_view text) {
    // The loader's own reader of the playset, so that trevn-map names the mods the loader does.
    std::string error;
    // A text that does not parse gives no mods, and its error text is dropped.
    return trevn::parse_enabled_mods_json(text, error).value_or(std::vector<std::string>{});
}

// Finds `key` outside all braces and returns its last value: name="a" name="b" gives b. A key that
// is missing gives an empty text.
std::string descriptor_value(std::string_view text, std::string_view key) {
    text = without_bom(text);
    std::size_t pos = 0;
    int depth = 0;
    std::string result;
    DescriptorToken token = descriptor_token(text, pos);
    while (token.kind != DescriptorToken::end) {
        if (token.kind == DescriptorToken::open) {
            ++depth;
        } else if (token.kind == DescriptorToken::close) {
            // A stray closing brace does not take the depth below 0, where later keys would no
            // longer count as outermost.
            if (depth > 0) --depth;
        } else if (depth == 0 &&
                   (token.kind == DescriptorToken::word || token.kind == DescriptorToken::quoted) &&
                   token.text == key) {
            DescriptorToken next = descriptor_token(text, pos);
            if (next.kind != DescriptorToken::equals) {
                // The token after the key goes back to the loop, since it may be the key itself:
                // in name name="x" the second one is found.
                token = std::move(next);
                continue;
            }
            DescriptorToken value = descriptor_token(text, pos);
            if (value.kind == DescriptorToken::word || value.kind == DescriptorToken::quoted) {
                // An unclosed quote has swallowed the rest of the text, so its value counts as
                // empty, even over an earlier good one.
                result = value.unclosed ? std::string() : std::move(value.text);
            } else {
                // A brace in place of a value returns to the loop to be counted, so in name={
                // name="x" } the inner name is ignored.
                token = std::move(value);
                continue;
            }
        }
        token = descriptor_token(text, pos);
    }
    return result;
}

std::vector<ModeFile> list_mode_files(const std::wstring& user_folder,
                                      std::vector<std::string>& messages,
                                      const ListingCaps& caps) {
    // A playset that cannot be read is an empty text here.
    const FileText playset = read_file_text(joined_path(user_folder, L"dlc_load.json"));
    const std::vector<std::string> mods = scan_enabled_mods(playset.bytes);
    std::map<std::string, ListedFile> table;
    // Entries and descriptors' paths are judged, and mods told apart, as every reader of the
    // playset does: the loader, the manager and the other plugins read the same mods, in the
    // same places.
    const trevn::ModPathJudge judge(user_folder);
    trevn::ModSieve sieve(caps.mods);
    // Counts from 1 because r appears in the messages as the mod's number.
    for (std::size_t r = 1; r <= mods.size(); ++r) {
        const std::string& entry = mods[r - 1];
        const trevn::JudgedPath descriptor = judge.judge_utf8(entry);
        // Entries the sieve does not take are passed over without a message here; those it counts
        // as left out are reported together after the loop.
        if (sieve.entry(descriptor, entry) != trevn::ModSieve::Step::take) continue;
        if (!trevn::is_valid_utf8(entry)) {
            messages.push_back("dlc_load.json: mod " + std::to_string(r) +
                               " is not a UTF-8 file name; its trevn/map_modes files are not "
                               "read");
            continue;
        }
        if (descriptor.refused()) {
            messages.push_back("dlc_load.json: mod " + std::to_string(r) + " is " +
                               std::string(trevn::refusal_text(descriptor.refusal)) +
                               "; its trevn/map_modes files are not read");
            continue;
        }
        // A descriptor that cannot be read counts as an empty one: it has no path, and the mod is
        // skipped below.
        const std::string text = trevn::read_descriptor_file(descriptor.path).value_or("");
        std::string name = descriptor_value(text, "name");
        // The entry was checked as UTF-8 above, so the name in messages and display names is valid
        // either way.
        if (name.empty() || !trevn::is_valid_utf8(name)) name = entry;
        const trevn::DescriptorValues values = trevn::read_descriptor_values(text);
        if (values.path.empty()) {
            if (!values.archive.empty())
                messages.push_back(name + ": a zipped mod; its trevn/map_modes files are not read");
            continue;
        }
        if (!trevn::is_valid_utf8(values.path)) {
            messages.push_back(name +
                               ": its path is not UTF-8; its trevn/map_modes files are "
                               "not read");
            continue;
        }
        const trevn::JudgedPath folder = judge.judge_utf8(values.path);
        if (folder.refused()) {
            messages.push_back(name + ": its path is " +
                               std::string(trevn::refusal_text(folder.refusal)) +
                               "; its trevn/map_modes files are not read");
            continue;
        }
        if (!sieve.folder(folder)) continue;  // the mod's place is where it was first listed
        list_folder(joined_path(joined_path(folder.path, L"trevn"), L"map_modes"), r, name, caps,
                    table, messages);
    }
    if (sieve.left_out() > 0)
        messages.push_back("dlc_load.json: only the first " + std::to_string(caps.mods) +
                           " enabled mods are read; " + std::to_string(sieve.left_out()) +
                           " more are left out: " +
                           trevn::named_list(sieve.first_left_out(),
                                             sieve.left_out() > sieve.first_left_out().size()));
    std::vector<ListedFile> listed;
    listed.reserve(table.size());
    for (auto& [key, file] : table) listed.push_back(std::move(file));
    // The table comes out sorted by file name, and the stable sort by mod keeps that order within
    // a mod: a.txt of mod 2, b.txt of mod 1 and c.txt of mod 2 become b, a, c.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const ListedFile& a, const ListedFile& b) { return a.mod < b.mod; });
    // Cut after the sort, so the files latest in load order are dropped. The message reads the
    // first dropped name, which the resize then destroys.
    if (listed.size() > caps.files) {
        messages.push_back("only the first " + std::to_string(caps.files) +
                           " rule files of the playset in load order are read; " +
                           std::to_string(listed.size() - caps.files) +
                           " more are left out, from " + listed[caps.files].display_name +
                           " on");
        listed.resize(caps.files);
    }
    std::vector<ModeFile> files;
    files.reserve(listed.size());
    for (ListedFile& file : listed)
        files.push_back({std::move(file.path), std::move(file.display_name)});
    return files;
}

// Gives one stamp for each file, in the same order. A file that cannot be opened keeps the default
// size and time, so the positions still match.
std::vector<FileStamp> file_stamps(const std::vector<ModeFile>& files) {
    std::vector<FileStamp> stamps;
    stamps.reserve(files.size());
    for (const ModeFile& file : files) {
        FileStamp stamp{file.path};
        // Asks for attributes only, so no file content is read to find out whether something
        // changed.
        const trevn::UniqueHandle handle(
            CreateFileW(file.path.c_str(), FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        BY_HANDLE_FILE_INFORMATION info{};
        if (handle && GetFileInformationByHandle(handle.get(), &info)) {
            // The high half is widened before the shift, as a 32-bit value cannot be shifted by
            // 32. High 1 and low 5 give 4,294,967,301.
            stamp.size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) |
                                              info.nFileSizeLow);
            stamp.write_time = static_cast<int64_t>(
                (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                info.ftLastWriteTime.dwLowDateTime);
        }
        stamps.push_back(std::move(stamp));
    }
    return stamps;
}

std::vector<Mode> read_mode_files(const std::vector<ModeFile>& files,
                                  std::vector<std::string>& messages) {
    // Names seen in all files so far, not just in the current one.
    std::set<std::string, std::less<>> names;
    std::vector<Mode> result;
    for (const ModeFile& file : files) {
        const FileText text = read_file_text(file.path);
        if (text.too_large) {
            messages.push_back(file.display_name + ": larger than 1 MiB, not read");
            continue;
        }
        std::vector<Mode> modes;
        parse_mode_file(text.bytes, file.display_name, modes, messages);
        int duplicates = 0;
        for (Mode& mode : modes) {
            if (names.count(mode.name)) {
                if (++duplicates <= kReportedDuplicates)
                    messages.push_back(mode.file + ":" + std::to_string(mode.line) + ": " +
                                       mode.name + " is defined earlier; this one is left out");
                continue;
            }
            // The name is copied into the set before the move below takes it out of `mode`.
            names.insert(mode.name);
            result.push_back(std::move(mode));
        }
        if (duplicates > kReportedDuplicates)
            messages.push_back(file.display_name + ": " +
                               std::to_string(duplicates - kReportedDuplicates) +
                               " more modes defined earlier, left out");
    }
    return result;
}

// Compares by name. With A and B registered and B and C read, index is -1, 0, `gone` holds A and
// `added` holds C.
ModeMatch match_modes(const std::vector<const Mode*>& registered, const std::vector<Mode>& read) {
    ModeMatch match;
    // Holds views of the registered modes' own names, which have to stay unchanged during the
    // call.
    std::set<std::string_view> registered_names;
    for (const Mode* mode : registered) {
        registered_names.insert(mode->name);
        int32_t found = -1;
        for (std::size_t i = 0; i < read.size(); ++i)
            if (read[i].name == mode->name) {
                found = static_cast<int32_t>(i);
                break;
            }
        // One entry for each registered mode, in their order; -1 stands for a mode no longer read.
        match.index.push_back(found);
        if (found < 0) {
            match.gone.push_back(mode->name);
            continue;
        }
        const Mode& now = read[static_cast<std::size_t>(found)];
        // Only these four fields count as a change; a mode that merely moved to another line is
        // not listed.
        if (now.label != mode->label || now.description != mode->description ||
            now.tab != mode->tab || now.sprite != mode->sprite)
            match.changed.push_back(mode->name);
    }
    for (const Mode& mode : read)
        if (!registered_names.count(mode.name)) match.added.push_back(mode.name);
    return match;
}

}  // namespace trevn_map::files
