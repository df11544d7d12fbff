#pragma once
// The 17 functions of the system version library, forwarded to its copy in the system
// folder.
#include <windows.h>

#include <cstddef>

namespace trevn {

inline constexpr size_t kVersionExportCount = 17;
// In ordinal order: the export directory gives them the ordinals 1 to 17.
extern const char* const kVersionExportNames[kVersionExportCount];

// The system folder's copy of the version library, loaded once and never freed; null when
// it cannot be loaded or when loading it would give back this very module.
HMODULE system_version_library();

// The system function behind export `index` (0-based), cached; null when it cannot be had.
void* system_version_function(size_t index);

// `loaded`, unless it is `self`: then the reference the load took is dropped and null is
// answered, so that a forwarder never binds to the loader itself.
HMODULE unless_self(HMODULE loaded, HMODULE self);
// The address of the module's export, unless it lies inside `self`.
void* export_outside(HMODULE module, const char* name, HMODULE self);

}  // namespace trevn
