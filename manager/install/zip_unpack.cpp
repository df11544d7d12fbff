/*
 * Unpacks one archive entry and accepts the result when it matches the size and checksum declared
 * for it. The output is first given its declared length, then overwritten by a plain copy or
 * filled in place by a raw inflate loop, and the CRC-32 is computed once that step has reported no
 * problem. Problems travel as strings in which empty means success, and a reported problem leaves
 * the output empty.
 */
#include "manager/install/zip_unpack.h"

#include <zlib.h>

#include <algorithm>
#include <memory>

namespace trevn::manager {
namespace {

// zlib counts in 32-bit units; larger spans are fed in pieces.
constexpr std::uint64_t kPiece = 1u << 30;

struct InflateEnd {
    void operator()(z_stream* stream) const { inflateEnd(stream); }
};

std::string check_crc(const std::string& out, std::uint32_t expected) {
    const uLong crc = crc32_z(0, reinterpret_cast<const Bytef*>(out.data()), out.size());
    return crc == expected ? std::string() : "the data fails its CRC-32 check";
}

std::string inflate_into(std::string_view input, std::string& out) {
    z_stream stream{};
    // Negative window bits select raw deflate, without zlib's header and trailer, which is how a
    // zip stores it. The owner is made after this succeeds, so each later return releases the
    // inflater.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return "the inflater cannot start";
    const std::unique_ptr<z_stream, InflateEnd> owner(&stream);

    std::size_t in_done = 0;
    std::size_t out_done = 0;
    // Once the declared size is full, a byte more would mean the data is longer.
    unsigned char probe = 0;
    for (;;) {
        const std::size_t in_chunk =
            static_cast<std::size_t>(std::min<std::uint64_t>(input.size() - in_done, kPiece));
        // A declared size of 0 is full from the first pass, so even then the inflater gets one
        // byte of room to reach its end marker.
        const bool full = out_done == out.size();
        const std::size_t out_chunk =
            full ? 1
                 : static_cast<std::size_t>(std::min<std::uint64_t>(out.size() - out_done, kPiece));
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data() + in_done));
        stream.avail_in = static_cast<uInt>(in_chunk);
        stream.next_out = full ? &probe : reinterpret_cast<Bytef*>(out.data() + out_done);
        stream.avail_out = static_cast<uInt>(out_chunk);

        const int result = inflate(&stream, Z_NO_FLUSH);
        const std::size_t consumed = in_chunk - stream.avail_in;
        const std::size_t produced = out_chunk - stream.avail_out;
        in_done += consumed;
        if (full && produced != 0) return "the data is longer than its declared size";
        out_done += full ? 0 : produced;

        if (result == Z_STREAM_END) {
            if (out_done != out.size()) return "the data is shorter than its declared size";
            return {};
        }
        if (result == Z_DATA_ERROR || result == Z_NEED_DICT)
            return "the compressed data is damaged";
        if (result == Z_MEM_ERROR) return "out of memory while inflating";
        // Z_BUF_ERROR is not fatal by itself: the progress test below decides, and it also
        // guarantees that the loop ends.
        if (result != Z_OK && result != Z_BUF_ERROR) return "the inflater failed";
        if (consumed == 0 && produced == 0) {
            // No progress: the input is used up before the stream's end.
            if (in_done == input.size()) return "the compressed data is cut short";
            return "the inflater made no progress";
        }
    }
}

}  // namespace

std::string unpack_zip_data(std::string_view from, const ZipData& data, std::string& out) {
    out.assign(static_cast<std::size_t>(data.size), '\0');
    // A compressed size reaching past the archive is cut to what is there; the inflater then runs
    // out of input, and the stored branch compares the lengths itself.
    const std::string_view available = from.substr(
        0, static_cast<std::size_t>(std::min<std::uint64_t>(from.size(), data.compressed_size)));
    std::string problem;
    if (data.method == 0) {
        if (data.compressed_size > data.size) {
            problem = "the data is longer than its declared size";
        } else if (data.compressed_size < data.size) {
            problem = "the data is shorter than its declared size";
        } else if (available.size() < data.compressed_size) {
            problem = "the data is cut short by the end of the archive";
        } else {
            out.assign(available);
        }
    } else if (data.method == 8) {
        problem = inflate_into(available, out);
    } else {
        problem = "the compression method is not supported";
    }
    if (problem.empty()) problem = check_crc(out, data.crc32);
    if (!problem.empty()) out.clear();
    return problem;
}

}  // namespace trevn::manager
