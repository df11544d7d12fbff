/*
 * Checks that a manifest's entry exists on disk, answering with a message rather than throwing on
 * file system errors.
 */
#include "core/formats/entry_file.h"

#include <filesystem>
#include <system_error>

#include "core/base/text.h"

namespace trevn {

i18n::Message check_entry_file(const Manifest& manifest) {
    std::error_code error;
    // The link itself is examined, so one whose target is gone still counts.
    const std::filesystem::file_status status =
        std::filesystem::symlink_status(manifest.folder / wide_from_utf8(manifest.entry), error);
    if (!error && std::filesystem::exists(status)) return {};
    return i18n::coded_with_texts("entry_missing", {manifest.entry});
}

}  // namespace trevn
