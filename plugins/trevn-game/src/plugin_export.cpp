// The DLL's export trevn_plugin_load, which makes the one TrevnGame object.
#include "trevn_game_plugin.h"

TREVN_PLUGIN(TrevnGame)
