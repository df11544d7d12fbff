#pragma once
// The plugin object of trevn-overlay and its start: the loader's control service, the
// language, the settings and their change callbacks, the Direct3D 9 and key-state hooks, and
// the trevn-game events the overlay follows.
#include "trevn/trevn.hpp"

class TrevnOverlay : public trevn::Plugin {
public:
    void load(trevn::Host& host) override;
};

namespace overlay {

// The overlay's text language: the loader's, unless the `language` setting names another and
// TREVN_LANGUAGE does not force one. Sets `dirty`; the fonts follow at the next frame.
void apply_language();

// Setting callbacks: each reads its setting again by its index.
void on_panel_key_changed();
void on_notifications_changed();
void on_notification_seconds_changed();
void on_scale_changed();
void on_menu_badge_changed();
void on_language_changed();
void on_release_check_changed();

// trevn-game's events.
void on_game_ready();
void on_session();
void on_main_menu();

}  // namespace overlay
