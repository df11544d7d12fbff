/* The log throttle plugin trevn-log-throttle: its message table as other plugins read it.
   Look the service up with get_service(TREVN_LOG_THROTTLE_MESSAGES_SERVICE, 1) and check the
   table's size word before calling a slot. Counting is off until someone starts it (the
   script-errors window or a plugin through start_counting); from then on every line of the
   throttled logs is counted, written or held back, for the rest of the process. */
#ifndef TREVN_TREVN_LOG_THROTTLE_H
#define TREVN_TREVN_LOG_THROTTLE_H

#include "trevn/trevn.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TREVN_LOG_THROTTLE_MESSAGES_SERVICE "trevn-log-throttle.messages"
#define TREVN_LOG_THROTTLE_MESSAGES_VERSION 1

/* The table's counters. The caller sets size; the rest is written. */
typedef struct TrevnLogThrottleTotals {
    uint32_t size;       /* in: at least 56 */
    uint32_t counting;   /* 1 once counting started, else 0 */
    uint64_t lines;      /* lines counted since the start; a row's change stamp is one of these */
    uint64_t start_tick; /* GetTickCount64 milliseconds at the start of counting (0 before) */
    uint64_t distinct_messages;
    uint64_t lines_written;
    uint64_t lines_only_counted;
    uint64_t lines_not_counted; /* the table was full, or the line's key was another's */
} TrevnLogThrottleTotals;

TREVN_STATIC_ASSERT(sizeof(TrevnLogThrottleTotals) == 56, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnLogThrottleTotals, counting) == 4, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnLogThrottleTotals, lines) == 8, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnLogThrottleTotals, start_tick) == 16,
                    "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnLogThrottleTotals, distinct_messages) == 24,
                    "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnLogThrottleTotals, lines_written) == 32,
                    "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnLogThrottleTotals, lines_only_counted) == 40,
                    "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnLogThrottleTotals, lines_not_counted) == 48,
                    "plugins rely on this layout");

/* One distinct message. A caller may pass a larger row size: the bytes past these are zeroed.
   The texts stay valid, at the same address, for the life of the process. */
typedef struct TrevnLogThrottleRow {
    uint64_t index;        /* from 0, in order of first appearance */
    uint64_t change_stamp; /* the table's lines counter after the line that last changed it */
    uint64_t written;
    uint64_t only_counted;
    const char* log_name;    /* the log's file name, as the game names it ("error.log") */
    const char* source_file; /* the file name of the game's source file */
    int32_t line;
    uint32_t reserved;   /* 0 */
    const char* message; /* UTF-8 (text that was not UTF-8 is shown as Windows-1252) */
} TrevnLogThrottleRow;

TREVN_STATIC_ASSERT(sizeof(TrevnLogThrottleRow) == 64, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnLogThrottleRow, change_stamp) == 8,
                    "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnLogThrottleRow, written) == 16, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnLogThrottleRow, only_counted) == 24,
                    "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnLogThrottleRow, log_name) == 32, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnLogThrottleRow, source_file) == 40,
                    "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnLogThrottleRow, line) == 48, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnLogThrottleRow, message) == 56, "plugins rely on this layout");

typedef struct TrevnLogThrottleMessagesApi {
    uint64_t size; /* 32 */
    /* Starts counting (a second call changes nothing): 0; 7 when it fails. */
    TrevnResult (*start_counting)(void);
    /* Fills out from offset 4 on: 0; 1 for a NULL out or a size below 56. */
    TrevnResult (*totals)(TrevnLogThrottleTotals* out);
    /* Rows from from_index upwards whose change stamp is above since_stamp, at most capacity
       of them, each written row_size bytes apart; count gets how many, next_index the first
       row not examined. 0; 1 for a NULL count or next_index, a NULL buffer with a capacity,
       or a row size below 64; 7 out of memory (count 0). Page with next_index until count is
       below capacity; follow changes with the lines of the totals read before the last
       pass as since_stamp. */
    TrevnResult (*rows)(uint64_t from_index, uint64_t since_stamp, TrevnLogThrottleRow* buffer,
                        uint32_t capacity, uint32_t row_size, uint32_t* count,
                        uint64_t* next_index);
} TrevnLogThrottleMessagesApi;

TREVN_STATIC_ASSERT(sizeof(TrevnLogThrottleMessagesApi) == 32, "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnLogThrottleMessagesApi, start_counting) == 8,
                    "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnLogThrottleMessagesApi, totals) == 16,
                    "plugins rely on this layout");
TREVN_STATIC_ASSERT(offsetof(TrevnLogThrottleMessagesApi, rows) == 24,
                    "plugins rely on this layout");

#ifdef __cplusplus
}
#endif

#endif
