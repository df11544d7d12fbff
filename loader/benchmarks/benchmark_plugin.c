/* The plugin of the start benchmark's generated folders, copied under each plugin's entry
   name: a small plugin that loads, logs one line and asks nothing else of the game. */
#include "trevn/trevn.h"

__declspec(dllexport) TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    host->log(self, TREVN_LOG_INFO, "loaded");
    return TREVN_OK;
}
