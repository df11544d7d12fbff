#pragma once
// A game folder made from the sample one, for tests that diagnose it: the game double as
// eu4.exe, the built loader as version.dll, the sample plugins and trevn-game, and a copy of the
// sample user folder. The test program defines where the built pieces are
// (TREVN_TEST_STANDIN_EXE, TREVN_TEST_LOADER_DLL, TREVN_TEST_SAMPLE_TREVN,
// TREVN_TEST_TREVN_GAME, TREVN_TEST_SAMPLE_USER).
#include <gtest/gtest.h>

#include <filesystem>

#include "core/tests/temp_folder.h"
#include "manager/environment/diagnosis.h"

namespace trevn::manager {

class SampleGameFolder : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        ASSERT_FALSE(root.path().empty());
        fs::create_directories(game);
        fs::copy_file(TREVN_TEST_STANDIN_EXE, game / L"eu4.exe");
        fs::copy_file(TREVN_TEST_LOADER_DLL, game / L"version.dll");
        fs::copy(TREVN_TEST_SAMPLE_TREVN, trevn, fs::copy_options::recursive);
        fs::copy(TREVN_TEST_TREVN_GAME, trevn / L"plugins" / L"trevn-game",
                 fs::copy_options::recursive);
        fs::copy(TREVN_TEST_SAMPLE_USER, user, fs::copy_options::recursive);
    }

    // The diagnosis of the game folder with the user folder.
    Diagnosis diagnose() const {
        DiagnosisRequest request;
        request.folder = game;
        request.user_folder = user;
        return diagnose_installation(request);
    }

    ::trevn::test::TempFolder root;
    std::filesystem::path game = root / L"game";
    std::filesystem::path trevn = game / L"trevn";
    std::filesystem::path user = root / L"user";
};

}  // namespace trevn::manager
