#pragma once
// What the frame and the start-up call into beyond the panel's frame: notices, the release
// check, the loader-state snapshot, the main-menu badge, plugin panels, key capture and the
// services for other plugins. Each step does nothing until its feature is built; the frame
// calls them in their places already.
#include <cstdint>
#include <string>

#include "trevn/trevn.hpp"

namespace overlay {

// Start-up: registers trevn-overlay.panel and trevn-overlay.input.
void register_services(const trevn::Host& host);

// The frame's pending steps when something changed.
void post_start_notices(std::uint64_t now);
void post_session_notices();
void show_release_result(std::uint64_t now);
void start_release_check(std::uint64_t now);
void refresh_snapshot(bool force);

// Stores a captured key for a key setting of a plugin; the loader's refusal text, or empty.
std::string store_captured_key(const std::string& plugin, std::int32_t setting, std::int64_t key);
void set_panel_message(const std::string& text, bool error);

// Whether the overlay has anything to draw: the panel, a key capture, a plugin panel or a
// notice.
bool wants_frame(std::uint64_t now);

// Drawing, inside the frame.
void draw_notices(std::uint64_t now);
void draw_menu_badge(std::uint64_t now);
// With the panels' mutex held.
void draw_open_plugin_panels();

}  // namespace overlay
