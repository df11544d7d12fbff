// The DLL's export trevn_plugin_load, which makes the one LogThrottle object.
#include "log_throttle_plugin.h"

TREVN_PLUGIN(LogThrottle)
