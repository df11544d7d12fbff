/*
 * Stands in for the loader: a table of static functions that note each call in the current
 * FakeHost and answer from the values a test put there. The constructor makes the object current
 * and fills the table, load() hands that table to the SDK, and the destructor withdraws both. The
 * slots receive no object pointer, so they find their state through one global, which is why two
 * fakes cannot live at once. Slots that place changes share one routine, so they treat refusals
 * and ids alike.
 */
#include "sdk/tests/fake_host.h"

#include <cassert>
#include <cstring>

#include "sdk/host_state.h"
#include "trevn/trevn.hpp"

namespace trevn::testing {
namespace {

FakeHost* g_current = nullptr;

// Looks up with find rather than [], so asking about a slot adds no entry to the test's script.
TrevnResult result_of(FakeHost& fake, const std::string& slot) {
    auto found = fake.results.find(slot);
    return found == fake.results.end() ? TREVN_OK : found->second;
}

}  // namespace

// Stays outside the unnamed namespace because FakeHost befriends trevn::testing::Slots; moved
// inside, it would be another type and log could not reach lock_ and lines_.
struct Slots {
    static FakeHost& fake() { return FakeHost::current(); }
    // Appends without taking lock_, so the slots that record here must not run on several threads
    // at once; only log may.
    static void record(const char* slot, TrevnPlugin* self, uint64_t number = 0,
                       std::string text = {}) {
        fake().calls.push_back({slot, self, number, std::move(text)});
    }

    static TrevnResult change(const std::string& slot, TrevnPlugin* self, uint64_t number,
                              std::string text, void** original, uint64_t* change) {
        FakeHost& host = fake();
        host.calls.push_back({slot, self, number, std::move(text)});
        host.original_cells.push_back(original);
        // The call is already recorded and its result not yet looked up, so the callback sees this
        // call in count() and can still script its outcome.
        if (host.during_change != nullptr) host.during_change();
        TrevnResult result = result_of(host, slot);
        if (result != TREVN_OK) {
            // Written even when the value is null, so a refusal overwrites whatever the cell held.
            // This lets a test see whether place() puts a kept pointer back.
            if (original != nullptr) *original = host.written_on_refusal;
            *change = 0;
            return result;
        }
        // Ids advance only on a success that hands one out: starting from 100, a success, a
        // refusal and another success give 100, 0 and 101.
        if (original != nullptr) *original = host.written_original;
        *change = host.hand_out_no_id ? 0 : host.next_change++;
        return TREVN_OK;
    }

