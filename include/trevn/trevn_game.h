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

/* ---- Per-frame events, published at the end of an outer frame in this order: day, month,
   year, player, war, pending_event, oos, frame. Each payload begins with its size and lives
   only for the call. A tag is the game's three letters, NUL-padded to four bytes. None is
   published in the first frame of a session (but oos, for a session that starts out of
   sync). ---- */

/* trevn-game.day, and with the same payload trevn-game.month when the month changed and
   trevn-game.year when the year changed. */
typedef struct TrevnGameDayEvent {
    uint32_t size; /* 56 */
    int32_t days;  /* whole days advanced, 1 or more */
    TrevnGameDate now;
    TrevnGameDate before;
} TrevnGameDayEvent;

TREVN_STATIC_ASSERT(sizeof(TrevnGameDayEvent) == 56, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameDayEvent, now) == 8, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameDayEvent, before) == 32, "plugins rely on this layout");

/* trevn-game.player: the player's country changed within a session. */
typedef struct TrevnGamePlayerEvent {
    uint32_t size; /* 24 */
    char tag[4];   /* the new country */
    char previous[4];
    uint32_t reserved;
    uint64_t session;
} TrevnGamePlayerEvent;

TREVN_STATIC_ASSERT(sizeof(TrevnGamePlayerEvent) == 24, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGamePlayerEvent, session) == 16, "plugins rely on this layout");

#define TREVN_GAME_WAR_STARTED 1u
#define TREVN_GAME_WAR_ENDED 2u

/* trevn-game.war: a war began or ended (ended wars come first within a frame). */
typedef struct TrevnGameWarEvent {
    uint32_t size;    /* 40 */
    uint32_t change;  /* TREVN_GAME_WAR_STARTED or TREVN_GAME_WAR_ENDED */
    uint64_t war;     /* the handle of trevn-game.world's war reads */
    char attacker[4]; /* the country that declared the war */
    char defender[4]; /* the country it was declared on */
    /* The war's name in UTF-8, valid only during the call: copy it to keep it. */
    const char* name;
    uint64_t session;
} TrevnGameWarEvent;

TREVN_STATIC_ASSERT(sizeof(TrevnGameWarEvent) == 40, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameWarEvent, attacker) == 16, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameWarEvent, name) == 24, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameWarEvent, session) == 32, "plugins rely on this layout");

#define TREVN_GAME_PENDING_ADDED 1u
#define TREVN_GAME_PENDING_GONE 2u

/* trevn-game.pending_event: an event of the player's country began or stopped waiting for a
   choice (gone entries come first within a frame). */
typedef struct TrevnGamePendingEventEvent {
    uint32_t size;   /* 24 */
    uint32_t change; /* TREVN_GAME_PENDING_ADDED or TREVN_GAME_PENDING_GONE */
    int32_t entry;   /* the id of trevn-game.world's pending-event reads */
    char country[4];
    uint64_t session;
} TrevnGamePendingEventEvent;

TREVN_STATIC_ASSERT(sizeof(TrevnGamePendingEventEvent) == 24, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGamePendingEventEvent, session) == 16,
                    "plugins rely on this layout");

/* trevn-game.oos: the TREVN_GAME_OOS_* bits changed. */
typedef struct TrevnGameOosEvent {
    uint32_t size; /* 24 */
    int32_t state;
    int32_t previous;
    uint32_t reserved;
    uint64_t session;
} TrevnGameOosEvent;

TREVN_STATIC_ASSERT(sizeof(TrevnGameOosEvent) == 24, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameOosEvent, session) == 16, "plugins rely on this layout");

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

/* ---- trevn-game.world version 1: read-only views of the running campaign. ----
   Every operation answers only on the game's main thread while trevn-game runs its frame
   work (in event subscribers and run_on_main_thread items) and while the session open at
   the frame's start is still in place; elsewhere it answers 8 (province_count: 0).
   Result forms: a record whose first uint32 the caller sets to the size it knows (at most
   that many bytes are copied, the size field keeps the caller's value); a list as items,
   capacity and count (the full count is always reported; capacity 0 with NULL items asks
   for it); a text as buffer, capacity and length (cut at a whole UTF-8 character, NUL
   ended, the full length reported); names as NUL-ended texts one after another with the
   bytes all of them need. Nothing is copied on a non-zero answer. Tags are three
   characters in any case; a tag in a result is four bytes, the letters then zeros. */

