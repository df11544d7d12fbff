// Closing every open request is for good, so these cases run in a program of their own.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/http_get.h"
#include "net/requests.h"
#include "net/tests/test_server.h"

namespace trevn::net {
namespace {

using Clock = std::chrono::steady_clock;

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Request {
    std::optional<std::string> body;
    std::string error;
};

Request stalled_get(const wchar_t* path) {
    HttpTimeouts timeouts;  // nothing cuts it for 30 s
    timeouts.total.reset();
    Request request;
    request.body = http_get(L"github.com", path, nullptr, 100, timeouts, "GitHub",
                            L"TrevnManager/1.27.0", request.error, nullptr);
    return request;
}

TEST(AbortAllRequests, EndsOpenRequestsAndRefusesNewOnes) {
    testing::send_requests_to(testing::server_ports().quiet);
    Request first;
    Request second;
    std::thread a([&] { first = stalled_get(L"/t/stall-headers/20000?first"); });
    std::thread b([&] { second = stalled_get(L"/t/stall-headers/20000?second"); });
    // Both are waiting for their replies once the server has seen them.
    const Clock::time_point wait_start = Clock::now();
    while (count_of(testing::server_log(), "/t/stall-headers/20000?") < 2 &&
           seconds_since(wait_start) < 60) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(count_of(testing::server_log(), "/t/stall-headers/20000?"), 2u);

    const Clock::time_point start = Clock::now();
    abort_all_requests();
    a.join();
    b.join();
    // The stalls last 20 s: far below that, with room for a busy machine.
    EXPECT_LT(seconds_since(start), 10.0);
    EXPECT_FALSE(first.body);
    EXPECT_FALSE(second.body);
    EXPECT_EQ(first.error, "cannot reach GitHub (error 12017)");
    EXPECT_EQ(second.error, "cannot reach GitHub (error 12017)");

    // A later request fails at once, and its handle never reaches the server.
    const std::size_t connections = count_of(testing::server_log(), "connect (quiet)");
    const Clock::time_point later = Clock::now();
    const Request refused = stalled_get(L"/t/bytes/5");
    EXPECT_LT(seconds_since(later), 10.0);
    EXPECT_FALSE(refused.body);
    EXPECT_EQ(refused.error, "cannot reach GitHub (error 12017)");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(count_of(testing::server_log(), "connect (quiet)"), connections);
}

TEST(AbortAllRequests, TrackedHandlesMadeAfterwardsHoldNothing) {
    abort_all_requests();  // already closed: nothing changes
    HINTERNET session =
        WinHttpOpen(L"test", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, nullptr, nullptr, 0);
    ASSERT_NE(session, nullptr);
    HINTERNET connection = WinHttpConnect(session, L"localhost", 443, 0);
    ASSERT_NE(connection, nullptr);
    HINTERNET request = WinHttpOpenRequest(connection, L"GET", L"/", nullptr, nullptr, nullptr,
                                           WINHTTP_FLAG_SECURE);
    ASSERT_NE(request, nullptr);
    TrackedHandle tracked(request);
    EXPECT_FALSE(tracked.registered());
    bool called = false;
    EXPECT_FALSE(tracked.issue([&](HINTERNET) { called = true; }));
    EXPECT_FALSE(called);
    WinHttpCloseHandle(connection);
    WinHttpCloseHandle(session);
}

}  // namespace
}  // namespace trevn::net
