/*
 * Describes the surroundings the process runs in: whether Wine is present, and which d3d9.dll is
 * loaded, from what kind of folder. The d3d9 line combines the module's version resource, its
 * folder and, unless the product name points to Windows, a search of its constant data for a DXVK
 * version string. Bytes found through a module's own headers are copied with HeldModuleMemory
 * before they are parsed, and the parsers themselves work on bounded spans. What cannot be copied
 * is added to an optional list, and the description carries on without it.
 */
#include "core/image/environment_report.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "core/base/readable_memory.h"
#include "core/base/text.h"
#include "core/image/le_bytes.h"

namespace trevn {
namespace {

// Version resource blocks start on 4-byte boundaries counted from the start of the resource, so 6
// becomes 8 and 8 stays 8.
constexpr std::size_t align4(std::size_t offset) {
    return (offset + 3) & ~std::size_t{3};
}

// Reads the block at offset inside its parent (which ends at parent_end); none when the
// block does not fit, is shorter than its own header, or its key is not terminated.
std::optional<VersionBlock> read_block(std::span<const std::uint8_t> resource, std::size_t offset,
                                       std::size_t parent_end) {
    // The order matters: offset is compared with parent_end before the subtraction, which would
    // otherwise wrap to a huge size. Callers step to an aligned offset that can lie past the
    // parent's end, and this is where their loops stop.
    if (parent_end > resource.size() || offset > parent_end || parent_end - offset < 6) {
        return std::nullopt;
    }
    const std::uint8_t* data = resource.data();
    const std::uint16_t length = load_u16(data + offset);
    VersionBlock block;
    block.start = offset;
    block.end = offset + length;
    block.value_length = load_u16(data + offset + 2);
    block.type = load_u16(data + offset + 4);
    // A block shorter than its header is refused, which also guarantees progress: callers continue
    // at the block's end, and a zero length would keep them on the same block.
    if (length < 6 || block.end > parent_end) return std::nullopt;
    std::size_t position = offset + 6;
    bool terminated = false;
    while (position + 2 <= block.end) {
        const std::uint16_t unit = load_u16(data + position);
        position += 2;
        if (unit == 0) {
            terminated = true;
            break;
        }
        block.key.push_back(static_cast<wchar_t>(unit));
    }
    if (!terminated) return std::nullopt;
    block.value_offset = align4(position);
    // Text values (type 1) give their length in UTF-16 units, binary values in bytes.
    const std::size_t value_bytes =
        block.type == 1 ? std::size_t{block.value_length} * 2 : block.value_length;
    // May lie past the block's end when there are no children or the value length is too large;
    // reading a child there gives none.
    block.children_offset = align4(block.value_offset + value_bytes);
    return block;
}

// The UTF-16 text from offset up to its first zero unit or end.
std::wstring read_text(std::span<const std::uint8_t> resource, std::size_t offset,
                       std::size_t end) {
    std::wstring text;
    // Bounded by the end of the block and not by its declared value length. An offset already past
    // the end gives an empty text.
    for (std::size_t position = offset; position + 2 <= end; position += 2) {
        const std::uint16_t unit = load_u16(resource.data() + position);
        if (unit == 0) break;
        text.push_back(static_cast<wchar_t>(unit));
    }
    return text;
}

void read_string_table(std::span<const std::uint8_t> resource, const VersionBlock& table,
                       VersionStrings& out) {
    std::size_t offset = table.children_offset;
    // Ends at the first entry that cannot be read and keeps those before it. A key that occurs
    // twice keeps its last value.
    while (const auto entry = read_block(resource, offset, table.end)) {
        out.strings[utf8_from_wide(entry->key)] =
            utf8_from_wide(read_text(resource, entry->value_offset, entry->end));
        offset = align4(entry->end);
    }
}

std::string version_text(std::uint32_t most, std::uint32_t least) {
    return std::to_string(most >> 16) + "." + std::to_string(most & 0xFFFF) + "." +
           std::to_string(least >> 16) + "." + std::to_string(least & 0xFFFF);
}

// A function exported by ntdll, or null. The detour through void* keeps the compiler from
// warning about the cast between function types.
template <class Function>
Function wine_export(HMODULE ntdll, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(ntdll, name)));
}

// Building a std::string from a null pointer is undefined, so null is turned into an empty text
// first.
std::string text_or_empty(const char* text) {
    return text != nullptr ? text : "";
}

