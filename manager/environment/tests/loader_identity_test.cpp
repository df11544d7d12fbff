/*
 * Checks how the manager finds out which loader version lies beside the game. Each test puts
 * something under the name version.dll, or nothing, then calls check_loader_identity, which fills
 * the version, its source and any problem into a Diagnosis. A version given in the request wins
 * without a look at the file; otherwise it is read from a DLL that is Trevn's, and failing that an
 * assumed version is used with a problem text.
 */
#include <gtest/gtest.h>

#include "core/tests/temp_folder.h"
#include "core/tests/unix_links.h"
#include "manager/environment/diagnosis.h"

namespace trevn::manager {
namespace {

struct IdentityCase {
    const wchar_t* dll;  // copied in as version.dll; null: none; L"": a folder
    // The problem text after the folder's path; empty means no problem, except in the rows without
    // a DLL file, whose message is checked separately.
    const char* problem_end;
    const char* version;
    LoaderVersionSource source;
};

TEST(LoaderIdentity, Table) {
    const std::filesystem::path dlls = TREVN_TEST_DLL_DIR;
    const IdentityCase cases[] = {
        {nullptr, "", "1.27.0", LoaderVersionSource::assumed},
        {L"", "", "1.27.0", LoaderVersionSource::assumed},
        {L"other_product.dll", "/version.dll is not Trevn's", "1.27.0",
         LoaderVersionSource::assumed},
        {L"trevn_meta.dll", "", "1.2.3", LoaderVersionSource::read},
        {L"trevn_empty_version.dll", "/version.dll names no version (ProductVersion \"\")",
         "1.27.0", LoaderVersionSource::assumed},
    };
    for (const IdentityCase& c : cases) {
        test::TempFolder game;
        // An empty name is not a null one: here version.dll exists, but as a folder, and must be
        // answered as if it were missing.
        if (c.dll != nullptr && *c.dll == 0) {
            std::filesystem::create_directory(game / L"version.dll");
        } else if (c.dll != nullptr) {
            std::filesystem::copy_file(dlls / c.dll, game / L"version.dll");
        }
        DiagnosisRequest request;
        request.folder = game.path();
        Diagnosis diagnosis;
        // Set before the call because the problem texts contain it.
        diagnosis.folder_text = normal_path_text(game.path());
        check_loader_identity(request, diagnosis);
        const std::string name = c.dll == nullptr ? "none" : std::filesystem::path(c.dll).string();
        EXPECT_EQ(diagnosis.loader_version, c.version) << name;
        EXPECT_EQ(diagnosis.loader_version_source, c.source) << name;
        // The two rows without a file share one message, in which the folder comes last instead of
        // first, so problem_end cannot express it.
        if (c.dll == nullptr || *c.dll == 0) {
            EXPECT_EQ(diagnosis.loader_problem, "no version.dll in " + diagnosis.folder_text);
        } else if (*c.problem_end == 0) {
            EXPECT_EQ(diagnosis.loader_problem, "") << name;
        } else {
            EXPECT_EQ(diagnosis.loader_problem, diagnosis.folder_text + c.problem_end) << name;
        }
    }
}

// A link is not the loader's file, even when it leads to one: the loader beside the game is
// the file itself. Wine makes no junctions; links made on its Unix side stand in for them.
void expect_link_is_no_loader(bool to_folder) {
    test::TempFolder game;
    std::filesystem::create_directory(game / L"target");
    const std::filesystem::path target =
        to_folder ? game / L"target" : std::filesystem::path(TREVN_TEST_DLL_DIR) / L"trevn_meta.dll";
    // GTEST_SKIP returns only from this helper, not from the test that calls it, so the calls
    // below stand as the last statement of their tests.
    if (!test::make_unix_symlink(game / L"version.dll", target)) {
        GTEST_SKIP() << "Wine cannot make a link here";
    }
    // GetFileAttributesW describes the link itself and does not follow it. If it shows no reparse
    // point, the file cannot be told from an ordinary one, and the case would prove nothing.
    const DWORD attributes = GetFileAttributesW((game / L"version.dll").c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        test::remove_unix_symlink(game / L"version.dll");
        GTEST_SKIP() << "Wine shows this link as a plain " << (to_folder ? "folder" : "file");
    }
    DiagnosisRequest request;
    request.folder = game.path();
    Diagnosis diagnosis;
    diagnosis.folder_text = normal_path_text(game.path());
    check_loader_identity(request, diagnosis);
    // Removed before the expectations, so the link is gone on this path whatever they find, and
    // before the temporary folder is cleaned up.
    test::remove_unix_symlink(game / L"version.dll");
    EXPECT_EQ(diagnosis.loader_problem, "no version.dll in " + diagnosis.folder_text);
    EXPECT_EQ(diagnosis.loader_version_source, LoaderVersionSource::assumed);
}

TEST(LoaderIdentity, LinkToAFolderIsNoLoader) {
    expect_link_is_no_loader(true);
}

TEST(LoaderIdentity, LinkToTheLoaderIsNoLoader) {
    expect_link_is_no_loader(false);
}

TEST(LoaderIdentity, GivenVersionNeverOpensTheFile) {
    test::TempFolder game;
    std::filesystem::copy_file(std::filesystem::path(TREVN_TEST_DLL_DIR) / L"other_product.dll",
                               game / L"version.dll");
    // Held without sharing: any open of it would fail and give a problem.
    const HANDLE held = CreateFileW((game / L"version.dll").c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null. Without the lock the test
    // would pass even if the file were opened.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    DiagnosisRequest request;
    request.folder = game.path();
    // The DLL beside the game belongs to another product, so reading it would also show up as a
    // problem; the given version must come through with its pre-release part.
    request.loader_version = Version::parse("2.0.0-beta.1");
    Diagnosis diagnosis;
    check_loader_identity(request, diagnosis);
    // Released only after the check, since the lock is what exposes an open, but before game is
    // destroyed, because Windows cannot delete a file held without sharing.
    CloseHandle(held);
    EXPECT_EQ(diagnosis.loader_version, "2.0.0-beta.1");
    EXPECT_EQ(diagnosis.loader_version_source, LoaderVersionSource::given);
    EXPECT_EQ(diagnosis.loader_problem, "");
}

}  // namespace
}  // namespace trevn::manager
