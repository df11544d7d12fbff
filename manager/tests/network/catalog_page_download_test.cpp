// The Catalog page's download from click to zip dialog, against the local HTTPS server.
#include <gtest/gtest.h>

#include "core/base/sha256.h"
#include "manager/install/tests/zip_writer.h"
#include "net/tests/test_server.h"
#include "manager/tests/app_fixture.h"

namespace trevn::manager {
namespace {

// Sends the program's requests to the local server for the length of one test. Port 0 ends the
// redirection, and it has to be set again in TearDown because the setting is not part of the
// fixture.
class CatalogPageDownload : public test::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        net::testing::send_requests_to(net::testing::server_ports().main);
    }
    void TearDown() override {
        net::testing::send_requests_to(0);
        AppTest::TearDown();
    }
};

TEST_F(CatalogPageDownload, AListedZipReachesTheZipDialogAndAChangedOneDoesNot) {
    const std::string zip = test::make_zip({test::zip_file("x/plugin.toml", "id = \"x\"\n")});
    Sha256 hash;
    hash.add(zip);
    std::string sha = hash.hex();
    // The expected message below shows both digests in small letters. tolower() needs the unsigned
    // char, as a negative value is undefined for it.
    for (char& c : sha) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    CatalogPlugin entry;
    entry.id = "x";
    entry.name = "X";
    entry.version = "1.0.0";
    entry.zip.url = "https://github.com/brinmoor/x/releases/download/v1.0.0/x-1.0.0.zip";
    entry.zip.size = static_cast<std::int64_t>(zip.size());
    entry.zip.sha256 = sha;
    // The path of the entry's URL, under which the local server offers the file.
    const std::string path = "/brinmoor/x/releases/download/v1.0.0/x-1.0.0.zip";

    const std::wstring folder = game_folder(L"game");
    temp.write(L"game/trevn/trevn.toml", "");
    const auto app = make_app(folder);
    settle(*app);
    // A time an hour ahead keeps the periodic running check from falling due during the test.
    app->last_running_check = std::chrono::steady_clock::now() + std::chrono::hours(1);

    struct Case {
        const char* name;
        std::string served;
        bool zip_dialog;
        std::string message;
    };
    std::string changed = zip;
    // Flips one bit in the middle. The size stays the one the catalog lists, so only the hash can
    // tell the two files apart.
    changed[changed.size() / 2] ^= 0x01;
    Sha256 changed_hash;
    changed_hash.add(changed);
    std::string changed_sha = changed_hash.hex();
    for (char& c : changed_sha) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const Case cases[] = {
        {"as listed", zip, true, ""},
        {"changed on the server", changed, false,
         "x-1.0.0.zip: the download's SHA-256 is " + changed_sha + ", the catalog says " + sha},
    };
    for (const Case& c : cases) {
        net::testing::put_site_file(path, c.served);
        // The case before leaves its dialog flag set, which would answer for this one.
        app->open_zip = app->open_message = false;
        app->ask_download(entry);
        app->open_download = false;  // the dialog was shown, and its Download pressed
        app->start_download();
        ASSERT_TRUE(app->download_task.valid()) << c.name;
        // poll_tasks() takes over the result only of a finished download, so without the wait this
        // single poll could come too early.
        app->download_task.wait();
        app->poll_tasks();
        EXPECT_FALSE(app->download_entry) << c.name;
        EXPECT_EQ(app->open_zip, c.zip_dialog) << c.name;
        if (c.zip_dialog) {
            EXPECT_EQ(app->zip_name, "x-1.0.0.zip");
            ASSERT_TRUE(app->zip_archive);
            EXPECT_NE(app->zip_archive->find("x/plugin.toml"), nullptr);
        } else {
            EXPECT_TRUE(app->open_message) << c.name;
            EXPECT_EQ(app->message_title, "The plugin was not installed") << c.name;
            EXPECT_EQ(app->message_text, c.message) << c.name;
        }
    }
}

}  // namespace
}  // namespace trevn::manager
