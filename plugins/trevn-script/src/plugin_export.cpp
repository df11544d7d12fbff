// The DLL's export trevn_plugin_load, which makes the one TrevnScript object.
#include "script_plugin.h"

TREVN_PLUGIN(TrevnScript)
