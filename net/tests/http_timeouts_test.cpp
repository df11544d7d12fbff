/*
 * Sets limits on a real WinHTTP session and reads them back through WinHttpQueryOption, so the
 * checks see what WinHTTP stored, not what was passed in. No connection is opened. A separate test
 * pins the default limits and those of downloads.
 */
#include "net/http_timeouts.h"

#include <gtest/gtest.h>

#include <climits>

namespace trevn::net {
namespace {

// Closes the session on every way out, including a failed ASSERT, which returns from the test at
// once.
struct SessionClose {
    void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};

DWORD read_option(HINTERNET handle, DWORD option) {
    // No case expects this value, so a query that writes nothing cannot pass for a match.
    DWORD value = 12345;
    DWORD size = sizeof value;
    EXPECT_TRUE(WinHttpQueryOption(handle, option, &value, &size)) << option;
    return value;
}

TEST(ApplyTimeouts, ValuesAreClampedIntoWinHttpsRange) {
    std::unique_ptr<void, SessionClose> session(
        WinHttpOpen(L"test", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, nullptr, nullptr, 0));
    ASSERT_TRUE(session);
    struct Case {
        std::int64_t given;
        DWORD expected;
    };
    // The large values show that clamping comes before narrowing: cut to 32 bits, 2147483648 would
    // become negative and INT64_MAX would become -1.
    const Case cases[] = {
        {-5, 0},
        {0, 0},
        {1500, 1500},
        {2147483647, 2147483647},
        {2147483648, 2147483647},
        {INT64_MAX, 2147483647},
        {INT64_MIN, 0},
    };
    for (const Case& c : cases) {
        HttpTimeouts timeouts;
        timeouts.resolve = c.given;
        timeouts.connect = c.given;
        timeouts.send = c.given;
        timeouts.receive = c.given;
        ASSERT_TRUE(apply_timeouts(session.get(), timeouts)) << c.given;
        for (const DWORD option : {WINHTTP_OPTION_RESOLVE_TIMEOUT, WINHTTP_OPTION_CONNECT_TIMEOUT,
                                   WINHTTP_OPTION_SEND_TIMEOUT, WINHTTP_OPTION_RECEIVE_TIMEOUT}) {
            EXPECT_EQ(read_option(session.get(), option), c.expected)
                << "option " << option << " given " << c.given;
        }
    }
    // Each limit reaches its own time-out.
    HttpTimeouts distinct;
    // Four different values reveal swapped arguments, which the equal values above cannot.
    distinct.resolve = 1;
    distinct.connect = 2;
    distinct.send = 3;
    distinct.receive = 4;
    ASSERT_TRUE(apply_timeouts(session.get(), distinct));
    EXPECT_EQ(read_option(session.get(), WINHTTP_OPTION_RESOLVE_TIMEOUT), 1u);
    EXPECT_EQ(read_option(session.get(), WINHTTP_OPTION_CONNECT_TIMEOUT), 2u);
    EXPECT_EQ(read_option(session.get(), WINHTTP_OPTION_SEND_TIMEOUT), 3u);
    EXPECT_EQ(read_option(session.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT), 4u);

    EXPECT_FALSE(apply_timeouts(nullptr, HttpTimeouts{}));
}

TEST(HttpTimeouts, Defaults) {
    const HttpTimeouts small;
    EXPECT_EQ(small.resolve, 10000);
    EXPECT_EQ(small.connect, 10000);
    EXPECT_EQ(small.send, 30000);
    EXPECT_EQ(small.receive, 30000);
    // An empty optional never equals a number, so this also proves that the limit is set.
    EXPECT_EQ(small.total, 60000);
    EXPECT_FALSE(small.idle);

    const HttpTimeouts download = download_timeouts();
    EXPECT_EQ(download.receive, 30000);
    EXPECT_FALSE(download.total);
    EXPECT_EQ(download.idle, 60000);
}

}  // namespace
}  // namespace trevn::net
