/*
 * Judges how catalog entries fit an installation, using just the facts the caller passes in.
 * catalog_status gathers them for one entry, update_available turns them into a yes or no, and
 * catalog_updates runs the two over the whole catalog. compare_zip_with_catalog stands apart: it
 * checks a zip's own id and version against the entry.
 */
#include <algorithm>

#include "core/formats/version.h"
#include "manager/install/catalog.h"

namespace trevn::manager {

CatalogStatus catalog_status(const CatalogPlugin& entry, const std::string& build_id,
                             const std::string& loader_version,
                             const std::vector<InstalledPlugin>& installed,
                             const std::vector<std::string>& mod_plugin_ids) {
    CatalogStatus status;
    // An unknown build (an empty id) fits only the entries made for any build.
    status.build_supported =
        entry.builds.empty() ||
        std::find(entry.builds.begin(), entry.builds.end(), build_id) != entry.builds.end();
    // What cannot be read, and a game without the loader, admit every entry.
    const std::optional<VersionReq> requirement = VersionReq::parse(entry.trevn);
    // An empty version text, given when the loader is not installed, yields no version here.
    const std::optional<Version> loader = Version::parse(loader_version);
    status.trevn_admitted =
        entry.trevn.empty() || !requirement || !loader || requirement->matches(*loader);
    for (const InstalledPlugin& plugin : installed) {
        if (plugin.first == entry.id) {
            // The "?" keeps a plugin without a version text apart from one that is not installed,
            // whose text stays empty. Should an id be listed twice, the later item wins.
            status.installed_version = plugin.second.empty() ? "?" : plugin.second;
        }
    }
    status.carried_by_mod =
        std::find(mod_plugin_ids.begin(), mod_plugin_ids.end(), entry.id) != mod_plugin_ids.end();
    return status;
}

bool CatalogStatus::update_available(const CatalogPlugin& entry) const {
    if (!build_supported || !trevn_admitted) return false;
    // Compared as versions: 1.2.0 comes before 1.10.0, and "?" is no version.
    const std::optional<Version> have = Version::parse(installed_version);
    // With 1.2.0 installed and 1.10.0 offered the comparison is negative and the update is shown;
    // an equal or older offer gives false, and so does an unreadable version on either side.
    const std::optional<Version> offered = Version::parse(entry.version);
    return have && offered && Version::compare(*have, *offered) < 0;
}

std::vector<const CatalogPlugin*> catalog_updates(const std::vector<CatalogPlugin>& catalog,
                                                  const std::string& build_id,
                                                  const std::string& loader_version,
                                                  const std::vector<InstalledPlugin>& installed,
                                                  const std::vector<std::string>& mod_plugin_ids) {
    std::vector<const CatalogPlugin*> updates;
    for (const CatalogPlugin& entry : catalog) {
        if (catalog_status(entry, build_id, loader_version, installed, mod_plugin_ids)
                .update_available(entry)) {
            // The pointers lead into the caller's catalog: they hold only while that vector lives
            // and is not changed.
            updates.push_back(&entry);
        }
    }
    return updates;
}

std::string compare_zip_with_catalog(const CatalogPlugin& entry, std::string_view plugin_id,
                                     std::string_view version) {
    if (plugin_id != entry.id) {
        return "the zip holds the plugin '" + std::string(plugin_id) + "', not '" + entry.id + "'";
    }
    // As texts: the zip must be the very release the list names.
    if (version != entry.version) {
        // Two spellings that might compare as equal versions are refused here too.
        return "the zip holds version " + std::string(version) + ", the catalog says " +
               entry.version;
    }
    return {};
}

}  // namespace trevn::manager
