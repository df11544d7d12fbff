/* The script plugin trevn-script: effects of gameplay plugins in the game's script language,
   and work at the end of each game day. Look a service up with get_service(name, 1) and check
   the table's size word before calling its slot (16 bytes: the size word and one function).

   Effects: an early gameplay plugin registers, in its load, a key "<owner>_<name>" (its id
   with '-' written as '_', then '_' and a name of [a-z0-9_], 63 bytes at most); mods then
   write `<key> = <value>` in any effect block of their events, decisions and scripted
   effects. The game runs the effect through `execute` and shows its tooltip line through
   `describe`. A key written as `<key> = { ... }`, one the game knows itself, or a value of
   256 bytes or more stays the game's (an unknown effect, skipped with a line in error.log).

   Day end: a gameplay plugin subscribes, in its load, to the end of every game day; the
   callback runs on the game's thread right after the game finished the day. Plugins that do
   not change gameplay use trevn-game.day instead.

   Both call a plugin only while it is loaded and not held out of the running session
   (ironman or multiplayer). Mods also ask `has_dlc = "trevn:<plugin id>"`, true while that
   plugin is loaded and acts in the running single-player session. */
#ifndef TREVN_TREVN_SCRIPT_H
#define TREVN_TREVN_SCRIPT_H

#include "trevn/trevn.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TREVN_SCRIPT_EFFECTS_SERVICE "trevn-script.effects"
#define TREVN_SCRIPT_DAY_END_SERVICE "trevn-script.day_end"
#define TREVN_SCRIPT_VERSION 1

/* Limits. */
#define TREVN_SCRIPT_MAX_KEY 63          /* bytes of an effect key */
#define TREVN_SCRIPT_MAX_VALUE 255       /* bytes of a value the effect is given */
#define TREVN_SCRIPT_DESCRIBE_CAPACITY 512 /* bytes a describe callback may write */

/* One use of an effect, built for each call and valid only during it. */
typedef struct TrevnScriptEffectCall {
    uint32_t size;     /* 40 */
    uint32_t reserved; /* 0 */
    const char* key;   /* the registered key */
    const char* value; /* the right-hand text as the script writes it, at most 255 bytes */
    uint32_t kind;     /* 12 */
    int32_t province;  /* the scope's own province id; 0 for none */
    char tag[8];       /* the scope's country tag, NUL-filled; empty when it has none */
} TrevnScriptEffectCall;

/* Runs the effect on the game's thread that runs the script. */
typedef void (*TrevnScriptExecuteFn)(void* user, const TrevnScriptEffectCall* call);
/* Writes the tooltip line as UTF-8 into the zero-filled text (at most capacity bytes, no NUL
   needed) and answers non-zero; 0 leaves the game's own description. Line feeds are dropped;
   the line ends with one. */
typedef int (*TrevnScriptDescribeFn)(void* user, const TrevnScriptEffectCall* call, char* text,
                                     uint32_t capacity);

/* The record given to register_effect; read during the call only (the key is copied). */
typedef struct TrevnScriptEffect {
    uint32_t size;  /* sizeof(TrevnScriptEffect); at least 24 (describe from 32, user 40) */
    uint32_t flags; /* 0 */
    const char* key;
    TrevnScriptExecuteFn execute;   /* required */
    TrevnScriptDescribeFn describe; /* or NULL */
    void* user;                     /* handed back to both */
} TrevnScriptEffect;

typedef struct TrevnScriptEffectsApi {
    uint64_t size; /* 16 */
    /* 0 when registered; 1 for a NULL argument, an unknown caller, a short record or a key
       that breaks the rule; 3 for a plugin without affects_gameplay; 8 for a plugin that is
       not early, or once the game has read its first script effect; 12 for a key registered
       already; 9 for flags other than 0; 7 when 256 keys exist or memory runs out. Every
       answer is logged. */
    TrevnResult (*register_effect)(TrevnPlugin* caller, const TrevnScriptEffect* effect);
} TrevnScriptEffectsApi;

/* The day just ended, valid only during the callback. */
#define TREVN_SCRIPT_DAY_FIRST_OF_MONTH 1u
#define TREVN_SCRIPT_DAY_FIRST_OF_YEAR 2u
typedef struct TrevnScriptDayEnd {
    uint32_t size;  /* 20 */
    uint32_t flags; /* 1 the first day of a month; 3 the first day of a year */
    int32_t year;
    int32_t month; /* 1 to 12 */
    int32_t day;   /* 1 to 31 */
} TrevnScriptDayEnd;

typedef void (*TrevnScriptDayEndFn)(void* context, const TrevnScriptDayEnd* day);

typedef struct TrevnScriptDayEndApi {
    uint64_t size; /* 16 */
    /* 0 when subscribed (a plugin may subscribe more than once); 1 for a NULL argument or an
       unknown caller; 3 for a plugin without affects_gameplay; 8 once the game has ended a
       day; 7 when 64 subscriptions exist or memory runs out. Every answer is logged. */
    TrevnResult (*subscribe)(TrevnPlugin* caller, TrevnScriptDayEndFn callback, void* context);
} TrevnScriptDayEndApi;

#define TREVN_SCRIPT_LAYOUT "plugins rely on this layout"
TREVN_STATIC_ASSERT(sizeof(TrevnScriptEffectCall) == 40, TREVN_SCRIPT_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnScriptEffectCall, key) == 8, TREVN_SCRIPT_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnScriptEffectCall, value) == 16, TREVN_SCRIPT_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnScriptEffectCall, kind) == 24, TREVN_SCRIPT_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnScriptEffectCall, province) == 28, TREVN_SCRIPT_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnScriptEffectCall, tag) == 32, TREVN_SCRIPT_LAYOUT);
TREVN_STATIC_ASSERT(sizeof(TrevnScriptEffect) == 40, TREVN_SCRIPT_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnScriptEffect, flags) == 4, TREVN_SCRIPT_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnScriptEffect, key) == 8, TREVN_SCRIPT_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnScriptEffect, execute) == 16, TREVN_SCRIPT_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnScriptEffect, describe) == 24, TREVN_SCRIPT_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnScriptEffect, user) == 32, TREVN_SCRIPT_LAYOUT);
TREVN_STATIC_ASSERT(sizeof(TrevnScriptEffectsApi) == 16, TREVN_SCRIPT_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnScriptEffectsApi, register_effect) == 8, TREVN_SCRIPT_LAYOUT);
TREVN_STATIC_ASSERT(sizeof(TrevnScriptDayEnd) == 20, TREVN_SCRIPT_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnScriptDayEnd, flags) == 4, TREVN_SCRIPT_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnScriptDayEnd, year) == 8, TREVN_SCRIPT_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnScriptDayEnd, month) == 12, TREVN_SCRIPT_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnScriptDayEnd, day) == 16, TREVN_SCRIPT_LAYOUT);
TREVN_STATIC_ASSERT(sizeof(TrevnScriptDayEndApi) == 16, TREVN_SCRIPT_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnScriptDayEndApi, subscribe) == 8, TREVN_SCRIPT_LAYOUT);

#ifdef __cplusplus
}
#endif

#endif
