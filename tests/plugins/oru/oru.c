/* Stands in for Oru, a plugin shipped apart from Trevn that makes the game read UTF-8 text:
   its service oru.text version 1, whose slot 1 answers whether the game's text is UTF-8 (1
   when the environment variable TREVN_TEST_ORU_UTF8 is exactly 1, else 0). */
#include <windows.h>

#include "../fixture.h"

typedef struct OruTextApi {
    uint64_t size; /* 16 */
    int (*utf8)(void);
} OruTextApi;

static int g_utf8;

static int text_is_utf8(void) {
    return g_utf8;
}

static const OruTextApi kTextApi = {sizeof(OruTextApi), text_is_utf8};

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    char value[4] = {0};
    const DWORD length = GetEnvironmentVariableA("TREVN_TEST_ORU_UTF8", value, sizeof value);
    g_utf8 = length == 1 && value[0] == '1';
    const TrevnResult registered = host->register_service(self, "oru.text", 1, &kTextApi);
    say("oru.text: %d, the game's text is %s", registered, g_utf8 ? "UTF-8" : "Windows-1252");
    return registered;
}
