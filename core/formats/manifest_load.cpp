#include "core/formats/manifest.h"

#include <windows.h>

#include <array>
#include <system_error>
#include <tuple>

#include "core/base/text.h"
#include "core/formats/files.h"

namespace trevn {
namespace {

ManifestResult problem(std::string error) {
    ManifestResult result;
    result.error = std::move(error);
    return result;
}

// The whole file through one handle, never more than the limit and one byte: a file that
// grows past the limit while it is read is as large as one that was larger from the start.
// The file system's own calls: the C++ streams cost a plugin folder about twice as much
// under Wine, and the game's start waits for every folder.
enum class Read { read, unopened, too_large };

Read read_opened_manifest(const UniqueHandle& handle, std::string& text) {
    if (!handle) return Read::unopened;
    char buffer[16384];
    for (;;) {
        DWORD got = 0;
        // A failed read ends the text where it failed, as a stream's end of file would.
        if (!ReadFile(handle.get(), buffer, sizeof buffer, &got, nullptr) || got == 0) break;
        if (text.size() + got > kManifestSizeLimit) return Read::too_large;
        text.append(buffer, got);
    }
    return Read::read;
}

Read read_manifest_bytes(const std::filesystem::path& file, std::string& text,
                         DeferredCloses* close_later) {
    UniqueHandle handle = open_for_reading(file);
    const Read read = read_opened_manifest(handle, text);
    if (close_later != nullptr) close_later->add(std::move(handle));
    return read;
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

ManifestResult load_manifest(const std::filesystem::path& folder, DeferredCloses* close_later) {
    const std::filesystem::path file = folder / L"plugin.toml";
    // No look at the size first: the read stops past the limit all the same.
    std::string text;
    switch (read_manifest_bytes(file, text, close_later)) {
    case Read::unopened:
        return problem("plugin.toml not found");
    case Read::too_large:
        return problem("plugin.toml is larger than 1 MB");
    case Read::read:
        break;
    }
    return check_manifest_text(text, folder, [&](const std::string& name) {
        std::error_code ignored;
        return std::filesystem::is_regular_file(folder / wide_from_utf8(name), ignored);
    });
}

}  // namespace trevn
