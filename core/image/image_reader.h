#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/unique_handle.h"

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

// A reader over a PE file on disk: RVAs are translated to file offsets through the section
// table, the way the system loader would lay the file out. Bytes a section declares beyond
// its raw data read as zero; RVAs that no section or the headers cover cannot be read.
// `image_base` answers the ImageBase field of the optional header.
class FileImageReader : public ImageReader {
public:
    // Opens the file and reads its headers; false when it cannot be opened or is not a
    // 64-bit PE file. A reader that did not open reads nothing.
    bool open(const std::filesystem::path& path);
    bool read(std::uint32_t rva, void* out, std::size_t size) override;
    std::uint64_t image_base() override { return base_; }

private:
    struct Region {
        std::uint32_t rva;
        std::uint32_t size;         // in memory
        std::uint32_t file_offset;  // where its bytes start in the file
        std::uint32_t file_size;    // bytes present in the file; the rest reads as zero
    };
    friend std::optional<FileImageReader> read_image_file(const std::filesystem::path& path,
                                                          std::string& error);
    // With whole_sections, a section whose raw data the file does not hold refuses the file.
    bool open(const std::filesystem::path& path, bool whole_sections, std::string& error);
    bool read_file(std::uint64_t offset, void* out, std::size_t size);
    bool fail_open(std::string& error, std::string text);

    UniqueHandle file_;
    std::uint64_t file_size_ = 0;
    std::uint64_t base_ = 0;
    std::uint32_t size_of_image_ = 0;
    std::vector<Region> regions_;
};

// Opens an executable on disk for reading by RVA, refusing one whose headers or sections the
// file does not hold. None with the reason in `error`: "cannot open the file", "not a 64-bit
// PE file", "section table outside the file", or "section N lies past the end of the file"
// (N counted from 0).
std::optional<FileImageReader> read_image_file(const std::filesystem::path& path,
                                               std::string& error);

}  // namespace trevn
