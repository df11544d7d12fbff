/* The plugin interface of Trevn: the types every plugin and the loader share. */
#ifndef TREVN_TREVN_H
#define TREVN_TREVN_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
#define TREVN_STATIC_ASSERT(condition, text) static_assert(condition, text)
#else
#define TREVN_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif

/* Levels of the loader's log, trevn/trevn.log. */
typedef int32_t TrevnLogLevel;
#define TREVN_LOG_DEBUG 0
#define TREVN_LOG_INFO 1
#define TREVN_LOG_WARNING 2
#define TREVN_LOG_ERROR 3

/* The answer of every host-table operation and of trevn_plugin_load. */
typedef int32_t TrevnResult;
#define TREVN_OK 0
#define TREVN_ERROR_INVALID_ARGUMENT 1
#define TREVN_ERROR_NOT_DECLARED 2
#define TREVN_ERROR_WRONG_KIND 3
#define TREVN_ERROR_CONFLICT 4
#define TREVN_ERROR_UNSAFE_SITE 5
#define TREVN_ERROR_BYTES_MISMATCH 6
#define TREVN_ERROR_OUT_OF_MEMORY 7
#define TREVN_ERROR_WRONG_PHASE 8
#define TREVN_ERROR_UNSUPPORTED 9
#define TREVN_ERROR_INTERNAL 10
#define TREVN_ERROR_NOT_FOUND 11
#define TREVN_ERROR_ALREADY_EXISTS 12
#define TREVN_ERROR_SUSPENDED 13
#define TREVN_ERROR_OVER_LIMIT 14
#define TREVN_ERROR_TURNED_OFF 15

/* Opaque handle of a loaded plugin or of one of its modules. */
typedef struct TrevnPlugin TrevnPlugin;
/* The host table the loader hands to each plugin. */
typedef struct TrevnHost TrevnHost;

/* The one export of every plugin DLL. */
typedef TrevnResult (*TrevnPluginLoadFn)(const TrevnHost* host, TrevnPlugin* self);

/* The register record a mid-hook or block-replacement callback receives. It lies on the game
   thread's stack, built by the loader's context stub; what a callback writes into the vector,
   flag and general registers is loaded into the thread afterwards (rsp is not), and rip says
   where the thread goes on. */
typedef struct TrevnRegisters {
    uint8_t xmm[16][16];
    uint64_t rflags;
    uint64_t r15, r14, r13, r12, r11, r10, r9, r8;
    uint64_t rdi, rsi, rdx, rcx, rbx, rax, rbp;
    uint64_t rsp;
    uint64_t return_slot; /* address of rip below; the context stub returns through it */
    uint64_t rip;
} TrevnRegisters;

TREVN_STATIC_ASSERT(sizeof(TrevnRegisters) == 408, "the context stub builds this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnRegisters, rflags) == 0x100,
                    "the context stub builds this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnRegisters, rsp) == 0x180, "the context stub builds this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnRegisters, rip) == 0x190, "the context stub builds this layout");

/* A symbol's position among the [symbol.<name>] tables of the plugin's symbols.toml, and a
   setting's among the [setting.<name>] tables of its settings.toml. */
typedef uint32_t TrevnSymbol;
typedef uint32_t TrevnSetting;

/* Key bindings (settings of type key, the overlay's input service): the virtual-key code in
   the low byte with the modifiers above it; setting_int reads such a value. */
#ifndef TREVN_KEY_SHIFT
#define TREVN_KEY_SHIFT 0x100
#define TREVN_KEY_CTRL 0x200
#define TREVN_KEY_ALT 0x400
#define TREVN_KEY_VK(code) ((int)((code)&0xFF))
#endif

/* What a plugin learns about the running game. */
typedef struct TrevnGameInfo {
    uint32_t size;          /* 40 */
    const char* build;      /* the known build id, or NULL for a build the loader does not know */
    const void* image_base; /* where eu4.exe is loaded; add a symbol's rva to it */
    uint32_t image_size;    /* the image's size in memory */
    /* The SHA-256 of eu4.exe (64 upper-case hexadecimal digits) once the loader has found it
       equal to the known build's; NULL before that, and for good when it differs. Set once,
       from another thread: read it with an atomic load. */
    const char* sha256;
} TrevnGameInfo;

TREVN_STATIC_ASSERT(sizeof(TrevnGameInfo) == 40, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameInfo, build) == 8, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameInfo, image_base) == 16, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameInfo, image_size) == 24, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnGameInfo, sha256) == 32, "plugins rely on this layout");

/* Callbacks: a mid hook's or block replacement's, a setting's change, an event's delivery. */
typedef void (*TrevnMidHookFn)(TrevnRegisters* registers, void* context);
typedef void (*TrevnSettingFn)(TrevnSetting setting, void* context);
typedef void (*TrevnEventFn)(const char* event, const void* payload, void* context);

/* What a crash-note provider learns about a crash. It is called on the loader's crash-report
   thread while the crashed thread waits; the record is valid only during the call. */
struct _CONTEXT;
struct _EXCEPTION_RECORD;
typedef struct TrevnCrashContext {
    uint32_t size;                  /* 56 */
    const struct _CONTEXT* context; /* the crashed thread's registers */
    uint64_t stack_low;             /* the crashed thread's stack limit */
    uint64_t stack_high;            /* and its base */
    const struct _EXCEPTION_RECORD* exception;
    const uint64_t* frames; /* code addresses of the report's stack, innermost first */
    uint64_t frame_count;   /* at most 64 */
} TrevnCrashContext;

