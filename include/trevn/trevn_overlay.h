/* The overlay plugin trevn-overlay: its services for other plugins. Look a service up with
   get_service(TREVN_OVERLAY_PANEL_SERVICE, 1) or get_service(TREVN_OVERLAY_INPUT_SERVICE, 1)
   and check the table's size word before calling a slot: slot n (from 1 after the size word)
   is there when the size is at least 8n + 8. Every slot may be called from any thread and
   never throws. */
#ifndef TREVN_TREVN_OVERLAY_H
#define TREVN_TREVN_OVERLAY_H

#include "trevn/trevn.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TREVN_OVERLAY_PANEL_SERVICE "trevn-overlay.panel"
#define TREVN_OVERLAY_PANEL_VERSION 1
#define TREVN_OVERLAY_INPUT_SERVICE "trevn-overlay.input"
#define TREVN_OVERLAY_INPUT_VERSION 1

/* ---- trevn-overlay.input version 1: keys and mouse buttons of plugins. ---- */

/* A key value (TREVN_KEY_* of trevn.h): the virtual-key code in bits 0-7 with the modifiers
   above it. Valid values are 1 to 2047 whose code is neither 0 nor a modifier or Windows key
   (16, 17, 18, 91, 92, 160 to 165). Mouse buttons use their codes: 1 left, 2 right, 4 middle,
   5 and 6 the X buttons. */

/* Bits of a binding's mode. */
#define TREVN_INPUT_HIDE_FROM_GAME 1u /* the game does not see a matched press */
#define TREVN_INPUT_REPEATS 2u        /* auto-repeats are delivered too */

/* Bits that capture_flags answers: who holds the input now. */
#define TREVN_INPUT_PANEL_OPEN 1u
#define TREVN_INPUT_OVERLAY_KEYBOARD 2u
#define TREVN_INPUT_OVERLAY_MOUSE 4u
#define TREVN_INPUT_GAME_TEXT_FIELD 8u
#define TREVN_INPUT_GAME_SHORTCUT_EDITOR 16u
#define TREVN_INPUT_GAME_UNKNOWN 32u /* trevn-game cannot tell; bits 8 and 16 are never set */

/* Bits of TrevnInputEvent.flags. */
#define TREVN_INPUT_EVENT_REPEAT 1u

/* One press as a binding's callback receives it; valid only during the call. */
typedef struct TrevnInputEvent {
    uint32_t size;  /* 32 */
    uint32_t flags; /* TREVN_INPUT_EVENT_REPEAT for an auto-repeat */
    uint64_t chord; /* the key value of the press: the key and the modifiers held */
    int32_t x;      /* the cursor in the game window's client coordinates (0, 0 unknown) */
    int32_t y;
    uint64_t frame; /* TrevnGameApi.frame_count at the press */
} TrevnInputEvent;

TREVN_STATIC_ASSERT(sizeof(TrevnInputEvent) == 32, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnInputEvent, flags) == 4, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnInputEvent, chord) == 8, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnInputEvent, x) == 16, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnInputEvent, y) == 20, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnInputEvent, frame) == 24, "plugins rely on this layout");

/* A binding, owned by the overlay and never freed: a stale handle is always safe to pass. */
typedef struct TrevnOverlayBinding TrevnOverlayBinding;

typedef void (*TrevnInputFn)(void* user, const TrevnInputEvent* event);

typedef struct TrevnOverlayInputApi {
    uint64_t size; /* 48 */
    /* TREVN_INPUT_* bits: who holds the keyboard and the mouse now. */
    uint32_t (*capture_flags)(void);
    /* A new binding of key (0: none yet) with TREVN_INPUT_* mode bits; the callback runs on
       the game's main thread. 0; 4 with the binding made without a chord when the key is
       taken; 1 for a bad argument; 7 at 256 bindings or out of memory; 9 without
       trevn-game. *out is written on 0 and 4: after a 4, give the binding another key with
       rebind rather than binding again, as every bind uses up one of the 256 bindings. */
    TrevnResult (*bind)(uint64_t key, uint32_t mode, TrevnInputFn callback, void* user,
                        TrevnOverlayBinding** out);
    /* Another key (0 removes it): 0; 4 when taken (the binding is left without a chord); 1 for
       a bad argument or an unknown binding; 11 once unbound. */
    TrevnResult (*rebind)(TrevnOverlayBinding* binding, uint64_t key);
    /* The binding stops for good: 0; 1 unknown; 11 already unbound. */
    TrevnResult (*unbind)(TrevnOverlayBinding* binding);
    /* 1 while the key and every modifier it asks for are held and neither the overlay nor the
       game holds that kind of input; else 0. */
    int (*is_down)(uint64_t key);
} TrevnOverlayInputApi;

