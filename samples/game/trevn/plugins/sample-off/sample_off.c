/* A sample plugin that the sample trevn.toml turns off. */
#include "trevn/trevn.h"

__declspec(dllexport) TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    host->log(self, TREVN_LOG_INFO, "sample-off loaded");
    return TREVN_OK;
}
