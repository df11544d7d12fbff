#include "frame_steps.h"

#include "overlay_state.h"

namespace overlay {

void post_start_notices(std::uint64_t) {}
void post_session_notices() {}
void show_release_result(std::uint64_t) {}
void start_release_check(std::uint64_t) {}
void refresh_snapshot(bool) {}

std::string store_captured_key(const std::string&, std::int32_t, std::int64_t) {
    return {};
}
void set_panel_message(const std::string&, bool) {}

bool wants_frame(std::uint64_t) {
    const State& s = state();
    return s.panel_open.get() || s.key_capture.get() ||
           s.panels.open_count.load(std::memory_order_acquire) != 0;
}

bool cjk_text_seen() {
    return false;
}

void draw_notices(std::uint64_t) {}
void draw_menu_badge(std::uint64_t) {}

}  // namespace overlay
