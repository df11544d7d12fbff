#pragma once
// Where a mod's files may be read from, and when two spellings name one mod: one answer for
// every reader of the game's playset (the loader's, the manager's and the plugins'), so that
// none of them goes where another refuses to, or counts a mod twice that another counts once.
// Every reader takes an entry of dlc_load.json, and the path a descriptor names, through
// ModPathJudge, and the mods they name through ModSieve.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace trevn {

// Why a path, made whole, is not followed.
enum class PathRefusal : std::uint8_t {
    none = 0,
    // Another machine's share, or a device (a device root, or a name such as NUL or COM1):
    // opening it would offer the player's credentials to that machine, or open the device.
    network_or_device = 1,
    // A NUL character: Windows would read the path only up to it, another path than the one
    // judged.
    nul_character = 2,
    // Longer than the kLongestPath characters Windows opens: nothing is there to read, and
    // every step with it (a 1 MiB descriptor may name one) would cost the start its length.
    too_long = 3,
};

// The most characters of a path that Windows opens.
inline constexpr std::size_t kLongestPath = 32767;

// Why an entry of dlc_load.json, or a descriptor's path, is not followed.
inline constexpr std::string_view kNetworkEntryProblem =
    "a network or device path; mods are read only from this machine's folders";
inline constexpr std::string_view kNetworkFolderProblem =
    "its path is a network or device path; mods are read only from this machine's folders";
inline constexpr std::string_view kNulEntryProblem =
    "a path with a NUL character; Windows would read it only up to that character";
inline constexpr std::string_view kNulFolderProblem =
    "its path holds a NUL character; Windows would read it only up to that character";
inline constexpr std::string_view kLongEntryProblem =
    "a path longer than the 32,767 characters Windows opens";
inline constexpr std::string_view kLongFolderProblem =
    "its path is longer than the 32,767 characters Windows opens";

// The problem of a refused entry ("" when not refused), and of a refused descriptor's path.
std::string_view entry_problem(PathRefusal refusal);
std::string_view folder_problem(PathRefusal refusal);
// What a refused path is, for a reader's own sentence: "a network or device path", "a path with
// a NUL character", "a path longer than Windows opens".
std::string_view refusal_text(PathRefusal refusal);

// `path` joined to `folder` and made whole in one pass over both, the way Windows reads a
// path: a drive with its root, or a path that begins with two separators, stands alone; a
// root alone (\x) goes on the folder's drive or share, a drive-relative one (C:x) into the
// folder when it lies on that drive; anything else goes into the folder. Then "/" becomes
// "\", repeated separators and "." go, ".." folds but never climbs above the root (a drive's
// C:\, a share's \\server\share\, \\?\ with its drive, or a device's \\.\name\), and trailing
// dots and blanks go from each name, as Windows drops them. A trailing separator stays, as
// in a lexically normal path.
std::wstring whole_path(std::wstring_view folder, std::wstring_view path);

// Whether the path, made whole, lies on a network share or in the device namespace
// (\\server\share, \\?\UNC\..., \\.\..., \\?\GLOBALROOT\..., \\?\Volume{...}\..., \??\...) or
// names a device (NUL, COM1, aux.txt, ...). The long-path form of a drive (\\?\C:\...) is a
// folder of this machine.
bool is_network_or_device_path(std::wstring_view path);

// The text by which two spellings of one file or folder compare equal: the path made whole,
// a trailing separator and the long-path prefix of a drive dropped, and letters upper-cased
// as the file system ignores their case.
std::wstring mod_path_key(std::wstring_view path);

// A path made whole and judged.
struct JudgedPath {
    std::wstring path;  // made whole; kept when refused, for messages only
    PathRefusal refusal = PathRefusal::none;
    // Its mod_path_key, shortened inside the user folder: the keys of a playset's entries
    // are held by the thousand, mostly of names in that folder.
    std::wstring key;

    bool refused() const { return refusal != PathRefusal::none; }
};

// Judges the paths of one user folder's playset: an entry of dlc_load.json (a descriptor's
// path) and a descriptor's path (a mod's folder), each joined to the user folder and judged
// once it is whole. A user folder that itself lies on a share (a redirected Documents
// folder) is the game's own choice: paths on that share stay readable, other shares do not.
class ModPathJudge {
public:
    explicit ModPathJudge(const std::filesystem::path& user_folder);

    JudgedPath judge(std::wstring_view written) const;
    // From UTF-8 as the playset and the descriptors hold it; invalid bytes become U+FFFD.
    JudgedPath judge_utf8(std::string_view written) const;

private:
    std::wstring folder_;           // made whole
    std::size_t folder_root_ = 0;   // the characters of folder_ that make its root
    std::uint8_t folder_kind_ = 0;  // the kind of that root
    std::wstring remote_root_;      // its root's key when it lies on a share or device, else empty
    std::wstring inside_;           // the key of a path inside it begins with this
};

// How many of the things a cap leaves out a warning names.
inline constexpr std::size_t kNamedLeftOut = 3;

// The first few things left out, each in single quotes, separated by ", ", and ", …" when
// there were more than those: 'a', 'b', 'c', …
std::string named_list(const std::vector<std::string>& first, bool more);

// Which entries of a playset are mods of their own: each mod once, where it is first listed
// (entries naming one descriptor, or descriptors naming one folder, are one mod), and at most
// `most` of them. Entries are known by their descriptor made whole, past the cap as well, so
// that a mod listed again is never counted as left out; a descriptor past the cap is not read.
class ModSieve {
public:
    enum class Step { take, repeat, left_out };

    explicit ModSieve(std::size_t most) : most_(most) {}

    // An entry of enabled_mods by its descriptor (judged, refused or not) and as written.
    Step entry(const JudgedPath& descriptor, std::string_view written);
    // The folder of a taken entry's descriptor: false when an earlier mod has it; the entry
    // then is a repeat and gives its place back.
    bool folder(const JudgedPath& folder);

    std::size_t taken() const { return taken_; }
    std::size_t repeated() const { return repeated_; }
    std::size_t left_out() const { return left_out_; }
    // The first kNamedLeftOut entries left out, as written made valid UTF-8.
    const std::vector<std::string>& first_left_out() const { return first_left_out_; }

private:
    std::size_t most_;
    std::size_t taken_ = 0;
    std::size_t repeated_ = 0;
    std::size_t left_out_ = 0;
    std::vector<std::string> first_left_out_;
    std::unordered_set<std::wstring> entries_;
    std::unordered_set<std::wstring> folders_;
};

}  // namespace trevn
