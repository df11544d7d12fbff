/*
 * Decides which loader version a diagnosis works with. A version in the request wins without
 * touching the disk; otherwise version.dll in the folder must be a plain file whose product name
 * is Trevn and whose version parses. When one of these checks fails, loader_problem says which,
 * and kTrevnVersionText stands in with the source marked as assumed.
 */
#include <windows.h>

#include "manager/environment/diagnosis.h"
#include "manager/environment/system_facts.h"

namespace trevn::manager {
namespace {

// A file of its own: not missing, not a folder, and no link or junction to elsewhere.
bool is_plain_file(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

}  // namespace

void check_loader_identity(const DiagnosisRequest& request, Diagnosis& diagnosis) {
    if (request.loader_version) {
        diagnosis.loader_version = request.loader_version->to_string();
        diagnosis.loader_version_source = LoaderVersionSource::given;
        return;
    }
    const std::filesystem::path dll = request.folder / L"version.dll";
    if (!is_plain_file(dll)) {
        diagnosis.loader_problem = "no version.dll in " + diagnosis.folder_text;
    } else {
        const std::optional<ProductVersion> product = read_product_version(dll);
        // Windows itself has a version.dll, so the file name alone proves nothing; the product
        // name must match.
        if (!product || product->name != "Trevn") {
            diagnosis.loader_problem = normal_path_text(dll) + " is not Trevn's";
        } else if (const std::optional<Version> version = Version::parse(product->version)) {
            diagnosis.loader_version = version->to_string();
            diagnosis.loader_version_source = LoaderVersionSource::read;
            return;
        } else {
            diagnosis.loader_problem = normal_path_text(dll) + " names no version (ProductVersion \"" +
                                       product->version + "\")";
        }
    }
    // Reached only with loader_problem set. The parse result is used unchecked, so
    // kTrevnVersionText must stay a text that Version::parse accepts.
    diagnosis.loader_version = Version::parse(kTrevnVersionText)->to_string();
    diagnosis.loader_version_source = LoaderVersionSource::assumed;
}

}  // namespace trevn::manager
