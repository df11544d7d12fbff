#include "manager/cli/dll_headers.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "core/base/unique_handle.h"
#include "core/image/le_bytes.h"

namespace trevn::cli {
namespace {

constexpr std::uint16_t kMachineX64 = 0x8664;
constexpr std::uint16_t kMachineX86 = 0x14C;
constexpr std::uint16_t kMagic64 = 0x20B;
constexpr std::uint16_t kMagic32 = 0x10B;
constexpr std::uint32_t kClrDirectory = 14;
constexpr std::uint32_t kIlOnly = 0x1;  // the .NET header's flag of an image without native code

// Reads `size` bytes at `offset` of the file; false when the file holds fewer there.
bool read_at(HANDLE file, std::uint64_t offset, std::uint8_t* out, std::size_t size) {
    if (size > 0xFFFFFFFFu) return false;
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD got = 0;
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
           ReadFile(file, out, static_cast<DWORD>(size), &got, nullptr) && got == size;
}

// The file offset of `rva` in an image with these headers and sections; none when no byte of
// the file holds it.
std::optional<std::uint64_t> file_offset(std::uint32_t rva, std::uint32_t headers_size,
                                         const std::vector<std::uint8_t>& table,
                                         std::uint32_t sections) {
    if (rva < headers_size) return rva;
    for (std::uint32_t i = 0; i < sections; ++i) {
        const std::uint8_t* s = table.data() + i * 40u;
        const std::uint32_t start = load_u32(s + 12);
        const std::uint32_t raw_size = load_u32(s + 16);
        if (rva >= start && rva - start < raw_size) {
            return static_cast<std::uint64_t>(load_u32(s + 20)) + (rva - start);
        }
    }
    return std::nullopt;
}

// Rounded up to a multiple of `unit`.
std::uint64_t round_up(std::uint64_t value, std::uint64_t unit) {
    return (value + unit - 1) / unit * unit;
}

// Whether the system refuses to map a section's data from a file of `file_size` bytes. It
// reads the data in whole sectors of 512 bytes, from the sector the data starts in, and no
// more of them than the section takes in memory (whole pages): a file may end inside the last
// sector a section's data takes, where the rest reads as zeros, but not before it. A section
// without data, or whose data lies at offset 0, maps nothing from the file.
bool section_data_missing(std::uint32_t raw_at, std::uint32_t raw_size, std::uint32_t virtual_size,
                          std::uint64_t file_size) {
    constexpr std::uint64_t kSector = 512;
    constexpr std::uint64_t kPage = 0x1000;
    if (raw_size == 0 || raw_at == 0) return false;
    const std::uint64_t first = raw_at / kSector * kSector;
    const std::uint64_t in_memory = round_up(virtual_size != 0 ? virtual_size : raw_size, kPage);
    const std::uint64_t mapped =
        std::min(round_up(std::uint64_t{raw_size} + raw_at % kSector, kSector), in_memory);
    return raw_at >= file_size || first + mapped > round_up(file_size, kSector);
}

}  // namespace

DllFacts read_dll_facts(const std::filesystem::path& path) {
    DllFacts facts;
    const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.get(), &size)) return facts;  // the system says why
    facts.size = static_cast<std::uint64_t>(size.QuadPart);
    HANDLE handle = file.get();

    std::uint8_t dos[64];
    std::uint8_t signature[4];
    if (!read_at(handle, 0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z' ||
        !read_at(handle, load_u32(dos + 0x3C), signature, sizeof signature) ||
        load_u32(signature) != 0x00004550) {
        facts.kind = DllKind::not_an_image;
        return facts;
    }
    const std::uint64_t file_header = std::uint64_t{load_u32(dos + 0x3C)} + 4;
    std::uint8_t header[22];  // the file header and the optional header's magic
    if (!read_at(handle, file_header, header, sizeof header)) {
        facts.kind = DllKind::headers_cut;
        facts.promised = file_header + sizeof header;
        return facts;
    }
    facts.machine = load_u16(header);
    const std::uint32_t sections = load_u16(header + 2);
    const std::uint32_t optional_size = load_u16(header + 16);
    const std::uint16_t magic = load_u16(header + 20);
    if (magic != kMagic64 && magic != kMagic32) {
        facts.kind = DllKind::not_an_image;
        return facts;
    }
    // Only an image for the game's processor loads; the search passes over a 32-bit one only.
    const bool x64 = facts.machine == kMachineX64 && magic == kMagic64;
    const bool x86 = facts.machine == kMachineX86 && magic == kMagic32;
    if (!x64 && !x86) {
        facts.kind = DllKind::other_machine;
        return facts;
    }

    const std::uint64_t optional = file_header + 20;
    const std::uint64_t table_at = optional + optional_size;
    facts.promised = table_at + sections * 40u;
    if (facts.promised > facts.size) {
        facts.kind = DllKind::headers_cut;
        return facts;
    }
    std::vector<std::uint8_t> header_bytes(optional_size);
    std::vector<std::uint8_t> table(sections * 40u);
    if (!read_at(handle, optional, header_bytes.data(), header_bytes.size()) ||
        !read_at(handle, table_at, table.data(), table.size())) {
        facts.kind = DllKind::headers_cut;
        return facts;
    }
    // What a cut copy leaves: a section whose data the file does not hold, as the system maps
    // it (section_data_missing), also one that starts inside the file and ends past its end.
    bool cut = false;
    for (std::uint32_t i = 0; i < sections; ++i) {
        const std::uint8_t* s = table.data() + i * 40u;
        const std::uint32_t raw_size = load_u32(s + 16);
        const std::uint32_t raw_at = load_u32(s + 20);
        if (raw_size == 0 || raw_at == 0) continue;
        facts.promised = std::max(facts.promised, std::uint64_t{raw_at} + raw_size);
        if (section_data_missing(raw_at, raw_size, load_u32(s + 8), facts.size)) cut = true;
    }
    if (cut) {
        facts.kind = DllKind::data_cut;
        return facts;
    }
    facts.promised = 0;

    // The .NET header, which the data directories of either optional header lead to.
    const std::size_t directories = x64 ? 112 : 96;
    const std::size_t directory = directories + kClrDirectory * 8;
    if (optional_size >= directory + 8 && optional_size >= 64 &&
        load_u32(header_bytes.data() + directories - 4) > kClrDirectory) {
        const std::uint32_t clr = load_u32(header_bytes.data() + directory);
        const std::uint32_t clr_size = load_u32(header_bytes.data() + directory + 4);
        const std::uint32_t headers_size = load_u32(header_bytes.data() + 60);
        std::uint8_t clr_header[20];
        if (clr != 0 && clr_size >= sizeof clr_header) {
            const std::optional<std::uint64_t> at = file_offset(clr, headers_size, table, sections);
            if (at && read_at(handle, *at, clr_header, sizeof clr_header) &&
                (load_u32(clr_header + 16) & kIlOnly) != 0) {
                facts.kind = DllKind::dotnet;
                return facts;
            }
        }
    }
    facts.kind = x86 ? DllKind::x86 : DllKind::x64;
    return facts;
}

std::string_view machine_name(std::uint16_t machine) {
    switch (machine) {
        case 0xAA64:
            return "ARM64";
        case 0x1C0:
        case 0x1C2:
        case 0x1C4:
            return "ARM";
        case 0x200:
            return "Itanium";
        default:
            return {};
    }
}

}  // namespace trevn::cli
