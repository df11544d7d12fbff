#include "core/plan/mod_paths.h"

#include <windows.h>

#include "core/base/text.h"
#include "core/base/utf8.h"

namespace trevn {

namespace {

bool is_slash(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool is_drive_letter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

wchar_t ascii_upper(wchar_t c) {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

bool equals_ascii_upper(std::wstring_view text, std::wstring_view upper) {
    if (text.size() != upper.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (ascii_upper(text[i]) != upper[i]) return false;
    }
    return true;
}

// The root a path made whole begins with.
enum class RootKind : std::uint8_t {
    none = 0,            // relative: mod\x
    rooted = 1,          // \x, on the current drive
    drive_relative = 2,  // C:x
    drive = 3,           // C:\x
    long_drive = 4,      // \\?\C:\x
    remote = 5,          // a share or a device: \\server\share\x, \\?\UNC\..., \\.\name\x
};

struct Whole {
    std::wstring text;
    std::size_t root = 0;  // the characters of text that make its root
    RootKind kind = RootKind::none;
    bool device_name = false;  // a name of it is one that Windows opens as a device
    bool nul = false;
};

// The end of the name that begins at `at`: the next separator, or the end of the path.
std::size_t name_end(std::wstring_view path, std::size_t at) {
    while (at < path.size() && !is_slash(path[at])) ++at;
    return at;
}

// Copies the names of a share's or a device's root (the server and the share; a device; UNC
// with its server and share) from `at`, each followed by "\"; returns where the rest begins.
std::size_t copy_root_names(std::wstring_view path, std::size_t at, bool device,
                            std::wstring& out) {
    int names = device ? 1 : 2;
    for (int i = 0; i < names && at < path.size(); ++i) {
        const std::size_t end = name_end(path, at);
        const std::wstring_view name = path.substr(at, end - at);
        if (device && i == 0 && equals_ascii_upper(name, L"UNC")) names = 3;
        out.append(name);
        out += L'\\';
        at = end < path.size() ? end + 1 : end;
    }
    return at;
}

// Writes the root of `path` to whole.text and sets its kind; returns where its names begin.
// The root is read from the path as written: ".." never climbs above it, so what the path
// is, a drive's folder or another machine's, cannot change once it is whole.
std::size_t take_root(std::wstring_view path, Whole& whole) {
    const std::size_t n = path.size();
    if (n >= 2 && is_slash(path[0]) && is_slash(path[1])) {
        // Only the exact prefix \\?\ passes a path on to the drive's folders unparsed.
        const bool exact_long =
            n >= 4 && path[0] == L'\\' && path[1] == L'\\' && path[2] == L'?' && path[3] == L'\\';
        if (exact_long && n >= 6 && is_drive_letter(path[4]) && path[5] == L':' &&
            (n == 6 || is_slash(path[6]))) {
            whole.text = L"\\\\?\\";
            whole.text += path[4];
            whole.text += L":\\";
            whole.kind = RootKind::long_drive;
            return n == 6 ? n : 7;
        }
        whole.kind = RootKind::remote;
        if (n >= 3 && (path[2] == L'.' || path[2] == L'?') && (n == 3 || is_slash(path[3]))) {
            // The device namespace; Windows reads //?/ and its like as \\.\.
            whole.text = exact_long ? L"\\\\?\\" : L"\\\\.\\";
            return copy_root_names(path, n == 3 ? n : 4, true, whole.text);
        }
        whole.text = L"\\\\";
        return copy_root_names(path, 2, false, whole.text);
    }
    if (n >= 4 && is_slash(path[0]) && path[1] == L'?' && path[2] == L'?' && is_slash(path[3])) {
        whole.kind = RootKind::remote;
        whole.text = L"\\??\\";
        return copy_root_names(path, 4, true, whole.text);
    }
    if (n >= 2 && is_drive_letter(path[0]) && path[1] == L':') {
        whole.text.assign(path.substr(0, 2));
        if (n >= 3 && is_slash(path[2])) {
            whole.text += L'\\';
            whole.kind = RootKind::drive;
            return 3;
        }
        whole.kind = RootKind::drive_relative;
        return 2;
    }
    if (n >= 1 && is_slash(path[0])) {
        whole.text = L"\\";
        whole.kind = RootKind::rooted;
        return 1;
    }
    return 0;
}

// Whether Windows opens a file of this name as a device: the part before the first dot or
// colon, without trailing blanks, is one of the reserved names (aux.txt and "NUL .x" too).
bool is_device_name(std::wstring_view name) {
    std::size_t end = name.find_first_of(L".:");
    if (end == std::wstring_view::npos) end = name.size();
    while (end > 0 && name[end - 1] == L' ') --end;
    name = name.substr(0, end);
    switch (name.size()) {
        case 3:
            return equals_ascii_upper(name, L"CON") || equals_ascii_upper(name, L"PRN") ||
                   equals_ascii_upper(name, L"AUX") || equals_ascii_upper(name, L"NUL");
        case 4: {
            const wchar_t last = name[3];
            const bool number = (last >= L'0' && last <= L'9') || last == L'\u00B9' ||
                                last == L'\u00B2' || last == L'\u00B3';
            return number && (equals_ascii_upper(name.substr(0, 3), L"COM") ||
                              equals_ascii_upper(name.substr(0, 3), L"LPT"));
        }
        case 6:
            return equals_ascii_upper(name, L"CONIN$");
        case 7:
            return equals_ascii_upper(name, L"CONOUT$");
        default:
            return false;
    }
}

// The last name of a whole path's text after its root, and where it begins (with the
// separator before it); an empty name when there is none.
std::wstring_view last_name(const Whole& whole, std::size_t& start) {
    const std::wstring_view names = std::wstring_view(whole.text).substr(whole.root);
    const std::size_t slash = names.rfind(L'\\');
    start = slash == std::wstring_view::npos ? whole.root : whole.root + slash;
    return slash == std::wstring_view::npos ? names : names.substr(slash + 1);
}

// The path made whole in one pass over it (see whole_path; this is its second half). A ".."
// takes back the last name written, which is looked at once more: each character is written
// once and taken back at most once.
Whole make_whole(std::wstring_view path) {
    Whole whole;
    whole.nul = path.find(L'\0') != std::wstring_view::npos;
    whole.text.reserve(path.size() + 4);
    std::size_t at = take_root(path, whole);
    whole.root = whole.text.size();
    // A relative path keeps the ".." that it cannot fold, as a lexically normal one does.
    const bool keeps_parents =
        whole.kind == RootKind::none || whole.kind == RootKind::drive_relative;
    std::size_t devices = 0;  // names written that Windows opens as devices
    bool ends_in_separator = false;
    for (;;) {
        const std::size_t end = name_end(path, at);
        std::wstring_view name = path.substr(at, end - at);
        if (name == L"..") {
            std::size_t start = 0;
            const std::wstring_view last = last_name(whole, start);
            if (!last.empty() && last != L"..") {
                if (is_device_name(last)) --devices;
                whole.text.resize(start);
                ends_in_separator = true;
            } else if (keeps_parents) {
                if (whole.text.size() > whole.root) whole.text += L'\\';
                whole.text += L"..";
                ends_in_separator = false;
            } else {
                ends_in_separator = true;  // at the root already
            }
        } else {
            // Windows drops trailing dots and blanks of a name; one made of nothing else is
            // no name (as ".").
            while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) {
                name.remove_suffix(1);
            }
            if (name.empty()) {
                ends_in_separator = true;
            } else {
                if (is_device_name(name)) ++devices;
                if (whole.text.size() > whole.root) whole.text += L'\\';
                whole.text.append(name);
                ends_in_separator = false;
            }
        }
        if (end >= path.size()) break;
        at = end + 1;
    }
    if (whole.text.size() == whole.root) {
        if (whole.text.empty() && !path.empty()) whole.text = L".";
    } else if (ends_in_separator) {
        std::size_t start = 0;
        if (last_name(whole, start) != L"..") whole.text += L'\\';
    }
    whole.device_name = devices > 0;
    return whole;
}

// What a path (\x) that has a root but no drive joins: the folder's drive, long-path drive,
// or share or device root without its last separator; nothing for a folder without one.
std::wstring_view root_name(std::wstring_view folder, RootKind kind, std::size_t root) {
    switch (kind) {
        case RootKind::drive:
        case RootKind::drive_relative:
            return folder.substr(0, 2);
        case RootKind::long_drive:
            return folder.substr(0, 6);
        case RootKind::remote:
            return folder.substr(0, root > 0 ? root - 1 : 0);
        default:
            return {};
    }
}

// The drive letter of a whole folder, or 0.
wchar_t drive_of(std::wstring_view folder, RootKind kind) {
    if (kind == RootKind::drive || kind == RootKind::drive_relative) return folder[0];
    if (kind == RootKind::long_drive) return folder[4];
    return 0;
}

// `path` as Windows joins it to a whole folder (see whole_path).
std::wstring joined(std::wstring_view folder, RootKind kind, std::size_t root,
                    std::wstring_view path) {
    const std::size_t n = path.size();
    const bool two_separators = n >= 2 && is_slash(path[0]) && is_slash(path[1]);
    const bool nt_prefix =
        n >= 4 && is_slash(path[0]) && path[1] == L'?' && path[2] == L'?' && is_slash(path[3]);
    if (folder.empty() || two_separators || nt_prefix) return std::wstring(path);
    std::wstring out;
    out.reserve(folder.size() + n + 1);
    if (n >= 2 && is_drive_letter(path[0]) && path[1] == L':') {
        const wchar_t drive = drive_of(folder, kind);
        if ((n >= 3 && is_slash(path[2])) || drive == 0 ||
            ascii_upper(drive) != ascii_upper(path[0])) {
            return std::wstring(path);
        }
        path.remove_prefix(2);  // into the folder, which lies on that drive
    } else if (n >= 1 && is_slash(path[0])) {
        out = root_name(folder, kind, root);
        out.append(path);
        return out.empty() ? std::wstring(path) : out;
    }
    out = folder;
    // A drive-relative root (C:) takes a name without a separator.
    const bool bare_drive = kind == RootKind::drive_relative && folder.size() == 2;
    if (!is_slash(out.back()) && !bare_drive) out += L'\\';
    out.append(path);
    return out;
}

// Upper case as the file system compares names: one UTF-16 unit for one, from a table made
// once per process, so that a key costs a pass over its text.
const std::vector<wchar_t>& upper_table() {
    static const std::vector<wchar_t> table = [] {
        std::vector<wchar_t> upper(65536);
        for (std::size_t c = 0; c < upper.size(); ++c) upper[c] = static_cast<wchar_t>(c);
        constexpr int kBlock = 256;
        std::vector<wchar_t> source(upper);
        for (std::size_t first = 0; first < upper.size(); first += kBlock) {
            // Surrogates are halves of characters that the file system does not fold.
            if (first >= 0xD800 && first < 0xE000) continue;
            if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, &source[first], kBlock,
                              &upper[first], kBlock, nullptr, nullptr, 0) == kBlock) {
                continue;
            }
            // One at a time: a character whose upper case is longer than itself stays.
            for (std::size_t c = first; c < first + kBlock; ++c) {
                wchar_t one = 0;
                upper[c] = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, &source[c], 1,
                                         &one, 1, nullptr, nullptr, 0) == 1
                               ? one
                               : ascii_upper(source[c]);
            }
        }
        return upper;
    }();
    return table;
}

