/* The game plugin trevn-game: its service tables, records and event payloads. Look the
   service up with get_service("trevn-game.game", 1) and check its size word before calling a
   slot. Every record begins with its size. */
#ifndef TREVN_TREVN_GAME_H
#define TREVN_TREVN_GAME_H

#include "trevn/trevn.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A date of the game's calendar (years of 365 days, no leap days). */
typedef struct TrevnGameDate {
    uint32_t size; /* 24 */
    int32_t year;
    int32_t month;    /* 1-12 */
    int32_t day;      /* 1-31 */
    uint64_t session; /* the number of the session the date belongs to */
} TrevnGameDate;

TREVN_STATIC_ASSERT(sizeof(TrevnGameDate) == 24, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameDate, year) == 4, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameDate, month) == 8, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameDate, day) == 12, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameDate, session) == 16, "plugins rely on this layout");

/* A campaign session: the payload of trevn-game.session and what TrevnGameApi.session
   answers. Session numbers start at 1 and only grow. */
#define TREVN_GAME_SESSION_STARTED 1
#define TREVN_GAME_SESSION_ENDED 2

typedef struct TrevnGameSession {
    uint32_t size;        /* 24 */
    uint32_t change;      /* TREVN_GAME_SESSION_STARTED or TREVN_GAME_SESSION_ENDED */
    uint32_t ironman;     /* 0 or 1 */
    uint32_t multiplayer; /* 0 or 1 */
    uint64_t number;
} TrevnGameSession;

TREVN_STATIC_ASSERT(sizeof(TrevnGameSession) == 24, "the loader and plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameSession, change) == 4,
                    "the loader and plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameSession, ironman) == 8,
                    "the loader and plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameSession, multiplayer) == 12,
                    "the loader and plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameSession, number) == 16,
                    "the loader and plugins rely on this layout");

/* The payload of trevn-game.frame, published at the end of every outer frame of the game's
   main loop, on its main thread. trevn-game.ready and trevn-game.main_menu carry none. */
typedef struct TrevnGameFrameEvent {
    uint32_t size; /* 16 */
    uint32_t reserved;
    uint64_t frame; /* the game's frame counter */
} TrevnGameFrameEvent;

TREVN_STATIC_ASSERT(sizeof(TrevnGameFrameEvent) == 16, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameFrameEvent, frame) == 8, "plugins rely on this layout");

/* Bits of TrevnGameApi.out_of_sync and TrevnGameApi.keyboard. */
#define TREVN_GAME_OOS_DETECTED 1u
#define TREVN_GAME_OOS_PAUSED 2u
#define TREVN_GAME_KEYBOARD_TEXT_FIELD 1u
#define TREVN_GAME_KEYBOARD_SHORTCUT_EDITOR 2u

/* Answers of TrevnGameApi.paused. */
#define TREVN_GAME_RUNNING 0
#define TREVN_GAME_PAUSED_BY_PLAYER 1
#define TREVN_GAME_PAUSED_OTHERWISE 2

/* trevn-game.game version 1. Every slot may be called from any thread and none blocks for
   long; queued work runs on the game's main thread at the end of the next outer frame. */
typedef struct TrevnGameApi {
    uint64_t size; /* 112 */
    /* 1 once the game finished its start-up, else 0. */
    uint32_t (*is_ready)(void);
    /* The game's main thread, 0 before its first frame. */
    uint32_t (*main_thread_id)(void);
    /* The game's frame counter as of the last outer frame (0 before it). */
    uint64_t (*frame_count)(void);
    /* Queues fn(ctx) for the main thread: 0 queued, 1 fn is NULL, 7 out of memory, 8 the game
       asked to quit (nothing runs any more). */
    TrevnResult (*run_on_main_thread)(void (*fn)(void* ctx), void* ctx);
    /* 1 while a session runs, and the session written to out when not NULL; else 0. */
    uint32_t (*session)(TrevnGameSession* out);
    /* 1 while a session runs, and its date written to out when not NULL; else 0. */
    uint32_t (*date)(TrevnGameDate* out);
    /* 1 while the main menu is shown and no frame runs inside a save load. */
    uint32_t (*in_main_menu)(void);
    /* TREVN_GAME_OOS_* bits of the last outer frame; 0 on builds without them. */
    uint32_t (*out_of_sync)(void);
    /* 0 on builds without the GUI's keyboard; else 1, with TREVN_GAME_KEYBOARD_* bits written
       to bits when not NULL. */
    uint32_t (*keyboard)(uint32_t* bits);
    /* Asks the game to restart; 9 (unsupported) on builds without it. */
    TrevnResult (*restart)(TrevnPlugin* caller, uint32_t flags);
    /* 1 while a session runs and its speed (1-5) is known, then written to out. */
    uint32_t (*speed)(int32_t* out);
    /* out gets TREVN_GAME_RUNNING, _PAUSED_BY_PLAYER or _PAUSED_OTHERWISE (0 without a
       session); answers 1 when a session runs and is paused. */
    uint32_t (*paused)(int32_t* out);
    /* The game's write folder (UTF-8, no trailing separator but a drive root's), or NULL. */
    const char* (*user_dir)(void);
} TrevnGameApi;

TREVN_STATIC_ASSERT(sizeof(TrevnGameApi) == 112, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameApi, is_ready) == 8, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameApi, run_on_main_thread) == 32,
                    "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameApi, keyboard) == 72, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameApi, restart) == 80, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameApi, user_dir) == 104, "plugins rely on this layout");

#ifdef __cplusplus
}
#endif

#endif
