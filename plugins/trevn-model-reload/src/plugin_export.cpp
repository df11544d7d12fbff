// The DLL's export trevn_plugin_load, which makes the one ModelReload object.
#include "model_reload_plugin.h"

TREVN_PLUGIN(model_reload::ModelReload)
