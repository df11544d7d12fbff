#pragma once
#include <windows.h>

#include <winhttp.h>

#include <cstdint>
#include <optional>

namespace trevn::net {

// The time limits of one request, in milliseconds. The first four go to WinHTTP; `total` and
// `idle` are kept by the request's watchdog.
struct HttpTimeouts {
    std::int64_t resolve = 10000;
    std::int64_t connect = 10000;
    std::int64_t send = 30000;
    std::int64_t receive = 30000;
    std::optional<std::int64_t> total = 60000;  // the whole request, from its watchdog's start
    std::optional<std::int64_t> idle;           // the longest time without progress
};

// The limits of downloads: no limit on the whole, at most a minute without progress.
HttpTimeouts download_timeouts();

// Hands the four WinHTTP time-outs to a session or request handle, each clamped to
// 0..2147483647; false for a null handle or when WinHTTP refuses them. The receive limit also
// bounds the wait for the response's headers, which Wine otherwise leaves unbounded.
bool apply_timeouts(HINTERNET handle, const HttpTimeouts& timeouts);

}  // namespace trevn::net
