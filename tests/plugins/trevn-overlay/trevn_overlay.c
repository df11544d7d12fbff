/* Stands in for the overlay where the control service needs it: the overlay's own id, an
   optional dependency on the game plugin, and a crash note registered through trevn.control.
   The tests also copy this folder under other ids, each then one more plugin with a note. */
#include "../fixture.h"
#include "trevn/trevn_control.h"

static size_t note(void* user, const struct TrevnCrashContext* crash, char* buffer,
                   size_t capacity) {
    (void)user;
    (void)crash;
    return (size_t)snprintf(buffer, capacity, "overlay stand-in\n");
}

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    const TrevnControlApi* control = (const TrevnControlApi*)host->get_service(
        self, TREVN_CONTROL_SERVICE, TREVN_CONTROL_VERSION);
    if (control == 0 || control->size < sizeof *control) {
        say("no control service");
        return TREVN_OK;
    }
    say("crash note: %d", control->set_crash_note(self, note, 0));
    return TREVN_OK;
}
