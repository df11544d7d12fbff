/*
 * Finds the version resource in the bytes of a Windows executable without loading it.
 * find_version_resource walks from the DOS header to the PE headers, takes the resource directory
 * and the section table from there, and then descends the resource tree by type, name and language
 * to a data entry. The headers give memory addresses, so file_offset maps them through the section
 * table, while directory_entry makes one step down the tree. A step that does not fit ends the
 * search with none.
 */
#include "manager/environment/pe_resources.h"

#include <cstdint>
#include <vector>

#include "core/image/le_bytes.h"

namespace trevn {
namespace {

constexpr std::uint32_t kVersionType = 16;  // RT_VERSION
constexpr std::uint32_t kVersionId = 1;
constexpr std::uint32_t kSubdirectory = 0x80000000u;

// A PE file's bytes with every read checked against their end.
class PeFile {
public:
    explicit PeFile(std::string_view bytes) : bytes_(bytes) {}

    bool has(std::uint64_t offset, std::uint64_t length) const {
        // The length is compared with what is left after the offset, because offset + length could
        // wrap around for large values.
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }
    const std::uint8_t* at(std::uint64_t offset) const {
        return reinterpret_cast<const std::uint8_t*>(bytes_.data()) + offset;
    }
    std::uint16_t u16(std::uint64_t offset) const {
        // A read past the end gives 0 instead of failing; a caller that must tell the two apart
        // asks has() first.
        return has(offset, 2) ? load_u16(at(offset)) : 0;
    }
    std::uint32_t u32(std::uint64_t offset) const {
        return has(offset, 4) ? load_u32(at(offset)) : 0;
    }
    std::string_view view(std::uint64_t offset, std::uint64_t length) const {
        return bytes_.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
    }

private:
    std::string_view bytes_;
};

struct Section {
    std::uint32_t address = 0;
    std::uint32_t span = 0;  // in memory
    std::uint32_t raw_offset = 0;
    std::uint32_t raw_size = 0;
};

// The file offset of `length` bytes at an rva, when they lie in one section's raw data.
std::optional<std::uint64_t> file_offset(const PeFile& file, const Section* sections,
                                         std::uint16_t count, std::uint32_t rva,
                                         std::uint64_t length) {
    for (std::uint16_t i = 0; i < count; ++i) {
        const Section& s = sections[i];
        if (rva < s.address || rva - s.address >= s.span) continue;
        const std::uint64_t inside = rva - s.address;
        // A section may span more memory than the file stores, and that rest has no file offset.
        // With address 0x1000 and raw_offset 0x400, rva 0x1010 maps to 0x410.
        if (inside + length > s.raw_size) return std::nullopt;
        const std::uint64_t offset = std::uint64_t{s.raw_offset} + inside;
        if (!file.has(offset, length)) return std::nullopt;
        return offset;
    }
    return std::nullopt;
}

// The entry of a resource directory with a numeric id (the first one for id 0xFFFFFFFF),
// as its offset within the resource section; none when it is not there.
std::optional<std::uint32_t> directory_entry(const PeFile& file, std::uint64_t root,
                                             std::uint64_t root_size, std::uint32_t directory,
                                             std::uint32_t id, bool want_subdirectory) {
    if (std::uint64_t{directory} + 16 > root_size) return std::nullopt;
    const std::uint64_t base = root + directory;
    const std::uint32_t named = file.u16(base + 12);
    const std::uint32_t ids = file.u16(base + 14);
    // Entries with text names come before those with numeric ids, so the search starts behind
    // them.
    for (std::uint32_t i = named; i < named + ids; ++i) {
        const std::uint64_t entry = base + 16 + std::uint64_t{i} * 8;
        if (entry + 8 > root + root_size) return std::nullopt;
        const std::uint32_t name = file.u32(entry);
        const std::uint32_t target = file.u32(entry + 4);
        if (id != 0xFFFFFFFFu && name != id) continue;
        // The first matching entry decides: if it is of the wrong kind, no later one is tried.
        if (((target & kSubdirectory) != 0) != want_subdirectory) return std::nullopt;
        return target & ~kSubdirectory;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string_view> find_version_resource(std::string_view pe_file) {
    const PeFile file(pe_file);
    if (!file.has(0, 64) || file.u16(0) != 0x5A4D) return std::nullopt;
    const std::uint64_t nt = file.u32(60);
    // 24 bytes cover the 4-byte signature and the 20-byte file header that the next reads use.
    if (!file.has(nt, 24) || file.u32(nt) != 0x00004550) return std::nullopt;
    const std::uint16_t section_count = file.u16(nt + 6);
    const std::uint16_t optional_size = file.u16(nt + 20);
    const std::uint64_t optional = nt + 24;
    const std::uint16_t magic = file.u16(optional);
    std::uint64_t directories = 0;
    std::uint32_t directory_count = 0;
    // The 64-bit optional header (0x20B) has wider fields than the 32-bit one (0x10B), so its
    // directory list starts 16 bytes later.
    if (magic == 0x20B) {
        directory_count = file.u32(optional + 108);
        directories = optional + 112;
    } else if (magic == 0x10B) {
        directory_count = file.u32(optional + 92);
        directories = optional + 96;
    } else {
        return std::nullopt;
    }
    // The resource directory is the third entry of 8 bytes, at bytes 16 to 23 of the list, so the
    // list needs more than two entries and 24 bytes inside the optional header.
    if (directory_count <= 2 || directories + 24 > optional + optional_size) return std::nullopt;
    const std::uint32_t resource_rva = file.u32(directories + 16);
    const std::uint32_t resource_size = file.u32(directories + 20);

    const std::uint64_t section_table = optional + optional_size;
    if (!file.has(section_table, std::uint64_t{section_count} * 40)) return std::nullopt;
    std::vector<Section> sections(section_count);
    for (std::uint16_t i = 0; i < section_count; ++i) {
        const std::uint64_t at = section_table + std::uint64_t{i} * 40;
        const std::uint32_t virtual_size = file.u32(at + 8);
        sections[i].address = file.u32(at + 12);
        sections[i].raw_size = file.u32(at + 16);
        sections[i].raw_offset = file.u32(at + 20);
        // A virtual size of 0 falls back to the raw size; a span of 0 would hide the section from
        // file_offset.
        sections[i].span = virtual_size != 0 ? virtual_size : sections[i].raw_size;
    }

    const auto root =
        file_offset(file, sections.data(), section_count, resource_rva, resource_size);
    if (!root || resource_size == 0) return std::nullopt;
    // Type, then name, then language: three levels, the last one pointing at a data entry.
    const auto type = directory_entry(file, *root, resource_size, 0, kVersionType, true);
    if (!type) return std::nullopt;
    const auto name = directory_entry(file, *root, resource_size, *type, kVersionId, true);
    if (!name) return std::nullopt;
    const auto language = directory_entry(file, *root, resource_size, *name, 0xFFFFFFFFu, false);
    if (!language || std::uint64_t{*language} + 16 > resource_size) return std::nullopt;
    // The data entry holds an rva of the image, unlike the directory offsets, which count from the
    // root; it needs its own mapping and may lie in another section.
    const std::uint32_t data_rva = file.u32(*root + *language);
    const std::uint32_t data_size = file.u32(*root + *language + 4);
    const auto data = file_offset(file, sections.data(), section_count, data_rva, data_size);
    if (!data) return std::nullopt;
    // The view borrows the caller's bytes and must not outlive them.
    return file.view(*data, data_size);
}

}  // namespace trevn
