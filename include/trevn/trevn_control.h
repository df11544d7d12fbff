/* The loader's control service, "trevn.control" version 1 (owner "trevn"): what the loader did
   at this start, and the player's choices for the next one. Look it up with
   TrevnHost.get_service(self, "trevn.control", 1) and check the table's size word before
   calling a slot: 272 for every slot, at least 168 for the slots up to plugin_of.

   Records the loader fills begin with a size word that the caller sets to the room it has
   (normally sizeof the record); the loader writes at most that many bytes and sets the size
   word to the bytes written. A size word of 0 asks for the whole record from status,
   setting_at, newest_crash and the answer record (callers that zero their record get all of
   it); for every other record it fails. A size word of 1 to 3 gets nothing beyond the size
   word: reads fail, an operation with an answer record still does its work. A size word
   above the record's size counts as the record's size. Texts are UTF-8 and stay valid until
   the process ends; an absent text is "" unless a field says otherwise. Changes of the
   player's choices take effect from the next start; a setting's value takes effect at once
   unless it needs a restart. */
#ifndef TREVN_TREVN_CONTROL_H
#define TREVN_TREVN_CONTROL_H

#include <wchar.h>

#include "trevn/trevn.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TREVN_CONTROL_SERVICE "trevn.control"
#define TREVN_CONTROL_VERSION 1

/* Published once by the loader as the game exits and before the loader closes its edits of the
   player's files, with a TrevnControlExit as its payload (a loader before it gave none): a
   caller that still holds edits it has not asked for (the overlay's queue of saves) asks for
   them now, or logs each one it cannot make. Other threads still run; a subscriber returns by
   the deadline, which bounds all the exit's work, the loader's own waits after it included. */
#define TREVN_CONTROL_EXIT_EVENT "trevn.exit"

typedef struct TrevnControlExit {
    uint32_t size; /* 16 */
    uint32_t reserved;
    /* A value of GetTickCount64: what the exit has not done by then is not done, and the log
       names it. */
    uint64_t deadline_ms;
} TrevnControlExit;

/* Scopes of a switch. */
#define TREVN_SWITCH_ON_OFF 0
#define TREVN_SWITCH_ALLOW_IRONMAN 1
#define TREVN_SWITCH_ALLOW_MULTIPLAYER 2

/* Which value setting_text gives. */
#define TREVN_VALUE_IN_EFFECT 0
#define TREVN_VALUE_SAVED 1
#define TREVN_VALUE_DEFAULT 2

/* Called at most once per operation, on the caller's thread: `size` bytes followed by a NUL,
   valid only during the call. */
typedef void (*TrevnControlTextFn)(void* user, const char* text, size_t size);

/* Flags are 1 or 0. */
typedef struct TrevnControlStatus {
    uint32_t size; /* 120 */
    const char* loader_version;
    const char* game_build;  /* the known build id; NULL for an unknown build */
    uint32_t plugins_loaded; /* the main phase has finished */
    uint32_t safe_mode;
    uint32_t unfinished_starts;
    uint32_t plugin_count; /* every plugin of this start, loading or not */
    uint32_t loaded_count; /* 0 until plugins_loaded */
    uint32_t failed_count; /* 0 until plugins_loaded */
    uint32_t not_loading_count;
    uint32_t problem_count; /* warnings and errors the log keeps */
    uint32_t in_session;
    uint32_t ironman;
    uint32_t multiplayer;
    uint32_t gameplay_count; /* gameplay changes active now; 0 until plugins_loaded */
    /* "XXXX-XXXX-XXXX-XXXX" of the gameplay changes active now, and of those that would stay
       in a multiplayer game; "" when there are none. */
    char gameplay_fingerprint[20];
    char multiplayer_fingerprint[20];
    uint32_t settings_locked; /* gameplay settings cannot be changed now */
} TrevnControlStatus;

