// The DLL's export trevn_plugin_load, which makes the one TrevnMap object.
#include "map_plugin.h"

TREVN_PLUGIN(TrevnMap)
