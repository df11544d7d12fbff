#include "loader/changes/import_slots.h"

#include <windows.h>

#include <cstring>

#include "loader/memory.h"

namespace trevn {
namespace {

// Reads a value at base + rva when the whole of it lies in readable memory inside the image.
template <class T>
bool read_at(uint64_t base, uint64_t image_size, uint64_t rva, T& out) {
    if (rva > image_size || sizeof(T) > image_size - rva) return false;
    const auto* at = reinterpret_cast<const void*>(base + rva);
    if (!is_readable_memory(at, sizeof(T))) return false;
    std::memcpy(&out, at, sizeof(T));
    return true;
}

char lower_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether the NUL-terminated name at base + rva equals the text (ignoring ASCII case when
// asked). Reads no further than the text's length and its NUL.
bool name_equals(uint64_t base, uint64_t image_size, uint64_t rva, std::string_view text,
                 bool ignore_case) {
    for (size_t i = 0; i <= text.size(); ++i) {
        char c = 0;
        if (!read_at(base, image_size, rva + i, c)) return false;
        if (i == text.size()) return c == '\0';
        if (ignore_case ? lower_ascii(c) != lower_ascii(text[i]) : c != text[i]) return false;
    }
    return false;
}

}  // namespace

ImportSlot find_import_slot(const void* module, std::string_view dll, std::string_view function) {
    ImportSlot answer;
    const auto base = reinterpret_cast<uint64_t>(module);
    IMAGE_DOS_HEADER dos{};
    if (base == 0 || !is_readable_memory(module, sizeof(dos))) return answer;
    std::memcpy(&dos, module, sizeof(dos));
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0) return answer;
    IMAGE_NT_HEADERS64 nt{};
    const auto* nt_at = reinterpret_cast<const void*>(base + static_cast<uint64_t>(dos.e_lfanew));
    if (!is_readable_memory(nt_at, sizeof(nt))) return answer;
    std::memcpy(&nt, nt_at, sizeof(nt));
    if (nt.Signature != IMAGE_NT_SIGNATURE ||
        nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        return answer;
    const uint64_t size = nt.OptionalHeader.SizeOfImage;
    const IMAGE_DATA_DIRECTORY& directory =
        nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (nt.OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_IMPORT ||
        directory.VirtualAddress == 0) {
        answer.lookup = ImportLookup::no_imports;
        return answer;
    }

    answer.lookup = ImportLookup::not_imported;
    // Every walk ends at the image's end at the latest, whatever the tables say.
    for (uint64_t at = directory.VirtualAddress;; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        IMAGE_IMPORT_DESCRIPTOR descriptor{};
        if (!read_at(base, size, at, descriptor) || descriptor.Name == 0) break;
        if (!name_equals(base, size, descriptor.Name, dll, true)) continue;
        const uint64_t names = descriptor.OriginalFirstThunk != 0 ? descriptor.OriginalFirstThunk
                                                                  : descriptor.FirstThunk;
        for (uint64_t i = 0;; ++i) {
            uint64_t entry = 0;
            if (!read_at(base, size, names + 8 * i, entry) || entry == 0) break;
            if ((entry & IMAGE_ORDINAL_FLAG64) != 0) continue;
            // The hint/name entry: a 2-byte hint, then the name.
            if (!name_equals(base, size, (entry & 0x7FFFFFFF) + 2, function, false)) continue;
            // The slot the loader will write: inside the image like every table it read.
            const uint64_t slot_rva = uint64_t{descriptor.FirstThunk} + 8 * i;
            uint64_t bound = 0;
            if (descriptor.FirstThunk == 0 || !read_at(base, size, slot_rva, bound)) continue;
            answer.lookup = ImportLookup::found;
            answer.slot = base + slot_rva;
            return answer;
        }
    }
    return answer;
}

}  // namespace trevn