typedef struct TrevnControlPlugin {
    uint32_t size;  /* 112 */
    const char* id; /* for a module handle given to plugin_of: the module key */
    const char* name;
    const char* version;
    const char* state;  /* "pending", "loaded", "failed", "skipped" */
    const char* reason; /* English */
    const char* issues;
    uint32_t early;
    uint32_t affects_gameplay;
    uint32_t suspended; /* held out of the running session now */
    uint32_t disabled;  /* turned off at this start */
    uint32_t off_next_start;
    uint32_t setting_count;
    const char* mod_name;       /* the mod it comes from; "" for trevn/plugins */
    uint32_t from_mod;          /* set only for a plugin that does not load */
    const char* reason_message; /* the reason as one encoded message, for translation */
    uint32_t ironman_opt_in;
    uint32_t multiplayer_opt_in;
} TrevnControlPlugin;

typedef struct TrevnControlSetting {
    uint32_t size; /* 112 */
    const char* name;
    const char* label;
    const char* description;
    const char* group;
    uint32_t type; /* 0 bool, 1 int, 2 float, 3 enum, 4 string, 5 key */
    uint32_t restart;
    uint32_t has_min;
    uint32_t has_max;
    uint32_t has_step;
    double min;
    double max;
    double step;
    uint32_t option_count;
    int32_t module; /* index of its module in plugin.toml; -1 for none */
    uint32_t advanced;
    uint32_t affects_gameplay;
    uint32_t locked; /* a multiplayer game runs: a change is refused now */
} TrevnControlSetting;

/* The field the setting's type uses counts. */
typedef struct TrevnControlValue {
    int64_t integer;  /* bool, int, enum option index, key code */
    double number;    /* float */
    const char* text; /* string; NULL reads as "" */
} TrevnControlValue;

/* The answer of every operation that changes something. */
typedef struct TrevnControlAnswer {
    uint32_t size;     /* 272 */
    uint32_t applied;  /* setting operations: in effect at once */
    uint32_t ok;       /* the operation succeeded; for settings: the values file was written */
    uint32_t notified; /* setting operations: subscriber callbacks that ran */
    char message[256]; /* the refusal or error; "" when there is nothing to say */
} TrevnControlAnswer;

typedef struct TrevnControlCrash {
    uint32_t size;    /* 72 */
    const char* name; /* the report's name in trevn/crashes, without extension */
    const char* level;
    const char* summary;
    const char* plugins; /* the plugins involved, joined with ", " */
    const char* issues;  /* the first issues link */
    const char* text;    /* the .txt report; "" when missing or above 1 MiB */
    const wchar_t* text_path;
    uint32_t before_game_ready;
    uint32_t is_new; /* not handed out by an earlier start */
} TrevnControlCrash;

typedef struct TrevnControlModPlugin {
    uint32_t size; /* 176; 168 leaves out status_message */
    const char* id;
    const char* name;
    const char* version;
    const char* authors;
    const char* description;
    const char* repository;
    const char* issues;
    const char* mod_name;
    const char* workshop_id;
    const char* approval; /* "approved", "update-pending", "pending", "conflict", "shadowed",
                             "invalid" */
    const char* status;   /* English */
    const char* hash;     /* what approve must be given */
    const char* notes;
    const char* approved_version; /* of the approval that bound it at this start */
    const char* approved_hash;
    const char* approved_at;
    uint32_t affects_gameplay;
    uint32_t symbol_count;
    uint32_t loaded;
    uint32_t approvable;
    uint32_t bound; /* the approvals as they stand now bind it to this mod */
    uint32_t approved_now;
    uint32_t revoked_now;
    const char* status_message; /* encoded message */
} TrevnControlModPlugin;

typedef struct TrevnControlModule {
    uint32_t size;   /* 80 */
    const char* key; /* plugin id "." module id */
    const char* id;
    const char* name;
    const char* description;
    uint32_t affects_gameplay;
    uint32_t ironman_opt_in;
    uint32_t multiplayer_opt_in;
    uint32_t default_on;
    const char* state;  /* module_at only */
    uint32_t on;        /* module_at only */
    uint32_t suspended; /* module_at only */
    const char* group;
} TrevnControlModule;

