/* A gameplay plugin with a word of its own in the game's script, as a plugin author makes one:
   the effect fixture_script_words_gold (execute and a tooltip line) and the day end, each call
   logged. */
#include "../fixture.h"
#include "trevn/trevn_script.h"

static void execute(void* user, const TrevnScriptEffectCall* call) {
    (void)user;
    say("execute %s = %s in province %d of '%s'", call->key, call->value, (int)call->province,
        call->tag);
}

/* U+2013, an en dash, and a line feed inside: the game gets its own text on one line. */
static int describe(void* user, const TrevnScriptEffectCall* call, char* text, uint32_t capacity) {
    (void)user;
    snprintf(text, capacity, "Gold \xE2\x80\x93 %s\nducats", call->value);
    say("describe %s = %s", call->key, call->value);
    return 1;
}

static void day_end(void* context, const TrevnScriptDayEnd* day) {
    (void)context;
    say("day end %d.%d.%d flags %u", (int)day->year, (int)day->month, (int)day->day,
        (unsigned)day->flags);
}

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    const TrevnScriptEffectsApi* effects = (const TrevnScriptEffectsApi*)host->get_service(
        self, TREVN_SCRIPT_EFFECTS_SERVICE, TREVN_SCRIPT_VERSION);
    const TrevnScriptDayEndApi* days = (const TrevnScriptDayEndApi*)host->get_service(
        self, TREVN_SCRIPT_DAY_END_SERVICE, TREVN_SCRIPT_VERSION);
    if (effects == NULL || effects->size < sizeof *effects || days == NULL ||
        days->size < sizeof *days) {
        say("no script words");
        return TREVN_OK;
    }
    TrevnScriptEffect effect;
    memset(&effect, 0, sizeof effect);
    effect.size = sizeof effect;
    effect.key = "fixture_script_words_gold";
    effect.execute = execute;
    effect.describe = describe;
    say("register: %d", (int)effects->register_effect(self, &effect));
    say("subscribe: %d", (int)days->subscribe(self, day_end, NULL));
    return TREVN_OK;
}
