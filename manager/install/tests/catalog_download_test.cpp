/*
 * Runs the catalog and zip downloads against a test server and checks the exact error of each
 * refusal. The fixture directs requests to that server, and the tests store files in its site
 * folder under the same paths as in the real addresses. A zip test describes one text in the
 * catalog entry and serves another, so that size or hash disagree. The last test calls the
 * comparison directly and needs no server.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/base/sha256.h"
#include "manager/install/catalog.h"
#include "net/tests/test_server.h"

namespace trevn::manager {
namespace {

// Must equal the path that fetch_catalog requests, or the server would not find the stored list.
constexpr const char* kCatalogPath = "/brinmoor/trevn/main/catalog/plugins.json";

std::string sha256_of(std::string_view bytes) {
    Sha256 hash;
    hash.add(bytes);
    return hash.hex();
}

// Binary mode keeps line ends as they are, so size and content match the file. A file that cannot
// be opened gives an empty text, which the caller has to test for.
std::string read_file(const char* path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream buffer;
    buffer << file.rdbuf();
    return buffer.str();
}

// TearDown also runs when an ASSERT ends a test early, so the redirection set for one test is
// reset before the next.
class CatalogDownload : public ::testing::Test {
protected:
    void SetUp() override { net::testing::send_requests_to(net::testing::server_ports().main); }
    void TearDown() override { net::testing::send_requests_to(0); }
};

TEST_F(CatalogDownload, FetchesAndReadsTheList) {
    const std::string text = read_file(TREVN_CATALOG_FILE);
    ASSERT_FALSE(text.empty());
    net::testing::put_site_file(kCatalogPath, text);
    const CatalogFetch fetch = fetch_catalog();
    ASSERT_TRUE(fetch.plugins) << fetch.error;
    EXPECT_EQ(fetch.error, "");
    std::string error;
    // The same bytes read directly serve as the expectation, so the test holds when the list's
    // content changes.
    const auto expected = parse_catalog(text, error);
    ASSERT_TRUE(expected);
    ASSERT_EQ(fetch.plugins->size(), expected->size());
    for (std::size_t i = 0; i < expected->size(); ++i) {
        EXPECT_EQ((*fetch.plugins)[i].id, (*expected)[i].id);
        EXPECT_EQ((*fetch.plugins)[i].zip.sha256, (*expected)[i].zip.sha256);
    }
}

TEST_F(CatalogDownload, ListLimitAndBrokenLists) {
    const std::string list = R"({"schema": 1, "plugins": []})";
    // Spaces after the JSON value are allowed, so the padding brings the list to exactly the limit
    // without making it invalid.
    const std::string full = list + std::string(kCatalogMaxBytes - list.size(), ' ');
    net::testing::put_site_file(kCatalogPath, full);
    CatalogFetch fetch = fetch_catalog();
    ASSERT_TRUE(fetch.plugins) << fetch.error;
    EXPECT_TRUE(fetch.plugins->empty());

    net::testing::put_site_file(kCatalogPath, full + " ");  // 262,145 bytes
    fetch = fetch_catalog();
    EXPECT_FALSE(fetch.plugins);
    EXPECT_EQ(fetch.error, "GitHub sent more than expected");

    // A list that does not read gives the reader's own reason.
    const std::string broken = R"({"schema": 2, "plugins": []})";
    std::string reason;
    ASSERT_FALSE(parse_catalog(broken, reason));
    net::testing::put_site_file(kCatalogPath, broken);
    fetch = fetch_catalog();
    EXPECT_FALSE(fetch.plugins);
    EXPECT_EQ(fetch.error, reason);
}

// An entry whose zip is served from the server's site folder.
CatalogPlugin entry_for(const std::string& name, const std::string& zip) {
    // Size and hash describe the text passed in, not what the server holds; a test gets a mismatch
    // by storing something else under `name`.
    CatalogPlugin entry;
    entry.id = "x";
    entry.version = "1.0.0";
    entry.zip.url = "https://github.com/brinmoor/x/releases/download/v1.0.0/" + name;
    entry.zip.size = static_cast<std::int64_t>(zip.size());
    entry.zip.sha256 = sha256_of(zip);
    return entry;
}

TEST_F(CatalogDownload, ZipProvedAgainstTheList) {
    std::string zip;
    // The i / 256 term shifts each block of 256 bytes by one: byte 0 is 0, byte 256 is 1792 + 1,
    // which wraps to 1. Blocks in the wrong place would therefore change the hash.
    for (int i = 0; i < 5000; ++i) zip += static_cast<char>(i * 7 + i / 256);
    const std::string folder = "/brinmoor/x/releases/download/v1.0.0/";
    const CatalogPlugin entry = entry_for("x.zip", zip);

    net::testing::put_site_file(folder + "x.zip", zip);
    ZipDownload download = download_plugin_zip(entry);
    EXPECT_EQ(download.error, "");
    EXPECT_EQ(download.bytes, zip);

    net::testing::put_site_file(folder + "x.zip", zip.substr(1));
    download = download_plugin_zip(entry);
    EXPECT_EQ(download.error, "the download has 4999 bytes, the catalog says 5000");
    EXPECT_TRUE(download.bytes.empty());

    // One byte too many is stopped by the download's limit, so the error differs from the one for
    // a short file.
    net::testing::put_site_file(folder + "x.zip", zip + "!");
    download = download_plugin_zip(entry);
    EXPECT_EQ(download.error, "GitHub sent more than expected");
    EXPECT_TRUE(download.bytes.empty());

    std::string changed = zip;
    // One flipped bit leaves the count at 5000, so only the hash can tell.
    changed[2500] ^= 0x01;
    net::testing::put_site_file(folder + "x.zip", changed);
    download = download_plugin_zip(entry);
    EXPECT_EQ(download.error, "the download's SHA-256 is " + sha256_of(changed) +
                                  ", the catalog says " + entry.zip.sha256);
    EXPECT_TRUE(download.bytes.empty());

    std::filesystem::remove(net::testing::site_folder() /
                            "brinmoor/x/releases/download/v1.0.0/x.zip");
    download = download_plugin_zip(entry);
    EXPECT_EQ(download.error, "GitHub answered 404");
}

TEST_F(CatalogDownload, OnlyHttpsLinksAreRequested) {
    // The tick count keeps this address apart from others in the server's log.
    const std::string marker = "never-asked-" + std::to_string(GetTickCount64());
    for (const std::string& url :
         {"http://github.com/" + marker + "/x.zip", std::string("https://github.com"),
          std::string("https:///x.zip"), std::string("github.com/x.zip")}) {
        CatalogPlugin entry = entry_for("x.zip", "zip");
        entry.zip.url = url;
        const ZipDownload download = download_plugin_zip(entry);
        EXPECT_EQ(download.error, "not an https link") << url;
        EXPECT_TRUE(download.bytes.empty());
    }
    // Only the http address carries the marker; for the other three the error text is the
    // evidence.
    EXPECT_EQ(net::testing::server_log().find(marker), std::string::npos);
}

TEST(VerifyDownload, CountThenHash) {
    const std::string zip = "a zip of 17 bytes";
    CatalogPlugin entry = entry_for("x.zip", zip);
    EXPECT_EQ(verify_download(entry, zip), "");
    EXPECT_EQ(verify_download(entry, ""), "the download has 0 bytes, the catalog says 17");
    // The count is tested first: a longer text is not hashed.
    EXPECT_EQ(verify_download(entry, zip + "x"), "the download has 18 bytes, the catalog says 17");
    std::string changed = zip;
    // The length stays 17, so the check gets as far as the hash.
    changed[0] = 'Q';
    EXPECT_EQ(verify_download(entry, changed), "the download's SHA-256 is " + sha256_of(changed) +
                                                   ", the catalog says " + sha256_of(zip));
}

}  // namespace
}  // namespace trevn::manager