// A folder spelled the way equal folders compare: backslashes, "." and ".." resolved, no
// trailing separator.
std::wstring folder_key(const std::wstring& folder) {
    std::wstring text = folder;
    std::replace(text.begin(), text.end(), L'/', L'\\');
    // Works on the text alone, without asking the file system, so a link and its target remain
    // different folders.
    text = std::filesystem::path(text).lexically_normal().native();
    while (!text.empty() && text.back() == L'\\') text.pop_back();
    return text;
}

bool same_folder(const std::wstring& a, const std::wstring& b) {
    const std::wstring left = folder_key(a);
    const std::wstring right = folder_key(b);
    // An ordinal comparison that ignores case, independent of the user's language settings.
    return CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

// Notes a part of a module that could not be read, when the caller asked for them.
void note_unreadable(std::vector<std::string>* unreadable, std::string what) {
    if (unreadable != nullptr) unreadable->push_back(std::move(what));
}

// The DXVK version in the module's read-only data sections, or none. Every byte is read
// through a checked copy: a wrapper's damaged headers or a section it keeps unreadable are
// noted and passed over.
std::optional<std::string> module_dxvk_version(HMODULE module,
                                               std::vector<std::string>* unreadable) {
    const auto* base = reinterpret_cast<const std::uint8_t*>(module);
    const HeldModuleMemory memory(base);
    IMAGE_DOS_HEADER dos{};
    if (!memory.copy(base, sizeof dos, &dos)) {
        note_unreadable(unreadable,
                        "its headers at " + hex_text(reinterpret_cast<std::uintptr_t>(base)));
        return std::nullopt;
    }
    // No note here: the bytes were readable, they just do not form an image this function can
    // search. The sign test keeps the next address from falling in front of the module.
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0) return std::nullopt;
    IMAGE_NT_HEADERS64 nt{};
    if (!memory.copy(base + dos.e_lfanew, sizeof nt, &nt)) {
        note_unreadable(
            unreadable,
            "its headers at " + hex_text(reinterpret_cast<std::uintptr_t>(base + dos.e_lfanew)));
        return std::nullopt;
    }
    if (nt.Signature != IMAGE_NT_SIGNATURE) return std::nullopt;
    const std::uint64_t size_of_image = nt.OptionalHeader.SizeOfImage;
    // The section table follows the optional header, whose size is taken from the file header and
    // not from the structure's own size.
    const std::uint8_t* table = base + dos.e_lfanew + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                                nt.FileHeader.SizeOfOptionalHeader;
    // The count is a 16-bit field, so even damaged headers ask for at most 65535 entries.
    std::vector<IMAGE_SECTION_HEADER> sections(nt.FileHeader.NumberOfSections);
    if (!memory.copy(table, sections.size() * sizeof(IMAGE_SECTION_HEADER), sections.data())) {
        note_unreadable(unreadable, "its section table at " +
                                        hex_text(reinterpret_cast<std::uintptr_t>(table)));
        return std::nullopt;
    }
    std::string section_bytes;
    for (const IMAGE_SECTION_HEADER& section : sections) {
        // Readable, and neither executable, discardable nor writable: where constant
        // strings live.
        const DWORD characteristics = section.Characteristics;
        // The first mask covers read, execute and discardable and demands read alone; the second
        // test rejects writable. 0x40000040, usual for .rdata, passes, while 0x60000020 (.text)
        // and 0xC0000040 (.data) are passed over.
        if ((characteristics & 0x62000000u) != 0x40000000u || (characteristics & 0x80000000u)) {
            continue;
        }
        const std::uint64_t size =
            section.Misc.VirtualSize != 0 ? section.Misc.VirtualSize : section.SizeOfRawData;
        // The sum is made in 64 bits, so a large address plus a large size cannot wrap round and
        // appear to fit in the image.
        if (size == 0 || section.VirtualAddress + size > size_of_image) continue;
        if (!memory.copy(base + section.VirtualAddress, static_cast<std::size_t>(size),
                         section_bytes)) {
            // A section name of exactly eight characters has no terminating zero, hence the
            // bounded length.
            const std::string name(reinterpret_cast<const char*>(section.Name),
                                   strnlen(reinterpret_cast<const char*>(section.Name), 8));
            note_unreadable(
                unreadable,
                "its section " + name + " (" + std::to_string(size) + " bytes at " +
                    hex_text(reinterpret_cast<std::uintptr_t>(base + section.VirtualAddress)) +
                    ")");
            // One unreadable section does not end the search; a later one may still hold the
            // version.
            continue;
        }
        const std::span<const std::uint8_t> bytes(
            reinterpret_cast<const std::uint8_t*>(section_bytes.data()), section_bytes.size());
        if (auto version = find_dxvk_version(bytes)) return version;
    }
    return std::nullopt;
}

}  // namespace

