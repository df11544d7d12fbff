/*
 * Turns the plugin.toml of a held folder into a checked manifest, or into a result whose error
 * says why the text could not be read.
 */
#include "core/plan/held_manifest.h"

#include <string>

#include "core/base/text.h"

namespace trevn {
namespace {

ManifestResult problem(std::string error) {
    ManifestResult result;
    result.error = std::move(error);
    return result;
}

}  // namespace

ManifestResult load_manifest(const HeldFolder& folder) {
    std::string text;
    switch (folder.read_file("plugin.toml", kManifestSizeLimit, text)) {
        case HeldFolder::ReadResult::read:
            break;
        case HeldFolder::ReadResult::not_held:
            return problem("plugin.toml not found");
        case HeldFolder::ReadResult::too_large:
            return problem("plugin.toml is larger than 1 MB");
        default:
            return problem("cannot read plugin.toml");
    }
    // The check asks for files by UTF-8 name while the held folder is asked with wide names, hence
    // the conversion.
    return check_manifest_text(text, folder.folder, [&](const std::string& name) {
        return folder.has(wide_from_utf8(name));
    });
}

}  // namespace trevn
