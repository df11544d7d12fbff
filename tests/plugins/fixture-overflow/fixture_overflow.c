/* Recurses in its load until the stack runs out, in the early phase on the game's main
   thread and (as fixture-overflow-main) in the main phase: the loader must fail it with the
   stack overflow's code and go on with the game. */
#include "../fixture.h"

/* Each frame holds a buffer, so the stack runs out quickly; the frame is used after the inner
   call, so the recursion cannot become a loop. */
__attribute__((noinline)) static int recurse(int depth) {
    volatile char frame[512];
    frame[0] = (char)depth;
    if (depth < 0) return 0; /* never: the stack ends first */
    int inner = recurse(depth + 1);
    frame[1] = frame[0];
    return inner + frame[1];
}

FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    say("recursing until the stack runs out");
    return recurse(0) == 0 ? TREVN_OK : TREVN_ERROR_INTERNAL;
}
