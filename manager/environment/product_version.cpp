#include <windows.h>

#include <span>

#include "core/formats/limited_reads.h"
#include "core/image/environment_report.h"
#include "manager/environment/pe_resources.h"
#include "manager/environment/system_facts.h"

namespace trevn {
namespace {

// No DLL worth asking is larger; a larger file is not read.
constexpr std::uint64_t kMaxDllBytes = 268435456;

}  // namespace

std::optional<ProductVersion> read_product_version(const std::filesystem::path& dll) {
    // Read from the file's bytes, never through the system loader: nothing of the file runs,
    // and Wine would answer a data-file load of any "version.dll" with its own.
    const std::optional<std::string> bytes = read_file_limited(dll, kMaxDllBytes);
    if (!bytes) return std::nullopt;
    const std::optional<std::string_view> resource = find_version_resource(*bytes);
    if (!resource) return std::nullopt;
    const VersionStrings strings = parse_version_resource(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(resource->data()), resource->size()));
    const std::string name = strings.get("ProductName");
    if (name.empty()) return std::nullopt;
    return ProductVersion{name, strings.get("ProductVersion")};
}

}  // namespace trevn
