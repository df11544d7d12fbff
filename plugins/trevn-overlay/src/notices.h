#pragma once
// The notices in the game's top-right corner: drawing the session notices and the queue of
// start notices, what their buttons do, and the messages and requests they leave for the
// panel. Render thread, inside the frame.
#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

#include "notice_records.h"

namespace overlay {

// How the column draws a notice: folded to its title or whole; `toggle` the flag that its
// button "+" (folded) or "-" (whole, and unfolded by the player) sets, null for no such
// button; `height` the window's height in this frame, 0 to let the library fit it.
struct NoticeShape {
    bool folded = false;
    bool* toggle = nullptr;
    float height = 0.0f;
};

// One notice window at the vertical offset `y`, which grows by its height; `close` is the flag
// its close button sets, null for a notice without one. `place` is where the notice is kept
// ("queue-3", "session-0"): with its id it names the window, the same in every frame whatever
// the notices above it do, and apart from any other notice of that id. Answers the height its
// content gives the window.
float draw_notice(const Notice& notice, bool* close, float& y, const std::string& place,
                  const NoticeShape& shape = {});

// The height a notice's window takes, whole or folded, with or without a close and a fold
// button, measured from its texts at the current font: the column's plan before any frame
// drew it.
float notice_height(const Notice& notice, bool close, bool folded, bool toggle);

// Whether a queued notice is drawn now: not closed, notices on, and kept or not expired.
bool queued_notice_shown(const QueuedNotice& queued, std::uint64_t now);

void run_notice_action(const Notice& notice, const NoticeAction& action);

// Turns a plugin off from the next start; when the loader accepts, its disable buttons leave
// every queued notice and the crash notice says so.
void disable_plugin_next_start(const std::string& plugin);

// Opens the panel at the tab that fits the notice.
void open_panel_from(const Notice& notice);

// Text for the clipboard, written after the frame.
void copy_to_clipboard(const std::string& text);

// A refused edit becomes the panel's error message; the next panel frame reads the snapshot
// again either way.
void report_refusal(const std::string& refusal);

}  // namespace overlay
