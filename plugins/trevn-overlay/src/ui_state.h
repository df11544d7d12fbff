#pragma once
// The overlay's drawing state: touched only on the render thread, inside the frame (with the
// render lock held). Each feature of the panel adds its members here.
#include <d3d9.h>
#include <imgui.h>
#include <windows.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/formats/language.h"
#include "notice_records.h"
#include "plugin_windows.h"
#include "plugins_view.h"
#include "snapshot_records.h"
#include "trevn/trevn_control.h"
#include "ui/log_line.h"
#include "ui/plugins_model.h"
#include "window_order.h"

namespace overlay {

// An edit the player made, shown until the answer of the save that carries it comes.
struct AskedEdit {
    trevn::ui::Edit edit;
    std::uint64_t save = 0;  // the save's number among those asked
};

struct UiState {
    // The device and window the UI library's back ends are bound to.
    IDirect3DDevice9* ui_device = nullptr;
    HWND ui_window = nullptr;
    // The library's queued input was cleared since the overlay last became visible.
    bool input_cleared = false;
    // Mouse buttons (bits by the library's button index) pressed since the last frame began,
    // and those whose release waits for the next frame.
    unsigned pressed_this_frame = 0;
    unsigned released_late = 0;
    // What the fonts and the style were built for; font_scale 0 means never.
    double font_scale = 0.0;
    trevn::i18n::Language font_language = trevn::i18n::Language::english;
    // The overlay's style at scale 1, kept to rescale from.
    ImGuiStyle base_style;
    // The characters the fonts are built for; the atlas reads them when it builds.
    std::vector<ImWchar> glyph_ranges;
    std::vector<ImWchar> extra_ranges;

    // The clipboard text read for the last paste, and text the frame asked to copy.
    std::string clipboard_in;
    std::string clipboard_out;
    bool copy_requested = false;

    // What the overlay keeps of the plugins' windows between frames.
    PluginWindows plugin_windows;
    // The order the last frame drew the notices and plugin windows in.
    OrderMemo window_order;

    // The start notices were posted (the notices set it).
    bool start_notices_posted = false;
    // The next snapshot refresh is forced.
    bool view_dirty = false;
    // The key setting a key capture is for: the plugin id (empty for none) and the index.
    std::string capture_plugin;
    std::int32_t capture_setting = 0;

    // The loader's state as the last refresh read it; `status` as the loader wrote it.
    std::uint64_t last_refresh_ms = 0;  // 0: never
    TrevnControlStatus status{};
    std::vector<PluginFacts> plugins;
    std::vector<ModPluginFacts> mod_plugins;
    std::vector<std::string> log_problems;
    // The newest crash report, asked for once per process.
    bool crash_read = false;
    std::optional<CrashFacts> crash;
    // What the Plugins tab draws.
    std::optional<trevn::ui::PluginsView> view;

    // Notices: the queue of start notices (with the release notice and question) in the order
    // posted, and the notices of the current session with their closed flags.
    std::vector<QueuedNotice> start_notices;
    std::vector<Notice> session_notices;
    std::vector<bool> session_closed;
    // GetTickCount64 when the session notices were posted: their age beside the queue's.
    std::uint64_t session_posted_ms = 0;
    // The notice the player unfolded last, which the column keeps whole: its index among the
    // session notices or in the queue (the other -1); both -1 for none.
    std::int64_t unfolded_session = -1;
    std::int64_t unfolded_queued = -1;
    // The notice windows drawn in the current frame, top first, by the library's id: the
    // library's windows are looked up again where they are read.
    std::vector<ImGuiID> notice_windows;
    // The main-menu badge's window once drawn (it stands in the current frame while Active); 0
    // before.
    ImGuiID badge_window = 0;
    // Plugins that wait for a version supporting this game build (the main-menu badge).
    std::int32_t waiting_count = 0;
    // The one-line outcome the panel shows, and whether it is an error.
    std::string panel_message;
    bool panel_message_error = false;
    // The message as last drawn below the tabs: its text, the panel's width then and the
    // height it took, which the tabs leave free at their bottom.
    std::string panel_message_drawn;
    float panel_message_width = 0.0f;
    float panel_message_height = 0.0f;
    // The panel tab to select when the panel opens: 0 none, 1 Plugins, 2 Crashes, 3 Log.
    std::int32_t tab_request = 0;
    trevn::ui::PluginsTab plugins_tab;

    // The release check.
    bool release_worker_started = false;
    bool release_question_posted = false;
    std::string latest_release_tag;
    std::string latest_release_link;
    bool latest_release_known = false;  // the two above hold the service's answer

    // The setting editor's unfinished input, by setting key: text being typed and numbers
    // being dragged.
    std::map<std::string, std::string> edit_texts;
    std::map<std::string, double> edit_numbers;

    // The newest edit of each switch and setting whose save has not answered, by what it
    // changes, and the number of the last save asked.
    std::map<std::string, AskedEdit> asked_edits;
    std::uint64_t saves_asked = 0;

    // The overlay's record of each row of `view`, at the same index.
    std::vector<HostRow> host_rows;

    // The height the notes below the Plugins tab's rows took in the last frame (0: none).
    float tab_notes_height = 0.0f;
    // The panel window: the restart confirmation is shown, the warnings note is expanded.
    bool restart_confirm_open = false;
    bool show_warnings = false;
    // The work area's size the panel was last drawn in: when it changes, the panel is put back
    // inside the screen.
    ImVec2 panel_work_size;
    // The main-menu badge's own copy of the loader status, and when it was read (0 never).
    TrevnControlStatus badge_status{};
    std::uint64_t badge_status_ms = 0;
    // The Log tab: the log's end as last read, its lines (views into log_text) and filters,
    // when it was read (0 never), whether it follows the log, and a scroll to the end due.
    std::string log_text;
    std::vector<trevn::ui::LogLine> log_lines;
    trevn::ui::LogFilters log_filter;
    std::uint64_t log_read_ms = 0;
    bool log_follow = true;
    bool log_scroll = false;
};

// The one UiState of the process, made on first use and kept until it ends.
UiState& ui_state();

}  // namespace overlay
