// The DLL's export trevn_plugin_load, which makes the one Inspector object.
#include "inspector_plugin.h"

TREVN_PLUGIN(inspector::Inspector)
