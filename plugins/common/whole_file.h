#pragma once
// A file written whole, as an editor saves: the bytes go to the path followed by ".tmp", which
// is then renamed over the path, so that a reader sees the old text or the new one, never half
// of either. The answers of the control files and the profiler's reports go this way.
#include <string>
#include <string_view>

namespace trevn::plugin_kit {

// How often the rename is tried by default (once: the game's main thread writes reports, and
// it never waits for a reader), and how long apart when a caller on its own thread asks for
// more tries.
inline constexpr int kRenameTries = 1;
inline constexpr int kRenamePauseMs = 25;

enum class WholeFileWrite {
    written,
    // Another program holds the old file (or a leftover ".tmp") open for this moment: an
    // outside tool reading its answer, under Wine any open handle, or a file whose deletion is
    // pending. The ".tmp" holds the new text when it could be made, and a later write of the
    // same path may succeed.
    held_open,
    // The path cannot be replaced, and trying again changes nothing: the file is read-only or a
    // folder, its folder is missing, the ".tmp" cannot be made or written.
    failed,
};

// One try, never waiting: writes the text to "<path>.tmp" and renames that over the path.
// Unless written, `why` (when given) receives an English reason naming the path, for a log.
WholeFileWrite try_write_file_whole(const std::wstring& path, std::string_view text,
                                    std::string* why = nullptr);

// As try_write_file_whole, trying the rename again while the file is held open (`tries` times
// in all, `pause_ms` apart). False when a step failed: a failed rename leaves the ".tmp" with
// the new text, and the old file as it was.
bool write_file_whole(const std::wstring& path, std::string_view text, int tries = kRenameTries,
                      int pause_ms = kRenamePauseMs);

}  // namespace trevn::plugin_kit
