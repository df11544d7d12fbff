/*
 * Runs split_https_url over a table of links and compares both halves each time, since a refused
 * link must leave host and path empty together.
 */
#include "net/https_url.h"

#include <gtest/gtest.h>

namespace trevn::net {
namespace {

TEST(SplitHttpsUrl, HostAndPath) {
    struct Case {
        const char* url;
        const wchar_t* host;  // empty for a link that cannot be requested
        const wchar_t* path;
    };
    const Case cases[] = {
        {"https://github.com/a/b/releases/download/v1/x.zip", L"github.com",
         L"/a/b/releases/download/v1/x.zip"},
        {"https://h/", L"h", L"/"},
        {"https://github.com/x?y=1/z#f", L"github.com", L"/x?y=1/z#f"},  // the query stays
        {"https://h\xC3\xA9.example/\xC3\xA9", L"h\u00E9.example", L"/\u00E9"},
        {"https://github.com", L"", L""},  // no path
        {"https://", L"", L""},
        {"https:///path", L"", L""},  // no host
        {"http://github.com/x", L"", L""},
        {"HTTPS://github.com/x", L"", L""},
        {"ftp://github.com/x", L"", L""},
        {"github.com/x", L"", L""},
        {"", L"", L""},
    };
    for (const Case& c : cases) {
        const auto [host, path] = split_https_url(c.url);
        EXPECT_EQ(host, c.host) << c.url;
        EXPECT_EQ(path, c.path) << c.url;
    }
}

}  // namespace
}  // namespace trevn::net
