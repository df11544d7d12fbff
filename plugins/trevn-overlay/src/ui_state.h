#pragma once
// The overlay's drawing state: touched only on the render thread, inside the frame (with the
// render lock held). Each feature of the panel adds its members here.
#include <d3d9.h>
#include <imgui.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/formats/language.h"

namespace overlay {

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
    // The system CJK fonts were merged for plugin texts since the fonts were last built.
    bool plugin_cjk_merged = false;
    // The overlay's style at scale 1, kept to rescale from.
    ImGuiStyle base_style;
    // The characters the fonts are built for; the atlas reads them when it builds.
    std::vector<ImWchar> glyph_ranges;
    std::vector<ImWchar> cjk_merge_ranges;

    // The clipboard text read for the last paste, and text the frame asked to copy.
    std::string clipboard_in;
    std::string clipboard_out;
    bool copy_requested = false;

    // The start notices were posted (the notices set it).
    bool start_notices_posted = false;
    // The next snapshot refresh is forced.
    bool view_dirty = false;
    // The key setting a key capture is for: the plugin id (empty for none) and the index.
    std::string capture_plugin;
    std::int32_t capture_setting = 0;
};

// The one UiState of the process, made on first use and kept until it ends.
UiState& ui_state();

}  // namespace overlay