typedef struct TrevnControlSwitch {
    uint32_t size; /* 24 */
    uint32_t on_now;
    uint32_t on_next_start;
    uint32_t changeable;
    const char* why_not; /* "", "needed" or "not-offered" */
} TrevnControlSwitch;

typedef struct TrevnControlDependency {
    uint32_t size; /* 32 */
    const char* id;
    const char* version; /* as written; "*" when none was */
    uint32_t optional;
    uint32_t implicit; /* added by the start plan, not written in plugin.toml */
} TrevnControlDependency;

typedef struct TrevnControlNextStart {
    uint32_t size; /* 48 */
    uint32_t loads;
    const char* kind; /* "", "off", "needs", "not-installed", "approval", "cannot-load" */
    const char* reason;
    const char* message; /* encoded message */
    const char* waits_for;
    const char* chain; /* plugin ids joined with ", " */
} TrevnControlNextStart;

/* Slots that answer int32_t answer 1 for done and 0 for nothing done. */
typedef struct TrevnControlApi {
    uint64_t size; /* 272 */
    void (*status)(TrevnControlStatus* out);
    int32_t (*plugin_at)(uint32_t index, TrevnControlPlugin* out);
    int32_t (*log_problem)(uint32_t index, TrevnControlTextFn fn, void* user);
    uint32_t (*setting_count)(const char* plugin_id);
    int32_t (*setting_at)(const char* plugin_id, uint32_t index, TrevnControlSetting* out);
    int32_t (*setting_option)(const char* plugin_id, uint32_t setting, uint32_t option,
                              const char** name, const char** label);
    int32_t (*setting_text)(const char* plugin_id, uint32_t setting, uint32_t which,
                            TrevnControlTextFn fn, void* user);
    TrevnResult (*set_setting)(const char* plugin_id, uint32_t setting,
                               const TrevnControlValue* value, TrevnControlAnswer* answer);
    TrevnResult (*set_setting_text)(const char* plugin_id, uint32_t setting, const char* text,
                                    TrevnControlAnswer* answer);
    TrevnResult (*reset_setting)(const char* plugin_id, uint32_t setting,
                                 TrevnControlAnswer* answer);
    int32_t (*settings_note)(const char* plugin_id, uint32_t index, TrevnControlTextFn fn,
                             void* user);
    int32_t (*newest_crash)(TrevnControlCrash* out);
    uint32_t (*log_tail)(uint32_t lines, TrevnControlTextFn fn, void* user);
    TrevnResult (*disable_plugin)(const char* plugin_id, TrevnControlAnswer* answer);
    uint32_t (*mod_plugin_count)(void);
    int32_t (*mod_plugin_at)(uint32_t index, TrevnControlModPlugin* out);
    TrevnResult (*approve)(uint32_t index, const char* hash_shown, TrevnControlAnswer* answer);
    TrevnResult (*revoke)(uint32_t index, TrevnControlAnswer* answer);
    const char* (*language)(void);
    int32_t (*plugin_of)(TrevnPlugin* handle, TrevnControlPlugin* out);
    const char* (*translate)(const char* plugin_id, const char* english);
    const char* (*translate_mod_plugin)(uint32_t index, const char* english);
    uint32_t (*module_count)(const char* plugin_id);
    int32_t (*module_at)(const char* plugin_id, uint32_t index, TrevnControlModule* out);
    uint32_t (*mod_plugin_module_count)(uint32_t index);
    int32_t (*mod_plugin_module_at)(uint32_t index, uint32_t module, TrevnControlModule* out);
    int32_t (*switch_state)(const char* target, uint32_t scope, TrevnControlSwitch* out);
    TrevnResult (*set_switch)(const char* target, uint32_t scope, int32_t on,
                              TrevnControlSwitch* state, TrevnControlAnswer* answer);
    int32_t (*last_start_text)(TrevnControlTextFn fn, void* user);
    int32_t (*dependency_at)(const char* plugin_id, uint32_t index, TrevnControlDependency* out);
    int32_t (*next_start_of)(const char* plugin_id, TrevnControlNextStart* out);
    int32_t (*next_start_at)(uint32_t index, TrevnControlNextStart* out);
    TrevnResult (*set_crash_note)(TrevnPlugin* self, TrevnCrashNoteFn note, void* user);
} TrevnControlApi;

