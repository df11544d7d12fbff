/*
 * Implements the fake host behind a table of plain function pointers. Those functions take no
 * pointer to the fake, so they find it through g_current, which the constructor sets and the
 * destructor clears; only one FakeGameHost can therefore exist at a time. Logs and events are
 * stored under lock_, and the getters return copies. Symbols, hooks and services are answered from
 * the public maps, which a test fills before the plugin asks.
 */
#include "fake_game_host.h"

#include <cassert>
#include <cstring>

#include "allocation_hook.h"
#include "sdk/host_state.h"
#include "trevn/trevn.hpp"

namespace trevn_game::testing {
namespace {

FakeGameHost* g_current = nullptr;

// Each word is five characters wide, so that the texts of recorded lines start in the same column.
const char* level_word(TrevnLogLevel level) {
    switch (level) {
        case TREVN_LOG_DEBUG:
            return "debug";
        case TREVN_LOG_INFO:
            return "info ";
        case TREVN_LOG_WARNING:
            return "WARN ";
        default:
            return "ERROR";
    }
}

}  // namespace

// Outside the unnamed namespace because the header's friend declaration names this very type; one
// inside would be a different type without access to lock_.
struct GameHostSlots {
    static FakeGameHost& host() {
        assert(g_current != nullptr);
        return *g_current;
    }
    static void log(TrevnPlugin*, TrevnLogLevel level, const char* text) {
        // Declared first and so destroyed last, it covers each allocation made below, the growth
        // of the vectors included.
        AllocationsUncounted loader_memory;
        if (text == nullptr) return;
        std::lock_guard hold(host().lock_);
        host().lines_.push_back(std::string(level_word(level)) + " " + text);
    }
    static TrevnResult publish(TrevnPlugin*, const char* event, const void* payload) {
        AllocationsUncounted loader_memory;
        Published entry{event, {}};
        if (payload != nullptr) {
            // A payload must begin with its own size as a uint32_t, counting that word too. A
            // player event says 24, so 24 bytes are copied and stay valid after the caller's
            // record is gone.
            uint32_t size = 0;
            std::memcpy(&size, payload, sizeof size);
            const auto* bytes = static_cast<const uint8_t*>(payload);
            entry.payload.assign(bytes, bytes + size);
        }
        std::lock_guard hold(host().lock_);
        host().published_.push_back(std::move(entry));
        return TREVN_OK;
    }
    static void* address_of(TrevnPlugin*, TrevnSymbol symbol) {
        auto found = host().addresses.find(symbol);
        return found == host().addresses.end() ? nullptr : found->second;
    }
    static TrevnResult symbol_value(TrevnPlugin*, TrevnSymbol symbol, const char* name,
                                    uint64_t* value) {
        auto found = host().values.find({symbol, name});
        // An unknown symbol leaves *value untouched.
        if (found == host().values.end()) return TREVN_ERROR_NOT_DECLARED;
        *value = found->second;
        return TREVN_OK;
    }
    static TrevnResult hook_function(TrevnPlugin*, TrevnSymbol function, void*, void** original,
                                     uint64_t* change) {
        AllocationsUncounted loader_memory;
        FakeGameHost& fake = host();
        // A refused hook gets change 0, no original, and no place in hooked. An explicit TREVN_OK
        // entry counts as no refusal.
        auto refused = fake.hook_results.find(function);
        if (refused != fake.hook_results.end() && refused->second != TREVN_OK) {
            *change = 0;
            return refused->second;
        }
        // Recorded before the id is formed, so the first hook gets 101 and the second 102. A
        // symbol missing from originals yields a null original.
        fake.hooked.push_back(function);
        *original = fake.originals[function];
        *change = 100 + fake.hooked.size();
        return TREVN_OK;
    }
    static TrevnResult remove(TrevnPlugin*, uint64_t) { return TREVN_OK; }
    static const void* get_service(TrevnPlugin*, const char* name, uint32_t version) {
        const auto found = host().offered.find({name, version});
        return found != host().offered.end() ? found->second : nullptr;
    }
    static TrevnResult register_service(TrevnPlugin*, const char* name, uint32_t version,
                                        const void* table) {
        AllocationsUncounted loader_memory;
        FakeGameHost& fake = host();
        // Recorded even when register_result is a failure. A registered service does not become
        // visible to get_service, which looks only in offered.
        fake.services.push_back({name, version});
        fake.service_table = table;
        return fake.register_result;
    }
};

FakeGameHost::FakeGameHost() {
    assert(g_current == nullptr);
    g_current = this;
    game.size = sizeof game;
    game.image_base = reinterpret_cast<const void*>(0x140000000);
    table.size = sizeof table;
    table.api_version = TREVN_HOST_API_VERSION;
    table.version = "1.27.0";
    table.game = &game;
    table.log = &GameHostSlots::log;
    table.publish = &GameHostSlots::publish;
    table.address_of = &GameHostSlots::address_of;
    table.symbol_value = &GameHostSlots::symbol_value;
    table.hook_function = &GameHostSlots::hook_function;
    table.remove = &GameHostSlots::remove;
    table.get_service = &GameHostSlots::get_service;
    table.register_service = &GameHostSlots::register_service;
    // Comes last, when the table is complete. The address of a member is handed over, so the
    // object must stay where it is.
    trevn::keep_host(&table, kOwnHandle);
}

FakeGameHost::~FakeGameHost() {
    // The host is forgotten before g_current is cleared, because a slot called with a null
    // g_current would fail its assert.
    trevn::forget_host();
    g_current = nullptr;
}

TrevnResult FakeGameHost::load() {
    return trevn::load_plugin(&table, kOwnHandle);
}

std::vector<std::string> FakeGameHost::lines() const {
    std::lock_guard hold(lock_);
    return lines_;
}

std::vector<Published> FakeGameHost::published() const {
    std::lock_guard hold(lock_);
    return published_;
}

std::vector<std::string> FakeGameHost::events() const {
    std::vector<std::string> names;
    // No lock is taken here: published() takes it, and a std::mutex must not be locked twice by
    // one thread.
    for (const Published& entry : published()) names.push_back(entry.event);
    return names;
}

size_t FakeGameHost::count_published(const std::string& event) const {
    size_t n = 0;
    for (const Published& entry : published()) n += entry.event == event ? 1 : 0;
    return n;
}

// Hooks and registered services stay recorded.
void FakeGameHost::clear_records() {
    std::lock_guard hold(lock_);
    lines_.clear();
    published_.clear();
}

}  // namespace trevn_game::testing
