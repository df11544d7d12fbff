/* A plugin with two modules, alpha (on) and beta (off): it reaches alpha's handle, hooks the
   frame through it and tries a group of its own during the load; the change id stays here
   for the tests. */
#include "../fixture.h"

static int (*original_frame)(int);

static int frame_detour(int frame) {
    return original_frame(frame);
}

FIXTURE_EXPORT uint64_t fixture_modules_alpha_change;

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    TrevnPlugin* alpha = 0;
    TrevnPlugin* beta = 0;
    TrevnPlugin* gamma = 0;
    TrevnPlugin* nested = 0;
    TrevnResult found_alpha = host->module(self, "alpha", &alpha);
    TrevnResult found_beta = host->module(self, "beta", &beta);
    TrevnResult found_gamma = host->module(self, "gamma", &gamma);
    say("module alpha %d, beta %d (%s), gamma %d", found_alpha, found_beta,
        beta == 0 ? "no handle" : "a handle", found_gamma);
    if (alpha == 0) return TREVN_ERROR_NOT_FOUND;
    say("module through a module %d", host->module(alpha, "alpha", &nested));
    say_as(alpha, "groups during the load: begin %d, commit %d", host->begin_group(alpha),
           host->commit_group(self));
    return host->hook_function(alpha, FRAME_SYMBOL, (void*)frame_detour, (void**)&original_frame,
                               &fixture_modules_alpha_change);
}
