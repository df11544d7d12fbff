/*
 * Serves bytes of a PE image by RVA, either from a buffer already in memory layout or from a
 * file's bytes. For a file, read_image_file loads the bytes, and from_bytes checks the headers and
 * turns the headers and section table into entries. pieces_of then flattens these, possibly
 * overlapping, into a sorted list with one owner per stretch. Each read looks up the owner through
 * section_at, copies what the file stores and fills the rest with zeros. The entries' file ranges
 * are checked once while building, so read relies on them without checking again.
 */
#include "core/image/image_reader.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <queue>
#include <string>
#include <utility>

#include "core/base/unique_handle.h"
#include "core/image/le_bytes.h"

namespace trevn {

bool BufferImageReader::read(std::uint32_t rva, void* out, std::size_t size) {
    // The first test keeps the subtraction from wrapping. With 100 bytes, a read of 4 at RVA 96
    // passes, one of 5 fails, and RVA 100 fails even for zero bytes.
    if (rva >= bytes_.size() || size > bytes_.size() - rva) return false;
    if (size != 0) std::memcpy(out, bytes_.data() + rva, size);
    return true;
}

namespace {

constexpr const char* kNotPe = "not a 64-bit PE file";

// Rounded up to a multiple of the alignment (none when it is 0), at most 0xFFFFFFFF.
std::uint32_t round_up(std::uint32_t value, std::uint32_t alignment) {
    if (alignment == 0) return value;
    // The sum is made in 64 bits because it can pass 32. With alignment 0x1000, 0x1234 becomes
    // 0x2000, while 0xFFFFF001 becomes 0x100000000 and is capped.
    const std::uint64_t rounded =
        (std::uint64_t{value} + alignment - 1) / alignment * std::uint64_t{alignment};
    return rounded > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<std::uint32_t>(rounded);
}

}  // namespace

// For example, entry 1 over 0x1000-0x3000 and entry 2 over 0x2000-0x5000 give pieces at 0x1000
// (entry 1), 0x3000 (entry 2) and 0x5000 (none): the lower table index wins the overlap.
std::vector<FileImageReader::Piece> FileImageReader::pieces_of(
    const std::vector<Section>& sections) {
    // Between two neighbouring starts or ends of entries the covering entries stay the same;
    // a sweep over those boundaries with the covering entries in a heap by table index finds
    // the first of them for each stretch. Entries that ended leave the heap when they reach
    // its top, which is the only place where they would matter.
    std::vector<std::uint64_t> bounds;
    std::vector<std::uint32_t> by_start;
    for (std::uint32_t i = 0; i < sections.size(); ++i) {
        if (sections[i].virtual_size == 0) continue;
        bounds.push_back(sections[i].rva);
        // An end may lie beyond 0xFFFFFFFF, so bounds are 64-bit.
        bounds.push_back(std::uint64_t{sections[i].rva} + sections[i].virtual_size);
        by_start.push_back(i);
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    std::stable_sort(by_start.begin(), by_start.end(), [&](std::uint32_t a, std::uint32_t b) {
        return sections[a].rva < sections[b].rva;
    });
    const auto end_of = [&](std::uint32_t i) {
        return std::uint64_t{sections[i].rva} + sections[i].virtual_size;
    };
    std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> covering;
    std::vector<Piece> pieces;
    std::size_t next = 0;
    for (const std::uint64_t bound : bounds) {
        // Entries starting at this bound join before ended ones are dropped. Ends are exclusive,
        // so an entry ending exactly here no longer owns the stretch.
        while (next < by_start.size() && sections[by_start[next]].rva <= bound) {
            covering.push(by_start[next++]);
        }
        while (!covering.empty() && end_of(covering.top()) <= bound) covering.pop();
        const std::uint32_t owner = covering.empty() ? kNoSection : covering.top();
        // Neighbouring stretches with the same owner merge into one piece. At the last bound every
        // entry has ended, which gives the closing piece of no section.
        if (pieces.empty() || pieces.back().section != owner) pieces.push_back({bound, owner});
    }
    return pieces;
}

const FileImageReader::Section* FileImageReader::section_at(std::uint64_t rva) const {
    // Finds the first piece starting after the RVA; the one before it holds the RVA. If there is
    // none before, the RVA lies ahead of all pieces.
    auto after = std::upper_bound(pieces_.begin(), pieces_.end(), rva,
                                  [](std::uint64_t at, const Piece& p) { return at < p.start; });
    if (after == pieces_.begin()) return nullptr;
    const std::uint32_t section = std::prev(after)->section;
    return section == kNoSection ? nullptr : &sections_[section];
}

std::optional<FileImageReader> FileImageReader::from_bytes(std::vector<std::uint8_t> bytes,
                                                           std::string& error) {
    // Set in advance, so the early returns below need not name their reason.
    error = kNotPe;
    const std::uint64_t file_size = bytes.size();
    if (file_size < 64 || bytes[0] != 'M' || bytes[1] != 'Z') return std::nullopt;
    const auto e_lfanew = static_cast<std::int32_t>(load_u32(bytes.data() + 0x3C));
    // The size is compared before the subtraction, which would wrap for a short file. A file of
    // 1000 bytes allows header offsets up to 736.
    if (e_lfanew < 0 || file_size < kNtHeadersSize ||
        static_cast<std::uint64_t>(e_lfanew) > file_size - kNtHeadersSize) {
        return std::nullopt;
    }
    const std::uint8_t* nt = bytes.data() + e_lfanew;
    const std::uint8_t* optional = nt + 24;
    if (load_u32(nt) != 0x00004550 || load_u16(optional) != 0x20B) return std::nullopt;

    const std::uint16_t count = load_u16(nt + 6);
    // The section table follows the 4-byte signature, the 20-byte file header and an optional
    // header whose length the file header states, so that length is read and not assumed.
    const std::uint64_t table = std::uint64_t(e_lfanew) + 24 + load_u16(nt + 20);
    if (table + std::uint64_t{count} * 40 > file_size) {
        error = "section table outside the file";
        return std::nullopt;
    }

    FileImageReader reader;
    // Offsets within the PE32+ optional header: 24 ImageBase, 32 SectionAlignment, 56 SizeOfImage,
    // 60 SizeOfHeaders.
    reader.image_base_ = load_u64(optional + 24);
    reader.size_of_image_ = load_u32(optional + 56);
    const std::uint32_t alignment = load_u32(optional + 32);
    const std::uint32_t headers_size = load_u32(optional + 60);
    // The headers take index 0, so section i of the file's table sits at index i + 1, while error
    // texts count from the table.
    reader.sections_.push_back(
        {0, round_up(headers_size, alignment), 0,
         static_cast<std::uint32_t>(std::min<std::uint64_t>(headers_size, file_size))});
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint8_t* header = bytes.data() + table + std::size_t{i} * 40;
        const std::uint32_t virtual_size = load_u32(header + 8);
        const std::uint32_t raw_data = load_u32(header + 16);
        // A section without a VirtualSize covers what its raw data holds.
        const std::uint32_t size = virtual_size != 0 ? virtual_size : raw_data;
        // Raw bytes are capped by the unrounded size. VirtualSize 0x1234 with 0x1400 raw bytes and
        // alignment 0x1000 covers 0x2000 bytes: 0x1234 from the file, the rest zero.
        const Section section{load_u32(header + 12), round_up(size, alignment),
                              load_u32(header + 20), std::min(size, raw_data)};
        // An entry without raw bytes may carry any file offset, since read never uses it.
        if (section.raw_size != 0 &&
            std::uint64_t{section.file_offset} + section.raw_size > file_size) {
            error = "section " + std::to_string(i) + " lies past the end of the file";
            return std::nullopt;
        }
        reader.sections_.push_back(section);
    }
    reader.pieces_ = pieces_of(reader.sections_);
    reader.bytes_ = std::move(bytes);
    error.clear();
    return reader;
}

std::optional<FileImageReader> read_image_file(const std::filesystem::path& path,
                                               std::string& error) {
    const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.get(), &size) || size.QuadPart < 0) {
        error = "cannot open the file";
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(size.QuadPart));
    } catch (const std::exception&) {
        // More than this process can hold: as unreadable as a file that is not there.
        error = "cannot open the file";
        return std::nullopt;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        // ReadFile takes a 32-bit count, so a large file is read in steps of at most 16 MiB.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 24));
        DWORD got = 0;
        if (!ReadFile(file.get(), bytes.data() + done, want, &got, nullptr)) {
            error = "cannot open the file";
            return std::nullopt;
        }
        if (got == 0) break;  // the file became shorter while it was read
        done += got;
    }
    bytes.resize(done);
    return FileImageReader::from_bytes(std::move(bytes), error);
}

