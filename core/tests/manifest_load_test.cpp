/*
 * Writes small plugin folders to disk and checks what trevn::load_manifest makes of them. Each
 * case lists the files to create and the error and line to expect, and the one test runs the whole
 * table twice: once passing the folder's path, once passing a HeldFolder opened on it. A case with
 * an empty error must yield a manifest, and the other cases must yield a message and no manifest.
 */
#include "core/plan/held_manifest.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "core/base/text.h"
#include "core/plan/held_folder.h"
#include "core/tests/temp_folder.h"

namespace {

const std::string kManifest =
    "id = \"my-plugin\"\n"
    "name = \"My Plugin\"\n"
    "version = \"1.2.3\"\n"
    "api = 2\n"
    "entry = \"my_plugin.dll\"\n"
    "affects_gameplay = false\n";

// plugin.toml padded with a comment to exactly `size` bytes.
std::string manifest_of_size(std::size_t size) {
    // The 2 stands for the '#' and the closing newline. `size` must be at least kManifest.size() +
    // 2, or the unsigned subtraction wraps round to a huge count.
    return kManifest + "#" + std::string(size - kManifest.size() - 2, 'x') + "\n";
}

struct FolderCase {
    const char* what;
    std::map<std::string, std::string> files;  // relative path -> bytes
    std::string error;
    // 0 when no line is to blame, as for a missing or oversized plugin.toml, and also on success.
    std::uint32_t line;
};

using Loader = std::function<trevn::ManifestResult(const std::filesystem::path&)>;

// Both forms of load_manifest must agree on every folder.
const std::pair<const char*, Loader> kLoaders[] = {
    {"folder path",
     [](const std::filesystem::path& folder) { return trevn::load_manifest(folder); }},
    {"held folder",
     [](const std::filesystem::path& folder) {
         // The folder object lives until load_manifest has returned and is gone before the test
         // looks at the result.
         const trevn::HeldFolder held(folder);
         return trevn::load_manifest(held);
     }},
};

TEST(ManifestLoad, ReadsPluginTomlOfAFolder) {
    const std::string with_files =
        kManifest + "symbols = \"data/symbols.toml\"\nsettings = \"settings.toml\"\n";
    const FolderCase cases[] = {
        {"no plugin.toml", {{"other.txt", "x"}}, "plugin.toml not found", 0},
        {"plugin.toml is a folder", {{"plugin.toml/inner.txt", kManifest}}, "plugin.toml not found", 0},
        {"exactly 1 MiB", {{"plugin.toml", manifest_of_size(1048576)}}, "", 0},
        {"one byte more",
         {{"plugin.toml", manifest_of_size(1048577)}},
         "plugin.toml is larger than 1 MB",
         0},
        {"byte-order mark", {{"plugin.toml", "\xEF\xBB\xBF" + kManifest}}, "", 0},
        {"named files present",
         {{"plugin.toml", with_files}, {"data/symbols.toml", ""}, {"settings.toml", ""}},
         "",
         0},
        {"named files found whatever their case",
         {{"plugin.toml", with_files}, {"Data/Symbols.toml", ""}, {"settings.toml", ""}},
         "",
         0},
        {"symbols file missing",
         {{"plugin.toml", with_files}, {"settings.toml", ""}},
         "plugin.toml: symbols file 'data/symbols.toml' not found in the plugin folder",
         7},
        {"settings file missing",
         {{"plugin.toml", with_files}, {"data/symbols.toml", ""}},
         "plugin.toml: settings file 'settings.toml' not found in the plugin folder",
         8},
        {"a folder is not a file",
         {{"plugin.toml", with_files}, {"data/symbols.toml/inner.txt", ""}, {"settings.toml", ""}},
         "plugin.toml: symbols file 'data/symbols.toml' not found in the plugin folder",
         7},
        {"a missing file is reported only after every other check",
         {{"plugin.toml", kManifest + "symbols = \"symbols.toml\"\nphase = \"late\"\n"}},
         "plugin.toml: phase must be \"early\" or \"main\"",
         8},
        {"a bad text is reported as such",
         {{"plugin.toml", kManifest + "zeta = 1\n"}},
         "plugin.toml: unknown key 'zeta'",
         7},
    };
    for (const auto& [form, load] : kLoaders) {
        for (const FolderCase& c : cases) {
            SCOPED_TRACE(std::string(form) + ": " + c.what);
            // A new folder for each case and form, so a file left by one case cannot satisfy the
            // next.
            const trevn::test::TempFolder folder;
            for (const auto& [relative, bytes] : c.files) {
                folder.write(trevn::wide_from_utf8(relative), bytes);
            }
            const trevn::ManifestResult result = load(folder.path());
            EXPECT_EQ(result.error, c.error);
            EXPECT_EQ(result.line, c.line);
            EXPECT_EQ(result.manifest.has_value(), c.error.empty());
            if (result.manifest) {
                EXPECT_EQ(result.manifest->id, "my-plugin");
                EXPECT_EQ(result.manifest->folder, folder.path());
            }
        }
    }
}

}  // namespace
