/* A plugin that has much to say while it loads: 12,000 lines of about 100 bytes, well over a
   MiB of the loader's log, before its load returns. */
#include "../fixture.h"

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    for (int i = 1; i <= 12000; ++i) {
        say("line %5d of the 12000 that fixture-chatty says as it loads", i);
    }
    return TREVN_OK;
}
