#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/image/image_reader.h"

namespace trevn {

// The kind of a piece of image memory; also the `memory` key of symbols.toml.
enum class MemoryKind : std::uint8_t { code = 0, read = 1, write = 2 };

// "code", "read", "write", or "?" for any other value.
const char* memory_kind_name(MemoryKind kind);

struct ImageSection {
    std::string name;  // up to the first NUL of the 8-byte field
    std::uint32_t rva = 0;
    std::uint32_t size = 0;  // VirtualSize, or SizeOfRawData when VirtualSize is 0
    std::uint32_t characteristics = 0;
    MemoryKind kind = MemoryKind::read;
};

struct ImageSections {
    ImageReader* reader = nullptr;  // not owned
    std::uint32_t size_of_image = 0;
    std::uint32_t export_rva = 0;
    std::uint32_t export_size = 0;
    std::vector<ImageSection> sections;

    // The first section holding the whole range [rva, rva + size); a size of 0 counts as 1.
    const ImageSection* find_section(std::uint32_t rva, std::uint32_t size) const;
    // The RVA of the export of exactly this name. No RVA and an empty error: no such export.
    // No RVA and an error: the export table is unreadable or damaged, or the export is
    // forwarded to another module.
    std::optional<std::uint32_t> find_export(const std::string& name, std::string& error) const;
};

// Reads the PE32+ headers and the section table through the reader. On failure answers
// nothing with "not a 64-bit PE image" or "cannot read the section table" in `error`;
// on success `error` is cleared.
std::optional<ImageSections> read_image_sections(ImageReader* reader, std::string& error);

}  // namespace trevn
