/* The loader's benchmark service, "trevn.benchmark" version 1: how a plugin takes part in a
   timed start that the manager's start-up benchmark launches. Inside trevn_plugin_load a
   participant declares the fields it measures; it sets their values while the game starts
   (from any thread), may report its own file-opening cost and that this start found it still
   learning, and calls done() when it has nothing more to report. The loader writes what it
   reported into the start's record and ends the start once every participant is done.

   Look the table up with get_service(self, TREVN_BENCHMARK_SERVICE, 1) and check that its
   size word is at least TREVN_BENCHMARK_API_SIZE before calling a slot. Outside a benchmark
   start the service accepts the same calls and armed() answers 0. */
#ifndef TREVN_TREVN_BENCHMARK_H
#define TREVN_TREVN_BENCHMARK_H

#include "trevn/trevn.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TREVN_BENCHMARK_SERVICE "trevn.benchmark"
#define TREVN_BENCHMARK_API_SIZE 80
/* Published once the start is over (every participant done, or 30 s after the game was
   ready); the game plugin then makes the game quit. No payload. */
#define TREVN_BENCHMARK_QUIT_EVENT "trevn.benchmark_quit"

/* What a field holds. */
typedef uint32_t TrevnBenchmarkKind;
#define TREVN_BENCHMARK_INT 1    /* a signed 64-bit integer */
#define TREVN_BENCHMARK_NUMBER 2 /* a finite double */
#define TREVN_BENCHMARK_ENUM 3   /* one of the declared options */
#define TREVN_BENCHMARK_FLAG 4   /* a boolean */

/* The unit of an int or number field; enum and flag fields have none. */
typedef uint32_t TrevnBenchmarkUnit;
#define TREVN_BENCHMARK_UNIT_NONE 0
#define TREVN_BENCHMARK_UNIT_MS 1
#define TREVN_BENCHMARK_UNIT_COUNT 2
#define TREVN_BENCHMARK_UNIT_BYTES 3
#define TREVN_BENCHMARK_UNIT_MB 4
#define TREVN_BENCHMARK_UNIT_PERCENT 5

/* Limits of a declaration. */
#define TREVN_BENCHMARK_MAX_FIELDS 128 /* per plugin, over all its declare calls */
#define TREVN_BENCHMARK_MAX_NAME 64    /* bytes of a field name, option or reason */
#define TREVN_BENCHMARK_MAX_LABEL 80   /* bytes of a label */
#define TREVN_BENCHMARK_MAX_OPTIONS 32 /* options of an enum field */

/* One field a participant measures. Names are "group.field" or "field" of a-z, 0-9 and "_"
   (at most 64 bytes, at most one "."); options and learning reasons follow the same rule.
   The loader copies everything during declare. */
typedef struct TrevnBenchmarkField {
    const char* name;
    TrevnBenchmarkKind kind;
    TrevnBenchmarkUnit unit;
    const char* label;          /* for people, at most 80 bytes, no control bytes; or NULL */
    const char* const* options; /* an enum field's option names; NULL for other kinds */
    uint32_t option_count;
} TrevnBenchmarkField;

TREVN_STATIC_ASSERT(sizeof(TrevnBenchmarkField) == 40, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnBenchmarkField, kind) == 8, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnBenchmarkField, unit) == 12, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnBenchmarkField, label) == 16, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnBenchmarkField, options) == 24, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnBenchmarkField, option_count) == 32,
                    "plugins rely on this layout");

/* Every slot takes the calling plugin's handle first. Refusals are logged as warnings under
   the plugin's id (declare's every time, the others once per operation, field and code). */
typedef struct TrevnBenchmarkApi {
    uint64_t size; /* TREVN_BENCHMARK_API_SIZE */
    /* 1 in a benchmark start, else 0. */
    int (*armed)(TrevnPlugin* self);
    /* Only inside trevn_plugin_load (else TREVN_ERROR_WRONG_PHASE); the fields of several
       calls add up. A refused call adds none of its fields, yet the plugin takes part. */
    TrevnResult (*declare)(TrevnPlugin* self, const TrevnBenchmarkField* fields, uint32_t count);
    TrevnResult (*set_int)(TrevnPlugin* self, const char* field, int64_t value);
    TrevnResult (*set_number)(TrevnPlugin* self, const char* field, double value);
    TrevnResult (*set_enum)(TrevnPlugin* self, const char* field, const char* option);
    TrevnResult (*set_flag)(TrevnPlugin* self, const char* field, int32_t value);
    /* After done only done itself is accepted. */
    TrevnResult (*done)(TrevnPlugin* self);
    /* This start found the plugin still learning (building a cache, say): the manager does
       not count it. */
    TrevnResult (*learning)(TrevnPlugin* self, const char* reason);
    /* The plugin's own file opens during the start: how many, and how long they took. */
    TrevnResult (*open_cost)(TrevnPlugin* self, uint64_t files, double ms);
} TrevnBenchmarkApi;

TREVN_STATIC_ASSERT(sizeof(TrevnBenchmarkApi) == TREVN_BENCHMARK_API_SIZE,
                    "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnBenchmarkApi, armed) == 8, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnBenchmarkApi, declare) == 16, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnBenchmarkApi, set_int) == 24, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnBenchmarkApi, set_flag) == 48, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnBenchmarkApi, done) == 56, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnBenchmarkApi, learning) == 64, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnBenchmarkApi, open_cost) == 72, "plugins rely on this layout");

#ifdef __cplusplus
}
#endif

#endif
