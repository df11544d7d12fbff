/*
 * Holds the one ScriptState behind an atomic pointer; release and acquire let other threads see a
 * renewed state fully built.
 */
#include "script_state.h"

namespace trevn_script {
namespace {

std::atomic<ScriptState*> g_script_state{new ScriptState};

}  // namespace

ScriptState& script_state() {
    return *g_script_state.load(std::memory_order_acquire);
}

void renew_script_state() {
    g_script_state.store(new ScriptState, std::memory_order_release);
}

}  // namespace trevn_script