// Looks up without inserting. A missing name and an empty value give the same answer, so callers
// need only test for empty.
std::string VersionStrings::get(const std::string& name) const {
    const auto found = strings.find(name);
    return found != strings.end() ? found->second : std::string();
}

// Leaves out what is not known. With every field filled the line reads like "Wine: 9.0 (build
// wine-9.0, host Linux 6.1)"; a host release is shown only together with a system name.
std::string describe_wine(const WineInfo& wine) {
    if (!wine.present) return "Wine: not detected";
    std::string line = "Wine: " + (wine.version.empty() ? "(no version)" : wine.version);
    std::string details;
    if (!wine.build_id.empty()) details = "build " + wine.build_id;
    if (!wine.host_sysname.empty()) {
        if (!details.empty()) details += ", ";
        details += "host " + wine.host_sysname;
        if (!wine.host_release.empty()) details += " " + wine.host_release;
    }
    if (!details.empty()) line += " (" + details + ")";
    return line;
}

WineInfo detect_wine() {
    WineInfo wine;
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) return wine;
    using TextFunction = const char*(__cdecl*)();
    using HostFunction = void(__cdecl*)(const char**, const char**);
    const auto get_version = wine_export<TextFunction>(ntdll, "wine_get_version");
    // Wine's ntdll exports this function and the Windows one does not, so its absence is the
    // answer "not Wine". The two exports below are optional and merely leave their fields empty.
    if (get_version == nullptr) return wine;
    wine.version = text_or_empty(get_version());
    if (const auto get_build_id = wine_export<TextFunction>(ntdll, "wine_get_build_id")) {
        wine.build_id = text_or_empty(get_build_id());
    }
    if (const auto get_host = wine_export<HostFunction>(ntdll, "wine_get_host_version")) {
        // Start as null so that a value the call does not fill in ends up as an empty text.
        const char* sysname = nullptr;
        const char* release = nullptr;
        get_host(&sysname, &release);
        wine.host_sysname = text_or_empty(sysname);
        wine.host_release = text_or_empty(release);
    }
    wine.present = true;
    return wine;
}

VersionStrings parse_version_resource(std::span<const std::uint8_t> resource) {
    VersionStrings result;
    const auto root = read_block(resource, 0, resource.size());
    if (!root || root->key != L"VS_VERSION_INFO") return result;

    const std::size_t value_bytes =
        root->type == 1 ? std::size_t{root->value_length} * 2 : root->value_length;
    // 52 bytes is the size of VS_FIXEDFILEINFO. Both its declared length and its place inside the
    // root block are checked before the loads at offsets 0, 8 and 12.
    if (value_bytes >= 52 && root->value_offset + value_bytes <= root->end) {
        const std::uint8_t* value = resource.data() + root->value_offset;
        if (load_u32(value) == 0xFEEF04BDu) {
            result.file_version = version_text(load_u32(value + 8), load_u32(value + 12));
        }
    }

    // Only the first string table that can be read is used, so strings of several languages are
    // not mixed. A StringFileInfo without a readable table leaves the chance to a later one.
    bool table_read = false;
    std::size_t offset = root->children_offset;
    while (const auto child = read_block(resource, offset, root->end)) {
        if (!table_read && child->key == L"StringFileInfo") {
            if (const auto table = read_block(resource, child->children_offset, child->end)) {
                read_string_table(resource, *table, result);
                table_read = true;
            }
        }
        offset = align4(child->end);
    }
    return result;
}

VersionStrings read_version_strings(HMODULE module, std::vector<std::string>* unreadable) {
    // Resource 1 of type RT_VERSION is where a module keeps its version information. Having none
    // is normal and is not noted as unreadable.
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), RT_VERSION);
    if (found == nullptr) return {};
    const HGLOBAL loaded = LoadResource(module, found);
    const DWORD size = SizeofResource(module, found);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr || size == 0) return {};
    // The resource's place and size come from the module's own directory, which nothing has
    // checked: it is parsed from a checked copy.
    std::string copy;
    if (!HeldModuleMemory(module).copy(bytes, size, copy)) {
        note_unreadable(unreadable, "its version resource (" + std::to_string(size) + " bytes at " +
                                        hex_text(reinterpret_cast<std::uintptr_t>(bytes)) + ")");
        return {};
    }
    // The result holds strings of its own, so it outlives the local copy it is parsed from.
    return parse_version_resource(
        {reinterpret_cast<const std::uint8_t*>(copy.data()), copy.size()});
}

