/*
 * Implements the host table that the overlay's tests give the plugin. The table's entries are
 * plain functions, so those that record or answer find the live FakeOverlayHost through g_current,
 * which its constructor sets and its destructor clears; only one may live at a time. Calls from
 * the plugin are recorded in the host's public members and answered from its maps, which a test
 * fills beforehand. In the other direction, change_setting() and publish() run the callbacks the
 * plugin subscribed.
 */
#include "fake_overlay_host.h"

#include "sdk/host_state.h"
#include "trevn/trevn.hpp"

namespace overlay::testing {
namespace {

FakeOverlayHost* g_current = nullptr;

// The type of the fallback comes from the map alone, so callers can pass a plain nullptr or 0. The
// answer is a copy of the entry.
template <class Map, class Key>
auto answer_or(const Map& map, const Key& key, typename Map::mapped_type otherwise) {
    const auto found = map.find(key);
    return found == map.end() ? otherwise : found->second;
}

}  // namespace

// A friend of FakeOverlayHost, because the entries need its lock, its lines and its change
// counter.
struct OverlayHostSlots {
    static FakeOverlayHost& fake() { return *g_current; }

    static void log(TrevnPlugin*, TrevnLogLevel level, const char* text) {
        static const char* const kLevels[] = {"debug", "info ", "WARN ", "ERROR"};
        FakeOverlayHost& host = fake();
        const std::lock_guard hold(host.lock_);
        // The mask keeps the index within the four names. Level 2 gives "WARN " plus a space,
        // hence the two spaces in the lines tests compare with, as in "WARN  text".
        host.lines_.push_back(std::string(kLevels[level & 3]) + " " + text);
    }
    static const wchar_t* data_dir(TrevnPlugin*) { return L"C:\\game\\trevn\\data\\trevn-overlay"; }
    static const wchar_t* plugin_dir(TrevnPlugin*) {
        return L"C:\\game\\trevn\\plugins\\trevn-overlay";
    }
    static TrevnResult hook_function_at(TrevnPlugin*, void* target, const void*, size_t, void*,
                                        void** original, uint64_t* change) {
        FakeOverlayHost& host = fake();
        // Recorded before the refusal is looked up, so `hooked` lists refused targets too.
        host.hooked.push_back(target);
        // A refusal sets the change to 0, while placed changes count up from 100, so 0 never
        // stands for a placed one. Imports draw on the same counter.
        const TrevnResult result = answer_or(host.hook_refusals, target, TREVN_OK);
        if (result != TREVN_OK) {
            *change = 0;
            return result;
        }
        *original = target;
        *change = host.next_change_++;
        return TREVN_OK;
    }
    static TrevnResult replace_import(TrevnPlugin*, const char* module, const char* function, void*,
                                      void** original, uint64_t* change) {
        FakeOverlayHost& host = fake();
        host.replaced_imports.push_back(std::string(module) + "!" + function);
        // Refusals and originals go by function name alone, whatever the module. A function
        // without an entry in import_originals is replaced all the same, with null as its
        // original.
        const TrevnResult result = answer_or(host.import_refusals, std::string(function), TREVN_OK);
        if (result != TREVN_OK) {
            *change = 0;
            return result;
        }
        *original = answer_or(host.import_originals, std::string(function), nullptr);
        *change = host.next_change_++;
        return TREVN_OK;
    }
    static TrevnResult remove(TrevnPlugin*, uint64_t change) {
        // Notes the change only; the target stays in `hooked`.
        fake().removed.push_back(change);
        return TREVN_OK;
    }
    static bool setting_bool(TrevnPlugin*, TrevnSetting id) {
        return answer_or(fake().bools, id, false);
    }
    static int64_t setting_int(TrevnPlugin*, TrevnSetting id) {
        return answer_or(fake().ints, id, 0);
    }
    static double setting_float(TrevnPlugin*, TrevnSetting id) {
        return answer_or(fake().floats, id, 0.0);
    }
    static const char* setting_string(TrevnPlugin*, TrevnSetting id) {
        // Looked up in place, not with answer_or: that returns a copy, and a pointer into it would
        // dangle. The text stays valid until the test changes or erases the entry.
        const auto found = fake().strings.find(id);
        return found == fake().strings.end() ? nullptr : found->second.c_str();
    }
    static TrevnResult subscribe_setting(TrevnPlugin*, TrevnSetting id, TrevnSettingFn callback,
                                         void* context) {
        FakeOverlayHost& host = fake();
        const TrevnResult result = answer_or(host.setting_refusals, id, TREVN_OK);
        // A refused subscription is not kept, so change_setting() cannot reach its callback.
        if (result == TREVN_OK) host.setting_subscriptions.push_back({id, callback, context});
        return result;
    }
    static TrevnResult register_service(TrevnPlugin*, const char* name, uint32_t version,
                                        const void* table) {
        // Kept apart from `services`: get_service does not find what the plugin registered unless
        // the test adds it there. Registering the same name and version again replaces the table.
        fake().registered[{name, version}] = table;
        return TREVN_OK;
    }
    static const void* get_service(TrevnPlugin*, const char* name, uint32_t version) {
        return answer_or(fake().services, std::make_pair(std::string(name), version), nullptr);
    }
    static TrevnResult subscribe(TrevnPlugin*, const char* event, TrevnEventFn callback,
                                 void* context) {
        FakeOverlayHost& host = fake();
        const TrevnResult result = answer_or(host.event_refusals, std::string(event), TREVN_OK);
        if (result == TREVN_OK) host.event_subscriptions.push_back({event, callback, context});
        return result;
    }
    // Events the plugin publishes are accepted and dropped; they do not come back to its own
    // subscriptions.
    static TrevnResult publish(TrevnPlugin*, const char*, const void*) { return TREVN_OK; }
};

FakeOverlayHost::FakeOverlayHost() {
    // Set before the table is handed over, since its functions reach this object through it.
    g_current = this;
    game.size = sizeof game;
    game.build = "eu4-double-win64";
    table.size = sizeof table;
    table.api_version = TREVN_HOST_API_VERSION;
    table.version = "1.27.0";
    table.game = &game;
    table.log = OverlayHostSlots::log;
    table.plugin_dir = OverlayHostSlots::plugin_dir;
    table.data_dir = OverlayHostSlots::data_dir;
    table.hook_function_at = OverlayHostSlots::hook_function_at;
    table.replace_import = OverlayHostSlots::replace_import;
    table.remove = OverlayHostSlots::remove;
    table.setting_bool = OverlayHostSlots::setting_bool;
    table.setting_int = OverlayHostSlots::setting_int;
    table.setting_float = OverlayHostSlots::setting_float;
    table.setting_string = OverlayHostSlots::setting_string;
    table.subscribe_setting = OverlayHostSlots::subscribe_setting;
    table.register_service = OverlayHostSlots::register_service;
    table.get_service = OverlayHostSlots::get_service;
    table.subscribe = OverlayHostSlots::subscribe;
    table.publish = OverlayHostSlots::publish;
    // The table the plugin keeps from its load on; the tests that do not load still log.
    trevn::keep_host(&table, kOwnHandle);
}

FakeOverlayHost::~FakeOverlayHost() {
    // The plugin lets go of the table first; a log call through it after g_current is null would
    // have no host to write to.
    trevn::forget_host();
    g_current = nullptr;
}

TrevnResult FakeOverlayHost::load() {
    return trevn::load_plugin(&table, kOwnHandle);
}

std::vector<std::string> FakeOverlayHost::lines() const {
    const std::lock_guard hold(lock_);
    // A copy made under the lock, so the caller can go through it while other threads still log.
    return lines_;
}

void FakeOverlayHost::clear_lines() {
    const std::lock_guard hold(lock_);
    lines_.clear();
}

void FakeOverlayHost::change_setting(TrevnSetting id) {
    // Goes over a copy, because a callback may subscribe again and so move the vector's elements.
    // Subscriptions added meanwhile are first called at the next change.
    for (const SettingSubscription& subscription : std::vector(setting_subscriptions)) {
        if (subscription.id == id) subscription.callback(id, subscription.context);
    }
}

void FakeOverlayHost::publish(const std::string& event) {
    // Over a copy for the same reason as in change_setting(). Callbacks get null as the event's
    // data.
    for (const EventSubscription& subscription : std::vector(event_subscriptions)) {
        if (subscription.event == event) {
            subscription.callback(event.c_str(), nullptr, subscription.context);
        }
    }
}

}  // namespace overlay::testing
