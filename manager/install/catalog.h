#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trevn::manager {

// A catalog entry's texts in one language.
struct CatalogTranslation {
    std::string summary;
    std::string note;
};

// One plugin of the catalog.
struct CatalogPlugin {
    std::string id;
    std::string name;
    std::string summary;
    std::string note;
    std::string page;      // link
    std::string workshop;  // link; may be empty
    std::string version;
    std::string trevn;  // the loader versions it needs, as written
    bool affects_gameplay = false;
    std::vector<std::string> builds;                         // empty: any build
    std::map<std::string, CatalogTranslation> translations;  // by language code
    std::string url;
    std::uint64_t size = 0;
    std::string sha256;  // lower-case hex

    std::string note_in(std::string_view code) const;
    std::string summary_in(std::string_view code) const;
};

// An installed plugin: id and version text.
using InstalledPlugin = std::pair<std::string, std::string>;

// How a catalog entry fits an installation.
struct CatalogStatus {
    bool build_fits = false;
    bool loader_fits = false;
    std::string installed_version;  // empty when not installed; "?" without a version text
    bool mod_carries = false;

    bool update_available(const CatalogPlugin& entry) const;
};

CatalogStatus catalog_status(const CatalogPlugin& entry, const std::string& build_id,
                             const std::string& loader_version,
                             const std::vector<InstalledPlugin>& installed,
                             const std::vector<std::string>& mod_plugin_ids);

std::vector<const CatalogPlugin*> catalog_updates(const std::vector<CatalogPlugin>& catalog,
                                                  const std::string& build_id,
                                                  const std::string& loader_version,
                                                  const std::vector<InstalledPlugin>& installed,
                                                  const std::vector<std::string>& mod_plugin_ids);

const CatalogPlugin* find_catalog_plugin(const std::vector<CatalogPlugin>& catalog,
                                         std::string_view id, std::string_view name,
                                         std::string_view repository, std::string_view workshop_id);

// Empty when the zip's plugin id and version are the entry's; else why not.
std::string compare_zip_with_catalog(const CatalogPlugin& entry, std::string_view plugin_id,
                                     std::string_view version);

// The catalog the program carries (resource TREVN_CATALOG), or nothing with the reason.
std::optional<std::vector<CatalogPlugin>> load_builtin_catalog(std::string& error);

struct CatalogFetch {
    std::optional<std::vector<CatalogPlugin>> catalog;
    std::string error;
};

// Reads the catalog list from the code-hosting service. Runs on a worker.
CatalogFetch fetch_catalog();

struct ZipDownload {
    std::string bytes;
    std::string error;  // empty on success
};

// Downloads an entry's zip and checks its size and SHA-256. Runs on a worker.
ZipDownload download_plugin_zip(CatalogPlugin entry);

}  // namespace trevn::manager