typedef struct TrevnGameProvince {
    uint32_t size; /* 48 */
    int32_t id;
    char owner[4];
    char controller[4];
    int32_t base_tax; /* thousandths */
    int32_t base_production;
    int32_t base_manpower;
    uint32_t properties;    /* TREVN_GAME_PROVINCE_* */
    uint32_t valid;         /* TREVN_GAME_PROVINCE_HAS_* */
    int32_t local_autonomy; /* thousandths, within the game's bounds */
    int32_t devastation;
    int32_t trade_power;
} TrevnGameProvince;

#define TREVN_GAME_PROVINCE_LAND 1u
#define TREVN_GAME_PROVINCE_WASTELAND 2u
#define TREVN_GAME_PROVINCE_EMPIRE 4u
#define TREVN_GAME_PROVINCE_CITY 8u
#define TREVN_GAME_PROVINCE_COASTAL 16u
#define TREVN_GAME_PROVINCE_STATE 32u
#define TREVN_GAME_PROVINCE_HAS_AUTONOMY 1u
#define TREVN_GAME_PROVINCE_HAS_DEVASTATION 2u
#define TREVN_GAME_PROVINCE_HAS_TRADE_POWER 4u

TREVN_STATIC_ASSERT(sizeof(TrevnGameProvince) == 48, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameProvince, owner) == 8, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameProvince, properties) == 28, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameProvince, trade_power) == 44, "plugins rely on this layout");

typedef struct TrevnGameCountry {
    uint32_t size;   /* 44 */
    char tag[4];     /* as the game holds it */
    int32_t capital; /* 0 when the game's is not a province */
    int32_t province_count;
    uint32_t observer;
    uint32_t valid; /* TREVN_GAME_COUNTRY_HAS_* */
    int32_t treasury;
    int32_t stability;
    int32_t prestige;
    int32_t manpower; /* men */
    int32_t monthly_income;
} TrevnGameCountry;

#define TREVN_GAME_COUNTRY_HAS_TREASURY 1u
#define TREVN_GAME_COUNTRY_HAS_STABILITY 2u
#define TREVN_GAME_COUNTRY_HAS_PRESTIGE 4u
#define TREVN_GAME_COUNTRY_HAS_MANPOWER 8u
#define TREVN_GAME_COUNTRY_HAS_MONTHLY_INCOME 16u

TREVN_STATIC_ASSERT(sizeof(TrevnGameCountry) == 44, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameCountry, valid) == 20, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameCountry, treasury) == 24, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameCountry, monthly_income) == 40,
                    "plugins rely on this layout");

typedef struct TrevnGamePlayer {
    uint32_t size;   /* 20 */
    char country[4]; /* observed while observing a valid tag, else played */
    char played[4];
    char observed[4]; /* zero when none */
    uint32_t observer;
} TrevnGamePlayer;

TREVN_STATIC_ASSERT(sizeof(TrevnGamePlayer) == 20, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGamePlayer, observer) == 16, "plugins rely on this layout");

/* A unit under a point, in the player's selection, or the fleet of an exploration. */
typedef struct TrevnGameUnitRef {
    uint64_t unit;
    char tag[4];   /* the owner */
    uint32_t kind; /* 0 army, 1 navy */
} TrevnGameUnitRef;

TREVN_STATIC_ASSERT(sizeof(TrevnGameUnitRef) == 16, "plugins rely on this layout");

/* A flag of a scope and the date it was set. */
typedef struct TrevnGameFlag {
    int32_t flag; /* index; flag_name gives the name */
    uint32_t reserved;
    TrevnGameDate date;
} TrevnGameFlag;

TREVN_STATIC_ASSERT(sizeof(TrevnGameFlag) == 32, "plugins rely on this layout");

#define TREVN_GAME_TIMED_HIDDEN 1u
#define TREVN_GAME_TIMED_RULER 2u
#define TREVN_GAME_TIMED_NO_END 4u
#define TREVN_GAME_TIMED_NO_START 8u

typedef struct TrevnGameTimedModifier {
    uint32_t flags; /* TREVN_GAME_TIMED_* */
    uint32_t reserved;
    TrevnGameDate start; /* all zero with TREVN_GAME_TIMED_NO_START */
    TrevnGameDate end;   /* all zero with TREVN_GAME_TIMED_NO_END */
} TrevnGameTimedModifier;

