/*
 * Fetches the current plugin list and a listed plugin's zip, handing a size limit to each request.
 * What comes back is checked before it is passed on: the list must get through parse_catalog, a
 * zip through verify_download. Both report a failure as text in the result's error field and leave
 * the payload field empty.
 */
#include <algorithm>
#include <cctype>

#include "core/base/sha256.h"
#include "manager/install/catalog.h"
#include "net/http_get.h"
#include "net/https_url.h"
#include "manager/shell/shell.h"

namespace trevn::manager {
namespace {

// The service's host of raw repository files, and the list's path on it.
constexpr const wchar_t* kRawHost = L"raw.githubusercontent.com";
constexpr const wchar_t* kCatalogPath = L"/brinmoor/trevn/main/catalog/plugins.json";

}  // namespace

CatalogFetch fetch_catalog() {
    CatalogFetch fetch;
    const std::optional<std::string> body =
        net::http_get(kRawHost, kCatalogPath, nullptr, kCatalogMaxBytes, net::HttpTimeouts{},
                      "GitHub", user_agent(), fetch.error, nullptr);
    // Both stages write their reason into the same error text; without a body the parser is not
    // run, so the transfer's reason stays.
    if (body) fetch.plugins = parse_catalog(*body, fetch.error);
    return fetch;
}

ZipDownload download_plugin_zip(CatalogPlugin entry) {
    ZipDownload download;
    const auto [host, path] = net::split_https_url(entry.zip.url);
    if (host.empty()) {
        download.error = "not an https link";
        return download;
    }
    // A listed size is never negative once the list has been read; a hand-made entry's is
    // taken as nothing allowed.
    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::max<std::int64_t>(entry.zip.size, 0));
    std::optional<std::string> body =
        net::http_get(host, path, nullptr, limit, net::download_timeouts(), "GitHub", user_agent(),
                      download.error, nullptr);
    if (!body) return download;
    download.error = verify_download(entry, *body);
    // The bytes are handed over only after the check, so a result with an error carries none of
    // the rejected data.
    if (download.error.empty()) download.bytes = std::move(*body);
    return download;
}

std::string verify_download(const CatalogPlugin& entry, std::string_view bytes) {
    // The count comes first: it costs nothing and spares hashing a truncated body.
    if (static_cast<std::int64_t>(bytes.size()) != entry.zip.size) {
        return "the download has " + std::to_string(bytes.size()) + " bytes, the catalog says " +
               std::to_string(entry.zip.size);
    }
    Sha256 hash;
    hash.add(bytes);
    std::string hex = hash.hex_upper();
    // hex_upper gives A to F while the list holds lower-case digits; compared as they are, nearly
    // every good download would be refused.
    std::transform(hex.begin(), hex.end(), hex.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (hex != entry.zip.sha256) {
        return "the download's SHA-256 is " + hex + ", the catalog says " + entry.zip.sha256;
    }
    return {};
}

}  // namespace trevn::manager