std::optional<std::string> find_dxvk_version(std::span<const std::uint8_t> memory) {
    // The final 0 is part of the marker: only a string that ends right after "DXVK: " matches, not
    // a longer text that begins that way.
    static constexpr std::array<std::uint8_t, 7> kMarker = {'D', 'X', 'V', 'K', ':', ' ', 0};
    std::size_t from = 0;
    for (;;) {
        const auto found =
            std::search(memory.begin() + from, memory.end(), kMarker.begin(), kMarker.end());
        if (found == memory.end()) return std::nullopt;
        const std::size_t marker = static_cast<std::size_t>(found - memory.begin());
        std::size_t position = marker + kMarker.size();
        // Skips up to 16 zero bytes of padding between the marker and the next string. "DXVK: ",
        // its zero, three more zeros and then "v2.3" gives "v2.3".
        for (int zeros = 0; zeros < 16 && position < memory.size() && memory[position] == 0;
             ++zeros) {
            ++position;
        }
        std::string text;
        bool printable = true;
        // Lets the text grow to 65 characters, one more than is accepted, so that an overlong
        // string is rejected below instead of being cut to 64.
        while (position < memory.size() && memory[position] != 0 && text.size() <= 64) {
            const std::uint8_t byte = memory[position++];
            if (byte < 0x20 || byte > 0x7E) {
                printable = false;
                break;
            }
            text.push_back(static_cast<char>(byte));
        }
        // Demands "v" and a digit, because whatever constant happens to follow the marker would
        // otherwise pass for a version.
        if (printable && text.size() >= 2 && text.size() <= 64 && text[0] == 'v' &&
            text[1] >= '0' && text[1] <= '9') {
            return text;
        }
        // Moves on by one byte, so no later marker is skipped, even one inside the text just
        // rejected.
        from = marker + 1;
    }
}

std::string module_folder_class(HMODULE module, const std::filesystem::path& game_folder) {
    wchar_t path[520];
    const DWORD length = GetModuleFileNameW(module, path, 520);
    // A return value equal to the buffer size means the path was cut off, and its folder could
    // then be the wrong one.
    if (length == 0 || length >= 520) return "folder unknown";
    std::wstring folder(path, length);
    const std::size_t last = folder.find_last_of(L"\\/");
    folder.resize(last == std::wstring::npos ? 0 : last);
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) {
        folder.pop_back();
    }

    wchar_t system[260];
    const UINT system_length = GetSystemDirectoryW(system, 260);
    // When the buffer is too small the call returns the size it needs, which is above 259; the
    // system folder is then not recognised and the check below still runs.
    if (system_length >= 1 && system_length <= 259 &&
        same_folder(folder, std::wstring(system, system_length))) {
        return "system folder";
    }
    if (!game_folder.empty() && same_folder(folder, game_folder.native())) return "game folder";
    return "other folder";
}

std::string describe_d3d9(HMODULE module, const std::filesystem::path& game_folder,
                          std::vector<std::string>* unreadable) {
    if (module == nullptr) return "d3d9.dll: not loaded";
    const VersionStrings version = read_version_strings(module, unreadable);
    const std::string company = version.get("CompanyName");
    const std::string product = version.get("ProductName");
    // The company name is preferred and the product name stands in for it. The file version is
    // appended separately because it comes from the binary block and can exist without either
    // string.
    std::string label = !company.empty()   ? company
                        : !product.empty() ? product
                                           : std::string("(no version resource)");
    if (!version.file_version.empty()) label += " " + version.file_version;
    const std::string origin = module_folder_class(module, game_folder);

    // The system's own d3d9.dll is never DXVK; skip searching its data.
    const bool from_windows = product.size() >= 7 && product.find("Windows") != std::string::npos;
    if (!from_windows) {
        if (const auto dxvk = module_dxvk_version(module, unreadable)) {
            return "d3d9.dll: DXVK " + *dxvk + " (version resource: " + label + ", " + origin + ")";
        }
    }
    // The product is left out when it would add nothing: it is empty or only repeats the company.
    if (product.empty() || product == company) return "d3d9.dll: " + label + " (" + origin + ")";
    return "d3d9.dll: " + label + " (" + product + ", " + origin + ")";
}

}  // namespace trevn
