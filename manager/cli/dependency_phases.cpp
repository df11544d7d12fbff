/*
 * Reports, for an early plugin, each required dependency that resolves to a main-phase plugin:
 * check_dependency_phases filters the manifest's dependencies, find_plugin reads the candidate's
 * own manifest from disk, and only its phase and version then decide.
 */
#include "manager/cli/dependency_phases.h"

#include <optional>

#include "core/base/text.h"
#include "core/formats/messages.h"

namespace trevn::cli {
namespace {

// The manifest of the plugin `id` where the loader would find it, or none.
std::optional<Manifest> find_plugin(const std::string& id, const std::filesystem::path& folder,
                                    const std::filesystem::path& exe) {
    // "my-plugin/" names the same folder as "my-plugin".
    const std::filesystem::path plugin = folder.has_filename() ? folder : folder.parent_path();
    // With folder "mods/a/", plugin is "mods/a" and the first place is "mods"; a bare "a" gives an
    // empty place, so candidates resolve against the current directory.
    std::vector<std::filesystem::path> places = {plugin.parent_path()};
    if (!exe.empty()) places.push_back(exe.parent_path() / L"trevn" / L"plugins");
    // The first place holding a manifest with this id wins, so a copy beside the plugin hides one
    // in the game's folder, even when only the latter has a matching version.
    for (const std::filesystem::path& place : places) {
        const std::filesystem::path candidate = place / wide_from_utf8(id);
        // With an error code, a missing or unreadable path counts as not found instead of
        // throwing.
        std::error_code error;
        if (!std::filesystem::is_regular_file(candidate / L"plugin.toml", error)) continue;
        ManifestResult found = load_manifest(candidate);
        // A folder of another plugin under that name is not the dependency.
        if (found.manifest && found.manifest->id == id) return std::move(found.manifest);
    }
    return std::nullopt;
}

}  // namespace

void check_dependency_phases(const Manifest& manifest, const std::filesystem::path& folder,
                             const std::filesystem::path& exe, const std::string& manifest_path,
                             std::vector<CheckProblem>& problems) {
    if (manifest.phase != kPhaseEarly) return;
    for (const Dependency& dependency : manifest.dependencies) {
        if (dependency.optional || dependency.id == manifest.id) continue;
        const std::optional<Manifest> target = find_plugin(dependency.id, folder, exe);
        // The null test must come first, since the later operands dereference target.
        if (!target || target->phase != kPhaseMain ||
            !dependency.version.matches(target->version)) {
            continue;
        }
        problems.push_back(
            {manifest_path, 0,
             i18n::render_english(i18n::coded_message(
                 "early_needs_main", {i18n::literal_message(dependency.id)})) +
                 ": the loader skips this plugin; load it in the main phase, or make the "
                 "dependency optional"});
    }
}

}  // namespace trevn::cli