// The key of a whole path: without the long-path prefix of a drive and a trailing separator
// (a drive's root keeps its own), in upper case.
std::wstring key_of_whole(std::wstring_view whole) {
    if (whole.size() >= 7 && whole.substr(0, 4) == L"\\\\?\\" && is_drive_letter(whole[4]) &&
        whole[5] == L':' && whole[6] == L'\\') {
        whole.remove_prefix(4);
    }
    const bool drive_root = whole.size() == 3 && whole[1] == L':';
    if (whole.size() > 1 && whole.back() == L'\\' && !drive_root) whole.remove_suffix(1);
    const std::vector<wchar_t>& upper = upper_table();
    std::wstring key(whole);
    for (wchar_t& c : key) c = upper[static_cast<std::uint16_t>(c)];
    return key;
}

}  // namespace

std::string_view entry_problem(PathRefusal refusal) {
    switch (refusal) {
        case PathRefusal::network_or_device:
            return kNetworkEntryProblem;
        case PathRefusal::nul_character:
            return kNulEntryProblem;
        case PathRefusal::too_long:
            return kLongEntryProblem;
        default:
            return {};
    }
}

std::string_view folder_problem(PathRefusal refusal) {
    switch (refusal) {
        case PathRefusal::network_or_device:
            return kNetworkFolderProblem;
        case PathRefusal::nul_character:
            return kNulFolderProblem;
        case PathRefusal::too_long:
            return kLongFolderProblem;
        default:
            return {};
    }
}

