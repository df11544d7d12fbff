#pragma once
// The notices the overlay shows in the top-right corner of the game: what one holds, its
// buttons, and its place in the queue of start notices.
#include <cstdint>
#include <string>
#include <vector>

namespace overlay {

// What a notice button does.
enum NoticeActionKind : std::int32_t {
    action_open_panel = 0,
    action_disable_plugin = 1,
    action_open_page = 2,
    action_copy_link = 3,
    action_check_releases = 4,
    action_no_release_checks = 5,
};

struct NoticeAction {
    std::int32_t kind = action_open_panel;
    std::string plugin;  // action_disable_plugin
    std::string label;   // translated
    std::string text;    // the link to open or to copy
};

// Ids: "safe-mode", "crash", "unknown-build", "waiting-for-build", "not-loaded", "approvals",
// "ironman", "multiplayer", "release", "release-question".
struct Notice {
    std::string id;
    std::int32_t kind = 0;  // 0 note, 1 caution, 2 error
    std::string title;
    std::vector<std::string> lines;
    std::vector<NoticeAction> actions;
    bool closable = false;  // a session notice with a close button (queued ones always have it)
    bool keep = false;      // does not expire after the notice time
    // Layout, as last drawn: the window's height whole and folded to its title (0 before), and
    // whether it was folded.
    float whole_height = 0.0f;
    float folded_height = 0.0f;
    bool folded = false;
};

struct QueuedNotice {
    Notice notice;
    std::uint64_t posted_ms = 0;  // GetTickCount64 when it was queued
    bool closed = false;
};

}  // namespace overlay
