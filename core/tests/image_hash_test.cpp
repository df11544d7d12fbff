/*
 * Checks SHA-256 over memory blocks and open files, then hash_game_image, which compares an
 * executable's digest with a build row and keeps the digest in a one-line cache. That line is the
 * file size, a colon, the write time, a space, 64 upper-case hex digits and a line break. A
 * well-formed entry with a matching key replaces hashing; other content is hashed afresh and
 * overwritten. cache_key rebuilds the key here, so it must match the format hash_game_image uses.
 */
#include "core/image/image_hash.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>

#include "core/base/unique_handle.h"
#include "core/tests/temp_folder.h"

namespace trevn {
namespace {

constexpr char kEmptyDigest[] = "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855";
constexpr char kAbcDigest[] = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";

TEST(Sha256Hex, HashesBlocksInUpperCase) {
    EXPECT_EQ(sha256_hex("", 0), kEmptyDigest);
    // A null pointer is accepted when the size is zero.
    EXPECT_EQ(sha256_hex(nullptr, 0), kEmptyDigest);
    EXPECT_EQ(sha256_hex("abc", 3), kAbcDigest);
}

std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    // Gives 0, 16, 32, 49 and so on, repeating after 2048 bytes. The later start at offset 1000 is
    // no multiple of that, so hashing from the wrong position changes the digest.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) >> 3);
    return bytes;
}

TEST(Sha256File, HashesTheRestOfTheFileAcrossChunks) {
    test::TempFolder folder;
    // Larger than two read chunks, and not a multiple of one.
    const std::string bytes = pattern(2 * 1048576 + 12345);
    const auto path = folder.write(L"big.bin", bytes);
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file.valid());
    EXPECT_EQ(sha256_file(file.get()),
              sha256_hex(bytes.data(), static_cast<std::uint32_t>(bytes.size())));

    LARGE_INTEGER at{};
    at.QuadPart = 1000;
    // Hashing starts at the current file position and leaves it at the end, so the handle has to
    // be moved back before it can be hashed again.
    ASSERT_TRUE(SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN));
    EXPECT_EQ(sha256_file(file.get()),
              sha256_hex(bytes.data() + 1000, static_cast<std::uint32_t>(bytes.size() - 1000)));
    EXPECT_EQ(sha256_file(file.get()), kEmptyDigest);  // at the end: nothing is left
    // A failed read gives an empty string, which differs from the digest of an empty file.
    EXPECT_EQ(sha256_file(INVALID_HANDLE_VALUE), "");
}

std::string cache_key(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    // Two 64-bit numbers of up to 20 digits, the colon and the terminator need 42 characters at
    // most.
    char key[64];
    std::snprintf(key, sizeof key, "%llu:%llu",
                  (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
                  (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                      data.ftLastWriteTime.dwLowDateTime);
    return key;
}

TEST(HashGameImage, UsesTheCacheOnlyForAnUnchangedExecutableAndAGoodEntry) {
    const std::string exe_bytes = "pretend this is eu4.exe";
    const std::string digest =
        sha256_hex(exe_bytes.data(), static_cast<std::uint32_t>(exe_bytes.size()));
    // Well formed, but not the digest of the executable, so the result shows whether the cache or
    // the file was used.
    const std::string other(64, 'A');
    const KnownBuild row{"test-build", 0, 0, 0, 0, digest.c_str()};

    struct Case {
        const char* what;
        // Cache content; "KEY" stands for the executable's key. Null: no cache file.
        const char* cache;
        // Whether the resulting hash equals the row's digest. An accepted cache entry gives 64
        // times A, so false is right there.
        bool expected;
        std::string expected_hash;
        bool rewritten;  // the cache afterwards holds the fresh entry
    };
    // An entry counts only with the current key and exactly 64 upper-case hex digits; the final
    // line break may be missing. The executable has 23 bytes, so its key starts with 23: and the
    // key 1:2 cannot match.
    const Case cases[] = {
        {"no cache", nullptr, true, digest, true},
        {"good entry is trusted",
         "KEY AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\n", false, other,
         false},
        {"good entry without line break",
         "KEY AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", false, other,
         false},
        {"lower-case entry",
         "KEY aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n", true, digest,
         true},
        {"short entry", "KEY AAAA\r\n", true, digest, true},
        {"entry with a stray letter",
         "KEY AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAG\r\n", true, digest,
         true},
        {"only the key", "KEY\r\n", true, digest, true},
        {"empty file", "", true, digest, true},
        {"stale key", "1:2 AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\n",
         true, digest, true},
    };
    for (const Case& c : cases) {
        test::TempFolder folder;
        const auto exe = folder.write(L"eu4.exe", exe_bytes);
        const auto cache = folder / L"data" / L"trevn" / L"build-cache.txt";
        // Taken after the executable is written, because the key contains its write time.
        const std::string key = cache_key(exe);
        if (c.cache) {
            std::string text = c.cache;
            if (text.rfind("KEY", 0) == 0) text.replace(0, 3, key);
            folder.write(L"data/trevn/build-cache.txt", text);
        }
        std::string hash;
        EXPECT_EQ(hash_game_image(row, exe, cache, hash), c.expected) << c.what;
        EXPECT_EQ(hash, c.expected_hash) << c.what;
        if (c.rewritten) {
            EXPECT_EQ(test::TempFolder::read(cache), key + " " + digest + "\r\n") << c.what;
        }
    }
}

TEST(HashGameImage, ReportsAChangedExecutable) {
    test::TempFolder folder;
    const auto exe = folder.write(L"eu4.exe", "modified executable");
    const KnownBuild row{"test-build", 0, 0, 0, 0, kAbcDigest};
    std::string hash;
    // A mismatch returns false but still fills in the hash. The caller can tell a changed
    // executable from one that was not hashed, where the hash stays empty.
    EXPECT_FALSE(hash_game_image(row, exe, folder / L"build-cache.txt", hash));
    EXPECT_EQ(hash, sha256_hex("modified executable", 19));
}

TEST(HashGameImage, WritesNothingWithoutAnExecutableOrAKnownDigest) {
    test::TempFolder folder;
    const auto cache = folder / L"build-cache.txt";
    std::string hash;
    const KnownBuild row{"test-build", 0, 0, 0, 0, kAbcDigest};
    // eu4.exe has not been written yet, so there is nothing to hash and no cache file may appear.
    EXPECT_FALSE(hash_game_image(row, folder / L"eu4.exe", cache, hash));
    EXPECT_EQ(hash, "");
    EXPECT_FALSE(test::TempFolder::exists(cache));

    // The built-in rows carry no digest yet: the check is skipped, not failed by hashing.
    const auto exe = folder.write(L"eu4.exe", "abc");
    const KnownBuild unknown{"test-build", 0, 0, 0, 0, ""};
    // Returns false with an empty hash although the file exists, and leaves no cache file behind.
    EXPECT_FALSE(hash_game_image(unknown, exe, cache, hash));
    EXPECT_EQ(hash, "");
    EXPECT_FALSE(test::TempFolder::exists(cache));
}

}  // namespace
}  // namespace trevn
