/* A sample plugin that never loads: it needs sample-missing, which is installed nowhere. */
#include "trevn/trevn.h"

__declspec(dllexport) TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    host->log(self, TREVN_LOG_INFO, "sample-needs loaded");
    return TREVN_OK;
}
