/* The sample mod's plugin (samples/user/mod/sample_mod/trevn/sample-from-mod): a plugin that
   comes with a mod loads only once the player approves it. The repository keeps a text in the
   DLL's place, enough for the tests that only plan the start; the sample game gets this build. */
#include "trevn/trevn.h"

__declspec(dllexport) TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    if (host->api_version != TREVN_HOST_API_VERSION) return TREVN_ERROR_UNSUPPORTED;
    host->log(self, TREVN_LOG_INFO, "approved, and loaded from its mod");
    return TREVN_OK;
}
