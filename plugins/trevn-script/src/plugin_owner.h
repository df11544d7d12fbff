#pragma once
// What trevn.control says of the plugin behind a handle: who registered an effect or a day-end
// subscription, and whether that plugin may be called in the running session.
#include <string>

#include "trevn/trevn_control.h"

namespace trevn_script {

struct OwnerFacts {
    bool known = false;  // plugin_of answered
    std::string id;
    bool loaded = false;  // its state is "loaded"
    bool early = false;
    bool affects_gameplay = false;
    bool suspended = false;
};

// Unknown for a null table, a table without plugin_of, or a handle the loader does not know.
OwnerFacts owner_facts(const TrevnControlApi* control, TrevnPlugin* handle);

enum class OwnerStatus {
    acts,       // loaded and not held out of the session
    suspended,  // loaded, held out of this ironman or multiplayer session
    absent,     // unknown, or not loaded (its load failed after it registered)
};

// Without allocating: it runs for every use of an effect and every day.
OwnerStatus owner_status(const TrevnControlApi* control, TrevnPlugin* handle);

// The id of the handle's plugin, or `unknown` when trevn.control does not know it.
std::string owner_id(const TrevnControlApi* control, TrevnPlugin* handle, const char* unknown);

}  // namespace trevn_script