TREVN_STATIC_ASSERT(sizeof(TrevnCrashContext) == 56, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnCrashContext, context) == 8, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnCrashContext, stack_low) == 16, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnCrashContext, stack_high) == 24, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnCrashContext, exception) == 32, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnCrashContext, frames) == 40, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnCrashContext, frame_count) == 48, "plugins rely on this layout");

/* A crash-note provider: writes UTF-8 lines (separated by LF) into the zeroed buffer and
   answers how many bytes it wrote; at most `capacity` (4096) count. */
typedef size_t (*TrevnCrashNoteFn)(void* user, const TrevnCrashContext* crash, char* buffer,
                                   size_t capacity);

#define TREVN_HOST_API_VERSION 2

/* The loader's own events, without a payload. */
/* Published once every main-phase plugin is loaded, on the loader's main-phase thread. */
#define TREVN_PLUGINS_LOADED_EVENT "trevn.plugins_loaded"
/* Sent to a plugin or module that changes the game alone, when an ironman or multiplayer
   session takes its changes out of the game, and when they are back; on the thread that
   published trevn-game.session. */
#define TREVN_SUSPENDED_EVENT "trevn.suspended"
#define TREVN_RESUMED_EVENT "trevn.resumed"

/* Every operation takes the plugin's own handle, or the handle of one of its modules, first.
   A change id is never 0. Texts are UTF-8 unless they are wide. */
struct TrevnHost {
    uint32_t size;        /* 248 */
    uint32_t api_version; /* TREVN_HOST_API_VERSION */
    const char* version;  /* the loader's version, "1.27.0" */
    const TrevnGameInfo* game;

    void (*log)(TrevnPlugin* self, TrevnLogLevel level, const char* text);
    const wchar_t* (*plugin_dir)(TrevnPlugin* self);
    const wchar_t* (*data_dir)(TrevnPlugin* self);

    TrevnResult (*hook_function)(TrevnPlugin* self, TrevnSymbol function, void* detour,
                                 void** original, uint64_t* change);
    TrevnResult (*mid_hook)(TrevnPlugin* self, TrevnSymbol site, TrevnMidHookFn callback,
                            void* context, uint64_t* change);
    TrevnResult (*replace_block)(TrevnPlugin* self, TrevnSymbol site, TrevnMidHookFn callback,
                                 void* context, uint64_t* change);
    TrevnResult (*redirect_call)(TrevnPlugin* self, TrevnSymbol call_site, void* target,
                                 void** previous, uint64_t* change);
    TrevnResult (*patch_bytes)(TrevnPlugin* self, TrevnSymbol site, const void* bytes, size_t size,
                               uint64_t* change);
    TrevnResult (*swap_pointer)(TrevnPlugin* self, TrevnSymbol slot, void* value, void** previous,
                                uint64_t* change);
    TrevnResult (*replace_import)(TrevnPlugin* self, const char* module, const char* function,
                                  void* replacement, void** original, uint64_t* change);
    TrevnResult (*hook_function_at)(TrevnPlugin* self, void* target, const void* expected,
                                    size_t expected_size, void* detour, void** original,
                                    uint64_t* change);
    TrevnResult (*mid_hook_at)(TrevnPlugin* self, void* target, const void* expected,
                               size_t expected_size, TrevnMidHookFn callback, void* context,
                               uint64_t* change);
    TrevnResult (*remove)(TrevnPlugin* self, uint64_t change);
    TrevnResult (*begin_group)(TrevnPlugin* self);
    TrevnResult (*commit_group)(TrevnPlugin* self);
    void (*cancel_group)(TrevnPlugin* self);

    void* (*address_of)(TrevnPlugin* self, TrevnSymbol symbol);
    TrevnResult (*symbol_value)(TrevnPlugin* self, TrevnSymbol symbol, const char* name,
                                uint64_t* value);

    bool (*setting_bool)(TrevnPlugin* self, TrevnSetting setting);
    int64_t (*setting_int)(TrevnPlugin* self, TrevnSetting setting);
    double (*setting_float)(TrevnPlugin* self, TrevnSetting setting);
    const char* (*setting_string)(TrevnPlugin* self, TrevnSetting setting);
    TrevnResult (*subscribe_setting)(TrevnPlugin* self, TrevnSetting setting,
                                     TrevnSettingFn callback, void* context);

    TrevnResult (*register_service)(TrevnPlugin* self, const char* name, uint32_t version,
                                    const void* table);
    const void* (*get_service)(TrevnPlugin* self, const char* name, uint32_t version);
    TrevnResult (*subscribe)(TrevnPlugin* self, const char* event, TrevnEventFn callback,
                             void* context);
    TrevnResult (*publish)(TrevnPlugin* self, const char* event, const void* payload);

    TrevnResult (*module)(TrevnPlugin* self, const char* name, TrevnPlugin** module);
};

TREVN_STATIC_ASSERT(sizeof(TrevnHost) == 248, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnHost, game) == 16, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnHost, log) == 24, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnHost, hook_function) == 48, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnHost, remove) == 120, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnHost, address_of) == 152, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnHost, setting_bool) == 168, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnHost, register_service) == 208, "plugins rely on this layout");
/* A table of at least this size holds every slot up to publish. */
TREVN_STATIC_ASSERT(offsetof(TrevnHost, publish) + sizeof(void*) == 240,
                    "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnHost, module) == 240, "plugins rely on this layout");

#ifdef __cplusplus
}
#endif

#endif
