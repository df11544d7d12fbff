/*
 * Runs the check of one plugin folder from start to end. It loads the manifest first only to
 * decide whether the executable matters; if so, it fills a GameImage with the reader, sections,
 * hash and build. The folder is then read against that image, which stays empty otherwise, and the
 * resulting entry goes to check_plugin_files for the findings.
 */
#include "manager/cli/plugin_check.h"

#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "core/base/text.h"
#include "core/image/build_identity.h"
#include "core/image/game_image.h"
#include "core/image/image_reader.h"
#include "core/plan/plugin_folder.h"
#include "manager/cli/plugin_file_checks.h"
#include "manager/environment/file_hash.h"

namespace trevn::cli {
namespace {

// A known_build callback in the options replaces the table lookup entirely, even when it answers
// null. Null means that the hash matches no known build.
const char* known_build_of(const CheckOptions& options, const std::string& sha256) {
    if (options.known_build) return options.known_build(sha256);
    const KnownBuild* row = find_known_build(read_file_identity(options.exe), sha256);
    return row != nullptr ? row->id : nullptr;
}

}  // namespace

CheckReport check_plugin(const CheckOptions& options) {
    // Messages about the executable show its name only, never the folders before it.
    const std::string exe_name =
        options.exe.empty() ? std::string() : utf8_from_wide(options.exe.filename().native());

    std::error_code error;
    if (!std::filesystem::is_regular_file(options.folder / L"plugin.toml", error)) {
        return fail_check({}, "no plugin.toml in " + path_text(options.folder));
    }
    if (!options.exe.empty() && !std::filesystem::is_regular_file(options.exe, error)) {
        return fail_check({}, "--exe: " + exe_name + " is not a file");
    }

    GameImage image;
    // Owns the reader that image.reader points to, so it must stay in place until the last use of
    // image.
    std::optional<FileImageReader> reader;
    const ManifestResult manifest = load_manifest(options.folder);
    // False for a manifest that does not load, so an unreadable executable cannot stop the check
    // before the manifest's own problems are reported.
    const bool exe_takes_part =
        !options.exe.empty() && manifest.manifest && !manifest.manifest->symbols.empty();
    if (exe_takes_part) {
        std::string reason;
        reader = read_image_file(options.exe, reason);
        if (!reader) return fail_check({}, "cannot read " + exe_name + ": " + reason);
        image.reader = &*reader;
        image.sections = read_image_sections(image.reader, reason);
        if (!image.sections) return fail_check({}, exe_name + ": " + reason);
        const std::string sha256 = file_sha256(options.exe);
        if (sha256.empty()) return fail_check({}, "cannot hash " + exe_name);
        image.build = known_build_of(options, sha256);
        image.unknown_reason = unknown_build_reason(options.exe.parent_path());
        image.exe_name = exe_name;
        image.sha256 = sha256;
    }

    const PluginEntry entry = read_plugin_folder(options.folder, image);
    CheckReport report = check_plugin_files(entry, options, exe_takes_part ? &image : nullptr);
    // Replaces what check_plugin_files set from its image pointer: an executable that was given
    // but not needed still counts as given.
    report.exe_given = !options.exe.empty();
    report.exe = exe_name;
    return report;
}

}  // namespace trevn::cli
