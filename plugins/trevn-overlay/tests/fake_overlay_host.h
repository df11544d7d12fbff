#pragma once
// A host table for the overlay's tests: it records log lines, subscriptions and changes,
// answers settings and services from maps, and "places" hooks by handing out the hooked
// function itself as the original, so a detour called by the test reaches the real function.
// Made the plugin's table while it lives.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "trevn/trevn.h"

namespace overlay::testing {

inline TrevnPlugin* const kOwnHandle = reinterpret_cast<TrevnPlugin*>(0x1000);

struct SettingSubscription {
    TrevnSetting id;
    TrevnSettingFn callback;
    void* context;
};

struct EventSubscription {
    std::string event;
    TrevnEventFn callback;
    void* context;
};

class FakeOverlayHost {
public:
    FakeOverlayHost();
    ~FakeOverlayHost();
    FakeOverlayHost(const FakeOverlayHost&) = delete;
    FakeOverlayHost& operator=(const FakeOverlayHost&) = delete;

    // Runs trevn_plugin_load's body (the TrevnOverlay object's load) with this table.
    TrevnResult load();

    TrevnHost table{};
    TrevnGameInfo game{};

    // Settings by index; a missing entry reads as 0, false or null.
    std::map<TrevnSetting, std::int64_t> ints;
    std::map<TrevnSetting, bool> bools;
    std::map<TrevnSetting, double> floats;
    std::map<TrevnSetting, std::string> strings;
    // The services get_service finds.
    std::map<std::pair<std::string, std::uint32_t>, const void*> services;
    // Answers other than 0: subscribe_setting by setting, subscribe by event, hook_function_at
    // by target, replace_import by function name.
    std::map<TrevnSetting, TrevnResult> setting_refusals;
    std::map<std::string, TrevnResult> event_refusals;
    std::map<const void*, TrevnResult> hook_refusals;
    std::map<std::string, TrevnResult> import_refusals;
    // What replace_import hands out as the original of a function.
    std::map<std::string, void*> import_originals;

    // Recorded.
    std::vector<std::string> lines() const;  // "info  text", "WARN  text", ...
    std::vector<SettingSubscription> setting_subscriptions;
    std::vector<EventSubscription> event_subscriptions;
    std::vector<const void*> hooked;            // targets, in order
    std::vector<std::string> replaced_imports;  // "USER32.dll!GetKeyState"
    std::vector<std::uint64_t> removed;
    std::map<std::pair<std::string, std::uint32_t>, const void*> registered;  // services
    void clear_lines();

    // Runs the callbacks subscribed to a setting or an event, as the loader would.
    void change_setting(TrevnSetting id);
    void publish(const std::string& event);

private:
    friend struct OverlayHostSlots;
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
    std::uint64_t next_change_ = 100;
};

}  // namespace overlay::testing