std::string_view refusal_text(PathRefusal refusal) {
    switch (refusal) {
        case PathRefusal::network_or_device:
            return "a network or device path";
        case PathRefusal::nul_character:
            return "a path with a NUL character";
        case PathRefusal::too_long:
            return "a path longer than Windows opens";
        default:
            return {};
    }
}

std::wstring whole_path(std::wstring_view folder, std::wstring_view path) {
    const Whole base = make_whole(folder);
    return make_whole(joined(base.text, base.kind, base.root, path)).text;
}

bool is_network_or_device_path(std::wstring_view path) {
    const Whole whole = make_whole(path);
    return whole.kind == RootKind::remote || whole.device_name;
}

std::wstring mod_path_key(std::wstring_view path) {
    return key_of_whole(make_whole(path).text);
}

ModPathJudge::ModPathJudge(const std::filesystem::path& user_folder) {
    Whole whole = make_whole(user_folder.native());
    folder_ = std::move(whole.text);
    folder_root_ = whole.root;
    folder_kind_ = static_cast<std::uint8_t>(whole.kind);
    if (whole.kind == RootKind::remote) {
        remote_root_ = key_of_whole(std::wstring_view(folder_).substr(0, whole.root));
    }
    if (!folder_.empty()) {
        inside_ = key_of_whole(folder_);
        if (inside_.back() != L'\\') inside_ += L'\\';
    }
}

