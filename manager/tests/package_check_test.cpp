#include "manager/entry/package_check.h"

#include <gtest/gtest.h>

#include "core/tests/temp_folder.h"
#include "manager/install/tests/zip_writer.h"
#include "manager/neighbours.h"
#include "manager/shell/removal.h"
#include "manager/tests/test_files.h"

namespace trevn::manager {
namespace {

// Puts fakes of the package and catalog in the neighbours' place for one test.
class PackageCheck : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = neighbours();
        neighbours().load_builtin_catalog = [](std::string&) {
            return std::optional<std::vector<CatalogPlugin>>(std::vector<CatalogPlugin>{});
        };
    }
    void TearDown() override { neighbours() = saved_; }

    void carry(std::optional<std::string> loader_bytes) {
        std::vector<test::ZipItem> items;
        if (loader_bytes) items.push_back(test::zip_file("version.dll", *loader_bytes));
        items.push_back(test::zip_file("trevn/trevn.toml", "enabled = true\n"));
        const std::string zip = test::make_zip(items);
        neighbours().load_package = [zip](std::string& error) -> std::optional<Package> {
            std::optional<ZipArchive> archive = ZipArchive::open(zip, error);
            if (!archive) return std::nullopt;
            Package package;
            package.archive = std::move(*archive);
            package.version = "1.27.0";
            return package;
        };
    }

    static std::string bytes_of(const wchar_t* name) {
        return test::TempFolder::read(test::beside_test_program(name)).value_or("");
    }

    static std::filesystem::path check_file() {
        return temp_folder() /
               (L"trevn-manager-check-" + std::to_wstring(GetCurrentProcessId()) + L".dll");
    }

    Neighbours saved_;
};

TEST_F(PackageCheck, LoaderOfThisVersionPasses) {
    carry(bytes_of(L"trevn_loader_1_27_0.dll"));
    EXPECT_EQ(check_package(), 0);
    EXPECT_FALSE(test::TempFolder::exists(check_file()));
}

TEST_F(PackageCheck, AnythingElseFails) {
    struct Case {
        const char* what;
        std::optional<std::string> loader;
    };
    const Case cases[] = {
        {"another version", bytes_of(L"trevn_loader_1_26_0.dll")},
        {"no version.dll", std::nullopt},
        {"not a DLL", std::string("MZ but nothing more")},
        {"empty", std::string()},
    };
    for (const Case& c : cases) {
        carry(c.loader);
        EXPECT_EQ(check_package(), 1) << c.what;
        EXPECT_FALSE(test::TempFolder::exists(check_file())) << c.what;
    }
}

TEST_F(PackageCheck, MissingCatalogOrPackageFails) {
    carry(bytes_of(L"trevn_loader_1_27_0.dll"));
    neighbours().load_builtin_catalog = [](std::string& error) {
        error = "TrevnManager.exe carries no plugin catalog";
        return std::optional<std::vector<CatalogPlugin>>();
    };
    EXPECT_EQ(check_package(), 1);

    neighbours().load_builtin_catalog = [](std::string&) {
        return std::optional<std::vector<CatalogPlugin>>(std::vector<CatalogPlugin>{});
    };
    neighbours().load_package = [](std::string& error) {
        error = "TrevnManager.exe carries no Trevn package";
        return std::optional<Package>();
    };
    EXPECT_EQ(check_package(), 1);
}

TEST_F(PackageCheck, AProgramWithoutThePackageResourceFails) {
    // This test program carries no package of its own.
    neighbours() = Neighbours{};
    EXPECT_EQ(check_package(), 1);
    EXPECT_FALSE(test::TempFolder::exists(check_file()));
}

}  // namespace
}  // namespace trevn::manager
