#include "net/http_get.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "net/tests/fake_translation.h"
#include "net/tests/test_server.h"
#include "net/texts.h"
#include "net/watchdog.h"

namespace trevn::net {
namespace {

using testing::server_log;
using testing::server_ports;

constexpr const wchar_t* kAgent = L"TrevnManager/1.27.0";

// The pattern the server fills its bodies with.
std::string pattern(std::size_t count, std::size_t start = 0) {
    static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += kAlphabet[(start + i) % kAlphabet.size()];
    return text;
}

struct Outcome {
    std::optional<std::string> body;
    std::string error;
    double seconds = 0;
};

Outcome get(const std::string& path, std::uint64_t max_bytes = 1 << 20,
            const HttpTimeouts& timeouts = {}) {
    Outcome outcome;
    const auto start = std::chrono::steady_clock::now();
    outcome.body = http_get(L"github.com", std::wstring(path.begin(), path.end()), nullptr,
                            max_bytes, timeouts, "GitHub", kAgent, outcome.error, nullptr);
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return outcome;
}

class HttpGet : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testing::send_requests_to(server_ports().main);
        // The first secure connection of a process loads the system's roots; done once here,
        // so that the timed requests below measure their limits only.
        get("/t/empty");
    }
    static void TearDownTestSuite() { testing::send_requests_to(0); }
};

