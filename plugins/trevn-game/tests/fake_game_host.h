#pragma once
// A host table for the game plugin's tests: it records log lines and published events (with
// a copy of each payload's bytes), answers symbols from maps, and hooks a function by handing
// out the test's own function as the original. Made the plugin's table while it lives.
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "trevn/trevn.h"

namespace trevn_game::testing {

inline TrevnPlugin* const kOwnHandle = reinterpret_cast<TrevnPlugin*>(0x1000);

struct Published {
    std::string event;
    std::vector<uint8_t> payload;  // the bytes the payload's size word covers; empty for none

    template <class T>
    T as() const {
        T record{};
        if (payload.size() >= sizeof record) std::memcpy(&record, payload.data(), sizeof record);
        return record;
    }
};

class FakeGameHost {
public:
    FakeGameHost();
    ~FakeGameHost();
    FakeGameHost(const FakeGameHost&) = delete;
    FakeGameHost& operator=(const FakeGameHost&) = delete;

    // Runs trevn_plugin_load's body (the TrevnGame object's load) with this table.
    TrevnResult load();

    TrevnHost table{};
    TrevnGameInfo game{};
    std::map<TrevnSymbol, void*> addresses;
    std::map<std::pair<TrevnSymbol, std::string>, uint64_t> values;
    // What hook_function writes as the original of a symbol, and its answer (0 unless set).
    std::map<TrevnSymbol, void*> originals;
    std::map<TrevnSymbol, TrevnResult> hook_results;
    TrevnResult register_result = TREVN_OK;
    // The services get_service finds (other plugins' and the loader's).
    std::map<std::pair<std::string, uint32_t>, const void*> offered;

    // Recorded under a lock: other threads publish and log too.
    std::vector<std::string> lines() const;  // "info  text", "WARN  text", ...
    std::vector<Published> published() const;
    std::vector<std::string> events() const;  // the names of published()
    size_t count_published(const std::string& event) const;
    std::vector<TrevnSymbol> hooked;  // symbol ids, in order
    std::vector<std::pair<std::string, uint32_t>> services;
    const void* service_table = nullptr;
    void clear_records();

private:
    friend struct GameHostSlots;
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
    std::vector<Published> published_;
};

}  // namespace trevn_game::testing
