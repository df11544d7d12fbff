/*
 * Serves reads at an offset from the image base through the registry's read_original.
 */
#include "loader/changes/original_image_reader.h"

#include "loader/changes/change_registry.h"

namespace trevn {

bool OriginalImageReader::read(std::uint32_t rva, void* out, std::size_t size) {
    return registry_->read_original(reinterpret_cast<const void*>(base_ + rva), out, size);
}

}  // namespace trevn
