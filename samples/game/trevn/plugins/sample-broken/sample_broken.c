/* A sample main plugin that gives up: it hooks the frame function, then finds that a service
   it needs is not there and answers "not found". The loader takes its hook out again. */
#include "trevn/trevn.h"

static int (*original_frame)(int);

static int frame_detour(int frame) {
    return original_frame(frame);
}

__declspec(dllexport) TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    if (host->api_version != TREVN_HOST_API_VERSION || host->size < 240) {
        return TREVN_ERROR_UNSUPPORTED;
    }
    TrevnResult result =
        host->hook_function(self, 0, (void*)frame_detour, (void**)&original_frame, 0);
    if (result != TREVN_OK) return result;
    if (host->get_service(self, "sample-missing.api", 1) == 0) {
        host->log(self, TREVN_LOG_WARNING, "sample-missing.api is missing; giving up");
        return TREVN_ERROR_NOT_FOUND;
    }
    return TREVN_OK;
}
