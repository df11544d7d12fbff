#pragma once
#include <windows.h>

#include <winhttp.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/requests.h"

namespace trevn::net {

// Owns a WinHTTP session or connection handle.
struct InternetHandleClose {
    void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetHandleClose>;

// A WinHTTP session in asynchronous mode with the automatic proxy (the system's default
// proxy where the automatic one is refused, as before Windows 8.1), whose requests report to
// AsyncRequest. Null on failure, with `error` set to the system's error.
InternetHandle open_async_session(std::wstring_view user_agent, DWORD& error);

struct RequestState;

// One request of such a session, driven by the thread that owns it as if it were
// synchronous: each step is issued under the registry's lock and returns at once, and the
// thread waits on the request's own event until WinHTTP reports the step done or the handle
// is closed (by a watchdog or at exit). It never touches the handle after the close, and the
// buffers WinHTTP may still fill belong to a state that lives until WinHTTP lets go of it.
class AsyncRequest {
public:
    // Takes over `request`, opened in a session of open_async_session(); may be null.
    explicit AsyncRequest(HINTERNET request);
    ~AsyncRequest();
    AsyncRequest(const AsyncRequest&) = delete;
    AsyncRequest& operator=(const AsyncRequest&) = delete;

    // The registered handle, for the request's watchdog.
    TrackedHandle& handle() { return handle_; }

    // Each step answers whether it succeeded; on failure error() tells why.
    bool send(const wchar_t* headers, std::string_view body = {});
    bool receive_response();
    // The status code, 0 when it cannot be read.
    DWORD status_code();
    // The announced Content-Length, none when there is none or it cannot be read.
    std::optional<std::uint64_t> content_length();
    // The number of body bytes ready now; 0 at the end of the body.
    bool query_data_available(DWORD& available);
    // Reads up to `size` bytes and appends what came to `out`.
    bool read(DWORD size, std::string& out);

    // The error of the last failed step: WinHTTP's or the system's number, 12002 for a
    // time-out (Wine reports its time-outs as the socket's 10060), and 12017 when the handle
    // was closed before or during the step.
    DWORD error() const { return error_; }

private:
    bool run(const std::function<BOOL(HINTERNET)>& call);
    bool finish();
    bool fail(DWORD error);

    std::shared_ptr<RequestState> state_;  // outlives handle_, whose close sets its event
    TrackedHandle handle_;
    bool attached_ = false;
    DWORD error_ = 0;
};

}  // namespace trevn::net
