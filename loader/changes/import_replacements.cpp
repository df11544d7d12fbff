#include <cstring>

#include "core/base/utf8.h"
#include "loader/changes/argument_probes.h"
#include "loader/changes/change_registry.h"
#include "loader/changes/import_slots.h"

namespace trevn {

ChangeStatus ChangeRegistry::replace_import(uint32_t owner, const void* module, const char* dll,
                                            const char* function, uint64_t replacement,
                                            uint64_t* original_cell, uint64_t* id_cell) {
    if (module == nullptr || dll == nullptr || function == nullptr || replacement == 0 ||
        original_cell == nullptr)
        return change_status::invalid_argument;
    std::string dll_name;
    std::string function_name;
    if (!copy_c_string(dll, dll_name) || !copy_c_string(function, function_name) ||
        !probe_writable(original_cell) || !probe_writable(id_cell))
        return change_status::invalid_argument;

    const TableHold held = hold();
    if (const ChangeStatus status = check_owner(held, owner)) return status;
    // The names are the caller's bytes; the label goes into log lines, counters and crash
    // reports, which must stay valid UTF-8.
    const std::string label =
        "import replacement " + valid_utf8(dll_name) + "!" + valid_utf8(function_name);
    const ImportSlot found = find_import_slot(module, dll_name, function_name);
    switch (found.lookup) {
        case ImportLookup::found:
            break;
        case ImportLookup::unreadable:
            return change_status::invalid_argument;
        case ImportLookup::no_imports:
            return report(held, owner, change_status::not_found,
                          label + ": the image has no imports");
        case ImportLookup::not_imported:
            return report(held, owner, change_status::not_found, label + ": not imported");
    }

    ChangeSite* site = find_site(held, found.slot, ChangeKind::import_replacement);
    if (const ChangeStatus status = check_overlap(held, owner, site, found.slot, 8,
                                                  ChangeKind::import_replacement, label, nullptr))
        return status;
    if (site == nullptr || site->chain.empty()) {
        // The slot's value now is the one to lead on to and to put back: the game (or the
        // system) may have rebound it since an emptied site saved it.
        uint64_t original = 0;
        if (!copy_original_bytes(held, reinterpret_cast<const void*>(found.slot), &original, 8))
            return change_status::invalid_argument;
        if (site == nullptr) site = add_site(held, found.slot, ChangeKind::import_replacement, 8);
        std::memcpy(site->saved.data(), &original, 8);
        site->original_entry = original;
    }
    return add_change(held, owner, site, ChangeKind::import_replacement, replacement, {}, label,
                      original_cell, id_cell, nullptr, 0, 0, nullptr);
}

}  // namespace trevn
