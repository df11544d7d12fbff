#include "manager/entry/package_check.h"

#include <windows.h>

#include <string>

#include "core/base/unique_handle.h"
#include "manager/neighbours.h"
#include "manager/shell/removal.h"
#include "manager/shell/shell.h"

namespace trevn::manager {

int check_package() {
    std::string error;
    if (!neighbours().load_builtin_catalog(error)) return 1;
    const std::optional<Package> package = neighbours().load_package(error);
    if (!package) return 1;
    const ZipEntry* entry = package->archive.find("version.dll");
    if (entry == nullptr) return 1;

    const std::filesystem::path file =
        temp_folder() /
        (L"trevn-manager-check-" + std::to_wstring(GetCurrentProcessId()) + L".dll");
    std::optional<ProductVersion> product;
    if (const std::optional<std::string> bytes = package->archive.read(*entry, error)) {
        bool written = false;
        {
            const UniqueHandle handle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr,
                                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            DWORD done = 0;
            written = handle &&
                      WriteFile(handle.get(), bytes->data(), static_cast<DWORD>(bytes->size()),
                                &done, nullptr) &&
                      done == bytes->size();
        }
        if (written) product = neighbours().read_product_version(file);
    }
    DeleteFileW(file.c_str());
    return product && product->name == "Trevn" && product->version == kManagerVersion ? 0 : 1;
}

}  // namespace trevn::manager
