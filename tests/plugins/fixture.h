/* What every fixture plugin shares: its table and handle, kept for calls after the load, and
   a formatted log line. Fixtures see the loader only through the plugin header. */
#ifndef TREVN_TEST_FIXTURE_H
#define TREVN_TEST_FIXTURE_H

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "trevn/trevn.h"

#define FIXTURE_EXPORT __declspec(dllexport)

__attribute__((unused)) static const TrevnHost* g_host;
__attribute__((unused)) static TrevnPlugin* g_self;

static inline void keep(const TrevnHost* host, TrevnPlugin* self) {
    g_host = host;
    g_self = self;
}

static inline void say_as(TrevnPlugin* handle, const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    g_host->log(handle, TREVN_LOG_INFO, text);
}

#define say(...) say_as(g_self, __VA_ARGS__)

/* A country tag of the game's four bytes as a C string in out. */
static inline const char* tag_text(const char tag[4], char out[5]) {
    memcpy(out, tag, 4);
    out[4] = 0;
    return out;
}

/* The one symbol of the fixtures' symbols.toml: the game double's frame function. */
#define FRAME_SYMBOL 0

#endif
