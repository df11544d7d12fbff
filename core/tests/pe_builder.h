#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace trevn::test {

inline void put_u16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put_u32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void put_u64(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

struct TestSection {
    std::string name;  // at most 8 bytes
    std::uint32_t rva = 0;
    std::uint32_t virtual_size = 0;
    std::uint32_t characteristics = 0;
    std::vector<std::uint8_t> data;  // the raw data (SizeOfRawData bytes)
};

struct TestExport {
    std::string name;
    std::uint32_t rva = 0;  // used when forward is empty
    std::string forward;    // "module.name" for a forwarder
    std::uint16_t ordinal;  // index into the function table
};

// A small PE32+ image built in code: headers, sections and an export directory. `memory()`
// lays it out as the system loader would (offset = RVA); `file()` as it lies on disk.
struct PeBuilder {
    static constexpr std::uint32_t kNtOffset = 0x80;
    static constexpr std::uint32_t kHeadersSize = 0x400;

    std::uint32_t time_date_stamp = 0x5F000000;
    std::uint32_t entry_point = 0x1000;
    std::uint32_t size_of_image = 0x8000;
    std::uint32_t checksum = 0;
    std::uint64_t image_base = 0x140000000;
    std::uint32_t rva_and_sizes = 16;
    std::uint32_t export_rva = 0;
    std::uint32_t export_size = 0;
    std::uint32_t import_rva = 0;
    std::uint32_t import_size = 0;
    std::vector<TestSection> sections;

    // Adds an ".edata" section at `rva` holding an export directory for these exports,
    // listed by name in the given order; function-table slots no export names stay 0.
    void add_exports(std::uint32_t rva, const std::vector<TestExport>& exports,
                     std::uint32_t function_count) {
        std::vector<std::uint8_t> d(40 + function_count * 4 + exports.size() * 6);
        const std::uint32_t functions = rva + 40;
        const std::uint32_t names = functions + function_count * 4;
        const std::uint32_t ordinals = names + static_cast<std::uint32_t>(exports.size()) * 4;
        put_u32(d, 16, 1);  // Base, which lookups must not subtract
        put_u32(d, 20, function_count);
        put_u32(d, 24, static_cast<std::uint32_t>(exports.size()));
        put_u32(d, 28, functions);
        put_u32(d, 32, names);
        put_u32(d, 36, ordinals);
        for (std::size_t i = 0; i < exports.size(); ++i) {
            const TestExport& e = exports[i];
            put_u32(d, names - rva + i * 4, rva + static_cast<std::uint32_t>(d.size()));
            d.insert(d.end(), e.name.begin(), e.name.end());
            d.push_back(0);
            put_u16(d, ordinals - rva + i * 2, e.ordinal);
            std::uint32_t target = e.rva;
            if (!e.forward.empty()) {
                target = rva + static_cast<std::uint32_t>(d.size());
                d.insert(d.end(), e.forward.begin(), e.forward.end());
                d.push_back(0);
            }
            // An ordinal past the table is left dangling, as in a damaged image.
            if (e.ordinal < function_count) put_u32(d, functions - rva + e.ordinal * 4u, target);
        }
        export_rva = rva;
        export_size = static_cast<std::uint32_t>(d.size());
        sections.push_back({".edata", rva, export_size, 0x40000040, d});
    }

    // Adds an ".idata" section at `rva` holding an import directory that names these modules,
    // each with an empty thunk list, ended by a descriptor of zeros.
    void add_imports(std::uint32_t rva, const std::vector<std::string>& modules) {
        const std::size_t table = (modules.size() + 1) * 20;
        std::vector<std::uint8_t> d(table + 8);  // the descriptors, then one empty thunk list
        const auto thunks = rva + static_cast<std::uint32_t>(table);
        for (std::size_t i = 0; i < modules.size(); ++i) {
            put_u32(d, i * 20 + 12, rva + static_cast<std::uint32_t>(d.size()));
            put_u32(d, i * 20 + 16, thunks);
            d.insert(d.end(), modules[i].begin(), modules[i].end());
            d.push_back(0);
        }
        import_rva = rva;
        import_size = static_cast<std::uint32_t>(table);
        sections.push_back({".idata", rva, static_cast<std::uint32_t>(d.size()), 0xC0000040, d});
    }

    std::vector<std::uint8_t> headers() const {
        std::vector<std::uint8_t> h(kHeadersSize);
        put_u16(h, 0, 0x5A4D);
        put_u32(h, 60, kNtOffset);
        const std::size_t nt = kNtOffset;
        put_u32(h, nt, 0x00004550);
        put_u16(h, nt + 4, 0x8664);
        put_u16(h, nt + 6, static_cast<std::uint16_t>(sections.size()));
        put_u32(h, nt + 8, time_date_stamp);
        put_u16(h, nt + 20, 240);
        put_u16(h, nt + 24, 0x20B);
        put_u32(h, nt + 40, entry_point);
        put_u64(h, nt + 48, image_base);
        put_u32(h, nt + 56, 0x1000);
        put_u32(h, nt + 60, 0x200);
        put_u32(h, nt + 80, size_of_image);
        put_u32(h, nt + 84, kHeadersSize);
        put_u32(h, nt + 88, checksum);
        put_u32(h, nt + 132, rva_and_sizes);
        put_u32(h, nt + 136, export_rva);
        put_u32(h, nt + 140, export_size);
        put_u32(h, nt + 144, import_rva);
        put_u32(h, nt + 148, import_size);
        std::uint32_t file_offset = kHeadersSize;
        for (std::size_t i = 0; i < sections.size(); ++i) {
            const TestSection& s = sections[i];
            const std::size_t at = nt + 24 + 240 + i * 40;
            std::memcpy(h.data() + at, s.name.data(), std::min<std::size_t>(s.name.size(), 8));
            put_u32(h, at + 8, s.virtual_size);
            put_u32(h, at + 12, s.rva);
            put_u32(h, at + 16, static_cast<std::uint32_t>(s.data.size()));
            put_u32(h, at + 20, s.data.empty() ? 0 : file_offset);
            put_u32(h, at + 36, s.characteristics);
            file_offset +=
                static_cast<std::uint32_t>((s.data.size() + 0x1FF) & ~std::size_t{0x1FF});
        }
        return h;
    }

    std::vector<std::uint8_t> memory() const {
        std::vector<std::uint8_t> m(size_of_image);
        const std::vector<std::uint8_t> h = headers();
        std::memcpy(m.data(), h.data(), std::min(h.size(), m.size()));
        for (const TestSection& s : sections) {
            for (std::size_t i = 0; i < s.data.size() && s.rva + i < m.size(); ++i) {
                m[s.rva + i] = s.data[i];
            }
        }
        return m;
    }

    std::string file() const {
        const std::vector<std::uint8_t> h = headers();
        std::string f(h.begin(), h.end());
        for (const TestSection& s : sections) {
            std::string raw(s.data.begin(), s.data.end());
            raw.resize((raw.size() + 0x1FF) & ~std::size_t{0x1FF});
            f += raw;
        }
        return f;
    }
};

// A plugin's entry DLL as the plugin-folder check reads it: a 64-bit image that exports
// trevn_plugin_load and imports `modules`.
inline std::string plugin_entry_dll(const std::vector<std::string>& modules) {
    PeBuilder pe;
    pe.sections.push_back(
        {".text", 0x1000, 0x200, 0x60000020, std::vector<std::uint8_t>(0x200, 0xC3)});
    if (!modules.empty()) pe.add_imports(0x3000, modules);
    pe.add_exports(0x4000, {{"trevn_plugin_load", 0x1000, "", 0}}, 1);
    return pe.file();
}

// A DLL with `section_count` sections (at most 65535), all but the last empty, and in the last
// an import directory naming `imports` (one string for each distinct name) and an export
// directory naming `exports`: a file whose tables are found only past every other section,
// as a crafted DLL lays them out to make a reader walk the section table for each byte.
inline std::string dll_with_many_sections(std::uint32_t section_count,
                                          const std::vector<std::string>& imports,
                                          const std::vector<std::string>& exports) {
    constexpr std::uint32_t kNt = 0x80;
    constexpr std::uint32_t kTable = kNt + 24 + 240;
    constexpr std::uint32_t kAlignment = 0x1000;
    constexpr std::uint32_t kFileAlignment = 0x200;
    const std::uint32_t headers_size =
        (kTable + section_count * 40 + kFileAlignment - 1) & ~(kFileAlignment - 1);
    const std::uint32_t first_rva = (headers_size + kAlignment - 1) & ~(kAlignment - 1);
    const std::uint32_t data_rva = first_rva + (section_count - 1) * kAlignment;

    // The last section: import descriptors, one empty thunk list, the export directory and
    // its tables, then the strings.
    std::vector<std::uint8_t> data((imports.size() + 1) * 20 + 8);
    const auto rva_here = [&] { return data_rva + static_cast<std::uint32_t>(data.size()); };
    const std::uint32_t thunks = data_rva + static_cast<std::uint32_t>(data.size()) - 8;
    const std::uint32_t export_rva = rva_here();
    const std::uint32_t count = static_cast<std::uint32_t>(exports.size());
    data.resize(data.size() + 40 + count * 10);
    const std::uint32_t functions = export_rva + 40;
    const std::uint32_t names = functions + count * 4;
    const std::uint32_t ordinals = names + count * 4;
    put_u32(data, export_rva - data_rva + 20, count);
    put_u32(data, export_rva - data_rva + 24, count);
    put_u32(data, export_rva - data_rva + 28, functions);
    put_u32(data, export_rva - data_rva + 32, names);
    put_u32(data, export_rva - data_rva + 36, ordinals);
    const std::uint32_t export_size = rva_here() - export_rva;
    const auto add_string = [&](const std::string& text) {
        const std::uint32_t at = rva_here();
        data.insert(data.end(), text.begin(), text.end());
        data.push_back(0);
        return at;
    };
    std::map<std::string, std::uint32_t> strings;
    for (std::size_t i = 0; i < imports.size(); ++i) {
        const auto [found, added] = strings.try_emplace(imports[i], 0);
        if (added) found->second = add_string(imports[i]);
        put_u32(data, i * 20 + 12, found->second);
        put_u32(data, i * 20 + 16, thunks);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        put_u32(data, functions - data_rva + i * 4, first_rva);  // the first, empty section
        put_u32(data, names - data_rva + i * 4, add_string(exports[i]));
        put_u16(data, ordinals - data_rva + i * 2, static_cast<std::uint16_t>(i));
    }
    data.resize((data.size() + kFileAlignment - 1) & ~std::size_t{kFileAlignment - 1});
    const std::uint32_t data_size = static_cast<std::uint32_t>(data.size());

    std::vector<std::uint8_t> file(headers_size);
    put_u16(file, 0, 0x5A4D);
    put_u32(file, 60, kNt);
    put_u32(file, kNt, 0x00004550);
    put_u16(file, kNt + 4, 0x8664);
    put_u16(file, kNt + 6, static_cast<std::uint16_t>(section_count));
    put_u16(file, kNt + 20, 240);
    put_u16(file, kNt + 22, 0x2022);  // an executable DLL for large addresses
    put_u16(file, kNt + 24, 0x20B);
    put_u64(file, kNt + 48, 0x180000000);
    put_u32(file, kNt + 56, kAlignment);
    put_u32(file, kNt + 60, kFileAlignment);
    put_u32(file, kNt + 80, data_rva + ((data_size + kAlignment - 1) & ~(kAlignment - 1)));
    put_u32(file, kNt + 84, headers_size);
    put_u32(file, kNt + 132, 16);
    put_u32(file, kNt + 136, count == 0 ? 0 : export_rva);
    put_u32(file, kNt + 140, count == 0 ? 0 : export_size);
    put_u32(file, kNt + 144, imports.empty() ? 0 : data_rva);
    put_u32(file, kNt + 148, static_cast<std::uint32_t>((imports.size() + 1) * 20));
    for (std::uint32_t i = 0; i < section_count; ++i) {
        const std::size_t at = kTable + std::size_t{i} * 40;
        const bool last = i + 1 == section_count;
        std::memcpy(file.data() + at, last ? ".data" : ".empty", last ? 5 : 6);
        put_u32(file, at + 8, last ? data_size : kAlignment);
        put_u32(file, at + 12, first_rva + i * kAlignment);
        put_u32(file, at + 16, last ? data_size : 0);
        put_u32(file, at + 20, last ? headers_size : 0);
        put_u32(file, at + 36, last ? 0x40000040 : 0xC0000080);
    }
    file.insert(file.end(), data.begin(), data.end());
    return std::string(file.begin(), file.end());
}

// A small executable carrying the four header fields by which a known build is named (the
// real builds' rows have no digest: only these fields name them).
inline std::string exe_with_build_header(std::uint32_t time_date_stamp, std::uint32_t size_of_image,
                                         std::uint32_t checksum, std::uint32_t entry_point) {
    PeBuilder pe;
    pe.time_date_stamp = time_date_stamp;
    pe.size_of_image = size_of_image;
    pe.checksum = checksum;
    pe.entry_point = entry_point;
    pe.sections.push_back(
        {".text", 0x1000, 0x200, 0x60000020, std::vector<std::uint8_t>(0x200, 0xCC)});
    return pe.file();
}

}  // namespace trevn::test