bool FileImageReader::read(std::uint32_t rva, void* out, std::size_t size) {
    // Testing the size first keeps the subtraction from wrapping.
    if (size > size_of_image_ || rva > size_of_image_ - size) return false;
    auto* destination = static_cast<std::uint8_t*>(out);
    const std::uint64_t end = std::uint64_t{rva} + size;
    std::uint64_t at = rva;
    // A read may span several entries, one per round. Reaching a gap answers false, with the bytes
    // before it already written to the output.
    while (at < end) {
        const Section* section = section_at(at);
        if (section == nullptr) return false;
        const std::uint64_t stop =
            std::min(std::uint64_t{section->rva} + section->virtual_size, end);
        const std::uint64_t offset = at - section->rva;
        // With 0x1234 stored bytes, a read of 16 at offset 0x1230 copies 4 and zeroes 12. Past the
        // stored bytes nothing is copied.
        const std::uint64_t stored =
            offset < section->raw_size ? std::min(stop - at, section->raw_size - offset) : 0;
        if (stored != 0) {
            std::memcpy(destination, bytes_.data() + section->file_offset + offset,
                        static_cast<std::size_t>(stored));
        }
        std::memset(destination + stored, 0, static_cast<std::size_t>(stop - at - stored));
        destination += stop - at;
        at = stop;
    }
    return true;
}

}  // namespace trevn
