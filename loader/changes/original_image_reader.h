#pragma once
#include <cstddef>
#include <cstdint>

#include "core/image/image_reader.h"

namespace trevn {

class ChangeRegistry;

// Reads the running game image as it shipped: where changes are in place, the bytes they
// replaced are read instead of the memory.
class OriginalImageReader : public ImageReader {
public:
    OriginalImageReader(ChangeRegistry& registry, std::uint64_t base)
        : registry_(&registry), base_(base) {}
    bool read(std::uint32_t rva, void* out, std::size_t size) override;
    std::uint64_t image_base() override { return base_; }

private:
    ChangeRegistry* registry_;  // not owned
    std::uint64_t base_;
};

}  // namespace trevn
