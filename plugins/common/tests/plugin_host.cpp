/*
 * Plays the loader for a plugin under test. Settings, addresses and failures are answered from
 * maps the test fills, and subscriptions are kept so that the test can fire them with change_bool,
 * deliver and the like. Pointer swaps and call redirects really write to the memory the test
 * names: place() records a change, apply() writes it at once or at commit_group, and undo() writes
 * the saved value back. The slots find the one live host through a global pointer and ignore their
 * TrevnPlugin argument.
 */
#include "plugins/common/tests/plugin_host.h"

#include <atomic>
#include <cassert>
#include <cstring>

namespace trevn::kit::testing {
namespace {

PluginHost* g_plugin_host = nullptr;

// The rel32 of an E8 call that reaches `target` from `site`, when it can.
bool rel32_to(const void* site, uint64_t target, int32_t& rel32) {
    // The displacement of an E8 call counts from the end of its 5 bytes. From a site at 0x1000 to
    // a target at 0x1100 it is 0x1100 - 0x1005 = 0xFB.
    const int64_t distance =
        static_cast<int64_t>(target) - static_cast<int64_t>(reinterpret_cast<uint64_t>(site) + 5);
    // A target more than about 2 GiB away cannot be encoded; `rel32` then stays untouched.
    if (distance < INT32_MIN || distance > INT32_MAX) return false;
    rel32 = static_cast<int32_t>(distance);
    return true;
}

}  // namespace

struct PluginHostSlots {
    static PluginHost& host() {
        assert(g_plugin_host != nullptr);
        return *g_plugin_host;
    }
    // A setting the test did not fill in reads as false; the other getters answer 0, 0.0 and an
    // empty text in the same way.
    static bool setting_bool(TrevnPlugin*, TrevnSetting id) {
        const auto found = host().bools.find(id);
        return found != host().bools.end() && found->second;
    }
    static int64_t setting_int(TrevnPlugin*, TrevnSetting id) {
        const auto found = host().ints.find(id);
        return found != host().ints.end() ? found->second : 0;
    }
    static double setting_float(TrevnPlugin*, TrevnSetting id) {
        const auto found = host().floats.find(id);
        return found != host().floats.end() ? found->second : 0.0;
    }
    // The pointer goes out as the test stored it, so that text must live as long as the plugin may
    // read it.
    static const char* setting_string(TrevnPlugin*, TrevnSetting id) {
        const auto found = host().strings.find(id);
        return found != host().strings.end() ? found->second : "";
    }
    static TrevnResult subscribe_setting(TrevnPlugin*, TrevnSetting id, TrevnSettingFn callback,
                                         void* context) {
        PluginHost& fake = host();
        // A failure the test set for this id comes before the argument check, and an entry of
        // TREVN_OK counts as no entry.
        const auto refused = fake.subscribe_setting_results.find(id);
        if (refused != fake.subscribe_setting_results.end() && refused->second != TREVN_OK) {
            return refused->second;
        }
        if (callback == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
        fake.setting_callbacks_.push_back({id, callback, context});
        return TREVN_OK;
    }
    static TrevnResult subscribe(TrevnPlugin*, const char* event, TrevnEventFn callback,
                                 void* context) {
        if (event == nullptr || callback == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
        host().event_callbacks_.push_back({event, callback, context});
        return TREVN_OK;
    }
    static TrevnResult register_service(TrevnPlugin*, const char* name, uint32_t version,
                                        const void* table) {
        PluginHost& fake = host();
        // Each attempt is recorded, also one that register_result refuses; `registered` holds just
        // the accepted ones.
        fake.services.push_back({name, version});
        fake.service_table = table;
        if (fake.register_result == TREVN_OK) fake.registered[{name, version}] = table;
        return fake.register_result;
    }
    // Shared path of swap_pointer and redirect_call. A failure set by the test comes first, then
    // the symbol must have an address. Outside a group the change is applied here, and if that
    // fails nothing is recorded and `change` is not written. Inside a group the change is only
    // recorded: its id is handed out now, but the memory and `previous` are not written before
    // commit_group.
    static TrevnResult place(const char* kind, TrevnSymbol symbol, void* value, void** previous,
                             uint64_t* change) {
        PluginHost& fake = host();
        const auto refused = fake.change_results.find(symbol);
        if (refused != fake.change_results.end() && refused->second != TREVN_OK) {
            return refused->second;
        }
        const auto address = fake.addresses.find(symbol);
        if (address == fake.addresses.end()) return TREVN_ERROR_NOT_DECLARED;
        PluginHost::Placed placed;
        // The id is used up even when applying fails, so ids rise but may have gaps.
        placed.change = {fake.next_change_++, kind, symbol, reinterpret_cast<uint64_t>(value),
                         false};
        placed.address = address->second;
        placed.previous_out = previous;
        if (!fake.group_open_) {
            if (const TrevnResult result = fake.apply(placed); result != TREVN_OK) return result;
        }
        *change = placed.change.id;
        fake.placed_.push_back(placed);
        return TREVN_OK;
    }
    static TrevnResult swap_pointer(TrevnPlugin*, TrevnSymbol slot, void* value, void** previous,
                                    uint64_t* change) {
        return place("swap", slot, value, previous, change);
    }
    static TrevnResult redirect_call(TrevnPlugin*, TrevnSymbol site, void* target, void** previous,
                                     uint64_t* change) {
        return place("redirect", site, target, previous, change);
    }
    static TrevnResult remove(TrevnPlugin*, uint64_t change) {
        PluginHost& fake = host();
        for (auto it = fake.placed_.begin(); it != fake.placed_.end(); ++it) {
            if (it->change.id != change) continue;
            // A change still waiting in an open group has written nothing, so dropping its record
            // is enough.
            if (it->change.applied) fake.undo(*it);
            fake.placed_.erase(it);
            return TREVN_OK;
        }
        return TREVN_ERROR_NOT_FOUND;
    }
    static TrevnResult begin_group(TrevnPlugin*) {
        PluginHost& fake = host();
        if (fake.group_open_) return TREVN_ERROR_WRONG_PHASE;
        fake.group_open_ = true;
        // Ids only rise, so an id of at least group_first_ belongs to this group. With
        // next_change_ at 5, changes 1 to 4 are older and a failed commit leaves them in place.
        fake.group_first_ = fake.next_change_;
        return TREVN_OK;
    }
    static TrevnResult commit_group(TrevnPlugin*) {
        PluginHost& fake = host();
        if (!fake.group_open_) return TREVN_ERROR_WRONG_PHASE;
        // The group is closed whether or not the commit succeeds; after a failure the plugin has
        // to begin a new one.
        fake.group_open_ = false;
        for (PluginHost::Placed& placed : fake.placed_) {
            // Changes placed outside a group, or committed earlier, are already in memory.
            // Applying one again would save its own value as the previous one.
            if (placed.change.applied) continue;
            if (const TrevnResult result = fake.apply(placed); result != TREVN_OK) {
                // All or nothing: what this commit applied goes back out.
                for (PluginHost::Placed& done : fake.placed_) {
                    if (done.change.applied && done.change.id >= fake.group_first_) fake.undo(done);
                }
                // The whole group is forgotten, including changes that were never reached, so
                // their ids answer TREVN_ERROR_NOT_FOUND in remove().
                std::erase_if(fake.placed_, [&](const PluginHost::Placed& entry) {
                    return entry.change.id >= fake.group_first_;
                });
                return result;
            }
        }
        return TREVN_OK;
    }
    static void cancel_group(TrevnPlugin*) {
        PluginHost& fake = host();
        if (!fake.group_open_) return;
        fake.group_open_ = false;
        // Outside a group a change is recorded only once applied, so the unapplied records are
        // exactly those of the group being cancelled.
        std::erase_if(fake.placed_,
                      [](const PluginHost::Placed& entry) { return !entry.change.applied; });
    }
    static const wchar_t* plugin_dir(TrevnPlugin*) { return host().plugin_folder.c_str(); }
    static const wchar_t* data_dir(TrevnPlugin*) { return host().data_folder.c_str(); }
};

PluginHost::PluginHost() {
    // A second host would take over the slots of the first, so only one may live at a time.
    assert(g_plugin_host == nullptr);
    g_plugin_host = this;
    table.setting_bool = &PluginHostSlots::setting_bool;
    table.setting_int = &PluginHostSlots::setting_int;
    table.setting_float = &PluginHostSlots::setting_float;
    table.setting_string = &PluginHostSlots::setting_string;
    table.subscribe_setting = &PluginHostSlots::subscribe_setting;
    table.subscribe = &PluginHostSlots::subscribe;
    table.register_service = &PluginHostSlots::register_service;
    table.swap_pointer = &PluginHostSlots::swap_pointer;
    table.redirect_call = &PluginHostSlots::redirect_call;
    table.remove = &PluginHostSlots::remove;
    table.begin_group = &PluginHostSlots::begin_group;
    table.commit_group = &PluginHostSlots::commit_group;
    table.cancel_group = &PluginHostSlots::cancel_group;
    table.plugin_dir = &PluginHostSlots::plugin_dir;
    table.data_dir = &PluginHostSlots::data_dir;
}

// Changes are undone newest first. If a slot holding A was swapped to B and then to C, the saved
// values are A and B; going backwards writes B and then A, whereas the other order would leave B.
PluginHost::~PluginHost() {
    // The test's memory goes back to what it held.
    for (auto it = placed_.rbegin(); it != placed_.rend(); ++it) {
        if (it->change.applied) undo(*it);
    }
    g_plugin_host = nullptr;
}

// Writes one change to memory and keeps in `saved` what undo() needs. Both refusals of a redirect
// come before the first write, so a failed change leaves the site and the caller's `previous` as
// they were.
TrevnResult PluginHost::apply(Placed& placed) {
    if (placed.change.kind == "swap") {
        auto* slot = static_cast<std::atomic<uint64_t>*>(placed.address);
        placed.saved = slot->load();
        // The previous pointer is in the caller's hands before the slot leads to its code.
        if (placed.previous_out != nullptr) {
            *placed.previous_out = reinterpret_cast<void*>(placed.saved);
        }
        slot->store(placed.change.value);
    } else {
        auto* site = static_cast<uint8_t*>(placed.address);
        // Only a near call with opcode E8 can be redirected, as just its 4-byte displacement is
        // replaced.
        if (site[0] != 0xE8) return TREVN_ERROR_BYTES_MISMATCH;
        int32_t old_rel32 = 0;
        // The displacement starts one byte into the instruction and need not be aligned, so it is
        // read and written with memcpy.
        std::memcpy(&old_rel32, site + 1, 4);
        int32_t rel32 = 0;
        if (!rel32_to(site, placed.change.value, rel32)) return TREVN_ERROR_UNSAFE_SITE;
        // Going through uint32_t keeps the upper half of `saved` zero: -5 is stored as 0xFFFFFFFB,
        // and undo() writes the same four bytes back.
        placed.saved = static_cast<uint32_t>(old_rel32);
        if (placed.previous_out != nullptr) {
            *placed.previous_out = site + 5 + old_rel32;
        }
        std::memcpy(site + 1, &rel32, 4);
    }
    placed.change.applied = true;
    return TREVN_OK;
}

// Expects a change that was applied, since `saved` means nothing before that. The applied flag
// stays set, so the callers drop the record or end the host afterwards, and no change is undone
// twice.
void PluginHost::undo(const Placed& placed) {
    if (placed.change.kind == "swap") {
        static_cast<std::atomic<uint64_t>*>(placed.address)->store(placed.saved);
    } else {
        // The opcode byte was never changed, so only the displacement goes back.
        const auto rel32 = static_cast<uint32_t>(placed.saved);
        std::memcpy(static_cast<uint8_t*>(placed.address) + 1, &rel32, 4);
    }
}

std::vector<TrevnSetting> PluginHost::setting_subscriptions() const {
    std::vector<TrevnSetting> ids;
    for (const Subscription& subscription : setting_callbacks_) ids.push_back(subscription.id);
    return ids;
}

void PluginHost::run_setting_callbacks(TrevnSetting id) {
    for (const Subscription& subscription : setting_callbacks_) {
        if (subscription.id == id) subscription.callback(id, subscription.context);
    }
}

void PluginHost::change_bool(TrevnSetting id, bool value) {
    // The value is stored before the callbacks run, so a callback that reads the setting back gets
    // the new one. change_int and change_string keep the same order.
    bools[id] = value;
    run_setting_callbacks(id);
}

void PluginHost::change_int(TrevnSetting id, int64_t value) {
    ints[id] = value;
    run_setting_callbacks(id);
}

void PluginHost::change_string(TrevnSetting id, const char* value) {
    strings[id] = value;
    run_setting_callbacks(id);
}

std::vector<std::string> PluginHost::event_subscriptions() const {
    std::vector<std::string> names;
    for (const EventSubscription& subscription : event_callbacks_) {
        names.push_back(subscription.event);
    }
    return names;
}

void PluginHost::deliver(const std::string& event, const void* payload) {
    // A callback may subscribe further: walk by index over what was there at the start.
    const size_t count = event_callbacks_.size();
    for (size_t i = 0; i < count; ++i) {
        // This is a copy because a callback that subscribes may make the vector grow and move its
        // entries, which would leave a reference, and the event name passed on, dangling.
        const EventSubscription subscription = event_callbacks_[i];
        if (subscription.event == event) {
            subscription.callback(subscription.event.c_str(), payload, subscription.context);
        }
    }
}

// Lists the changes in the order they were placed, those waiting in an open group included; their
// `applied` flag is still false.
std::vector<PluginHost::Change> PluginHost::changes() const {
    std::vector<Change> list;
    for (const Placed& placed : placed_) list.push_back(placed.change);
    return list;
}

}  // namespace trevn::kit::testing
