#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace trevn {

// Reads the bytes of a 64-bit PE image by RVA. The core never maps the game itself: its
// host hands it a reader over the running game or over the executable on disk.
class ImageReader {
public:
    virtual ~ImageReader() = default;
    // Copies `size` bytes from `rva` into `out`; true only when every byte lies inside the
    // image and was copied. A zero-byte read at an RVA inside the image answers true.
    virtual bool read(std::uint32_t rva, void* out, std::size_t size) = 0;
    // The address the RVAs are relative to.
    virtual std::uint64_t image_base() = 0;
};

// A reader over bytes laid out as the image is in memory (offset = RVA).
class BufferImageReader : public ImageReader {
public:
    BufferImageReader(std::vector<std::uint8_t> bytes, std::uint64_t base)
        : bytes_(std::move(bytes)), base_(base) {}
    bool read(std::uint32_t rva, void* out, std::size_t size) override;
    std::uint64_t image_base() override { return base_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t base_;
};

// A reader over a 64-bit PE file read from disk, held whole in memory: RVAs are translated
// to file offsets through the section table, the way the system loader would lay the file
// out. Bytes a section covers beyond its raw data read as zero; RVAs that neither the
// headers nor a section cover, or that lie past SizeOfImage, cannot be read. `image_base`
// answers the ImageBase field of the optional header.
class FileImageReader : public ImageReader {
public:
    // The part of the image one entry covers: the headers first, then each section of the
    // section table in table order.
    struct Section {
        std::uint32_t rva;
        std::uint32_t virtual_size;  // rounded up to SectionAlignment
        std::uint32_t file_offset;
        std::uint32_t raw_size;  // bytes the file holds; the rest reads as zero
    };

    // The reader over a file's bytes, or none with the reason in `error`: "not a 64-bit PE
    // file", "section table outside the file", or "section N lies past the end of the
    // file" (N counted from 0). `error` is empty on success.
    static std::optional<FileImageReader> from_bytes(std::vector<std::uint8_t> bytes,
                                                     std::string& error);

    bool read(std::uint32_t rva, void* out, std::size_t size) override;
    std::uint64_t image_base() override { return image_base_; }

    const std::vector<Section>& sections() const { return sections_; }

private:
    // From `start` up to the next piece's start, RVAs belong to `sections_[section]` (the first
    // entry in table order that covers them), or to none when `section` is kNoSection.
    struct Piece {
        std::uint64_t start;
        std::uint32_t section;
    };
    static constexpr std::uint32_t kNoSection = 0xFFFFFFFF;

    FileImageReader() = default;
    static std::vector<Piece> pieces_of(const std::vector<Section>& sections);
    // The entry a read at `rva` starts in, or null: a search of `pieces_`, so that a file with
    // tens of thousands of sections costs no more per read than one with a few.
    const Section* section_at(std::uint64_t rva) const;

    std::vector<std::uint8_t> bytes_;
    std::vector<Section> sections_;
    std::vector<Piece> pieces_;  // sorted by start; ends with a piece of no section
    std::uint64_t image_base_ = 0;
    std::uint32_t size_of_image_ = 0;
};

// Reads a whole executable and builds its reader; none with the reason in `error`: "cannot
// open the file" or one of the reader's reasons.
std::optional<FileImageReader> read_image_file(const std::filesystem::path& path,
                                               std::string& error);

}  // namespace trevn
