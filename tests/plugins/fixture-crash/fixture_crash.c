/* Faults on request, for the tests of crash reports: its detour of symbol 0 faults when it is
   called with 7001 and its mid hook on symbol 1 when rcx holds 7002; otherwise both let the
   game go on. The fault reads address 0x10 with the 7-byte form 8B 04 25 10 00 00 00, which
   the tests step over once they have looked at the crash. */
#include "../fixture.h"

static uint64_t (*original_function)(uint64_t);

static void fault(void) {
    __asm__ volatile("movl 0x10, %%eax" ::: "eax", "memory");
}

static uint64_t function_detour(uint64_t value) {
    if (value == 7001) fault();
    return original_function(value);
}

static void on_site(TrevnRegisters* registers, void* context) {
    (void)context;
    if (registers->rcx == 7002) fault();
}

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    TrevnResult result =
        host->hook_function(self, 0, (void*)function_detour, (void**)&original_function, 0);
    if (result != TREVN_OK) return result;
    return host->mid_hook(self, 1, on_site, 0, 0);
}
