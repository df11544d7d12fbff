/* A DLL that forgot the one export every plugin needs. */
#include "../fixture.h"

FIXTURE_EXPORT int fixture_no_export_marker(void) {
    return 1;
}