TREVN_STATIC_ASSERT(sizeof(TrevnGameTimedModifier) == 56, "plugins rely on this layout");

typedef struct TrevnGameRelationEntry {
    char first[4];
    char second[4];
    TrevnGameDate start; /* all zero when the game holds none */
    TrevnGameDate end;
} TrevnGameRelationEntry;

TREVN_STATIC_ASSERT(sizeof(TrevnGameRelationEntry) == 56, "plugins rely on this layout");

/* A running war; its handle is the one wars lists. */
typedef struct TrevnGameWar {
    uint32_t size; /* 24 */
    uint32_t reserved;
    uint64_t war;
    char attacker[4]; /* the original attacker */
    char defender[4]; /* the original defender */
} TrevnGameWar;

TREVN_STATIC_ASSERT(sizeof(TrevnGameWar) == 24, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameWar, attacker) == 16, "plugins rely on this layout");

/* The relation of one country towards another. */
typedef struct TrevnGameRelation {
    uint32_t size;      /* 24 */
    int32_t opinion;    /* the first country's opinion of the second */
    int32_t cached_sum; /* the game's cached sum of the relation */
    uint32_t trust;     /* 0-255 */
    int32_t favors;     /* thousandths */
    uint32_t truce;     /* 1 during a truce */
} TrevnGameRelation;

TREVN_STATIC_ASSERT(sizeof(TrevnGameRelation) == 24, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameRelation, truce) == 20, "plugins rely on this layout");

/* An event waiting for a choice; its id is the one pending_events lists. */
typedef struct TrevnGamePendingEvent {
    uint32_t size; /* 48 */
    int32_t id;
    char country[4];  /* the country the event is for; zero for none */
    int32_t province; /* the scope's province, 0 for none */
    uint32_t options;
    uint32_t hidden;           /* 1 when the game shows no window for it */
    TrevnGameDate auto_select; /* when the game chooses for the player */
} TrevnGamePendingEvent;

TREVN_STATIC_ASSERT(sizeof(TrevnGamePendingEvent) == 48, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGamePendingEvent, auto_select) == 24,
                    "plugins rely on this layout");

/* Statistics series of statistics; a point is 8 bytes: int32 year, then int32 value. */
#define TREVN_GAME_STATISTICS_INCOME 0u
#define TREVN_GAME_STATISTICS_SCORE 1u
#define TREVN_GAME_STATISTICS_NATION_SIZE 2u
#define TREVN_GAME_STATISTICS_INFLATION 3u

/* An army or a fleet. */
typedef struct TrevnGameUnit {
    uint32_t size; /* 48 */
    uint32_t kind; /* 0 army, 1 navy */
    uint64_t id;
    char country[4];
    int32_t location;   /* province id, 0 when none */
    int32_t mission;    /* the type of the unit's mission, 0-15; -1 when unknown */
    uint32_t regiments; /* regiments or ships */
    int32_t strength;   /* thousandths, summed over the regiments or ships */
    uint32_t reserved;
    uint64_t leader; /* the leader's id, 0 without one */
} TrevnGameUnit;

TREVN_STATIC_ASSERT(sizeof(TrevnGameUnit) == 48, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameUnit, country) == 16, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameUnit, leader) == 40, "plugins rely on this layout");

#define TREVN_GAME_MONARCH_FEMALE 1u
#define TREVN_GAME_MONARCH_REGENCY 2u

/* A country's ruler, heir or consort. */
typedef struct TrevnGameMonarch {
    uint32_t size; /* 72 */
    uint32_t kind; /* 0 ruler, 1 heir, 2 consort */
    uint64_t id;
    char country[4];
    uint32_t flags; /* TREVN_GAME_MONARCH_* */
    int32_t adm;
    int32_t dip;
    int32_t mil;
    int32_t claim; /* the heir's claim in thousandths; 0 for a ruler or consort */
    TrevnGameDate birth;
    uint64_t leader; /* the id of the leader this person also is, 0 when none */
} TrevnGameMonarch;

TREVN_STATIC_ASSERT(sizeof(TrevnGameMonarch) == 72, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameMonarch, birth) == 40, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameMonarch, leader) == 64, "plugins rely on this layout");

