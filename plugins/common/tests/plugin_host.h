#pragma once
// The host table of the feature plugins' tests: trevn-game's fake host (log lines, published
// events, symbols, function hooks, services) with what the feature plugins use besides:
// settings with their subscriptions and changes, event subscriptions and their delivery,
// pointer swaps, call redirects and change groups applied to the test's own memory, and the
// plugin's folders. One lives at a time; it is the plugin's table while it lives.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "plugins/trevn-game/tests/fake_game_host.h"

namespace trevn::kit::testing {

using trevn_game::testing::kOwnHandle;

class PluginHost : public trevn_game::testing::FakeGameHost {
public:
    PluginHost();
    ~PluginHost();

    // Settings: the value in effect of each id, by kind. An id without a value of the asked
    // kind answers false, 0, 0.0 or "" as the loader does; a string setting may answer null.
    std::map<TrevnSetting, bool> bools;
    std::map<TrevnSetting, int64_t> ints;
    std::map<TrevnSetting, double> floats;
    std::map<TrevnSetting, const char*> strings;  // the test keeps the texts alive
    // What subscribe_setting answers for an id (0 unless set).
    std::map<TrevnSetting, TrevnResult> subscribe_setting_results;
    // The ids subscribed to, in order.
    std::vector<TrevnSetting> setting_subscriptions() const;
    // A change of the player's: the new value in effect, then every callback of that id.
    void change_bool(TrevnSetting id, bool value);
    void change_int(TrevnSetting id, int64_t value);
    void change_string(TrevnSetting id, const char* value);

    // Events: the names subscribed to, in order; deliver() calls each subscriber of the event
    // on this thread, in order, as the loader publishes it.
    std::vector<std::string> event_subscriptions() const;
    void deliver(const std::string& event, const void* payload);

    // Changes of the test's memory. A symbol's address comes from `addresses`. A swap
    // exchanges the 8-byte slot there; a redirect rewrites the rel32 of the E8 call there
    // (the target must lie within 2 GB); remove() puts back what was there. What
    // swap_pointer or redirect_call answer for a symbol (0 unless set).
    std::map<TrevnSymbol, TrevnResult> change_results;
    struct Change {
        uint64_t id = 0;
        std::string kind;  // "swap" or "redirect"
        TrevnSymbol symbol = 0;
        uint64_t value = 0;  // the new pointer or call target
        bool applied = false;
    };
    std::vector<Change> changes() const;  // placed and not removed, in order
    bool group_open() const { return group_open_; }

    // The plugin's folders (plugin_dir and data_dir).
    std::wstring plugin_folder = L"C:\\game\\trevn\\plugins\\plugin";
    std::wstring data_folder = L"C:\\game\\trevn\\data\\plugin";

    // The services registered, by name and version.
    std::map<std::pair<std::string, uint32_t>, const void*> registered;

private:
    friend struct PluginHostSlots;
    struct Subscription {
        TrevnSetting id;
        TrevnSettingFn callback;
        void* context;
    };
    struct EventSubscription {
        std::string event;
        TrevnEventFn callback;
        void* context;
    };
    struct Placed {
        Change change;
        void* address = nullptr;
        void** previous_out = nullptr;
        uint64_t saved = 0;  // the slot's pointer, or the call's rel32
    };
    void run_setting_callbacks(TrevnSetting id);
    TrevnResult apply(Placed& placed);
    void undo(const Placed& placed);

    std::vector<Subscription> setting_callbacks_;
    std::vector<EventSubscription> event_callbacks_;
    std::vector<Placed> placed_;
    uint64_t next_change_ = 1000;
    bool group_open_ = false;
    uint64_t group_first_ = 0;  // the first change id of the open group
};

}  // namespace trevn::kit::testing
