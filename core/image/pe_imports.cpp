#include "core/image/pe_imports.h"

#include <cstring>

#include "core/image/le_bytes.h"
#include "core/image/pe_image.h"

namespace trevn {
namespace {

constexpr std::size_t kDescriptorSize = 20;
constexpr std::uint32_t kImportDirectory = 1;
// Far beyond any real image (a large program imports a few dozen modules); a longer table is
// garbage, and walking it would only cost time.
constexpr std::size_t kMaxModules = 4096;
// Most names end within this many bytes: they are read in one go.
constexpr std::size_t kShortName = 256;

// The NUL-ended name at `rva`; its first kImportNameReadLimit bytes when it does not end
// within them; none when it runs into bytes the image does not hold. A short name is read in
// one go, a longer one in a second; only where those bytes run past what the image holds (a
// name near the image's end, or before a gap between sections) does a search find how many of
// them can be read, in a few reads whatever the name's length.
std::optional<std::string> read_name(ImageReader& reader, std::uint32_t rva) {
    std::string name;
    for (const std::size_t window : {kShortName, kImportNameReadLimit}) {
        name.resize(window);
        std::size_t readable = window;
        if (!reader.read(rva, name.data(), window)) {
            // Each read copies from `rva` on, and each one that succeeds is longer than the
            // last, so the first `readable` bytes hold the image's bytes when the search ends.
            readable = 0;
            std::size_t failing = window;
            while (failing - readable > 1) {
                const std::size_t middle = readable + (failing - readable) / 2;
                (reader.read(rva, name.data(), middle) ? readable : failing) = middle;
            }
        }
        const auto* end = static_cast<const char*>(std::memchr(name.data(), '\0', readable));
        if (end != nullptr) {
            name.resize(static_cast<std::size_t>(end - name.data()));
            return name;
        }
        if (readable < window) return std::nullopt;
    }
    return name;
}

}  // namespace

std::optional<std::vector<std::string>> read_imported_modules(ImageReader* reader,
                                                              std::string& error) {
    // The headers are checked by the section reader; the data directory is read here.
    if (!read_image_sections(reader, error)) return std::nullopt;
    std::uint8_t dos[64];
    std::uint8_t nt[kNtHeadersSize];
    if (!reader->read(0, dos, sizeof dos) || !reader->read(load_u32(dos + 60), nt, sizeof nt)) {
        error = "not a 64-bit PE image";
        return std::nullopt;
    }
    std::vector<std::string> modules;
    const std::uint32_t directories = load_u32(nt + 132);
    const std::uint32_t table_rva = load_u32(nt + 136 + 8 * kImportDirectory);
    if (directories <= kImportDirectory || table_rva == 0) {
        error.clear();
        return modules;
    }
    for (std::size_t i = 0;; ++i) {
        if (i == kMaxModules) {
            error = "the import table is damaged";
            return std::nullopt;
        }
        std::uint8_t descriptor[kDescriptorSize];
        const std::uint64_t at = std::uint64_t{table_rva} + i * kDescriptorSize;
        if (at > 0xFFFFFFFFu ||
            !reader->read(static_cast<std::uint32_t>(at), descriptor, sizeof descriptor)) {
            error = "cannot read the import table";
            return std::nullopt;
        }
        // The table ends with a descriptor of zeros; its name and thunk fields say it.
        const std::uint32_t name_rva = load_u32(descriptor + 12);
        const std::uint32_t thunks = load_u32(descriptor + 16);
        if (name_rva == 0 && thunks == 0) break;
        std::optional<std::string> name = read_name(*reader, name_rva);
        if (!name || name->empty()) {
            error = "the import table is damaged";
            return std::nullopt;
        }
        modules.push_back(std::move(*name));
    }
    error.clear();
    return modules;
}

}  // namespace trevn
