/*
 * Parses the headers of a 64-bit PE image through an ImageReader and answers lookups on the
 * result. read_image_sections checks the signatures, notes the export directory and copies the
 * section table into an ImageSections. That result keeps the reader's pointer, so the reader must
 * outlive any find_export call, which reads the image anew each time; find_section needs only the
 * copied table. An empty result from find_export means a failure when the error has text, and
 * simply no such export when it is empty.
 */
#include "core/image/pe_image.h"

#include "core/image/le_bytes.h"

namespace trevn {
namespace {

constexpr std::uint16_t kDosSignature = 0x5A4D;
constexpr std::uint32_t kPeSignature = 0x00004550;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::uint32_t kExecutable = 0x20000000;
constexpr std::uint32_t kWritable = 0x80000000;
// Far beyond any real image; a bigger count means the directory is garbage, and reading
// the tables would only cost memory.
constexpr std::uint32_t kMaxExportNames = 0x100000;

// The order matters: a section both executable and writable counts as code.
MemoryKind kind_of(std::uint32_t characteristics) {
    if (characteristics & kExecutable) return MemoryKind::code;
    if (characteristics & kWritable) return MemoryKind::write;
    return MemoryKind::read;
}

}  // namespace

const char* memory_kind_name(MemoryKind kind) {
    switch (kind) {
        case MemoryKind::code:
            return "code";
        case MemoryKind::read:
            return "read";
        case MemoryKind::write:
            return "write";
    }
    return "?";
}

std::optional<ImageSections> read_image_sections(ImageReader* reader, std::string& error) {
    // The reason for every early return up to the section table, where it is replaced.
    error = "not a 64-bit PE image";
    if (!reader) return std::nullopt;

    std::uint8_t dos[64];
    if (!reader->read(0, dos, sizeof dos) || load_u16(dos) != kDosSignature) return std::nullopt;
    const auto e_lfanew = static_cast<std::int32_t>(load_u32(dos + 60));
    if (e_lfanew < 0) return std::nullopt;

    std::uint8_t nt[kNtHeadersSize];
    const auto nt_rva = static_cast<std::uint32_t>(e_lfanew);
    if (!reader->read(nt_rva, nt, sizeof nt) || load_u32(nt) != kPeSignature ||
        load_u16(nt + 24) != kPe32PlusMagic) {
        return std::nullopt;
    }

    ImageSections result;
    result.reader = reader;
    result.size_of_image = load_u32(nt + 80);
    // Offset 132 holds the number of data directories. The export directory is the first of them,
    // so its RVA and size at 136 and 140 mean something only when the count is not zero.
    if (load_u32(nt + 132) > 0) {
        result.export_rva = load_u32(nt + 136);
        result.export_size = load_u32(nt + 140);
    }
    const std::uint16_t count = load_u16(nt + 6);
    const std::uint16_t optional_size = load_u16(nt + 20);

    // With the signature at 0x100 and an optional header of 0xF0 bytes, the table starts at 0x100
    // + 0x18 + 0xF0 = 0x208.
    const std::uint64_t table_rva = std::uint64_t{nt_rva} + 24 + optional_size;
    std::vector<std::uint8_t> table(std::size_t{count} * kSectionHeaderSize);
    if (table_rva > 0xFFFFFFFFu ||
        !reader->read(static_cast<std::uint32_t>(table_rva), table.data(), table.size())) {
        error = "cannot read the section table";
        return std::nullopt;
    }

    result.sections.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* h = table.data() + i * kSectionHeaderSize;
        ImageSection section;
        // A name that fills all 8 bytes has no ending zero, so the length is bounded here.
        std::size_t name_length = 0;
        while (name_length < 8 && h[name_length] != 0) ++name_length;
        section.name.assign(reinterpret_cast<const char*>(h), name_length);
        const std::uint32_t virtual_size = load_u32(h + 8);
        section.rva = load_u32(h + 12);
        // Without a VirtualSize the raw data size at offset 16 stands in.
        section.size = virtual_size != 0 ? virtual_size : load_u32(h + 16);
        section.characteristics = load_u32(h + 36);
        section.kind = kind_of(section.characteristics);
        result.sections.push_back(std::move(section));
    }
    error.clear();
    return result;
}

const ImageSection* ImageSections::find_section(std::uint32_t rva, std::uint32_t size) const {
    // An empty range is treated as one byte, so its RVA must still lie inside a section. For a
    // section at 0x1000 of size 0x200, RVA 0x11FC with size 4 fits and with size 5 does not.
    const std::uint32_t n = size == 0 ? 1 : size;
    for (const ImageSection& section : sections) {
        // Written so that nothing wraps: the range must start and end inside the section.
        if (section.rva <= rva && n <= section.size && rva - section.rva <= section.size - n) {
            return &section;
        }
    }
    return nullptr;
}

// Follows three tables: the position of the name in the name table selects an entry of the ordinal
// table, and that number selects the function's RVA.
std::optional<std::uint32_t> ImageSections::find_export(const std::string& name,
                                                        std::string& error) const {
    error.clear();
    // An image without exports, or an empty name, counts as not found and leaves the error empty.
    if (export_rva == 0 || name.empty()) return std::nullopt;
    if (!reader) {
        error = "cannot read the export table";
        return std::nullopt;
    }

    std::uint8_t directory[40];
    if (!reader->read(export_rva, directory, sizeof directory)) {
        error = "cannot read the export table";
        return std::nullopt;
    }
    const std::uint32_t function_count = load_u32(directory + 20);
    const std::uint32_t name_count = load_u32(directory + 24);
    const std::uint32_t functions_rva = load_u32(directory + 28);
    const std::uint32_t names_rva = load_u32(directory + 32);
    const std::uint32_t ordinals_rva = load_u32(directory + 36);
    // Checked before the vectors below are sized from the count.
    if (name_count > kMaxExportNames) {
        error = "the export table is damaged";
        return std::nullopt;
    }

    std::vector<std::uint8_t> names(std::size_t{name_count} * 4);
    std::vector<std::uint8_t> ordinals(std::size_t{name_count} * 2);
    if (!reader->read(names_rva, names.data(), names.size()) ||
        !reader->read(ordinals_rva, ordinals.data(), ordinals.size())) {
        error = "cannot read the export names";
        return std::nullopt;
    }

    std::string candidate(name.size() + 1, '\0');
    // A plain walk that does not rely on the names being sorted. A name that cannot be read is
    // skipped like one that differs, so it does not hide later matches.
    for (std::uint32_t i = 0; i < name_count; ++i) {
        // Reading one byte more than the wanted name tells an exact match from a longer name.
        if (!reader->read(load_u32(names.data() + std::size_t{i} * 4), candidate.data(),
                          candidate.size()) ||
            candidate.back() != '\0' || candidate.compare(0, name.size(), name) != 0) {
            continue;
        }
        // This number indexes the function table directly; the directory's ordinal base is not
        // involved.
        const std::uint16_t ordinal = load_u16(ordinals.data() + std::size_t{i} * 2);
        std::uint8_t function[4];
        if (ordinal >= function_count ||
            !reader->read(functions_rva + 4u * ordinal, function, sizeof function)) {
            error = "the export table is damaged";
            return std::nullopt;
        }
        const std::uint32_t rva = load_u32(function);
        // An RVA inside the export directory itself points to a forwarder text naming another
        // module's export, not to code or data, so it must not be returned as an address.
        if (rva >= export_rva && rva - export_rva < export_size) {
            error = "export " + name + " is forwarded to another module";
            return std::nullopt;
        }
        return rva;
    }
    return std::nullopt;
}

}  // namespace trevn
