/* The map plugin trevn-map: map modes of other plugins. A mode borrows one of 13 game map-mode
   numbers that the game itself never shows; the game then gives it a button on a tab of the
   minimap, paints the provinces with the mode's colours and adds the mode's line to the
   province tooltip. Look the service up with get_service(TREVN_MAP_MODES_SERVICE, 1) and
   check the table's size word before calling a slot: slot n (from 1 after the size word) is
   there when the size is at least 8n + 8. Every slot may be called from any thread and never
   throws. Handles and the texts the service answers stay valid for the life of the process. */
#ifndef TREVN_TREVN_MAP_H
#define TREVN_TREVN_MAP_H

#include "trevn/trevn.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TREVN_MAP_MODES_SERVICE "trevn-map.modes"
#define TREVN_MAP_MODES_VERSION 1
/* Published on the game's main thread with a TrevnMapModeEvent: the map began showing a
   plugin's mode, or stopped showing it (another mode was picked, or the session ended). */
#define TREVN_MAP_SHOWN_EVENT "trevn-map.shown"
#define TREVN_MAP_HIDDEN_EVENT "trevn-map.hidden"

/* A province's or a legend entry's colour, 0x00RRGGBB. */
#define TREVN_MAP_RGB(r, g, b) ((((uint32_t)(r)) << 16) | (((uint32_t)(g)) << 8) | ((uint32_t)(b)))
/* In set_colors: the province keeps the colour of the political map. */
#define TREVN_MAP_UNPAINTED 0xFF000000u

/* Limits of the service. */
#define TREVN_MAP_MAX_LABEL 64        /* bytes of a label (button, legend entry) */
#define TREVN_MAP_MAX_DESCRIPTION 512 /* bytes of a button's tooltip */
#define TREVN_MAP_MAX_SPRITE 128      /* characters of a sprite name */
#define TREVN_MAP_MAX_LEGEND 32       /* entries of a legend */

/* A registered map mode, owned by trevn-map and never freed. */
typedef struct TrevnMapMode TrevnMapMode;

/* Writes UTF-8 text for the province into the zero-filled buffer and answers the number of
   bytes written (at most size - 1 count). It runs on the game's main thread, once a frame
   while the game shows the tooltip of a province in this mode; the tooltip shows the text
   from the next frame on. */
typedef size_t (*TrevnMapTooltipFn)(void* user, TrevnMapMode* mode, int32_t province, char* buffer,
                                    size_t size);

/* The record given to register_mode. */
typedef struct TrevnMapModeInfo {
    uint32_t size;     /* sizeof(TrevnMapModeInfo), at least 56 */
    uint32_t tab;      /* 1 to 4, the game's tabs of map modes; 0 puts the mode on tab 4 */
    const char* id;    /* "<plugin-id>.<name>", the name of 1 to 32 characters of [a-z0-9_-] */
    const char* label; /* UTF-8, 1 to 64 bytes: the button's name */
    const char* description;   /* UTF-8, at most 512 bytes, or NULL: the button's tooltip */
    const char* sprite;        /* 1 to 128 characters of [A-Za-z0-9_], or NULL: the button's GFX */
    TrevnMapTooltipFn tooltip; /* or NULL */
    void* user;                /* handed back to the tooltip callback */
} TrevnMapModeInfo;

TREVN_STATIC_ASSERT(sizeof(TrevnMapModeInfo) == 56, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnMapModeInfo, tab) == 4, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnMapModeInfo, id) == 8, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnMapModeInfo, label) == 16, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnMapModeInfo, description) == 24, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnMapModeInfo, sprite) == 32, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnMapModeInfo, tooltip) == 40, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnMapModeInfo, user) == 48, "plugins rely on this layout");

/* One legend entry; set_legend reads them entry_size bytes apart (at least 16). */
typedef struct TrevnMapLegendEntry {
    uint32_t colour; /* TREVN_MAP_RGB(r, g, b) */
    uint32_t reserved;
    const char* label; /* UTF-8, 1 to 64 bytes */
} TrevnMapLegendEntry;

TREVN_STATIC_ASSERT(sizeof(TrevnMapLegendEntry) == 16, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnMapLegendEntry, label) == 8, "plugins rely on this layout");

/* The payload of trevn-map.shown and trevn-map.hidden, valid only during the call. */
typedef struct TrevnMapModeEvent {
    uint64_t size; /* 24 */
    TrevnMapMode* mode;
    const char* id;
} TrevnMapModeEvent;

TREVN_STATIC_ASSERT(sizeof(TrevnMapModeEvent) == 24, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnMapModeEvent, mode) == 8, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnMapModeEvent, id) == 16, "plugins rely on this layout");

typedef struct TrevnMapModesApi {
    uint64_t size; /* 64 */
    /* A new mode: 0 with its handle in out; 1 for a bad record (the reason is logged); 12 for
       an id already registered; 9 when all 13 numbers are lent, or while another program's
       map modes (eu4agent.dll) run; 7 out of memory. */
    TrevnResult (*register_mode)(const TrevnMapModeInfo* info, TrevnMapMode** out);
    /* The mode's colour of each province id (count entries, id 0 never painted): 0x00RRGGBB
       or TREVN_MAP_UNPAINTED. 0; 1 for an unknown mode, NULL colours with a count, more
       entries than the session's provinces, or another top byte; 8 outside a session (the
       colours of a session end with it); 7 out of memory. */
    TrevnResult (*set_colors)(TrevnMapMode* mode, const uint32_t* colors, uint32_t count);
    /* The id of the mode that borrows a game map-mode number (0 to 84); NULL for none. */
    const char* (*mode_id_of_number)(int32_t number);
    /* The plugin mode the map shows now; NULL while it shows one of the game's own. */
    TrevnMapMode* (*shown_mode)(void);
    /* The mode's id; NULL for a handle register_mode did not give. */
    const char* (*mode_id)(TrevnMapMode* mode);
    /* Asks the game to show the mode at its next frame, as its button does: 0; 1 for an
       unknown mode; 8 outside a session; 9 while another program's map modes run. */
    TrevnResult (*show_mode)(TrevnMapMode* mode);
    /* Replaces the mode's legend (count 0 empties it), shown in a window of the overlay while
       the mode is on the map: 0; 1 for an unknown mode or a bad entry (the reason is logged);
       7 out of memory. */
    TrevnResult (*set_legend)(TrevnMapMode* mode, const TrevnMapLegendEntry* entries,
                              uint32_t count, uint32_t entry_size);
} TrevnMapModesApi;

TREVN_STATIC_ASSERT(sizeof(TrevnMapModesApi) == 64, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnMapModesApi, register_mode) == 8, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnMapModesApi, set_colors) == 16, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnMapModesApi, mode_id_of_number) == 24,
                    "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnMapModesApi, shown_mode) == 32, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnMapModesApi, mode_id) == 40, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnMapModesApi, show_mode) == 48, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnMapModesApi, set_legend) == 56, "plugins rely on this layout");

#ifdef __cplusplus
}
#endif

#endif