#define TREVN_CONTROL_LAYOUT "plugins rely on this layout"
TREVN_STATIC_ASSERT(sizeof(TrevnControlExit) == 16, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlExit, deadline_ms) == 8, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(sizeof(TrevnControlStatus) == 120, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlStatus, loader_version) == 8, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlStatus, game_build) == 16, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlStatus, plugins_loaded) == 24, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlStatus, safe_mode) == 28, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlStatus, unfinished_starts) == 32, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlStatus, plugin_count) == 36, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlStatus, loaded_count) == 40, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlStatus, failed_count) == 44, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlStatus, not_loading_count) == 48, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlStatus, problem_count) == 52, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlStatus, in_session) == 56, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlStatus, ironman) == 60, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlStatus, multiplayer) == 64, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlStatus, gameplay_count) == 68, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlStatus, gameplay_fingerprint) == 72, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlStatus, multiplayer_fingerprint) == 92,
                    TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlStatus, settings_locked) == 112, TREVN_CONTROL_LAYOUT);

TREVN_STATIC_ASSERT(sizeof(TrevnControlPlugin) == 112, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlPlugin, id) == 8, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlPlugin, name) == 16, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlPlugin, version) == 24, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlPlugin, state) == 32, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlPlugin, reason) == 40, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlPlugin, issues) == 48, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlPlugin, early) == 56, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlPlugin, affects_gameplay) == 60, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlPlugin, suspended) == 64, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlPlugin, disabled) == 68, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlPlugin, off_next_start) == 72, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlPlugin, setting_count) == 76, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlPlugin, mod_name) == 80, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlPlugin, from_mod) == 88, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlPlugin, reason_message) == 96, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlPlugin, ironman_opt_in) == 104, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlPlugin, multiplayer_opt_in) == 108, TREVN_CONTROL_LAYOUT);

TREVN_STATIC_ASSERT(sizeof(TrevnControlSetting) == 112, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlSetting, name) == 8, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlSetting, label) == 16, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlSetting, description) == 24, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlSetting, group) == 32, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlSetting, type) == 40, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlSetting, restart) == 44, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlSetting, has_min) == 48, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlSetting, has_max) == 52, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlSetting, has_step) == 56, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlSetting, min) == 64, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlSetting, max) == 72, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlSetting, step) == 80, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlSetting, option_count) == 88, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlSetting, module) == 92, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlSetting, advanced) == 96, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlSetting, affects_gameplay) == 100, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlSetting, locked) == 104, TREVN_CONTROL_LAYOUT);

TREVN_STATIC_ASSERT(sizeof(TrevnControlValue) == 24, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlValue, number) == 8, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlValue, text) == 16, TREVN_CONTROL_LAYOUT);

TREVN_STATIC_ASSERT(sizeof(TrevnControlAnswer) == 272, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlAnswer, applied) == 4, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlAnswer, ok) == 8, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlAnswer, notified) == 12, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlAnswer, message) == 16, TREVN_CONTROL_LAYOUT);

TREVN_STATIC_ASSERT(sizeof(TrevnControlCrash) == 72, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlCrash, name) == 8, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlCrash, level) == 16, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlCrash, summary) == 24, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlCrash, plugins) == 32, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlCrash, issues) == 40, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlCrash, text) == 48, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlCrash, text_path) == 56, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlCrash, before_game_ready) == 64, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlCrash, is_new) == 68, TREVN_CONTROL_LAYOUT);

