#pragma once
// Where a module's import address table holds the pointer to an imported function.
#include <cstdint>
#include <string_view>

namespace trevn {

enum class ImportLookup {
    found,
    unreadable,    // no readable PE32+ image at the module's address
    no_imports,    // the image has no import directory
    not_imported,  // no descriptor of that DLL imports that function by name
};

struct ImportSlot {
    ImportLookup lookup = ImportLookup::unreadable;
    uint64_t slot = 0;  // the address-table entry, when found
};

// The slot of `dll`!`function` in the image loaded at `module`: the DLL's name compared
// without regard to ASCII case, the function's exactly; imports by ordinal are passed over.
// Every structure is looked at before it is read, so a damaged image answers, never faults.
ImportSlot find_import_slot(const void* module, std::string_view dll, std::string_view function);

}  // namespace trevn
