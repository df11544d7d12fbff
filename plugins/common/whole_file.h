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
    // A reader holds the old file open (an outside tool reading its answer; under Wine any
    // open handle), so the rename failed for this moment: the ".tmp" holds the new text, and a
    // later write of the same path may succeed.
    held_open,
    failed,  // the ".tmp" could not be made or written, or the rename failed otherwise
};

// One try, never waiting: writes the text to "<path>.tmp" and renames that over the path.
WholeFileWrite try_write_file_whole(const std::wstring& path, std::string_view text);

// As try_write_file_whole, trying the rename again while the file is held open (`tries` times
// in all, `pause_ms` apart). False when a step failed: a failed rename leaves the ".tmp" with
// the new text, and the old file as it was.
bool write_file_whole(const std::wstring& path, std::string_view text, int tries = kRenameTries,
                      int pause_ms = kRenamePauseMs);

}  // namespace trevn::plugin_kit