JudgedPath ModPathJudge::judge(std::wstring_view written) const {
    Whole whole =
        make_whole(joined(folder_, static_cast<RootKind>(folder_kind_), folder_root_, written));
    JudgedPath judged;
    if (whole.nul) {
        judged.refusal = PathRefusal::nul_character;
    } else if (whole.device_name) {
        judged.refusal = PathRefusal::network_or_device;
    } else if (whole.kind == RootKind::remote &&
               (remote_root_.empty() ||
                key_of_whole(std::wstring_view(whole.text).substr(0, whole.root)) !=
                    remote_root_)) {
        judged.refusal = PathRefusal::network_or_device;
    } else if (whole.text.size() > kLongestPath) {
        judged.refusal = PathRefusal::too_long;
    }
    judged.path = std::move(whole.text);
    judged.key = key_of_whole(judged.path);
    // Inside the user folder the key holds the names below it alone, after a character no
    // key of a path elsewhere begins with.
    if (!inside_.empty() && judged.key.size() > inside_.size() &&
        std::wstring_view(judged.key).starts_with(inside_)) {
        judged.key =
            std::wstring(1, L'\x01').append(std::wstring_view(judged.key).substr(inside_.size()));
    }
    return judged;
}

JudgedPath ModPathJudge::judge_utf8(std::string_view written) const {
    return judge(is_valid_utf8(written) ? wide_from_utf8(written)
                                        : wide_from_utf8(valid_utf8(written)));
}

std::string named_list(const std::vector<std::string>& first, bool more) {
    std::string text;
    for (const std::string& name : first) {
        if (!text.empty()) text += ", ";
        text += "'" + name + "'";
    }
    if (more) text += text.empty() ? "\u2026" : ", \u2026";
    return text;
}

ModSieve::Step ModSieve::entry(const JudgedPath& descriptor, std::string_view written) {
    if (!entries_.insert(descriptor.key).second) {
        ++repeated_;
        return Step::repeat;
    }
    if (taken_ >= most_) {
        if (left_out_++ < kNamedLeftOut) first_left_out_.push_back(valid_utf8(written));
        return Step::left_out;
    }
    ++taken_;
    return Step::take;
}

bool ModSieve::folder(const JudgedPath& folder) {
    if (folders_.insert(folder.key).second) return true;
    --taken_;
    ++repeated_;
    return false;
}

}  // namespace trevn