TEST_F(HttpGet, Replies) {
    struct Case {
        std::string path;
        std::uint64_t max_bytes;
        std::optional<std::string> body;  // none: the error below
        std::string error;
    };
    const std::string tls_main = "https://localhost:" + std::to_string(server_ports().main);
    const Case cases[] = {
        {"/t/bytes/100", 1000, pattern(100), ""},
        {"/t/empty", 1000, "", ""},  // an empty body, not none
        {"/t/status/204", 1000, std::nullopt, "GitHub answered 204"},
        {"/t/status/404", 1000, std::nullopt, "GitHub answered 404"},
        {"/t/status/500", 1000, std::nullopt, "GitHub answered 500"},
        // The limit, announced by Content-Length and in chunks.
        {"/t/bytes/1000", 1000, pattern(1000), ""},
        {"/t/bytes/1001", 1000, std::nullopt, "GitHub sent more than expected"},
        {"/t/chunked/1000/300", 1000, pattern(1000), ""},
        {"/t/chunked/1001/300", 1000, std::nullopt, "GitHub sent more than expected"},
        // A body that never ends stops at the limit instead of filling the memory.
        {"/t/endless", 65536, std::nullopt, "GitHub sent more than expected"},
        // The peer closes after half the announced body.
        {"/t/short/100/50", 1000, std::nullopt, "cannot reach GitHub (error 12030)"},
        {"/t/redirect?to=" + tls_main + "/t/bytes/5", 1000, pattern(5), ""},
        {"/t/loop", 1000, std::nullopt, "cannot reach GitHub (error 12156)"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = get(c.path, c.max_bytes);
        EXPECT_EQ(outcome.body, c.body) << c.path;
        EXPECT_EQ(outcome.error, c.error) << c.path;
    }
    // The peer sends more than it announced: never more than the announced bytes are taken
    // (WinHTTP may stop at them itself; where it hands on the rest, the reply is refused).
    const Outcome longer = get("/t/short/10/5000", 1 << 20);
    if (longer.body) {
        EXPECT_EQ(*longer.body, pattern(10));
    } else {
        EXPECT_EQ(longer.error, "GitHub sent more than expected");
    }
}

// The body's memory is sized from the announced length, and without one never grows past the
// limit: a large download does not reserve twice its size on the way.
TEST_F(HttpGet, TheBodyTakesNoMoreMemoryThanItsLengthOrTheLimit) {
    struct Case {
        std::string path;
        std::uint64_t max_bytes;
        std::size_t size;
        std::size_t most;  // the largest capacity allowed
    };
    const Case cases[] = {
        {"/t/bytes/300000", 1 << 20, 300000, 300000},
        {"/t/chunked/1000/300", 1000, 1000, 1000},
        {"/t/chunked/200000/7000", 250000, 200000, 250000},
    };
    for (const Case& c : cases) {
        const Outcome outcome = get(c.path, c.max_bytes);
        ASSERT_TRUE(outcome.body) << c.path << ": " << outcome.error;
        EXPECT_EQ(outcome.body->size(), c.size) << c.path;
        // A little slack for the allocator's own rounding, far below a doubling.
        EXPECT_LE(outcome.body->capacity(), c.most + 64) << c.path;
    }
}

TEST_F(HttpGet, NoRedirectFromHttpsToHttp) {
    const std::string marker = "from-https-" + std::to_string(GetTickCount64());
    const Outcome outcome =
        get("/t/redirect?to=http://localhost:" + std::to_string(server_ports().plain) +
            "/t/bytes/5?" + marker);
    EXPECT_FALSE(outcome.body);
    // Windows hands the redirect itself back; Wine refuses the hop as a failed redirect.
    const std::set<std::string> expected = {"GitHub answered 302",
                                            "cannot reach GitHub (error 12156)"};
    EXPECT_TRUE(expected.count(outcome.error)) << outcome.error;
    EXPECT_EQ(server_log().find("?" + marker + " (plain)"), std::string::npos)
        << "the plain server was asked";
}

TEST_F(HttpGet, UntrustedCertificateIsRefused) {
    testing::send_requests_to(server_ports().untrusted);
    const Outcome outcome = get("/t/bytes/5");
    testing::send_requests_to(server_ports().main);
    EXPECT_FALSE(outcome.body);
    // WinHTTP's security failures: Windows says 12175, Wine 12157 (the secure channel).
    const std::set<std::string> security = {
        "cannot reach GitHub (error 12175)", "cannot reach GitHub (error 12157)",
        "cannot reach GitHub (error 12169)", "cannot reach GitHub (error 12045)"};
    EXPECT_TRUE(security.count(outcome.error)) << outcome.error;
}

TEST_F(HttpGet, ErrorTexts) {
    set_translation(testing::fake_translation);
    std::string error;
    std::string english;
    EXPECT_FALSE(http_get(L"github.com", L"/t/status/404", nullptr, 100, {}, "GitHub", kAgent,
                          error, &english));
    EXPECT_EQ(english, "GitHub answered 404");
    EXPECT_EQ(error, "GitHub hat 404 geantwortet");

    // Without an English copy only the translated text is set.
    error.clear();
    EXPECT_FALSE(http_get(L"github.com", L"/t/status/500", nullptr, 100, {}, "GitHub", kAgent,
                          error, nullptr));
    EXPECT_EQ(error, "GitHub hat 500 geantwortet");
    set_translation(nullptr);

    // A success leaves both texts as they were.
    error = "before";
    english = "before";
    EXPECT_TRUE(http_get(L"github.com", L"/t/bytes/3", nullptr, 100, {}, "GitHub", kAgent, error,
                         &english));
    EXPECT_EQ(error, "before");
    EXPECT_EQ(english, "before");
}

TEST_F(HttpGet, SendsTheHeadersGiven) {
    std::string error;
    EXPECT_TRUE(http_get(L"github.com", L"/t/bytes/1?headers", L"X-One: 1\r\nX-Two: two\r\n", 100,
                         {}, "GitHub", kAgent, error, nullptr));
    const std::string headers = testing::last_request_headers("/t/bytes/1?headers");
    EXPECT_NE(headers.find("X-One: 1\n"), std::string::npos) << headers;
    EXPECT_NE(headers.find("X-Two: two\n"), std::string::npos) << headers;
    EXPECT_NE(headers.find("User-Agent: TrevnManager/1.27.0\n"), std::string::npos) << headers;
}

// Time limits, kept short.

HttpTimeouts no_watchdog(std::int64_t receive) {
    HttpTimeouts timeouts;
    timeouts.receive = receive;
    timeouts.total.reset();
    timeouts.idle.reset();
    return timeouts;
}

TEST_F(HttpGet, ReceiveLimitWithoutWatchdog) {
    const int threads = watchdog_threads_started();
    const Outcome outcome = get("/t/stall-headers/30000", 1000, no_watchdog(500));
    EXPECT_EQ(outcome.error, "cannot reach GitHub (error 12002)");
    EXPECT_GE(outcome.seconds, 0.45);
    // Far below the 30 s of the stall and of the limit it replaced, with room for a busy
    // machine.
    EXPECT_LT(outcome.seconds, 15.0);
    EXPECT_EQ(watchdog_threads_started(), threads) << "both limits off start no thread";
}

TEST_F(HttpGet, TotalLimitCutsASteadyDrip) {
    // 10 bytes every 200 ms, so that no single wait comes near the receive limit.
    HttpTimeouts timeouts;
    timeouts.total = 1000;
    const Outcome outcome = get("/t/drip/90/10/200", 1000, timeouts);
    EXPECT_EQ(outcome.error, "cannot reach GitHub (error 12002)");
    EXPECT_GE(outcome.seconds, 0.95);
    EXPECT_LT(outcome.seconds, 9.0);  // the drip would last 18 s
}

TEST_F(HttpGet, IdleLimit) {
    HttpTimeouts timeouts = download_timeouts();
    timeouts.idle = 600;
    const Outcome drip = get("/t/drip/8/10/200", 1000, timeouts);
    EXPECT_EQ(drip.body, pattern(80)) << drip.error;

    const Outcome stall = get("/t/stall-body/30000", 1000, timeouts);
    EXPECT_EQ(stall.error, "cannot reach GitHub (error 12002)");
    EXPECT_GE(stall.seconds, 0.55);
    EXPECT_LT(stall.seconds, 15.0);  // the stall lasts 30 s
}

}  // namespace
}  // namespace trevn::net