TREVN_STATIC_ASSERT(sizeof(TrevnControlModPlugin) == 176, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModPlugin, id) == 8, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModPlugin, name) == 16, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModPlugin, version) == 24, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModPlugin, authors) == 32, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModPlugin, description) == 40, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModPlugin, repository) == 48, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModPlugin, issues) == 56, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModPlugin, mod_name) == 64, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModPlugin, workshop_id) == 72, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModPlugin, approval) == 80, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModPlugin, status) == 88, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModPlugin, hash) == 96, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModPlugin, notes) == 104, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModPlugin, approved_version) == 112, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModPlugin, approved_hash) == 120, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModPlugin, approved_at) == 128, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModPlugin, affects_gameplay) == 136, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModPlugin, symbol_count) == 140, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModPlugin, loaded) == 144, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModPlugin, approvable) == 148, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModPlugin, bound) == 152, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModPlugin, approved_now) == 156, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModPlugin, revoked_now) == 160, TREVN_CONTROL_LAYOUT);
/* A caller built without status_message has a record of 168 bytes. */
TREVN_STATIC_ASSERT(offsetof(TrevnControlModPlugin, status_message) == 168, TREVN_CONTROL_LAYOUT);

TREVN_STATIC_ASSERT(sizeof(TrevnControlModule) == 80, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModule, key) == 8, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModule, id) == 16, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModule, name) == 24, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModule, description) == 32, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModule, affects_gameplay) == 40, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModule, ironman_opt_in) == 44, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModule, multiplayer_opt_in) == 48, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModule, default_on) == 52, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModule, state) == 56, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModule, on) == 64, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModule, suspended) == 68, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlModule, group) == 72, TREVN_CONTROL_LAYOUT);

TREVN_STATIC_ASSERT(sizeof(TrevnControlSwitch) == 24, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlSwitch, on_now) == 4, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlSwitch, on_next_start) == 8, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlSwitch, changeable) == 12, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlSwitch, why_not) == 16, TREVN_CONTROL_LAYOUT);

TREVN_STATIC_ASSERT(sizeof(TrevnControlDependency) == 32, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlDependency, id) == 8, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlDependency, version) == 16, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlDependency, optional) == 24, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlDependency, implicit) == 28, TREVN_CONTROL_LAYOUT);

TREVN_STATIC_ASSERT(sizeof(TrevnControlNextStart) == 48, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlNextStart, loads) == 4, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlNextStart, kind) == 8, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlNextStart, reason) == 16, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlNextStart, message) == 24, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlNextStart, waits_for) == 32, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlNextStart, chain) == 40, TREVN_CONTROL_LAYOUT);

/* Slot k lies at 8 + 8k. */
TREVN_STATIC_ASSERT(sizeof(TrevnControlApi) == 272, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, status) == 8, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, plugin_at) == 16, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, log_problem) == 24, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, setting_count) == 32, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, setting_at) == 40, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, setting_option) == 48, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, setting_text) == 56, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, set_setting) == 64, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, set_setting_text) == 72, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, reset_setting) == 80, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, settings_note) == 88, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, newest_crash) == 96, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, log_tail) == 104, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, disable_plugin) == 112, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, mod_plugin_count) == 120, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, mod_plugin_at) == 128, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, approve) == 136, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, revoke) == 144, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, language) == 152, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, plugin_of) == 160, TREVN_CONTROL_LAYOUT);
/* A table of at least this size holds every slot up to plugin_of. */
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, plugin_of) + sizeof(void*) == 168,
                    TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, translate) == 168, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, translate_mod_plugin) == 176, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, module_count) == 184, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, module_at) == 192, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, mod_plugin_module_count) == 200,
                    TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, mod_plugin_module_at) == 208, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, switch_state) == 216, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, set_switch) == 224, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, last_start_text) == 232, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, dependency_at) == 240, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, next_start_of) == 248, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, next_start_at) == 256, TREVN_CONTROL_LAYOUT);
TREVN_STATIC_ASSERT(offsetof(TrevnControlApi, set_crash_note) == 264, TREVN_CONTROL_LAYOUT);

#ifdef __cplusplus
}
#endif

#endif
