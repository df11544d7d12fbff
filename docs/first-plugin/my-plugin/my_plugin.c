// file: my-plugin/my_plugin.c
#include <stdio.h>

#include "trevn/trevn.h"

// A setting's id is its place in settings.toml, a symbol's its place in symbols.toml.
#define SETTING_GREETING 0
#define SYMBOL_FRAME 0

__declspec(dllexport) TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    if (host->size < sizeof(TrevnHost) || host->api_version != TREVN_HOST_API_VERSION) {
        return TREVN_ERROR_UNSUPPORTED;
    }
    char line[256];
    snprintf(line, sizeof line, "%s from my plugin; the game's frame function is at %p",
             host->setting_string(self, SETTING_GREETING), host->address_of(self, SYMBOL_FRAME));
    host->log(self, TREVN_LOG_INFO, line);
    return TREVN_OK;
}