typedef struct TrevnGameWorldApi {
    uint64_t size; /* 0x1D8 */
    TrevnResult (*player_country)(char tag[4]);
    uint32_t (*province_count)(void); /* entries, dummy entry 0 included; 0 when unreadable */
    TrevnResult (*province)(int32_t id, TrevnGameProvince* out);
    TrevnResult (*province_name)(int32_t id, char* buffer, uint32_t capacity, uint32_t* length);
    TrevnResult (*province_cores)(int32_t id, char (*items)[4], uint32_t capacity, uint32_t* count);
    TrevnResult (*country)(const char* tag, TrevnGameCountry* out);
    TrevnResult (*country_provinces)(const char* tag, int32_t* items, uint32_t capacity,
                                     uint32_t* count);
    TrevnResult (*wars)(uint64_t* items, uint32_t capacity, uint32_t* count);
    TrevnResult (*war)(uint64_t war, TrevnGameWar* out);
    TrevnResult (*war_name)(uint64_t war, char* buffer, uint32_t capacity, uint32_t* length);
    TrevnResult (*war_side)(uint64_t war, uint32_t side, char (*items)[4], uint32_t capacity,
                            uint32_t* count);
    TrevnResult (*modifier_id)(const char* key, int32_t* out);
    TrevnResult (*country_modifier)(const char* tag, int32_t modifier, int32_t* out);
    TrevnResult (*province_modifier)(int32_t province, int32_t modifier, int32_t* out);
    TrevnResult (*country_units)(const char* tag, uint64_t* items, uint32_t capacity,
                                 uint32_t* count);
    TrevnResult (*unit)(const char* tag, uint64_t unit, TrevnGameUnit* out);
    TrevnResult (*unit_name)(const char* tag, uint64_t unit, char* buffer, uint32_t capacity,
                             uint32_t* length);
    TrevnResult (*unit_leader_name)(const char* tag, uint64_t unit, char* buffer, uint32_t capacity,
                                    uint32_t* length);
    TrevnResult (*selected_units)(TrevnGameUnitRef* items, uint32_t capacity, uint32_t* count);
    TrevnResult (*monarch)(const char* tag, uint32_t kind, TrevnGameMonarch* out);
    TrevnResult (*monarch_name)(const char* tag, uint32_t kind, char* buffer, uint32_t capacity,
                                uint32_t* length);
    TrevnResult (*monarch_dynasty)(const char* tag, uint32_t kind, char* buffer, uint32_t capacity,
                                   uint32_t* length);
    TrevnResult (*flag_id)(const char* name, int32_t* out);
    TrevnResult (*flag_name)(int32_t flag, char* buffer, uint32_t capacity, uint32_t* length);
    TrevnResult (*country_flags)(const char* tag, TrevnGameFlag* items, uint32_t capacity,
                                 uint32_t* count);
    TrevnResult (*province_flags)(int32_t province, TrevnGameFlag* items, uint32_t capacity,
                                  uint32_t* count);
    TrevnResult (*monarch_flags)(const char* tag, uint32_t kind, TrevnGameFlag* items,
                                 uint32_t capacity, uint32_t* count);
    TrevnResult (*global_flags)(TrevnGameFlag* items, uint32_t capacity, uint32_t* count);
    TrevnResult (*country_variable)(const char* tag, const char* name, int32_t* out);
    TrevnResult (*province_variable)(int32_t province, const char* name, int32_t* out);
    TrevnResult (*country_variable_names)(const char* tag, char* buffer, uint32_t capacity,
                                          uint32_t* needed);
    TrevnResult (*province_variable_names)(int32_t province, char* buffer, uint32_t capacity,
                                           uint32_t* needed);
    TrevnResult (*pending_events)(const char* tag, int32_t* items, uint32_t capacity,
                                  uint32_t* count);
    TrevnResult (*pending_event)(int32_t entry, TrevnGamePendingEvent* out);
    TrevnResult (*pending_event_key)(int32_t entry, char* buffer, uint32_t capacity,
                                     uint32_t* length);
    TrevnResult (*pending_event_title)(int32_t entry, char* buffer, uint32_t capacity,
                                       uint32_t* length);
    TrevnResult (*statistics)(const char* tag, uint32_t series, uint64_t* items, uint32_t capacity,
                              uint32_t* count);
    TrevnResult (*country_timed_modifiers)(const char* tag, TrevnGameTimedModifier* items,
                                           uint32_t capacity, uint32_t* count);
    TrevnResult (*country_timed_modifier_keys)(const char* tag, char* buffer, uint32_t capacity,
                                               uint32_t* needed);
    TrevnResult (*province_timed_modifiers)(int32_t province, TrevnGameTimedModifier* items,
                                            uint32_t capacity, uint32_t* count);
    TrevnResult (*province_timed_modifier_keys)(int32_t province, char* buffer, uint32_t capacity,
                                                uint32_t* needed);
    TrevnResult (*viewed_province)(int32_t* out);
    TrevnResult (*relations)(const char* tag, uint32_t kind, TrevnGameRelationEntry* items,
                             uint32_t capacity, uint32_t* count);
    TrevnResult (*subject_type)(const char* overlord, const char* subject, char* buffer,
                                uint32_t capacity, uint32_t* length);
    TrevnResult (*relation)(const char* tag, const char* other, TrevnGameRelation* out);
    TrevnResult (*country_rivals)(const char* tag, char (*items)[4], uint32_t capacity,
                                  uint32_t* count);
    TrevnResult (*country_overlord)(const char* tag, char out[4]);
    TrevnResult (*country_subjects)(const char* tag, char (*items)[4], uint32_t capacity,
                                    uint32_t* count);
    TrevnResult (*player)(TrevnGamePlayer* out);
    TrevnResult (*selected_province)(int32_t* out);
    TrevnResult (*province_at)(int32_t x, int32_t y, int32_t* out);
    TrevnResult (*unit_at)(int32_t x, int32_t y, TrevnGameUnitRef* out);
    TrevnResult (*exploration_regions)(const TrevnGameUnitRef* fleet, uint32_t mission,
                                       int32_t* items, uint32_t capacity, uint32_t* count);
    TrevnResult (*region_name)(int32_t region, char* buffer, uint32_t capacity, uint32_t* length);
    TrevnResult (*region_key)(int32_t region, char* buffer, uint32_t capacity, uint32_t* length);
    TrevnResult (*province_triggered_modifier_keys)(int32_t province, char* buffer,
                                                    uint32_t capacity, uint32_t* needed);
    TrevnResult (*province_key)(int32_t province, uint32_t kind, char* buffer, uint32_t capacity,
                                uint32_t* length);
    TrevnResult (*country_key)(const char* tag, uint32_t kind, char* buffer, uint32_t capacity,
                               uint32_t* length);
} TrevnGameWorldApi;

