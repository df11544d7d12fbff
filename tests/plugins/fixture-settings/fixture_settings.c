/* A main plugin with a setting of every type: it logs what each read of the host table
   answers, and subscribes to the one that applies at once and to one that does not. */
#include "../fixture.h"

enum { ENABLED, LEVEL, SCALE, MODE, NAME, HOTKEY };

static void changed(TrevnSetting setting, void* context) {
    (void)context;
    say("setting %u changed", setting);
}

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    say("enabled %d, level %lld (as a number %g), scale %g (as an integer %lld), mode %s (%lld), "
        "name '%s', hotkey %s",
        host->setting_bool(self, ENABLED), (long long)host->setting_int(self, LEVEL),
        host->setting_float(self, LEVEL), host->setting_float(self, SCALE),
        (long long)host->setting_int(self, SCALE), host->setting_string(self, MODE),
        (long long)host->setting_int(self, MODE), host->setting_string(self, NAME),
        host->setting_string(self, HOTKEY));
    say("subscribe level %d, scale %d", host->subscribe_setting(self, LEVEL, changed, 0),
        host->subscribe_setting(self, SCALE, changed, 0));
    return TREVN_OK;
}
