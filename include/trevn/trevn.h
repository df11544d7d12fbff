/* The plugin interface of Trevn: the types every plugin and the loader share. */
#ifndef TREVN_TREVN_H
#define TREVN_TREVN_H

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

#ifdef __cplusplus
}
#endif

#endif