/* Kinds of province_key (country_key takes 0, 1, 3 and 4). */
#define TREVN_GAME_KEY_RELIGION 0u
#define TREVN_GAME_KEY_CULTURE 1u
#define TREVN_GAME_KEY_TRADE_GOODS 2u
#define TREVN_GAME_KEY_RELIGION_GROUP 3u
#define TREVN_GAME_KEY_CULTURE_GROUP 4u
#define TREVN_GAME_KEY_AREA 5u
#define TREVN_GAME_KEY_REGION 6u
#define TREVN_GAME_KEY_SUPERREGION 7u
#define TREVN_GAME_KEY_CONTINENT 8u
#define TREVN_GAME_KEY_TRADE_NODE 9u

TREVN_STATIC_ASSERT(sizeof(TrevnGameWorldApi) == 0x1D8, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameWorldApi, province_count) == 16,
                    "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameWorldApi, player) == 8 * 49, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameWorldApi, country_key) == 8 * 58,
                    "plugins rely on this layout");

/* trevn-game.commands versions 1, 2 and 3 (one table): gameplay plugins order what the player
   orders with the unit panel and a few other controls. The game validates, synchronises and
   carries out each command as if the player had clicked. Only succeeds on the game's main
   thread inside trevn-game's frame work (event subscribers and run_on_main_thread work).
   The caller handle is taken as given: a plugin passes its own handle. This is a rule of
   honesty between plugins, not a protection (native code cannot be contained). */
#define TREVN_GAME_COMMAND_DRILL 1u
#define TREVN_GAME_COMMAND_MERGE 2u
#define TREVN_GAME_COMMAND_SPLIT 3u
#define TREVN_GAME_COMMAND_EVENT_OPTION 4u /* version 2 */
#define TREVN_GAME_COMMAND_SPEED 5u        /* version 3 from here on */
#define TREVN_GAME_COMMAND_EXPLORE 6u
#define TREVN_GAME_COMMAND_MOVE 7u
#define TREVN_GAME_COMMAND_SIEGE_AREA 8u
#define TREVN_GAME_COMMAND_SUPPRESSION_AREA 9u

