// The file services the comparison of a game folder stands on: hashes, identities, listings,
// version resources and the path helpers.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <regex>
#include <span>

#include "core/base/unique_handle.h"
#include "core/image/environment_report.h"
#include "core/image/image_hash.h"
#include "core/tests/wine_fs_probe.h"
#include "manager/environment/file_hash.h"
#include "manager/environment/file_identity.h"
#include "manager/environment/file_listing.h"
#include "manager/environment/pe_resources.h"
#include "manager/environment/system_facts.h"
#include "manager/install/game_paths.h"
#include "manager/install/plan_texts.h"
#include "manager/install/tests/game_folder_fixture.h"

namespace trevn::manager {
namespace {

// The hash comes back as upper-case hex. The empty string is the only sign of failure, so a
// missing path, a folder and a file that can't be opened all look alike to the caller.
TEST(FileSha256, WholeFileOrEmpty) {
    const test::TempFolder temp;
    EXPECT_EQ(file_sha256(temp.write(L"abc.txt", "abc")),
              "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    // Larger than one read.
    const std::string big(3 << 20, 'b');
    // 3 << 20 is 3,145,728 bytes. Hashing the same bytes in one call from memory gives the
    // expected value, so a slip where the file reader joins its pieces would show.
    EXPECT_EQ(file_sha256(temp.write(L"big.bin", big)),
              sha256_hex(big.data(), static_cast<std::uint32_t>(big.size())));
    EXPECT_EQ(file_sha256(temp / L"missing"), "");
    EXPECT_EQ(file_sha256(temp.path()), "");
    // A file being deleted or read elsewhere is still hashed; one held exclusively is not.
    const auto shared = temp.write(L"shared.txt", "abc");
    {
        // This handle shares reading and deleting but not writing, so a hasher that asked for
        // write access would be refused here. The block closes it before the exclusive open below,
        // which could not succeed while another reader is there.
        const UniqueHandle reader(CreateFileW(shared.c_str(), GENERIC_READ,
                                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        EXPECT_EQ(file_sha256(shared).size(), 64u);
    }
    // Share mode 0 makes every later open for reading fail until this handle closes.
    const UniqueHandle exclusive(CreateFileW(shared.c_str(), GENERIC_READ, 0, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_EQ(file_sha256(shared), "");
}

TEST(SameFile, ByIdentity) {
    const test::TempFolder temp;
    const auto a = temp.write(L"a.txt", "same bytes");
    const auto b = temp.write(L"b.txt", "same bytes");
    temp.write(L"sub/x.txt", "x");
    EXPECT_TRUE(same_file(a, a));
    // Other letter case and a detour through sub name the same file, so comparing path texts would
    // not be enough. The detour needs the folder sub, which writing sub/x.txt made.
    EXPECT_TRUE(same_file(a, temp / L"sub\\..\\A.TXT"));
    EXPECT_FALSE(same_file(a, b));
    EXPECT_FALSE(same_file(a, temp / L"missing.txt"));
    // Without a file there is no identity to compare, so even two equal paths give false.
    EXPECT_FALSE(same_file(temp / L"missing.txt", temp / L"missing.txt"));
    EXPECT_TRUE(same_file(temp / L"sub", temp / L"sub\\"));  // folders too
    const auto link = temp / L"link.txt";
    if (!CreateHardLinkW(link.c_str(), a.c_str(), nullptr)) {
        // The skip leaves the test here, after the checks that need no hard link have run.
        GTEST_SKIP() << "CreateHardLinkW makes no hard link here (error " << GetLastError() << ")";
    }
    EXPECT_TRUE(same_file(a, link));
}

TEST(ListFilesRecursive, ListsLinksWithoutEnteringThem) {
    const test::TempFolder temp;
    temp.write(L"top/file.txt", "f");
    temp.write(L"top/sub/deep/inner.txt", "i");
    temp.write(L"target/behind.txt", "b");
    std::error_code ignored;
    std::filesystem::create_directories(temp / L"top/empty", ignored);
    const std::string lack = test::make_folder_link(temp / L"top/junction", temp / L"target");
    const bool linked = lack.empty();

    // The entry already in the list shows that the listing appends and doesn't clear.
    std::vector<std::filesystem::path> files = {L"kept"};
    list_files_recursive(temp / L"top", files);
    std::vector<std::wstring> names = {files.front().wstring()};
    // Starts at 1 because "kept" does not lie below the temporary folder. The sort leaves it in
    // front too, and frees the test from the order of the listing.
    for (std::size_t i = 1; i < files.size(); ++i) {
        names.push_back(files[i].lexically_relative(temp.path()).wstring());
    }
    std::sort(names.begin() + 1, names.end());
    std::vector<std::wstring> expected = {L"kept", L"top\\file.txt", L"top\\sub\\deep\\inner.txt"};
    // Sorted, the link falls between "top\file.txt" and "top\sub", which is index 2 after "kept".
    // Had the listing entered it, behind.txt would appear as well; top/empty is expected nowhere,
    // as plain folders are not listed.
    if (linked) expected.insert(expected.begin() + 2, L"top\\junction");
    EXPECT_EQ(names, expected);

    // A folder that is not there leaves the list as it was.
    list_files_recursive(temp / L"missing", files);
    EXPECT_EQ(files.size(), expected.size());
    if (linked) test::remove_folder_link(temp / L"top/junction");
    if (!linked) GTEST_SKIP() << "the link part: " << lack;
}

TEST(ReadProductVersion, FromTheVersionResource) {
    struct Case {
        const wchar_t* dll;
        bool found;
        const char* name;
        const char* version;
    };
    // The name is expected in the letter case the resource has, so "Trevn" and "trevn" stay
    // distinct.
    const Case cases[] = {
        {L"trevn_1_27_0.dll", true, "Trevn", "1.27.0"},
        {L"lowercase_trevn.dll", true, "trevn", "1.27.0"},
        {L"other_product.dll", true, "Some Other Loader", "3.1"},
        {L"no_version.dll", false, "", ""},
        {L"missing.dll", false, "", ""},
    };
    for (const Case& c : cases) {
        const auto product =
            read_product_version(std::filesystem::path(TREVN_FIXTURE_DLLS) / c.dll);
        ASSERT_EQ(product.has_value(), c.found) << c.name;
        if (product) {
            EXPECT_EQ(product->name, c.name);
            EXPECT_EQ(product->version, c.version);
        }
    }
    // Not a DLL at all.
    const test::TempFolder temp;
    EXPECT_FALSE(read_product_version(temp.write(L"text.dll", "just text")));
}

// Files that say they are DLLs reach the reader from any game folder: damaged ones fail or
// give bytes inside the file, never a crash.
TEST(ReadProductVersion, DamagedFiles) {
    const std::string seed = test::fixture_dll(L"trevn_1_27_0.dll");
    const std::optional<std::string_view> whole = find_version_resource(seed);
    ASSERT_TRUE(whole);
    // The view points into seed, so the difference of the two pointers is the resource's offset in
    // the file.
    const std::size_t resource_at = static_cast<std::size_t>(whole->data() - seed.data());
    // A fixed seed gives the same damage on every run, so a failure can be repeated.
    std::mt19937 random(7);
    int found = 0;
    for (int n = 0; n < 4000; ++n) {
        std::string bytes = seed;
        // Mostly the headers and the resource tree, where the offsets are.
        for (int flips = 1 + static_cast<int>(random() % 6); flips > 0; --flips) {
            // Half the picks fall in the first 1024 bytes, the rest from 512 before the resource's
            // start to 511 after it. A pick before the file's start wraps to a huge number, and
            // the bounds check drops it.
            const std::size_t at =
                random() % 2 == 0 ? random() % 1024 : resource_at - 512 + random() % 1024;
            if (at < bytes.size()) bytes[at] = static_cast<char>(random());
        }
        // About one round in ten also cuts the file short, to anything from 0 bytes to one less
        // than its size.
        if (random() % 10 == 0) bytes.resize(random() % bytes.size());
        const std::optional<std::string_view> resource = find_version_resource(bytes);
        if (!resource) continue;
        ++found;
        EXPECT_GE(resource->data(), bytes.data());
        EXPECT_LE(resource->data() + resource->size(), bytes.data() + bytes.size());
        // The result is ignored because damaged bytes may parse to anything; the call only has to
        // return.
        parse_version_resource(std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t*>(resource->data()), resource->size()));
    }
    // If every damaged file were refused, the bounds checks above would never run and the test
    // would prove nothing.
    EXPECT_GT(found, 0);
}

TEST(GamePaths, JoinAndRelative) {
    const std::filesystem::path game = L"C:\\Games\\EU4";
    EXPECT_EQ(join_relative(game, "trevn/plugins/caf\xC3\xA9").native(),
              L"C:\\Games\\EU4\\trevn\\plugins\\caf\u00e9");
    EXPECT_EQ(relative_utf8(L"C:\\Games\\EU4\\trevn\\plugins\\caf\u00e9", game),
              "trevn/plugins/caf\xC3\xA9");
    // A backslash at the end of the base folder makes no difference to the result.
    EXPECT_EQ(relative_utf8(L"C:\\Games\\EU4\\version.dll", L"C:\\Games\\EU4\\"), "version.dll");
    EXPECT_TRUE(iequals("Plugins/Plugin.DLL", "plugins/plugin.dll"));
    EXPECT_FALSE(iequals("plugin.dll", "plugin.dl"));
    // These are the UTF-8 bytes of a capital and a small a-umlaut, which count as different.
    EXPECT_FALSE(iequals("\xC3\x84", "\xC3\xA4"));  // ASCII only
}

TEST(PlanTexts, CommasAndToday) {
    EXPECT_EQ(join_comma({}), "");
    // An empty item keeps its place, so two separators follow each other.
    EXPECT_EQ(join_comma({"a", "", "c"}), "a, , c");
    // Only the shape is checked, as the date itself changes from day to day.
    EXPECT_TRUE(std::regex_match(today_text(), std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}")));
}

}  // namespace
}  // namespace trevn::manager
