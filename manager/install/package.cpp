/*
 * Turns the zip embedded in the running program into an indexed Package. load_package copies the
 * resource bytes, opens them as an archive and hands it to index_package, which reads and hashes
 * each entry and collects the plugin ids from the paths. A failure at any stage ends the load with
 * the reason in the shared error string.
 */
#include "manager/install/package.h"

#include <windows.h>

#include <algorithm>
#include <set>

#include "core/image/image_hash.h"
#include "ui/i18n/texts.h"

namespace trevn::manager {
namespace {

constexpr const char* kPackageVersion = "1.27.0";
constexpr std::string_view kPluginsPrefix = "trevn/plugins/";

// The bytes of one of the program's own RCDATA resources; none when it has none.
std::optional<std::string> own_resource(const wchar_t* name) {
    const HRSRC found = FindResourceW(nullptr, name, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (found == nullptr) return std::nullopt;
    const HGLOBAL loaded = LoadResource(nullptr, found);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr) return std::nullopt;
    // The resource memory belongs to the module, so the bytes are copied into a string the archive
    // can own.
    return std::string(static_cast<const char*>(bytes), SizeofResource(nullptr, found));
}

}  // namespace

std::optional<Package> load_package(std::string& error) {
    std::optional<std::string> bytes = own_resource(L"TREVN_PACKAGE");
    if (!bytes) {
        error = i18n::tr("TrevnManager.exe carries no Trevn package");
        return std::nullopt;
    }
    std::optional<ZipArchive> archive = ZipArchive::open(std::move(*bytes), error);
    if (!archive) return std::nullopt;
    return index_package(std::move(*archive), kPackageVersion, error);
}

std::optional<Package> index_package(ZipArchive archive, std::string version, std::string& error) {
    Package package;
    // A plugin has many files under one id; the set keeps the id once and in sorted order.
    std::set<std::string> plugins;
    // The loop and the checks after it still use the archive, so it is moved into the package only
    // at the end.
    for (const ZipEntry& entry : archive.entries()) {
        // One entry that cannot be read fails the whole package, so no partial index is handed
        // out.
        const std::optional<std::string> bytes = archive.read(entry, error);
        if (!bytes) return std::nullopt;
        package.files.push_back(PackageFile{
            entry.name, sha256_hex(bytes->data(), static_cast<std::uint32_t>(bytes->size()))});
        std::string id = plugin_id_in_path(entry.name);
        if (!id.empty()) plugins.insert(std::move(id));
    }
    if (archive.find("version.dll") == nullptr || archive.find("trevn/trevn.toml") == nullptr ||
        plugins.empty()) {
        error = "the package has no version.dll, trevn/trevn.toml or standard plugins";
        return std::nullopt;
    }
    package.archive = std::move(archive);
    package.version = std::move(version);
    package.plugins.assign(plugins.begin(), plugins.end());
    return package;
}

std::string plugin_id_in_path(std::string_view path) {
    if (path.size() < kPluginsPrefix.size() + 1 || !path.starts_with(kPluginsPrefix)) return {};
    // The prefix is 14 characters long: in "trevn/plugins/abc/plugin.toml" the next slash is at
    // 17, which gives "abc". A file directly under plugins has no further slash and so no id.
    const std::size_t slash = path.find('/', kPluginsPrefix.size());
    if (slash == std::string_view::npos) return {};
    return std::string(path.substr(kPluginsPrefix.size(), slash - kPluginsPrefix.size()));
}

}  // namespace trevn::manager
