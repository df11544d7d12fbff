/* The plugin interface of Trevn: the types every plugin and the loader share. */
#ifndef TREVN_TREVN_H
#define TREVN_TREVN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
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

#ifdef __cplusplus
#define TREVN_STATIC_ASSERT(condition, text) static_assert(condition, text)
#else
#define TREVN_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif
TREVN_STATIC_ASSERT(sizeof(TrevnRegisters) == 408, "the context stub builds this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnRegisters, rflags) == 0x100,
                    "the context stub builds this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnRegisters, rsp) == 0x180, "the context stub builds this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnRegisters, rip) == 0x190, "the context stub builds this layout");

#ifdef __cplusplus
}
#endif

#endif
