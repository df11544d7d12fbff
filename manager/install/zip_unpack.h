#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace trevn::manager {

// What the central directory says of one entry's data.
struct ZipData {
    std::uint16_t method = 0;  // 0 stored, 8 deflate
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;  // unpacked
    std::uint32_t crc32 = 0;
};

// Unpacks the data that starts at the front of `from` (which runs to the end of the
// archive) into `out`, sized from the declaration before anything is inflated. Nothing is
// trusted: the data must end exactly at the declared size and pass its CRC-32. Answers
// empty, or why not in English (the reader's own words).
std::string unpack_zip_data(std::string_view from, const ZipData& data, std::string& out);

}  // namespace trevn::manager
