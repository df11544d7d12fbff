#pragma once
// The replacements of the game's map-mode functions. For a number lent to a registered mode
// they answer from the registry; for every other number, and for everything while the refusal
// flag is set, they call the game's own function unchanged. None of them throws or fails the
// game's call.
#include <cstdint>

#include "mode_registry.h"

namespace trevn_map {

// The sprite of a button without a sprite of its own; the game's settings writer leaves out
// the modes of its quick bar that have it.
inline constexpr const char* kNotSelectedSprite = "GFX_mapmode_notselected";
// The tooltip text a plugin's callback may write, with its NUL.
inline constexpr size_t kTooltipBuffer = 2048;

void on_map_color(uint8_t* colors, uint32_t kind, int32_t mode);
void* on_map_mode_label(void* out, int32_t mode, uint8_t description);
void* on_map_mode_sprite(void* out, int32_t mode);
void* on_settings_sprite_call(void* out, int32_t mode);
void on_add_map_modes(void* panel, const int32_t* modes, int32_t count, uint8_t flag);
void on_mapmode_tooltip(void* province, uint8_t flag, const void* other, void* tooltip);

// The frame step's part of the tooltip: the last hovered mode is taken; when it is `shown`
// and has a callback, the callback's text for the last hovered province becomes the mode's
// tooltip cache, which the tooltip hook appends from the next frame on.
void pull_tooltip(ModeRecord* shown);

}  // namespace trevn_map
