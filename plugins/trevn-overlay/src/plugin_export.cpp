// The DLL's export trevn_plugin_load, which makes the one TrevnOverlay object.
#include "overlay_plugin.h"

TREVN_PLUGIN(TrevnOverlay)
