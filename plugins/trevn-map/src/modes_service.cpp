/*
 * Implements the calls of the map-mode function table that plugins use, turning handles and raw
 * arrays into checked work on the shared registry. A handle is looked up among the registered
 * records before it is used, and failures come back as result codes. Colours and show requests
 * read the session generation first and hand it to the registry, which drops work that outlived
 * its session.
 */
#include "modes_service.h"

#include <cstring>
#include <memory>
#include <new>

#include "legends.h"
#include "map_state.h"

namespace trevn_map {
namespace {

// A session's colours may hold this many entries while its province count is unknown.
constexpr uint32_t kMostColoursUnknownCount = 1048576;

}  // namespace

// Usable on a record that has not passed registration: the size is checked before the id is read,
// and at most 98 bytes are scanned for the NUL. The characters themselves are not checked.
std::string logged_mode_id(const TrevnMapModeInfo* info) {
    if (info == nullptr) return "(null)";
    if (info->size < sizeof(TrevnMapModeInfo)) return "(unchecked)";
    if (info->id == nullptr) return "(null)";
    const size_t length = strnlen(info->id, 98);
    if (length == 98) return "(unchecked)";
    return std::string(info->id, length);
}

TrevnResult register_mode(const TrevnMapModeInfo* info, TrevnMapMode** out) {
    MapState& state = map_state();
    const trevn::Host host;
    try {
        // Tested before the arguments, so info may still be null here; logged_mode_id copes with
        // that.
        if (state.refused.load()) {
            host.log(TREVN_LOG_WARNING,
                     "register_mode {}: refused, another loader of map modes runs (eu4agent.dll)",
                     logged_mode_id(info));
            return TREVN_ERROR_UNSUPPORTED;
        }
        if (info == nullptr || out == nullptr) {
            host.log(TREVN_LOG_WARNING, "register_mode {}: info or out is NULL",
                     logged_mode_id(info));
            return TREVN_ERROR_INVALID_ARGUMENT;
        }
        const Registration made = state.registry.register_mode(*info, state.utf8);
        if (made.result != TREVN_OK) {
            host.log(TREVN_LOG_WARNING, "register_mode {}: {}", logged_mode_id(info), made.reason);
            return made.result;
        }
        *out = made.record->handle();
        host.log(TREVN_LOG_INFO, "mode {} borrows map mode {} (tab {})", made.record->id,
                 made.record->number, made.record->tab);
        return TREVN_OK;
    } catch (const std::bad_alloc&) {
        return TREVN_ERROR_OUT_OF_MEMORY;
    } catch (...) {
        return TREVN_ERROR_INTERNAL;
    }
}

TrevnResult set_colors(TrevnMapMode* mode, const uint32_t* colors, uint32_t count) {
    MapState& state = map_state();
    ModeRecord* record = state.registry.registered(mode);
    if (record == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    // The generation is read before store_checked_colours tests for a session, so a session ending
    // at any point after that makes the store fail.
    return store_checked_colours(*record, colors, count, state.registry.generation());
}

TrevnResult store_checked_colours(ModeRecord& mode, const uint32_t* colors, uint32_t count,
                                  uint64_t generation) {
    MapState& state = map_state();
    ModeRecord* record = &mode;
    if (!state.in_session.load(std::memory_order_acquire)) return TREVN_ERROR_WRONG_PHASE;
    const auto provinces = static_cast<uint32_t>(state.province_count.load());
    // A null array with count 0 is accepted and stores an empty set of colours.
    if (colors == nullptr && count > 0) return TREVN_ERROR_INVALID_ARGUMENT;
    // With 5000 provinces a count of 5001 is refused and 4000 is accepted; the fixed cap applies
    // only while the province count is 0.
    if (provinces > 0 ? count > provinces : count > kMostColoursUnknownCount) {
        return TREVN_ERROR_INVALID_ARGUMENT;
    }
    try {
        // Filled apart from the record, so a bad value at any index leaves the mode's earlier
        // colours in place.
        auto colours = std::make_shared<Colors>();
        colours->values.resize(count);
        bool every_province = true;
        for (uint32_t id = 0; id < count; ++id) {
            const uint32_t value = colors[id];
            // The top byte decides: 0x00FF8000 is kept as a colour, 0xFF123456 becomes kUnpainted
            // whatever its lower bytes, and 0x80FF8000 refuses the whole array.
            const uint32_t top = value >> 24;
            if (top == 0x00) {
                colours->values[id] = value;
            } else if (top == 0xFF) {
                colours->values[id] = kUnpainted;
                // Entry 0 is skipped because it is overwritten below and must not stop the set
                // from being complete.
                if (id > 0) every_province = false;
            } else {
                return TREVN_ERROR_INVALID_ARGUMENT;
            }
        }
        // Province id 0 is the game's dummy entry: never painted.
        if (count > 0) colours->values[0] = kUnpainted;
        colours->complete = provinces > 0 && count == provinces && every_province;
        // Fails when the session ended while the array was being built.
        if (!state.registry.store_colours(*record, std::move(colours), generation)) {
            return TREVN_ERROR_WRONG_PHASE;
        }
        return TREVN_OK;
    } catch (...) {
        return TREVN_ERROR_OUT_OF_MEMORY;
    }
}

const char* mode_id_of_number(int32_t number) {
    const ModeRecord* record = map_state().registry.borrower(number);
    // The pointer stays valid after the call, since a record's id is fixed and the record is not
    // freed.
    return record != nullptr ? record->id.c_str() : nullptr;
}

TrevnMapMode* shown_mode() {
    ModeRecord* shown = map_state().shown.load(std::memory_order_acquire);
    return shown != nullptr ? shown->handle() : nullptr;
}

const char* mode_id(TrevnMapMode* mode) {
    const ModeRecord* record = map_state().registry.registered(mode);
    return record != nullptr ? record->id.c_str() : nullptr;
}

// Only records the request: TREVN_OK means it was handed over, not that the map has changed. The
// frame step takes it later.
TrevnResult show_mode(TrevnMapMode* mode) {
    MapState& state = map_state();
    if (state.refused.load()) return TREVN_ERROR_UNSUPPORTED;
    ModeRecord* record = state.registry.registered(mode);
    if (record == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    // Read before the session test on purpose. In the other order a session could end between the
    // two, and the request would carry the new generation and survive.
    const uint64_t generation = state.registry.generation();
    if (!state.in_session.load(std::memory_order_acquire)) return TREVN_ERROR_WRONG_PHASE;
    // A session that ended since the generation was read keeps nothing of this request.
    state.registry.request_show(*record, generation);
    return TREVN_OK;
}

const TrevnMapModesApi& modes_api() {
    // Filled by position, so the entries must keep the order of the struct's members; the size
    // comes first. The table is built once and its address stays the same.
    static const TrevnMapModesApi api = {
        sizeof(TrevnMapModesApi),
        &register_mode,
        &set_colors,
        &mode_id_of_number,
        &shown_mode,
        &mode_id,
        &show_mode,
        &set_legend,
    };
    return api;
}

}  // namespace trevn_map
