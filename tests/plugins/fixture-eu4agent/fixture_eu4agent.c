/* Loads the eu4agent.dll of its folder, an empty module named as the one of another program
   that hooks the game's map-mode functions. */
#include <windows.h>

#include <wchar.h>

#include "../fixture.h"

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    wchar_t path[MAX_PATH];
    const wchar_t* folder = host->plugin_dir(self);
    if (folder == NULL || swprintf(path, MAX_PATH, L"%ls\\eu4agent.dll", folder) < 0) {
        return TREVN_ERROR_INTERNAL;
    }
    const HMODULE module = LoadLibraryW(path);
    say("eu4agent.dll: %s", module != NULL ? "loaded" : "not loaded");
    return TREVN_OK;
}
