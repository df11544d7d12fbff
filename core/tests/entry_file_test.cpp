/*
 * Runs check_entry_file() over a temporary folder and checks both outcomes: an empty message when
 * the manifest's entry exists, and a coded message that also renders as English text when it does
 * not.
 */
#include "core/formats/entry_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "core/tests/temp_folder.h"

namespace {

using trevn::test::TempFolder;

TEST(EntryFile, AnythingOfTheNameCounts) {
    TempFolder folder;
    folder.write(L"plugin.dll", "MZ");
    folder.write(L"sub/inner.dll", "MZ");
    folder.write(L"\u00e9t\u00e9.dll", "MZ");
    // A directory with a DLL's name must count as present too, so the check is about the name
    // existing, not about a file that could be loaded.
    CreateDirectoryW((folder / L"folder.dll").c_str(), nullptr);

    struct Case {
        std::string entry;
        bool present;
    };
    const Case cases[] = {
        {"plugin.dll", true},   {"PLUGIN.DLL", true},  // the file system decides about case
        {"folder.dll", true},   {"sub/inner.dll", true},    {"\xC3\xA9t\xC3\xA9.dll", true},
        {"missing.dll", false}, {"sub/missing.dll", false},
    };
    for (const Case& c : cases) {
        trevn::Manifest manifest;
        manifest.folder = folder.path();
        manifest.entry = c.entry;
        const trevn::i18n::Message message = trevn::check_entry_file(manifest);
        if (c.present) {
            EXPECT_TRUE(message.empty()) << c.entry;
        } else {
            // The entry is passed back exactly as the manifest spells it.
            EXPECT_EQ(message, trevn::i18n::coded_with_texts("entry_missing", {c.entry}))
                << c.entry;
            EXPECT_EQ(trevn::i18n::render_english(message), "entry " + c.entry + " not found");
        }
    }
}

}  // namespace