TREVN_STATIC_ASSERT(sizeof(TrevnOverlayInputApi) == 48, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnOverlayInputApi, capture_flags) == 8,
                    "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnOverlayInputApi, bind) == 16, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnOverlayInputApi, rebind) == 24, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnOverlayInputApi, unbind) == 32, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnOverlayInputApi, is_down) == 40, "plugins rely on this layout");

/* ---- trevn-overlay.panel version 1: windows of plugins, filled with rows. ---- */

/* Kinds of TrevnPanelRow. */
#define TREVN_PANEL_ROW_TEXT 1u
#define TREVN_PANEL_ROW_BUTTON 2u
#define TREVN_PANEL_ROW_SEPARATOR 3u
#define TREVN_PANEL_ROW_COLOUR 4u

/* Limits of the panel service. */
#define TREVN_PANEL_MAX_PANELS 64
#define TREVN_PANEL_MAX_ROWS 1024
#define TREVN_PANEL_MAX_TEXT 4096    /* bytes of a title, a row's text or value */
#define TREVN_PANEL_MIN_STRIDE 32    /* rows without a colour */
#define TREVN_PANEL_COLOUR_STRIDE 36 /* a colour row needs the colour field */
#define TREVN_PANEL_MAX_COLOUR 0xFFFFFFu

/* A panel, owned by the overlay for the life of the process; plugins hold its address. */
typedef struct TrevnOverlayPanel TrevnOverlayPanel;

/* One row as a plugin passes it to set_rows, the rows `stride` bytes apart; zero-fill the
   row and pass sizeof(TrevnPanelRow). The overlay copies the texts. */
typedef struct TrevnPanelRow {
    uint32_t kind; /* TREVN_PANEL_ROW_* */
    uint32_t reserved;
    const char* text;  /* UTF-8; required but for a separator */
    const char* value; /* UTF-8 second column, or NULL */
    uint64_t id;       /* handed to the callback when the row's button is pressed */
    uint32_t colour;   /* a colour row's 0xRRGGBB */
    uint32_t reserved2;
} TrevnPanelRow;

TREVN_STATIC_ASSERT(sizeof(TrevnPanelRow) == 40, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnPanelRow, text) == 8, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnPanelRow, value) == 16, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnPanelRow, id) == 24, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnPanelRow, colour) == 32, "plugins rely on this layout");

typedef void (*TrevnPanelFn)(void* user, uint64_t row_id);

typedef struct TrevnOverlayPanelApi {
    uint64_t size; /* 56 */
    /* A new closed panel without rows: 0; 1 for a NULL out or a NULL, empty or longer than
       4096-byte title; 7 at 64 panels or out of memory (out is not written). */
    TrevnResult (*create_panel)(const char* title, TrevnOverlayPanel** out);
    /* Replaces the panel's rows with copies of `count` rows: 0; 1 for an unknown panel, more
       than 1024 rows, NULL rows with a count, a stride below 32 or any invalid row (the old
       rows stay); 7 out of memory. */
    TrevnResult (*set_rows)(TrevnOverlayPanel* panel, const void* rows, uint32_t count,
                            uint32_t stride);
    /* The function called on the game's main thread with a pressed button row's id (NULL for
       none): 0; 1 for an unknown panel. */
    TrevnResult (*set_callback)(TrevnOverlayPanel* panel, TrevnPanelFn callback, void* user);
    /* Opens (non-zero) or closes the panel: 0; 1 for an unknown panel. */
    TrevnResult (*set_open)(TrevnOverlayPanel* panel, int open);
    /* 1 while the panel is known and open, else 0. */
    int (*is_open)(TrevnOverlayPanel* panel);
    /* The overlay's language: "en", "fr", "de", "es", "zh-Hans", "zh-Hant", "ja", "ko" or
       "pl". Use "en" when the slot is missing or answers NULL. */
    const char* (*language)(void);
} TrevnOverlayPanelApi;

TREVN_STATIC_ASSERT(sizeof(TrevnOverlayPanelApi) == 56, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnOverlayPanelApi, create_panel) == 8,
                    "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnOverlayPanelApi, set_rows) == 16, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnOverlayPanelApi, set_callback) == 24,
                    "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnOverlayPanelApi, set_open) == 32, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnOverlayPanelApi, is_open) == 40, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnOverlayPanelApi, language) == 48, "plugins rely on this layout");

#ifdef __cplusplus
}
#endif

#endif
