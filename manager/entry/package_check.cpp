/*
 * Checks the package the program carries and answers with an exit code, writing a reason to
 * standard error where it can. The plugins come first: the package's list must match the build's
 * list in both directions, and each folder must hold a valid manifest, the files it names and its
 * entry DLL. Then version.dll is unpacked to a temporary file, because its version resource is
 * read from a path, and compared with this manager's name and version. The helpers stop at their
 * first fault and hand it back through one shared error string.
 */
#include "manager/entry/package_check.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "core/base/unique_handle.h"
#include "core/formats/manifest.h"
#include "manager/neighbours.h"
#include "manager/shell/removal.h"
#include "manager/shell/shell.h"

namespace trevn::manager {
namespace {

// Without a usable standard error handle the text is dropped, and the exit code alone tells the
// result.
void report_fault(const std::string& text) {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
    const std::string line = "--check-package: " + text + "\n";
    DWORD done = 0;
    WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &done, nullptr);
}

// One plugin's folder in the package: its manifest, the files it names and its entry DLL.
bool check_plugin_folder(const Package& package, const std::string& id, std::string& error) {
    const std::string folder = "trevn/plugins/" + id + "/";
    const ZipEntry* entry = package.archive.find(folder + "plugin.toml");
    if (entry == nullptr) {
        error = id + ": no plugin.toml";
        return false;
    }
    const std::optional<std::string> text = package.archive.read(*entry, error);
    if (!text) {
        // The reader's reason is still in error, so the id is put in front of it.
        error = id + ": " + error;
        return false;
    }
    // Serves both the manifest check and the entry DLL test below; names are relative to the
    // plugin's folder.
    const auto present = [&](const std::string& name) {
        return package.archive.find(folder + name) != nullptr;
    };
    const ManifestResult result = check_manifest_text(*text, folder, present);
    if (!result.manifest) {
        error = id + ": plugin.toml:" + std::to_string(result.line) + ": " + result.error;
        return false;
    }
    if (result.manifest->id != id) {
        error = id + ": plugin.toml names the plugin " + result.manifest->id;
        return false;
    }
    if (!present(result.manifest->entry)) {
        error = id + ": no " + result.manifest->entry;
        return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> standard_plugin_ids() {
    // TREVN_STANDARD_PLUGIN_IDS: the build's list, the ids joined with ",".
    std::vector<std::string> ids;
    const std::string_view all = TREVN_STANDARD_PLUGIN_IDS;
    for (std::size_t at = 0; at < all.size();) {
        // After the last comma find gives npos, which min cuts to the list's length. For "a,b" the
        // first round takes 0 to 1 and goes on at 2, the second takes 2 to 3 and sets at to 4,
        // which ends the loop.
        const std::size_t comma = std::min(all.find(',', at), all.size());
        // An empty piece, as between two commas in a row, adds no id.
        if (comma > at) ids.emplace_back(all.substr(at, comma - at));
        at = comma + 1;
    }
    return ids;
}

bool check_package_plugins(const Package& package, const std::vector<std::string>& expected,
                           std::string& error) {
    for (const std::string& id : expected) {
        if (std::find(package.plugins.begin(), package.plugins.end(), id) ==
            package.plugins.end()) {
            error = id + ": not in the package";
            return false;
        }
        if (!check_plugin_folder(package, id, error)) return false;
    }
    // The way back: a plugin that the build does not list is a fault as well.
    for (const std::string& id : package.plugins) {
        if (std::find(expected.begin(), expected.end(), id) == expected.end()) {
            error = id + ": in the package, but no standard plugin";
            return false;
        }
    }
    return true;
}

int check_package() {
    std::string error;
    if (!neighbours().load_builtin_catalog(error)) return 1;
    const std::optional<Package> package = neighbours().load_package(error);
    if (!package) {
        report_fault(error);
        return 1;
    }
    if (!check_package_plugins(*package, standard_plugin_ids(), error)) {
        report_fault(error);
        return 1;
    }
    const ZipEntry* entry = package->archive.find("version.dll");
    if (entry == nullptr) {
        report_fault("no version.dll");
        return 1;
    }

    // The process id keeps two checks running at the same time from writing the same file.
    const std::filesystem::path file =
        temp_folder() /
        (L"trevn-manager-check-" + std::to_wstring(GetCurrentProcessId()) + L".dll");
    std::optional<ProductVersion> product;
    if (const std::optional<std::string> bytes = package->archive.read(*entry, error)) {
        bool written = false;
        {
            // Opened with no sharing, so the inner block must close the handle before the version
            // is read from the file.
            const UniqueHandle handle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr,
                                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            DWORD done = 0;
            // A short write counts as a failure, so a cut-off DLL is not read for its version.
            written = handle &&
                      WriteFile(handle.get(), bytes->data(), static_cast<DWORD>(bytes->size()),
                                &done, nullptr) &&
                      done == bytes->size();
        }
        if (written) product = neighbours().read_product_version(file);
    }
    // Runs after a failed read or write too, so a partly written file does not stay behind.
    DeleteFileW(file.c_str());
    // product is still empty when unpacking, writing or reading the version failed, so those cases
    // end in the same message as a wrong name or version.
    if (product && product->name == "Trevn" && product->version == kManagerVersion) return 0;
    report_fault("version.dll is not Trevn's loader " + std::string(kManagerVersion));
    return 1;
}

}  // namespace trevn::manager
