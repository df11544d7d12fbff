#pragma once
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A zip writer for tests: it writes what it is told, also what no honest writer would
// (forged sizes, counts and CRCs, any flag bits and methods, entries that share their data).

namespace trevn::test {

struct ZipItem {
    std::string name;            // stored as given, backslashes and all
    std::string data;            // the unpacked bytes
    std::uint16_t method = 8;    // 0 stored, 8 deflated; any other is written as stored
    std::uint16_t flags = 0;     // general-purpose bits
    std::uint32_t external = 0;  // external attributes (0x10: a DOS folder)
    // Forged values in both headers; what the data really is stays as written.
    std::optional<std::uint64_t> declared_size;
    std::optional<std::uint64_t> declared_compressed;
    std::optional<std::uint32_t> declared_crc;
    std::optional<std::string> raw;  // the stored bytes in place of compressing `data`
    bool zip64 = false;              // sizes in a zip64 extra field
    // The central entry points at the local header of this earlier item: shared data.
    std::optional<std::size_t> shares_data_of;
};

struct ZipLayout {
    std::optional<std::uint64_t> declared_count;  // entries the end record claims
    std::string prefix;                           // bytes before the first local header
};

inline void put16(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}
inline void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}
inline void put64(std::string& out, std::uint64_t value) {
    put32(out, static_cast<std::uint32_t>(value));
    put32(out, static_cast<std::uint32_t>(value >> 32));
}

// Raw deflate, as zip stores it.
inline std::string deflate_raw(const std::string& data, int level = Z_DEFAULT_COMPRESSION) {
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

inline std::uint32_t crc_of(const std::string& data) {
    return static_cast<std::uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

inline std::string make_zip(const std::vector<ZipItem>& items, const ZipLayout& layout = {}) {
    std::string zip = layout.prefix;
    std::string central;
    std::vector<std::uint32_t> local_offsets;
    for (const ZipItem& item : items) {
        const std::string stored = item.raw           ? *item.raw
                                   : item.method == 8 ? deflate_raw(item.data)
                                                      : item.data;
        const std::uint64_t size = item.declared_size.value_or(item.data.size());
        const std::uint64_t compressed = item.declared_compressed.value_or(stored.size());
        const std::uint32_t crc = item.declared_crc.value_or(crc_of(item.data));
        std::string extra;
        if (item.zip64) {
            put16(extra, 0x0001);
            put16(extra, 16);
            put64(extra, size);
            put64(extra, compressed);
        }
        const std::uint32_t size32 = item.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(size);
        const std::uint32_t compressed32 =
            item.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(compressed);

        std::uint32_t local_offset = static_cast<std::uint32_t>(zip.size() - layout.prefix.size());
        if (item.shares_data_of) {
            local_offset = local_offsets[*item.shares_data_of];
        } else {
            put32(zip, 0x04034b50);
            put16(zip, item.zip64 ? 45 : 20);
            put16(zip, item.flags);
            put16(zip, item.method);
            put32(zip, 0);  // time and date
            put32(zip, crc);
            put32(zip, compressed32);
            put32(zip, size32);
            put16(zip, static_cast<std::uint32_t>(item.name.size()));
            put16(zip, static_cast<std::uint32_t>(extra.size()));
            zip += item.name;
            zip += extra;
            zip += stored;
        }
        local_offsets.push_back(local_offset);

        put32(central, 0x02014b50);
        put16(central, 20);  // made by: DOS
        put16(central, item.zip64 ? 45 : 20);
        put16(central, item.flags);
        put16(central, item.method);
        put32(central, 0);
        put32(central, crc);
        put32(central, compressed32);
        put32(central, size32);
        put16(central, static_cast<std::uint32_t>(item.name.size()));
        put16(central, static_cast<std::uint32_t>(extra.size()));
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        put32(central, item.external);
        put32(central, local_offset);
        central += item.name;
        central += extra;
    }
    const std::uint32_t central_offset =
        static_cast<std::uint32_t>(zip.size() - layout.prefix.size());
    zip += central;
    const std::uint64_t count = layout.declared_count.value_or(items.size());
    put32(zip, 0x06054b50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, static_cast<std::uint32_t>(count));
    put16(zip, static_cast<std::uint32_t>(count));
    put32(zip, static_cast<std::uint32_t>(central.size()));
    put32(zip, central_offset);
    put16(zip, 0);
    return zip;
}

// One stored or deflated file.
inline ZipItem zip_file(std::string name, std::string data, std::uint16_t method = 8) {
    ZipItem item;
    item.name = std::move(name);
    item.data = std::move(data);
    item.method = method;
    return item;
}

}  // namespace trevn::test
