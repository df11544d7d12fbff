#include "core/image/image_reader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "core/image/le_bytes.h"

namespace trevn {

bool BufferImageReader::read(std::uint32_t rva, void* out, std::size_t size) {
    if (rva >= bytes_.size() || size > bytes_.size() - rva) return false;
    if (size != 0) std::memcpy(out, bytes_.data() + rva, size);
    return true;
}

bool FileImageReader::read_file(std::uint64_t offset, void* out, std::size_t size) {
    auto* dest = static_cast<std::uint8_t*>(out);
    while (size > 0) {
        if (offset >= file_size_ || size > file_size_ - offset) return false;
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(file_.get(), dest, want, &got, &at) || got == 0) return false;
        dest += got;
        offset += got;
        size -= got;
    }
    return true;
}

bool FileImageReader::open(const std::filesystem::path& path) {
    std::string ignored;
    return open(path, false, ignored);
}

bool FileImageReader::open(const std::filesystem::path& path, bool whole_sections,
                           std::string& error) {
    file_.reset();
    regions_.clear();
    base_ = 0;
    size_of_image_ = 0;
    file_size_ = 0;

    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file.valid() || !GetFileSizeEx(file.get(), &size)) {
        return fail_open(error, "cannot open the file");
    }
    file_ = std::move(file);
    file_size_ = static_cast<std::uint64_t>(size.QuadPart);

    constexpr const char* kNotPe = "not a 64-bit PE file";
    std::uint8_t dos[64];
    if (!read_file(0, dos, sizeof dos) || load_u16(dos) != 0x5A4D) return fail_open(error, kNotPe);
    const auto e_lfanew = static_cast<std::int32_t>(load_u32(dos + 60));
    std::uint8_t nt[264];
    if (e_lfanew < 0 || !read_file(static_cast<std::uint32_t>(e_lfanew), nt, sizeof nt) ||
        load_u32(nt) != 0x00004550 || load_u16(nt + 24) != 0x20B) {
        return fail_open(error, kNotPe);
    }
    const std::uint16_t count = load_u16(nt + 6);
    const std::uint16_t optional_size = load_u16(nt + 20);
    std::vector<std::uint8_t> table(std::size_t{count} * 40);
    if (!read_file(std::uint64_t(e_lfanew) + 24 + optional_size, table.data(), table.size())) {
        return fail_open(error, "section table outside the file");
    }

    base_ = load_u64(nt + 48);
    size_of_image_ = load_u32(nt + 80);
    const std::uint32_t headers_size = load_u32(nt + 84);
    std::vector<Region> regions;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* h = table.data() + i * 40;
        const std::uint32_t virtual_size = load_u32(h + 8);
        const std::uint32_t raw_size = load_u32(h + 16);
        const std::uint32_t size_in_memory = virtual_size != 0 ? virtual_size : raw_size;
        const Region region{load_u32(h + 12), size_in_memory, load_u32(h + 20),
                            std::min(raw_size, size_in_memory)};
        if (whole_sections && region.file_size != 0 &&
            std::uint64_t{region.file_offset} + region.file_size > file_size_) {
            return fail_open(error,
                             "section " + std::to_string(i) + " lies past the end of the file");
        }
        regions.push_back(region);
    }
    // Sections first: where a damaged table lets the headers overlap a section, the
    // section's bytes win, as they would once the image is laid out.
    regions.push_back({0, headers_size, 0, headers_size});
    regions_ = std::move(regions);
    error.clear();
    return true;
}

bool FileImageReader::fail_open(std::string& error, std::string text) {
    file_.reset();
    file_size_ = 0;
    size_of_image_ = 0;
    error = std::move(text);
    return false;
}

std::optional<FileImageReader> read_image_file(const std::filesystem::path& path,
                                               std::string& error) {
    std::optional<FileImageReader> reader(std::in_place);
    if (!reader->open(path, true, error)) return std::nullopt;
    return reader;
}

bool FileImageReader::read(std::uint32_t rva, void* out, std::size_t size) {
    if (!file_.valid() || rva >= size_of_image_ || size > size_of_image_ - rva) return false;
    auto* dest = static_cast<std::uint8_t*>(out);
    std::uint64_t at = rva;
    while (size > 0) {
        const Region* region = nullptr;
        for (const Region& r : regions_) {
            if (r.rva <= at && at - r.rva < r.size) {
                region = &r;
                break;
            }
        }
        if (!region) return false;
        const std::uint64_t offset = at - region->rva;
        const std::size_t chunk =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, region->size - offset));
        const std::size_t from_file = offset < region->file_size
                                          ? static_cast<std::size_t>(std::min<std::uint64_t>(
                                                chunk, region->file_size - offset))
                                          : 0;
        if (from_file > 0 && !read_file(region->file_offset + offset, dest, from_file)) {
            return false;
        }
        std::memset(dest + from_file, 0, chunk - from_file);
        dest += chunk;
        at += chunk;
        size -= chunk;
    }
    return true;
}

}  // namespace trevn
