/*
 * Asks trevn.control which plugin stands behind a handle and gives the answer as a set of facts, a
 * status or an id. All three go through one guarded read, so a null table, a null handle or a
 * table too short for plugin_of ends the same way as a handle that plugin_of refuses.
 */
#include "plugin_owner.h"

#include <cstring>

namespace trevn_script {
namespace {

// plugin_of is slot 19: the table reaches it from 168 bytes on.
constexpr uint64_t kControlWithPluginOf = 168;

bool read_owner(const TrevnControlApi* control, TrevnPlugin* handle, TrevnControlPlugin& out) {
    // The size is tested before plugin_of is read, because a shorter table does not hold that
    // pointer.
    if (control == nullptr || handle == nullptr || control->size < kControlWithPluginOf ||
        control->plugin_of == nullptr) {
        return false;
    }
    // Cleared first, so a field plugin_of leaves alone reads as null or zero; size follows, or the
    // clearing would wipe it.
    out = TrevnControlPlugin{};
    out.size = sizeof out;
    return control->plugin_of(handle, &out) != 0;
}

bool is_loaded(const TrevnControlPlugin& record) {
    return record.state != nullptr && std::strcmp(record.state, "loaded") == 0;
}

}  // namespace

OwnerFacts owner_facts(const TrevnControlApi* control, TrevnPlugin* handle) {
    OwnerFacts facts;
    TrevnControlPlugin record;
    if (!read_owner(control, handle, record)) return facts;
    facts.known = true;
    // A std::string cannot be made from null, so a known plugin without an id gets an empty one.
    facts.id = record.id != nullptr ? record.id : "";
    facts.loaded = is_loaded(record);
    facts.early = record.early != 0;
    facts.affects_gameplay = record.affects_gameplay != 0;
    facts.suspended = record.suspended != 0;
    return facts;
}

OwnerStatus owner_status(const TrevnControlApi* control, TrevnPlugin* handle) {
    TrevnControlPlugin record;
    // Loading is judged before suspension: a plugin that failed to load and is also suspended
    // counts as absent.
    if (!read_owner(control, handle, record) || !is_loaded(record)) return OwnerStatus::absent;
    return record.suspended != 0 ? OwnerStatus::suspended : OwnerStatus::acts;
}

std::string owner_id(const TrevnControlApi* control, TrevnPlugin* handle, const char* unknown) {
    TrevnControlPlugin record;
    if (!read_owner(control, handle, record) || record.id == nullptr) return unknown;
    return record.id;
}

}  // namespace trevn_script