/* Flags: drill (1 = drill, 0 = stop drilling); move (2 = add to the path). */
#define TREVN_GAME_COMMAND_DRILL_ON 1u
#define TREVN_GAME_COMMAND_MOVE_APPEND 2u

/* Missions of TREVN_GAME_COMMAND_EXPLORE. */
#define TREVN_GAME_EXPLORE_STOP 0u
#define TREVN_GAME_EXPLORE_LAND 1u
#define TREVN_GAME_EXPLORE_CIRCUMNAVIGATE 4u

/* At least 24 bytes; 32 for an event option, 36 for speed, 40 for explore, 44 for move and
   the areas. */
typedef struct TrevnGameCommand {
    uint32_t size;
    uint32_t type;  /* TREVN_GAME_COMMAND_* */
    uint32_t flags; /* see above; otherwise 0 */
    uint32_t unit_count; /* 1 to 64 for the unit commands; 0 for event option and speed */
    const TrevnGameUnitRef* units;
    uint32_t pending_entry; /* event option: the pending event */
    int32_t option;         /* event option: its index, 0 or more */
    int32_t speed;          /* speed: 1 (slowest) to 5 */
    uint32_t mission;       /* explore: TREVN_GAME_EXPLORE_* */
    int32_t province;       /* move: the destination; areas: a province of the area */
} TrevnGameCommand;

TREVN_STATIC_ASSERT(sizeof(TrevnGameCommand) == 48, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameCommand, units) == 16, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameCommand, pending_entry) == 24,
                    "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameCommand, speed) == 32, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameCommand, province) == 40, "plugins rely on this layout");

/* Filled when given: at most 16 bytes and at most `size`. */
typedef struct TrevnGameCommandResult {
    uint32_t size;    /* the caller's, at least 4 */
    uint32_t posted;  /* commands the game accepted */
    uint32_t skipped; /* units that needed no command */
    uint32_t refused; /* commands the game did not take */
} TrevnGameCommandResult;

TREVN_STATIC_ASSERT(sizeof(TrevnGameCommandResult) == 16, "plugins rely on this layout");

typedef struct TrevnGameCommandsApi {
    uint64_t size; /* 0x10 */
    /* 0; 1 a bad request; 2 the type is absent on this build; 7 out of memory; 8 no session,
       not inside the frame work, or a player joining; 9 the caller does not affect gameplay;
       10 the game's state could not be read; 11 a unit, pending event or province not found;
       13 the caller is suspended in this session; 14 more than 64 units or over the 256
       game commands of a frame. */
    TrevnResult (*run)(TrevnPlugin* caller, const TrevnGameCommand* command,
                       TrevnGameCommandResult* result);
} TrevnGameCommandsApi;

TREVN_STATIC_ASSERT(sizeof(TrevnGameCommandsApi) == 0x10, "plugins rely on this layout");

/* trevn-game.camera version 1: the map camera, from trevn-game's frame work only. */
typedef struct TrevnGameCamera {
    uint32_t size; /* the caller's: 16 gives the position, 29 or more the lock too */
    float position[3];
    float look_at[3];
    uint8_t locked; /* 1 while the camera takes no input */
    uint8_t reserved[3];
} TrevnGameCamera;

TREVN_STATIC_ASSERT(sizeof(TrevnGameCamera) == 32, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameCamera, locked) == 28, "plugins rely on this layout");

typedef struct TrevnGameCameraApi {
    uint64_t size; /* 0x18 */
    /* 0; 1 a null record or size below 16; 8 outside the frame work or no camera; 10 a fault. */
    TrevnResult (*read)(TrevnGameCamera* out);
    /* Pans as the arrow keys do for one frame: x right, y up, a direction longer than 1 is cut
       to 1. 0; 1 not finite; 8 outside the frame work, no camera or locked; 10 a fault. */
    TrevnResult (*pan)(float x, float y);
} TrevnGameCameraApi;

TREVN_STATIC_ASSERT(sizeof(TrevnGameCameraApi) == 0x18, "plugins rely on this layout");

#ifdef __cplusplus
}
#endif

#endif
