#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/image/image_reader.h"

namespace trevn {

// How many bytes of an import's name are read: a name that does not end within them comes back
// as its first this many bytes. No module is found by such a name, whatever follows.
inline constexpr std::size_t kImportNameReadLimit = 4096;

// The names of the modules a 64-bit PE image imports through its import directory, in table
// order, as written (case kept). Delay-loaded modules are not among them: a missing one does
// not stop the image from loading. An image without an import directory answers an empty
// list. A name too long for the loader to look up is listed like any other, so that the
// names after it are read too. On failure answers nothing with the section reader's reason,
// "cannot read the import table" or "the import table is damaged" (an empty name, or one that
// runs into bytes the image does not hold) in `error`; on success `error` is cleared.
std::optional<std::vector<std::string>> read_imported_modules(ImageReader* reader,
                                                              std::string& error);

}  // namespace trevn
