#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/image/image_reader.h"

namespace trevn {

// The names of the modules a 64-bit PE image imports through its import directory, in table
// order, as written (case kept). Delay-loaded modules are not among them: a missing one does
// not stop the image from loading. An image without an import directory answers an empty
// list. On failure answers nothing with the section reader's reason, "cannot read the
// import table" or "the import table is damaged" in `error`; on success `error` is cleared.
std::optional<std::vector<std::string>> read_imported_modules(ImageReader* reader,
                                                              std::string& error);

}  // namespace trevn
