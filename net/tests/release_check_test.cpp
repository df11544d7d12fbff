/*
 * Checks how a release reply is parsed, how its tag compares with the running version, and how the
 * whole request behaves against a local server. The parsing tests hand strings straight to
 * parse_release, while the CheckRelease tests put a reply in the server's site folder and let
 * check_release fetch it. Those share process-wide state, the port that requests go to and the
 * translation lookup, and a site file that outlives its test, so each one writes or removes that
 * file before the request it judges.
 */
#include "net/release_check.h"

#include <gtest/gtest.h>

#include "net/tests/fake_translation.h"
#include "net/tests/test_server.h"
#include "net/texts.h"

namespace trevn::net {
namespace {

const std::string kPage = "https://github.com/brinmoor/trevn/releases/tag/v1.28.0";

// Both arguments are pasted in as raw JSON, so a string must bring its own quotes. That lets a
// case pass null, a number or a broken escape in place of a string.
std::string reply(const std::string& tag_json, const std::string& page_json) {
    return R"({"tag_name": )" + tag_json + R"(, "html_url": )" + page_json + "}";
}

TEST(ParseRelease, Replies) {
    struct Case {
        std::string text;
        std::optional<std::string> tag;  // none: not a release
        std::string page;
    };
    // A case without a tag expects the whole reply to be refused, even when one of the two members
    // is good on its own. The case with "https:\/\/" passes only if escapes are decoded before the
    // page is compared with the releases page. The nesting cases, 60 and 100 arrays deep, lie on
    // either side of the limit without pinning its exact value.
    const Case cases[] = {
        {reply(R"("v1.28.0")", '"' + kPage + '"'), "v1.28.0", kPage},
        {" \t\r\n" + reply(R"("v1.28.0")", '"' + kPage + '"') + " \r\n\t", "v1.28.0", kPage},
        // Escapes are decoded.
        {reply(R"("v1.28.0\u002dbeta")", R"("https:\/\/github.com/brinmoor/trevn/releases/")"),
         "v1.28.0-beta", "https://github.com/brinmoor/trevn/releases/"},
        // Members of any kind around the two are skipped, nested ones too.
        {R"({"id": 5, "assets": [{"a": [1, {"b": null}]}, "x"], "tag_name": "1.28.0", "draft": false,
            "author": {"login": "m", "n": {"o": []}}, "html_url": ")" +
             kPage + R"(", "body": "text with } and ]"})",
         "1.28.0", kPage},
        // A later member of the same name wins.
        {R"({"tag_name": "v1", "html_url": "https://x/", "tag_name": "v2", "html_url": ")" + kPage +
             R"("})",
         "v2", kPage},
        {reply(R"("v1")", '"' + kPage + "?from=feed#top\""), "v1", kPage + "?from=feed#top"},
        // Not a release.
        {"{}", std::nullopt, ""},
        {" { } ", std::nullopt, ""},
        {"", std::nullopt, ""},
        {"[]", std::nullopt, ""},
        {"null", std::nullopt, ""},
        {reply(R"("")", '"' + kPage + '"'), std::nullopt, ""},
        {reply("null", '"' + kPage + '"'), std::nullopt, ""},
        {reply("5", '"' + kPage + '"'), std::nullopt, ""},
        {R"({"html_url": ")" + kPage + R"("})", std::nullopt, ""},
        {R"({"tag_name": "v1"})", std::nullopt, ""},
        {reply(R"("v1")", "null"), std::nullopt, ""},
        {reply(R"("v1")", '"' + kPage + '"') + "x", std::nullopt, ""},  // text after the object
        {reply(R"("v1")", '"' + kPage + '"') + "{}", std::nullopt, ""},
        {reply(R"("v1")", '"' + kPage + '"').substr(1), std::nullopt, ""},
        {R"({"tag_name" "v1"})", std::nullopt, ""},  // no ':'
        {R"({tag_name: "v1"})", std::nullopt, ""},   // a key that is no string
        {R"({"tag_name": "v1", })", std::nullopt, ""},
        {R"({"tag_name": "v1\x"})", std::nullopt, ""},  // an escape that does not read
        {R"({"tag_name": "v1)", std::nullopt, ""},
        {R"({"x": [1, 2)", std::nullopt, ""},
        // Skipped members nest at most 64 deep.
        {"{\"x\": " + std::string(60, '[') + std::string(60, ']') + ", \"tag_name\": \"v1\", " +
             "\"html_url\": \"" + kPage + "\"}",
         "v1", kPage},
        {"{\"x\": " + std::string(100, '[') + std::string(100, ']') + ", \"tag_name\": \"v1\", " +
             "\"html_url\": \"" + kPage + "\"}",
         std::nullopt, ""},
        // The page must lie under the project's releases page, as written there.
        {reply(R"("v1")", R"("https://github.com/other/trevn/releases/tag/v1")"), std::nullopt, ""},
        {reply(R"("v1")", R"("https://github.com/brinmoor/trevn-fork/releases/tag/v1")"),
         std::nullopt, ""},
        {reply(R"("v1")", R"("http://github.com/brinmoor/trevn/releases/tag/v1")"), std::nullopt,
         ""},
        {reply(R"("v1")", R"("https://GitHub.com/brinmoor/trevn/releases/tag/v1")"), std::nullopt,
         ""},
        {reply(R"("v1")", R"("https://github.com/brinmoor/trevn/releases")"), std::nullopt, ""},
        {reply(R"("v1")", R"("https://github.com/brinmoor/trevn/releases/tag/v 1")"), std::nullopt,
         ""},
        {reply(R"("v1")", R"("https://github.com/brinmoor/trevn/releases/tag/%2e%2e")"),
         std::nullopt, ""},
        {reply(R"("v1")", R"("https://github.com/brinmoor/trevn/releases/tag/v1\"x")"),
         std::nullopt, ""},
        {reply(R"("v1")", R"("https://github.com/brinmoor/trevn/releases/tag/v1\u0000")"),
         std::nullopt, ""},
        {reply(R"("v1")", R"("https://github.com/brinmoor/trevn/releases/../../evil")"),
         std::nullopt, ""},
        {reply(R"("v1")", R"("https://github.com/brinmoor/trevn/releases/./x")"), std::nullopt, ""},
        {reply(R"("v1")", R"("https://github.com/brinmoor/trevn/releases/..?x")"), std::nullopt,
         ""},
        {reply(R"("v1")", R"("https://github.com/brinmoor/trevn/releases/tag/<b>")"), std::nullopt,
         ""},
    };
    for (const Case& c : cases) {
        const std::optional<Release> release = parse_release(c.text);
        // This must be an ASSERT: past it both sides hold a value or neither does, so after the
        // check below both can be dereferenced.
        ASSERT_EQ(release.has_value(), c.tag.has_value()) << c.text;
        if (!release) continue;
        EXPECT_EQ(release->tag, *c.tag) << c.text;
        EXPECT_EQ(release->page, c.page) << c.text;
    }
}

// Edits a good reply at random and requires that whatever still parses keeps the promises of a
// release. The seed is fixed, so a failure comes back in the same round on every run.
TEST(ParseRelease, MutatedRepliesNeverBreakIt) {
    const std::string base = R"({"a": [1, {"b": "c"}], "tag_name": "v1.28.0", "html_url": ")" +
                             kPage + R"(", "z": {"y": [true, null, -1.5e3]}})";
    std::uint32_t seed = 7;
    for (int round = 0; round < 20000; ++round) {
        std::string text = base;
        // One to four edits a round, each applied to the result of the one before.
        for (int edits = 1 + round % 4; edits > 0; --edits) {
            // Unsigned arithmetic wraps at 32 bits, which the generator relies on. The first step
            // gives 7 * 1664525 + 1013904223 = 1025555898: its top byte is 61, '=', it divides by
            // 3, so a byte is replaced, and the position is 4006077 % 150 = 27, which turns
            // "tag_name" into "tag=name".
            seed = seed * 1664525u + 1013904223u;
            // The position may equal the size, where an insert appends but a replacement or an
            // erase is skipped. The added one also keeps the divisor from being zero.
            const std::size_t at = (seed >> 8) % (text.size() + 1);
            const char byte = static_cast<char>(seed >> 24);
            switch (seed % 3) {
                case 0:
                    if (at < text.size()) text[at] = byte;
                    break;
                case 1:
                    text.insert(at, 1, byte);
                    break;
                default:
                    if (at < text.size()) text.erase(at, 1);
                    break;
            }
        }
        const std::optional<Release> release = parse_release(text);
        // A refusal is a fine outcome here, so only accepted texts are checked.
        if (release) {
            EXPECT_FALSE(release->tag.empty());
            EXPECT_TRUE(release->page.starts_with(kReleasesPage)) << text;
        }
    }
}

TEST(IsNewerRelease, AgainstTheRunningVersion) {
    struct Case {
        const char* tag;
        bool newer;
    };
    // A pre-release of a higher version counts as newer, but one of the running version itself
    // does not. A tag that does not read as a version is never newer: one small "v" may lead, and
    // all three numbers are needed, so "v1.28" is refused although 28 is above 27.
    const Case cases[] = {
        {"v1.28.0", true},       {"1.28.0", true},   {"v1.28.0-beta.1", true}, {"v2.0.0", true},
        {"v1.27.1", true},       {"v1.27.0", false}, {"1.27.0", false},        {"v1.26.9", false},
        {"v1.27.0-rc.1", false}, {"V1.28.0", false}, {"latest", false},        {"", false},
        {"vv1.28.0", false},     {"v1.28", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_newer_release(c.tag, "1.27.0"), c.newer) << c.tag;
    // A running version that does not read gives no either, whatever the tag.
    EXPECT_FALSE(is_newer_release("v1.28.0", "not a version"));
}

// Points requests at the local server for the length of one test. Both settings are global to the
// process, so TearDown puts them back, or later tests would inherit the port or the translation.
class CheckRelease : public ::testing::Test {
protected:
    static constexpr const char* kPath = "/repos/brinmoor/trevn/releases/latest";
    void SetUp() override { testing::send_requests_to(testing::server_ports().main); }
    void TearDown() override {
        testing::send_requests_to(0);
        set_translation(nullptr);
    }
};

TEST_F(CheckRelease, ReadsTheLatestRelease) {
    testing::put_site_file(kPath, reply(R"("v1.28.0")", '"' + kPage + '"'));
    const ReleaseCheck check = check_release(L"TrevnManager/1.27.0");
    ASSERT_TRUE(check.release) << check.error;
    EXPECT_EQ(check.release->tag, "v1.28.0");
    EXPECT_EQ(check.release->page, kPage);
    EXPECT_EQ(check.error, "");
    EXPECT_EQ(check.error_english, "");

    // The line break at the end of each searched text pins the end of the value, so a longer
    // version or media type would not match.
    const std::string headers = testing::last_request_headers(kPath);
    EXPECT_NE(headers.find("Accept: application/vnd.github+json\n"), std::string::npos) << headers;
    EXPECT_NE(headers.find("X-GitHub-Api-Version: 2022-11-28\n"), std::string::npos) << headers;
    EXPECT_NE(headers.find("User-Agent: TrevnManager/1.27.0\n"), std::string::npos) << headers;
}

TEST_F(CheckRelease, ReplyLimit) {
    // A release padded to exactly 1 MiB still reads; one byte more is refused.
    std::string text = reply(R"("v1.28.0")", '"' + kPage + '"');
    // The reply itself is 93 bytes, so 1048483 spaces are added. The parser allows white space
    // after the object, which leaves the size as the only thing under test.
    text += std::string(1048576 - text.size(), ' ');
    testing::put_site_file(kPath, text);
    EXPECT_TRUE(check_release(L"TrevnManager/1.27.0").release);

    testing::put_site_file(kPath, text + " ");
    const ReleaseCheck check = check_release(L"TrevnManager/1.27.0");
    EXPECT_FALSE(check.release);
    EXPECT_EQ(check.error, "GitHub sent more than expected");
    EXPECT_EQ(check.error_english, "GitHub sent more than expected");
}

TEST_F(CheckRelease, FailuresInBothLanguages) {
    set_translation(testing::fake_translation);
    // The reply is well-formed and arrives with success; only its page, outside the project's
    // releases, makes it fail.
    testing::put_site_file(kPath, R"({"tag_name": "v1.28.0", "html_url": "https://example.com/"})");
    ReleaseCheck check = check_release(L"TrevnManager/1.27.0");
    EXPECT_FALSE(check.release);
    EXPECT_EQ(check.error_english, "GitHub's reply is not a release of Trevn");
    EXPECT_EQ(check.error, "Die Antwort von GitHub ist kein Release");

    // With the file gone the server answers 404. The path has no leading slash here, because
    // joining a path that starts at the root would drop the site folder.
    std::filesystem::remove(testing::site_folder() / "repos/brinmoor/trevn/releases/latest");
    check = check_release(L"TrevnManager/1.27.0");
    EXPECT_FALSE(check.release);
    EXPECT_EQ(check.error_english, "GitHub answered 404");
    EXPECT_EQ(check.error, "GitHub hat 404 geantwortet");
}

}  // namespace
}  // namespace trevn::net
