#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/deferred_closes.h"
#include "core/base/unique_handle.h"

namespace trevn {

// The largest file the whole-file readers take: TOML files are small, and a bigger one is
// either not ours or damaged.
inline constexpr std::uint64_t kTextFileLimit = 16777216;

// What a whole-file read found. Only "file not found" and "path not found" mean missing: a
// file that exists but cannot be opened (held by another program, access denied, a folder
// of that name) or whose existence cannot be told is unreadable, never taken for absent.
enum class FileReadState { read, missing, too_large, unreadable };

struct FileRead {
    FileReadState state = FileReadState::read;
    std::uint32_t error = 0;  // the Windows error when unreadable
};

// Opens an existing file for reading, shared with readers, writers and deleters: a program
// that replaces the file by a rename meanwhile succeeds, and this handle goes on reading the
// old bytes.
UniqueHandle open_for_reading(const std::filesystem::path& path);

// Reads a whole file as bytes (through open_for_reading), dropping a leading UTF-8
// byte-order mark. Unless the answer is read, out is untouched. A read that ends before the
// size the file had when it was opened is unreadable, not a shorter file. With close_later,
// the opened file's handle goes there instead of being closed now.
FileRead read_text_file_state(const std::filesystem::path& path, std::string& out,
                              DeferredCloses* close_later = nullptr);

// read_text_file_state answering only whether the file was read.
bool read_text_file(const std::filesystem::path& path, std::string& out,
                    DeferredCloses* close_later = nullptr);

// read_text_file that also tells a file that was too large from one that could not be read:
// too_large is true only when false was answered because of the size.
bool read_text_file_checked(const std::filesystem::path& path, std::string& out, bool& too_large);

// Creates a new file for writing, no sharing, after deleting whatever stands at the path: a
// leftover of an earlier crash, or a link, whose target is never opened. The handle, or
// no handle with the Windows error.
UniqueHandle create_fresh_file(const std::filesystem::path& path);

// How long in all a replace pauses between its tries while another program holds the old
// file or the new one for a moment: a reader where there is no POSIX rename, a virus scanner,
// an indexer. Windows programs wait about as long for them.
inline constexpr std::uint32_t kReplaceWaitMs = 1000;

// Moves a file over another, replacing it; 0 or the Windows error. Where the system has the
// POSIX rename (Windows 10 1607 and later, on NTFS) the replace goes through while readers
// hold the old file open (open_for_reading shares deletion for that), and they go on
// reading the old bytes; elsewhere the classic move, which such a reader blocks. A move
// refused because another program holds the old file or the new one (a sharing or lock
// violation, or "access denied" while a handle is open on either or its deletion is pending)
// is tried again after pauses that add up to wait_ms; the last refusal is the answer. What no
// wait changes fails at once: a read-only file or a folder in the way, a folder the player
// may not change. A caller that must never wait passes 0.
std::uint32_t replace_file(const std::filesystem::path& from, const std::filesystem::path& to,
                           std::uint32_t wait_ms = kReplaceWaitMs);

// Moves a file or a folder to a name that is not taken, never over anything; 0 or the Windows
// error. Tried again as replace_file is while something in it is held for a moment, as a virus
// scanner holds files just copied.
std::uint32_t move_to_new_name(const std::filesystem::path& from, const std::filesystem::path& to,
                               std::uint32_t wait_ms = kReplaceWaitMs);

// The pause between two tries of a replace or a move: Sleep, unless a test put its own in
// place to see the wait and to let go of a held file at that moment. Answers the pause it
// replaced.
using ReplacePause = void (*)(std::uint32_t ms);
ReplacePause set_replace_pause(ReplacePause pause);

// Replaces a file so that no reader ever sees it half written: the bytes go to a sibling
// ending in ".trevn-new", which is flushed and then moved over the path (waiting for a file
// held for a moment as replace_file does). Missing parent folders are created. On failure the
// old file is as it was, no ".trevn-new" is left, error is set ("cannot create", "cannot
// write" or "cannot replace" with the path and the Windows error) and *access_denied (when
// given) is set for error 5; on success error is untouched.
bool write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                       std::string& error, bool* access_denied = nullptr);
// The same for a caller on the game's frame: a file another program holds is not waited for.
bool write_file_atomic_at_once(const std::filesystem::path& path, std::string_view bytes,
                               std::string& error);

// Writes a file that nothing reads before all of it is written (one unpacked into a new
// folder of its own, say): straight to the path, without a sibling and without a flush,
// which costs a disk round trip per file. Missing parent folders are created; errors as
// write_file_atomic gives them, and a file that failed is deleted again.
bool write_new_file(const std::filesystem::path& path, std::string_view bytes, std::string& error,
                    bool* access_denied = nullptr);

// Writes the text atomically, or removes the file when the text is empty (a file that is
// not there counts as removed). On failure: false with error set.
bool write_or_remove_file(const std::filesystem::path& path, std::string_view text,
                          std::string& error);

// Sets error to what, a blank, the path, " (error ", code and ")"; sets *access_denied when
// given and code is 5. Always answers false so that callers can return it.
bool file_error_text(std::string_view what, const std::filesystem::path& path, std::uint32_t code,
                     std::string& error, bool* access_denied = nullptr);

// A path for messages: every backslash written as "/", in UTF-8.
std::string generic_path_text(const std::filesystem::path& path);

// Removes a file, or a folder with all it holds, never entering junctions or symbolic links.
// Read-only entries are removed too. A missing path counts as removed. Answers 0 or the
// Windows error of the first removal that failed.
std::uint32_t remove_tree(const std::filesystem::path& path);

// The full paths of a folder's subfolders, sorted by path. Symbolic links and junctions are
// left out. A folder that cannot be listed gives what was listed until then (nothing when
// it is missing).
std::vector<std::filesystem::path> list_subfolders(const std::filesystem::path& folder);
// The same from the first `most_entries` entries the listing gives (files and links count);
// `cut` tells whether the folder held more.
std::vector<std::filesystem::path> list_subfolders(const std::filesystem::path& folder,
                                                   std::size_t most_entries, bool& cut);

}  // namespace trevn
