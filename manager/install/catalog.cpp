/*
 * Reads the plugin catalog from JSON into checked entries and answers which entry an installed
 * plugin matches. `parse_catalog` hands each element to `parse_catalog_plugin`, which ends with
 * `parse_catalog_zip`; these two return an empty string for success and otherwise the reason. The
 * first bad entry refuses the whole list, so callers get either a complete catalog or an error.
 * The built-in catalog, a resource in the exe, goes through the same checks.
 */
#include "manager/install/catalog.h"

#include <windows.h>

#include <algorithm>
#include <set>

#include "core/formats/manifest.h"
#include "core/formats/version.h"
#include "manager/json/json_reader.h"

namespace trevn::manager {
namespace {

// The slashes on both sides end the host name before it and the account name after it, so a prefix
// check cannot accept a longer name of either.
constexpr std::string_view kAccount = "/brinmoor/";
constexpr std::string_view kWorkshopPath = "/sharedfiles/filedetails/?id=";
// 256 * 1024 * 1024 bytes, the 256 MB of the error text below.
constexpr std::int64_t kMaxZipSize = 268435456;

std::string workshop_prefix() {
    return "https://" + std::string(kSteamCommunityHost) + std::string(kWorkshopPath);
}

std::string zip_url_prefix() {
    return "https://" + std::string(kCodeHost) + std::string(kAccount);
}

// A byte that may stand in a link as the catalog writes them: printable ASCII without the
// characters that would have to be escaped.
bool is_link_character(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x21 || byte > 0x7E) return false;
    return std::string_view("\"<>\\^`{|}").find(c) == std::string_view::npos;
}

// True for an empty text, as are the two checks below, so callers test the length themselves.
bool link_characters_only(std::string_view text) {
    return std::all_of(text.begin(), text.end(), is_link_character);
}

bool digits_only(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_lower_hex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Takes the result of `find` as it is: null for a missing member counts as no string.
bool non_empty_string(const JsonValue* value) {
    return value != nullptr && value->kind == JsonKind::String && !value->text.empty();
}

// Fills `plugin` as it reads, so after an error it holds the languages read so far;
// `parse_catalog` then drops the entry. Both fields are optional, and a missing one stays empty,
// which makes `summary_in` and `note_in` fall back to the English text.
std::string read_translations(const JsonValue& value, CatalogPlugin& plugin) {
    if (value.kind != JsonKind::Object) return "translations is not an object of languages";
    for (const JsonMember& member : value.members) {
        if (member.key.empty() || member.value.kind != JsonKind::Object) {
            return "translations." + member.key + " is not an object";
        }
        CatalogTranslation translation;
        // Pairs each key with the field it fills. The pointers lead into the local `translation`,
        // so it may be moved into the map only after this loop.
        for (const auto& [field, text] :
             {std::pair{"summary", &translation.summary}, std::pair{"note", &translation.note}}) {
            const JsonValue* found = member.value.find(field);
            if (found == nullptr) continue;
            if (found->kind != JsonKind::String) {
                return "translations." + member.key + "." + field + " is not a string";
            }
            *text = found->text;
        }
        plugin.translations[member.key] = std::move(translation);
    }
    return {};
}

// An empty list is accepted and leaves `builds` empty.
std::string read_builds(const JsonValue& value, CatalogPlugin& plugin) {
    if (value.kind != JsonKind::Array) return "builds is not a list";
    for (const JsonValue& build : value.items) {
        if (!non_empty_string(&build)) return "builds holds something that is not a build id";
        plugin.builds.push_back(build.text);
    }
    return {};
}

}  // namespace

// Returns a reference into this plugin, so it is valid only as long as the plugin lives unchanged.
const std::string& CatalogPlugin::summary_in(std::string_view language) const {
    const auto found = translations.find(language);
    if (found != translations.end() && !found->second.summary.empty()) return found->second.summary;
    return summary;
}

const std::string& CatalogPlugin::note_in(std::string_view language) const {
    // A translated note is never shown for an entry without an English one.
    const auto found = translations.find(language);
    if (found != translations.end() && !found->second.note.empty() && !note.empty()) {
        return found->second.note;
    }
    return note;
}

// On failure returns no value and sets `error`. A list without plugins is a success and gives an
// empty vector. The size is checked before parsing, so an oversized text costs no work.
std::optional<std::vector<CatalogPlugin>> parse_catalog(std::string_view text, std::string& error) {
    if (text.size() > kCatalogMaxBytes) {
        error = "the list is too long";
        return std::nullopt;
    }
    const std::optional<JsonValue> root = parse_json(text, error);
    if (!root) return std::nullopt;
    const JsonValue* schema = root->find("schema");
    if (root->kind != JsonKind::Object || schema == nullptr || schema->kind != JsonKind::Number ||
        !schema->integer) {
        error = "not a plugin catalog";
        return std::nullopt;
    }
    // A higher schema gets its own message because updating the Manager helps there. Zero and
    // negative numbers are treated as no catalog at all.
    if (schema->int_value > 1) {
        error = "the list needs a newer Manager";
        return std::nullopt;
    }
    if (schema->int_value < 1) {
        error = "not a plugin catalog";
        return std::nullopt;
    }
    const JsonValue* plugins = root->find("plugins");
    if (plugins == nullptr || plugins->kind != JsonKind::Array) {
        error = "plugins is not a list";
        return std::nullopt;
    }

    std::vector<CatalogPlugin> catalog;
    std::set<std::string, std::less<>> ids;
    for (const JsonValue& element : plugins->items) {
        CatalogPlugin plugin;
        const std::string reason = parse_catalog_plugin(element, plugin);
        if (!reason.empty()) {
            // Names the entry by its id where one was read, even a refused one. Without an id the
            // message starts with "a plugin: ".
            error = (plugin.id.empty() ? std::string("a plugin") : plugin.id) + ": " + reason;
            return std::nullopt;
        }
        // `insert` reports false for an id that is already in the set. Ids must be unique, since
        // `find_catalog_plugin` returns the first match.
        if (!ids.insert(plugin.id).second) {
            error = plugin.id + ": listed twice";
            return std::nullopt;
        }
        catalog.push_back(std::move(plugin));
    }
    return catalog;
}

// Stops at the first problem and leaves `plugin` partly filled, so it may be used only when the
// returned string is empty. Absent optional members keep the values that the caller's object came
// with.
std::string parse_catalog_plugin(const JsonValue& value, CatalogPlugin& plugin) {
    if (value.kind != JsonKind::Object) return "not an object";

    // The id is kept before it is checked, so that a refused one names itself.
    const JsonValue* id = value.find("id");
    if (non_empty_string(id)) plugin.id = id->text;
    if (!non_empty_string(id) || !is_plugin_id(plugin.id)) return "id is not a plugin id";

    const JsonValue* name = value.find("name");
    if (!non_empty_string(name)) return "name is missing";
    plugin.name = name->text;

    for (const auto& [key, text] :
         {std::pair{"summary", &plugin.summary}, std::pair{"note", &plugin.note}}) {
        const JsonValue* found = value.find(key);
        if (found == nullptr) continue;
        if (found->kind != JsonKind::String) return "summary or note is not a string";
        *text = found->text;
    }

    // The slash at the end closes the host name: a longer host that merely begins with the same
    // letters does not match.
    const std::string page_prefix = "https://" + std::string(kDocumentationHost) + "/";
    const JsonValue* page = value.find("page");
    if (!non_empty_string(page)) return "page is not a link to " + std::string(kDocumentationHost);
    plugin.page = page->text;
    // The link must go on after the prefix; the bare start page is refused.
    if (!plugin.page.starts_with(page_prefix) || plugin.page.size() <= page_prefix.size() ||
        !link_characters_only(plugin.page)) {
        return "page is not a link to " + std::string(kDocumentationHost);
    }

    if (const JsonValue* workshop = value.find("workshop")) {
        if (workshop->kind != JsonKind::String) return "workshop is not a link to a Workshop item";
        plugin.workshop = workshop->text;
        const std::string prefix = workshop_prefix();
        // An empty string is allowed and means the same as no Workshop item. Otherwise at least
        // one digit has to follow the prefix, which needs the length check because `digits_only`
        // accepts an empty rest.
        if (!plugin.workshop.empty() &&
            (!plugin.workshop.starts_with(prefix) || plugin.workshop.size() == prefix.size() ||
             !digits_only(std::string_view(plugin.workshop).substr(prefix.size())))) {
            return "workshop is not a link to a Workshop item";
        }
    }

    const JsonValue* version = value.find("version");
    if (!non_empty_string(version)) return "version is not a version";
    plugin.version = version->text;
    // Parsed only to check it; the entry keeps the text as written.
    if (!Version::parse(plugin.version)) return "version is not a version";

    if (const JsonValue* trevn = value.find("trevn")) {
        if (trevn->kind != JsonKind::String) return "trevn is not a version range";
        plugin.trevn = trevn->text;
        // An empty range is accepted like a missing one.
        if (!plugin.trevn.empty() && !VersionReq::parse(plugin.trevn)) {
            return "trevn is not a version range";
        }
    }

    if (const JsonValue* affects = value.find("affects_gameplay")) {
        if (affects->kind != JsonKind::Bool) return "affects_gameplay is not true or false";
        plugin.affects_gameplay = affects->boolean;
    }

    if (const JsonValue* builds = value.find("builds")) {
        const std::string reason = read_builds(*builds, plugin);
        if (!reason.empty()) return reason;
    }

    if (const JsonValue* translations = value.find("translations")) {
        const std::string reason = read_translations(*translations, plugin);
        if (!reason.empty()) return reason;
    }

    const JsonValue* zip = value.find("zip");
    if (zip == nullptr) return "zip is missing";
    return parse_catalog_zip(*zip, plugin.zip);
}

// Checks everything first and fills `zip` only at the end, so after an error it is unchanged.
std::string parse_catalog_zip(const JsonValue& value, CatalogZip& zip) {
    if (value.kind != JsonKind::Object) return "zip is not an object";

    const std::string prefix = zip_url_prefix();
    const JsonValue* url = value.find("url");
    if (url == nullptr || url->kind != JsonKind::String || !url->text.starts_with(prefix) ||
        url->text.size() == prefix.size() || !link_characters_only(url->text)) {
        return "zip.url is not a link to " + std::string(kCodeHost) + std::string(kAccount);
    }
    // What follows the account has the form `repo/releases/download/v1/a.zip`. Here `slash` is 4
    // and the text from there starts with `/releases/download/`; a `slash` of 0 would mean an
    // empty repository name.
    const std::string_view rest = std::string_view(url->text).substr(prefix.size());
    const std::size_t slash = rest.find('/');
    // `..` could lead to a path outside the one checked here. A `?` or `#` would let the text end
    // in `.zip` while the path itself does not.
    if (slash == std::string_view::npos || slash == 0 ||
        !rest.substr(slash).starts_with("/releases/download/") || !rest.ends_with(".zip") ||
        rest.find("..") != std::string_view::npos ||
        rest.find_first_of("?#") != std::string_view::npos) {
        return "zip.url is not a release asset";
    }

    // `integer` rules out numbers such as 1.5. The allowed range is 1 to 268435456, both included.
    const JsonValue* size = value.find("size");
    if (size == nullptr || size->kind != JsonKind::Number || !size->integer ||
        size->int_value <= 0 || size->int_value > kMaxZipSize) {
        return "zip.size is not a size up to 256 MB";
    }

    // 64 hex digits are the 32 bytes of a SHA-256. Upper case is refused, so a digest has one
    // spelling only.
    const JsonValue* sha256 = value.find("sha256");
    if (sha256 == nullptr || sha256->kind != JsonKind::String || sha256->text.size() != 64 ||
        !is_lower_hex(sha256->text)) {
        return "zip.sha256 is not a SHA-256 in lower-case hex";
    }

    zip.url = url->text;
    zip.size = size->int_value;
    zip.sha256 = sha256->text;
    return {};
}

// Brings links, and in `find_catalog_plugin` names too, into one form for comparing. Only ASCII
// letters are lowered, so UTF-8 bytes stay intact and the locale has no effect.
std::string normalize_link(std::string_view text) {
    std::string link(text);
    for (char& c : link) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    while (link.ends_with('/')) link.pop_back();
    // Has to come after the slashes are gone: `Repo.git/` first becomes `repo.git` and then
    // `repo`.
    if (link.ends_with(".git")) link.resize(link.size() - 4);
    return link;
}

std::string zip_repository(const CatalogPlugin& plugin) {
    const std::string& url = plugin.zip.url;
    // `/releases/` is 10 characters long, so a shorter link cannot contain it.
    if (url.size() < 10) return {};
    const std::size_t releases = url.find("/releases/");
    return releases == std::string::npos ? std::string() : url.substr(0, releases);
}

// Returns the first entry that shares the id, the name or the repository, or null. The pointer
// leads into `catalog` and becomes invalid when the vector changes or goes.
const CatalogPlugin* find_catalog_plugin(const std::vector<CatalogPlugin>& catalog,
                                         std::string_view id, std::string_view name,
                                         std::string_view repository,
                                         std::string_view workshop_id) {
    const std::string own_workshop =
        workshop_id.empty() ? std::string() : workshop_prefix() + std::string(workshop_id);
    const std::string wanted_name = normalize_link(name);
    const std::string wanted_repository = normalize_link(repository);
    for (const CatalogPlugin& entry : catalog) {
        // The id must match exactly, while name and repository are compared in normalized form, so
        // "My Plugin" matches "my plugin". An empty repository is skipped, because an entry whose
        // link yields no repository would otherwise match it.
        const bool claimed =
            entry.id == id || wanted_name == normalize_link(entry.name) ||
            (!repository.empty() && wanted_repository == normalize_link(zip_repository(entry)));
        // The search goes on after an entry that is passed over, so a later one can still match.
        if (!claimed) continue;
        // The plugin of the very Workshop item the catalog lists is that entry, not a claim.
        if (!own_workshop.empty() && entry.workshop == own_workshop) continue;
        return &entry;
    }
    return nullptr;
}

std::optional<std::vector<CatalogPlugin>> load_builtin_catalog(std::string& error) {
    // A null module means the running exe. Each step below passes a null on, so one check covers a
    // missing resource and a failed load.
    const HRSRC found =
        FindResourceW(nullptr, L"TREVN_CATALOG", MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    const HGLOBAL loaded = found != nullptr ? LoadResource(nullptr, found) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr) {
        error = "TrevnManager.exe carries no plugin catalog";
        return std::nullopt;
    }
    // The resource is raw bytes without a terminating zero, so its length has to come from
    // SizeofResource. The memory belongs to the loaded exe and is not freed here.
    return parse_catalog(
        std::string_view(static_cast<const char*>(bytes), SizeofResource(nullptr, found)), error);
}

}  // namespace trevn::manager
