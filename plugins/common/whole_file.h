#pragma once
// A file written whole, as an editor saves: the bytes go to the path followed by ".tmp", which
// is then renamed over the path, so that a reader sees the old text or the new one, never half
// of either. The answers of the control files and the profiler's reports go this way.
#include <string>
#include <string_view>

namespace trevn::plugin_kit {

// How often the rename is tried, and how long apart: a reader that holds the old file open
// (an outside tool reading its answer; under Wine any open handle) makes the rename fail for
// that moment. All the tries stay within one poll of a control file (200 ms).
inline constexpr int kRenameTries = 6;
inline constexpr int kRenamePauseMs = 25;

// Writes the text to "<path>.tmp" and renames that over the path, trying the rename again
// while the file is held open (`tries` times in all, `pause_ms` apart). False when a step
// failed: a failed rename leaves the ".tmp" with the new text, and the old file as it was.
bool write_file_whole(const std::wstring& path, std::string_view text, int tries = kRenameTries,
                      int pause_ms = kRenamePauseMs);

}  // namespace trevn::plugin_kit
