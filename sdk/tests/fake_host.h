#pragma once
// A host table for the SDK's tests: every slot records its call and answers what the test
// scripted. One fake is current at a time (the slots are plain C functions that only get a
// handle); it is made the plugin's table by load(), and forgotten again when it goes.
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "trevn/trevn.h"

namespace trevn::testing {

inline TrevnPlugin* const kOwnHandle = reinterpret_cast<TrevnPlugin*>(0x1000);
inline TrevnPlugin* const kModuleHandle = reinterpret_cast<TrevnPlugin*>(0x2000);

struct LoggedLine {
    TrevnPlugin* handle;
    TrevnLogLevel level;
    std::string text;
};

// One call of a slot other than log: its name, the handle, and what identifies the call
// (a symbol or setting id, a change id, a name).
struct HostCall {
    std::string slot;
    TrevnPlugin* handle;
    uint64_t number = 0;
    std::string text;
};

struct Subscription {
    std::string event;
    TrevnEventFn callback;
    void* context;
};

struct SettingSubscription {
    TrevnSetting id;
    TrevnSettingFn callback;
    void* context;
};

class FakeHost {
public:
    FakeHost();
    ~FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    // Runs trevn::load_plugin with this table and kOwnHandle; the test plugin's load() runs
    // whatever on_load holds (see test_plugin.h).
    TrevnResult load();

    TrevnHost table{};
    TrevnGameInfo game{};

    // Scripted answers. A slot without an entry in results answers 0.
    std::map<std::string, TrevnResult> results;
    std::map<TrevnSymbol, void*> addresses;
    std::map<std::pair<TrevnSymbol, std::string>, uint64_t> values;
    std::map<TrevnSetting, int64_t> setting_ints;
    std::map<TrevnSetting, double> setting_floats;
    std::map<TrevnSetting, const char*> setting_strings;
    const void* service = nullptr;
    const wchar_t* folder = L"C:\\game\\trevn\\data\\sample";
    // What a change slot writes into the original or previous cell on success, and the
    // change id it hands out (counting up from there). On a refusal it writes
    // written_on_refusal (as loaders of 1.25.0 and older could) and change id 0.
    void* written_original = reinterpret_cast<void*>(0xABC0);
    void* written_on_refusal = nullptr;
    uint64_t next_change = 100;
    bool hand_out_no_id = false;
    // Runs inside a change slot, before it answers (to act while a hook object is busy).
    void (*during_change)() = nullptr;

    // Recorded, under lock for the threads of the guard's tests.
    std::vector<LoggedLine> lines() const;
    std::vector<HostCall> calls;
    std::vector<Subscription> subscriptions;
    std::vector<SettingSubscription> setting_subscriptions;
    // The original cell each change slot was given, in call order.
    std::vector<void**> original_cells;

    // How many calls of one slot were recorded.
    size_t count(const std::string& slot) const;

    static FakeHost& current();

private:
    friend struct Slots;
    mutable std::mutex lock_;
    std::vector<LoggedLine> lines_;
};

}  // namespace trevn::testing
