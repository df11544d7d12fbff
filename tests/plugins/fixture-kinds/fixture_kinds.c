/* An early plugin that changes the game double every way besides hooks: it patches the
   motto, replaces the block, redirects the call, swaps the slot and replaces the game's
   import of CreateFileW. In the third frame, from inside its redirected call, it takes all
   of it out again. */
#include <windows.h>

#include "../fixture.h"

/* Applies five changes at load, each of another kind, and keeps their ids in g_changes so that
   they can be taken out one by one. The replacements for the call and the slot go on to the
   previous code through the pointers handed to the host, and add a fixed amount to its result; the
   one for the import counts its calls. The third call of redirected starts the removal, which logs
   the five results and that count. */
enum { MOTTO, CALL_SITE, SLOT, BLOCK };

typedef HANDLE(WINAPI* CreateFileWFn)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                      HANDLE);

static uint64_t g_changes[5];
static int (*previous_callee)(int);
static int (*previous_slot)(int);
static CreateFileWFn original_create;
static volatile LONG g_opens;
static int g_calls;

static HANDLE WINAPI counted_create(LPCWSTR name, DWORD access, DWORD share,
                                    LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                    HANDLE template_file) {
    /* Interlocked because several threads may open files at once. */
    InterlockedIncrement(&g_opens);
    return original_create(name, access, share, security, disposition, flags, template_file);
}

static int swapped(int value) {
    return previous_slot(value) + 40;
}

static void block(TrevnRegisters* registers, void* context) {
    (void)context;
    registers->rax = 7;
}

static void remove_all(void) {
    TrevnResult results[5];
    for (int i = 0; i < 5; ++i) results[i] = g_host->remove(g_self, g_changes[i]);
    say("removed its changes: %d %d %d %d %d; CreateFileW passed %ld call(s) meanwhile", results[0],
        results[1], results[2], results[3], results[4], (long)g_opens);
}

static int redirected(int value) {
    /* Calls the previous code before a removal can start and keeps the sum in a local, so nothing
       here needs previous_callee afterwards. A callee that returns 1 gives 501. */
    int result = previous_callee(value) + 500;
    if (++g_calls == 3) remove_all();
    return result;
}

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    static const char motto[] = "Patched motto!!";
    TrevnResult results[5];
    /* 15 is the length of the text without its closing zero, which is left out of the patch. */
    results[0] = host->patch_bytes(self, MOTTO, motto, 15, &g_changes[0]);
    results[1] = host->replace_block(self, BLOCK, block, 0, &g_changes[1]);
    results[2] = host->redirect_call(self, CALL_SITE, (void*)redirected, (void**)&previous_callee,
                                     &g_changes[2]);
    results[3] =
        host->swap_pointer(self, SLOT, (void*)swapped, (void**)&previous_slot, &g_changes[3]);
    results[4] = host->replace_import(self, "kernel32.dll", "CreateFileW", (void*)counted_create,
                                      (void**)&original_create, &g_changes[4]);
    say("patch %d, block %d, redirect %d, swap %d, import %d", results[0], results[1], results[2],
        results[3], results[4]);
    /* Checked only after all five were tried and logged, so one failure does not hide the other
       results. */
    for (int i = 0; i < 5; ++i) {
        if (results[i] != TREVN_OK) return results[i];
    }
    return TREVN_OK;
}
