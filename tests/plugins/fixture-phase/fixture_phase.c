/* Refuses to load: it says it runs in the wrong phase, having changed nothing. */
#include "../fixture.h"

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    (void)host;
    (void)self;
    return TREVN_ERROR_WRONG_PHASE;
}
