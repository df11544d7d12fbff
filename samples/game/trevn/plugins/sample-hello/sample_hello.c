/* A sample main plugin: it loads on the loader's own thread while the game starts and uses
   the greeting that sample-early offers. */
#include <stdint.h>
#include <stdio.h>

#include "trevn/trevn.h"

struct SampleGreeting {
    uint64_t size;
    const char* (*greeting)(void);
};

__declspec(dllexport) TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    if (host->api_version != TREVN_HOST_API_VERSION || host->size < 240) {
        return TREVN_ERROR_UNSUPPORTED;
    }
    const struct SampleGreeting* service = host->get_service(self, "sample-early.greeting", 1);
    if (service == NULL || service->size < sizeof(struct SampleGreeting)) {
        host->log(self, TREVN_LOG_WARNING, "sample-early.greeting is missing");
        return TREVN_ERROR_NOT_FOUND;
    }
    char text[200];
    snprintf(text, sizeof text, "sample-early says: %s", service->greeting());
    host->log(self, TREVN_LOG_INFO, text);
    return TREVN_OK;
}
