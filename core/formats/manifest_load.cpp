#include "core/formats/manifest.h"

#include <array>
#include <fstream>
#include <iterator>
#include <system_error>
#include <tuple>

#include "core/base/text.h"

namespace trevn {
namespace {

ManifestResult problem(std::string error) {
    ManifestResult result;
    result.error = std::move(error);
    return result;
}

}  // namespace

ManifestResult check_manifest_text(std::string_view text, const std::filesystem::path& folder,
                                   const std::function<bool(const std::string& name)>& present) {
    if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
    std::uint32_t symbols_line = 0;
    std::uint32_t settings_line = 0;
    ManifestResult result = parse_manifest(text, folder, symbols_line, settings_line);
    if (!result.manifest) return result;
    const Manifest& manifest = *result.manifest;
    const std::array<std::tuple<const char*, const std::string*, std::uint32_t>, 2> named = {{
        {"symbols", &manifest.symbols, symbols_line},
        {"settings", &manifest.settings, settings_line},
    }};
    for (const auto& [key, name, line] : named) {
        if (name->empty() || present(*name)) continue;
        ManifestResult missing;
        missing.error = std::string("plugin.toml: ") + key + " file '" + *name +
                        "' not found in the plugin folder";
        missing.line = line;
        return missing;
    }
    return result;
}

ManifestResult load_manifest(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / L"plugin.toml";
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (!error && size > kManifestSizeLimit) return problem("plugin.toml is larger than 1 MB");
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return problem("plugin.toml not found");
    const std::string text((std::istreambuf_iterator<char>(stream)),
                           std::istreambuf_iterator<char>());
    return check_manifest_text(text, folder, [&](const std::string& name) {
        std::error_code ignored;
        return std::filesystem::is_regular_file(folder / wide_from_utf8(name), ignored);
    });
}

}  // namespace trevn
