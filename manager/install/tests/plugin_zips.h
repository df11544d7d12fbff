#pragma once
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "manager/install/tests/zip_writer.h"
#include "manager/install/zip_archive.h"

// Plugin zips for tests, written in memory.

namespace trevn::test {

using ZipFiles = std::vector<std::pair<std::string, std::string>>;

// A plugin.toml the loader accepts, for a plugin whose DLL is "<id>.dll".
inline std::string plugin_manifest(const std::string& id, const std::string& version = "1.2.0",
                                   const std::string& more = "") {
    return "id = \"" + id + "\"\nname = \"" + id + "\"\nversion = \"" + version +
           "\"\napi = 2\nentry = \"" + id + ".dll\"\naffects_gameplay = false\n" + more;
}

inline manager::ZipArchive zip_archive(const ZipFiles& files) {
    std::vector<ZipItem> items;
    for (const auto& [name, bytes] : files) items.push_back(zip_file(name, bytes));
    std::string error;
    std::optional<manager::ZipArchive> archive = manager::ZipArchive::open(make_zip(items), error);
    if (!archive) throw std::runtime_error("the test zip does not open: " + error);
    return std::move(*archive);
}

// The zip of one plugin in a folder of its id.
inline manager::ZipArchive plugin_zip(const std::string& id, const std::string& version = "1.2.0") {
    return zip_archive({{id + "/plugin.toml", plugin_manifest(id, version)},
                        {id + "/" + id + ".dll", "code of " + id + " " + version}});
}

}  // namespace trevn::test