    // Kept apart from calls, so count("log") stays 0; a test reads these lines through lines().
    static void log(TrevnPlugin* self, TrevnLogLevel level, const char* text) {
        FakeHost& host = fake();
        std::lock_guard hold(host.lock_);
        host.lines_.push_back({self, level, text});
    }
    static const wchar_t* data_dir(TrevnPlugin* self) {
        record("data_dir", self);
        return fake().folder;
    }
    static TrevnResult hook_function(TrevnPlugin* self, TrevnSymbol function, void*,
                                     void** original, uint64_t* id) {
        return change("hook_function", self, function, "", original, id);
    }
    static TrevnResult redirect_call(TrevnPlugin* self, TrevnSymbol site, void*, void** previous,
                                     uint64_t* id) {
        return change("redirect_call", self, site, "", previous, id);
    }
    static TrevnResult swap_pointer(TrevnPlugin* self, TrevnSymbol slot, void*, void** previous,
                                    uint64_t* id) {
        return change("swap_pointer", self, slot, "", previous, id);
    }
    static TrevnResult replace_import(TrevnPlugin* self, const char* module, const char* function,
                                      void*, void** original, uint64_t* id) {
        return change("replace_import", self, 0, std::string(module) + "!" + function, original,
                      id);
    }
    static TrevnResult hook_function_at(TrevnPlugin* self, void* target, const void* expected,
                                        size_t expected_size, void*, void** original,
                                        uint64_t* id) {
        // Turns the expected-bytes arguments into text a test can compare: a null pointer with
        // size 0 gives "no expected bytes", while a size of 4 gives "4 expected byte(s)".
        std::string text = expected != nullptr || expected_size != 0
                               ? std::to_string(expected_size) + " expected byte(s)"
                               : "no expected bytes";
        return change("hook_function_at", self, reinterpret_cast<uintptr_t>(target), text, original,
                      id);
    }
    // The id is only noted, not matched against those handed out, so removing one twice shows up
    // as two calls.
    static TrevnResult remove(TrevnPlugin* self, uint64_t id) {
        record("remove", self, id);
        return result_of(fake(), "remove");
    }
    static TrevnResult begin_group(TrevnPlugin* self) {
        record("begin_group", self);
        return result_of(fake(), "begin_group");
    }
    static TrevnResult commit_group(TrevnPlugin* self) {
        record("commit_group", self);
        return result_of(fake(), "commit_group");
    }
    static void cancel_group(TrevnPlugin* self) { record("cancel_group", self); }
    static void* address_of(TrevnPlugin* self, TrevnSymbol symbol) {
        record("address_of", self, symbol);
        auto found = fake().addresses.find(symbol);
        return found == fake().addresses.end() ? nullptr : found->second;
    }
    static TrevnResult symbol_value(TrevnPlugin* self, TrevnSymbol symbol, const char* name,
                                    uint64_t* value) {
        record("symbol_value", self, symbol, name);
        // The answer depends on values alone; an entry for this slot in results has no effect. A
        // miss leaves the output untouched.
        auto found = fake().values.find({symbol, name});
        if (found == fake().values.end()) return TREVN_ERROR_NOT_DECLARED;
        *value = found->second;
        return TREVN_OK;
    }
    static bool setting_bool(TrevnPlugin* self, TrevnSetting id) {
        record("setting_bool", self, id);
        // Booleans share setting_ints with the integer settings, any nonzero number being true. An
        // id without a value is inserted as 0 and so reads as false.
        return fake().setting_ints[id] != 0;
    }
    static int64_t setting_int(TrevnPlugin* self, TrevnSetting id) {
        record("setting_int", self, id);
        return fake().setting_ints[id];
    }
    static double setting_float(TrevnPlugin* self, TrevnSetting id) {
        record("setting_float", self, id);
        return fake().setting_floats[id];
    }
    static const char* setting_string(TrevnPlugin* self, TrevnSetting id) {
        record("setting_string", self, id);
        // An id that was not scripted gives a null pointer, which detail::setting_string turns
        // into an empty string.
        return fake().setting_strings[id];
    }
    static TrevnResult subscribe_setting(TrevnPlugin* self, TrevnSetting id,
                                         TrevnSettingFn callback, void* context) {
        record("subscribe_setting", self, id);
        TrevnResult result = result_of(fake(), "subscribe_setting");
        // Only accepted subscriptions are kept, so a test that fires the stored callbacks cannot
        // reach one that was refused.
        if (result == TREVN_OK) fake().setting_subscriptions.push_back({id, callback, context});
        return result;
    }
    static TrevnResult register_service(TrevnPlugin* self, const char* name, uint32_t version,
                                        const void*) {
        record("register_service", self, version, name);
        return result_of(fake(), "register_service");
    }
    static const void* get_service(TrevnPlugin* self, const char* name, uint32_t version) {
        record("get_service", self, version, name);
        // The same pointer answers every name and version; what was asked for is visible only in
        // the recorded call.
        return fake().service;
    }
    static TrevnResult subscribe(TrevnPlugin* self, const char* event, TrevnEventFn callback,
                                 void* context) {
        record("subscribe", self, 0, event);
        TrevnResult result = result_of(fake(), "subscribe");
        if (result == TREVN_OK) fake().subscriptions.push_back({event, callback, context});
        return result;
    }
    static TrevnResult publish(TrevnPlugin* self, const char* event, const void*) {
        record("publish", self, 0, event);
        return result_of(fake(), "publish");
    }
    // On refusal the handle is nulled, and Host::module throws before it would use it.
    static TrevnResult module(TrevnPlugin* self, const char* name, TrevnPlugin** module) {
        record("module", self, 0, name);
        TrevnResult result = result_of(fake(), "module");
        *module = result == TREVN_OK ? kModuleHandle : nullptr;
        return result;
    }
};

FakeHost::FakeHost() {
    assert(g_current == nullptr);
    g_current = this;
    game.size = sizeof game;
    // A fixed base makes data addresses predictable: a scripted value of 0x10 comes out of
    // detail::data_address as 0x140000010.
    game.image_base = reinterpret_cast<const void*>(0x140000000);
    table.size = sizeof table;
    table.api_version = TREVN_HOST_API_VERSION;
    // Newer than 1.25.0, since minor 27 exceeds 25, so by default place() lets the slot write
    // straight into the hook's original. A test of the jump slots has to set an older version,
    // such as "1.25.0".
    table.version = "1.27.0";
    table.game = &game;
    table.log = &Slots::log;
    table.data_dir = &Slots::data_dir;
    table.hook_function = &Slots::hook_function;
    table.redirect_call = &Slots::redirect_call;
    table.swap_pointer = &Slots::swap_pointer;
    table.replace_import = &Slots::replace_import;
    table.hook_function_at = &Slots::hook_function_at;
    table.remove = &Slots::remove;
    table.begin_group = &Slots::begin_group;
    table.commit_group = &Slots::commit_group;
    table.cancel_group = &Slots::cancel_group;
    table.address_of = &Slots::address_of;
    table.symbol_value = &Slots::symbol_value;
    table.setting_bool = &Slots::setting_bool;
    table.setting_int = &Slots::setting_int;
    table.setting_float = &Slots::setting_float;
    table.setting_string = &Slots::setting_string;
    table.subscribe_setting = &Slots::subscribe_setting;
    table.register_service = &Slots::register_service;
    table.get_service = &Slots::get_service;
    table.subscribe = &Slots::subscribe;
    table.publish = &Slots::publish;
    table.module = &Slots::module;
}

FakeHost::~FakeHost() {
    // The SDK keeps a pointer to this object's table, which would dangle once the members are
    // destroyed. Clearing it does no harm when load() was never called.
    forget_host();
    g_current = nullptr;
}

// The SDK keeps the table's address, not a copy, so changes a test makes to the table after
// loading take effect at the next call.
TrevnResult FakeHost::load() {
    return load_plugin(&table, kOwnHandle);
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on logging.
std::vector<LoggedLine> FakeHost::lines() const {
    std::lock_guard hold(lock_);
    return lines_;
}

size_t FakeHost::count(const std::string& slot) const {
    size_t n = 0;
    for (const HostCall& call : calls) n += call.slot == slot ? 1 : 0;
    return n;
}

FakeHost& FakeHost::current() {
    assert(g_current != nullptr);
    return *g_current;
}

}  // namespace trevn::testing
