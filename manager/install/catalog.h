#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "manager/json/json_value.h"

namespace trevn::manager {

// A catalog entry's texts in one language.
struct CatalogTranslation {
    std::string summary;
    std::string note;
};

// The one zip a catalog entry installs from: a release download of the maker's account.
struct CatalogZip {
    std::string url;
    std::int64_t size = 0;  // bytes
    std::string sha256;     // 64 lower-case hex digits
};

// One plugin of the catalog, as read (texts as written).
struct CatalogPlugin {
    std::string id;
    std::string name;
    std::string summary;
    std::string page;      // its page on the documentation site
    std::string workshop;  // its Steam Workshop item; may be empty
    std::string note;
    std::string version;
    std::string trevn;  // the loader versions it needs, as written; empty for any
    bool affects_gameplay = false;
    std::vector<std::string> builds;  // empty: any build
    CatalogZip zip;
    std::map<std::string, CatalogTranslation, std::less<>> translations;  // by language code

    // The summary or note to show in a language: its translation when there is one.
    const std::string& summary_in(std::string_view language) const;
    const std::string& note_in(std::string_view language) const;
};

// The host names the catalog's links must point to.
inline constexpr std::string_view kDocumentationHost = "brinmoor.github.io";
inline constexpr std::string_view kCodeHost = "github.com";
inline constexpr std::string_view kSteamCommunityHost = "steamcommunity.com";

// The longest catalog text read.
inline constexpr std::size_t kCatalogMaxBytes = 262144;

// Reads a catalog text (JSON, schema 1): the whole list, or none with the reason in English.
std::optional<std::vector<CatalogPlugin>> parse_catalog(std::string_view text, std::string& error);

// Reads one entry into `plugin` (a default one); the reason, or empty.
std::string parse_catalog_plugin(const JsonValue& value, CatalogPlugin& plugin);

// Reads an entry's zip object; `zip` is written only when it reads. The reason, or empty.
std::string parse_catalog_zip(const JsonValue& value, CatalogZip& zip);

// The comparison form of a link or a name: lower case, no trailing '/', no ".git".
std::string normalize_link(std::string_view text);

// The repository part of an entry's zip URL (before "/releases/"), or empty.
std::string zip_repository(const CatalogPlugin& plugin);

// The first entry that a mod's plugin presents itself as (by id, name or repository) without
// being that entry's own Workshop item; null when there is none.
const CatalogPlugin* find_catalog_plugin(const std::vector<CatalogPlugin>& catalog,
                                         std::string_view id, std::string_view name,
                                         std::string_view repository, std::string_view workshop_id);

// An installed plugin: id and version text.
using InstalledPlugin = std::pair<std::string, std::string>;

// How a catalog entry fits an installation.
struct CatalogStatus {
    bool build_supported = false;   // made for the game's build (or for any)
    bool trevn_admitted = false;    // the installed loader is one it accepts
    std::string installed_version;  // empty when not installed; "?" without a version text
    bool carried_by_mod = false;    // an enabled mod carries a plugin of its id

    // Whether the entry is a later version of the installed plugin that fits.
    bool update_available(const CatalogPlugin& entry) const;
};

// The facts: the game build's id (empty when unknown), the installed loader's version (empty
// when it is not installed), the installed plugins, the ids of the enabled mods' plugins.
CatalogStatus catalog_status(const CatalogPlugin& entry, const std::string& build_id,
                             const std::string& loader_version,
                             const std::vector<InstalledPlugin>& installed,
                             const std::vector<std::string>& mod_plugin_ids);

// The entries that update an installed plugin, in catalog order.
std::vector<const CatalogPlugin*> catalog_updates(const std::vector<CatalogPlugin>& catalog,
                                                  const std::string& build_id,
                                                  const std::string& loader_version,
                                                  const std::vector<InstalledPlugin>& installed,
                                                  const std::vector<std::string>& mod_plugin_ids);

// Empty when the zip's plugin id and version are the entry's; else why not.
std::string compare_zip_with_catalog(const CatalogPlugin& entry, std::string_view plugin_id,
                                     std::string_view version);

// The catalog the program carries (resource TREVN_CATALOG), or nothing with the reason.
std::optional<std::vector<CatalogPlugin>> load_builtin_catalog(std::string& error);

struct CatalogFetch {
    std::optional<std::vector<CatalogPlugin>> plugins;  // present when a list came and read
    std::string error;                                  // empty on success
};

// Reads the current list from the code-hosting service. Blocks the calling worker.
CatalogFetch fetch_catalog();

struct ZipDownload {
    std::string bytes;  // only when they are the entry's zip
    std::string error;  // empty on success
};

// Downloads an entry's zip and proves it is the one listed. Blocks the calling worker.
ZipDownload download_plugin_zip(CatalogPlugin entry);

// Why `bytes` are not the entry's zip (their count, then their SHA-256); empty when they are.
std::string verify_download(const CatalogPlugin& entry, std::string_view bytes);

}  // namespace trevn::manager
