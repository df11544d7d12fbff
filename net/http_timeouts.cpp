#include "net/http_timeouts.h"

#include <algorithm>
#include <climits>

namespace trevn::net {
namespace {

int clamped(std::int64_t milliseconds) {
    return static_cast<int>(std::clamp<std::int64_t>(milliseconds, 0, INT_MAX));
}

}  // namespace

HttpTimeouts download_timeouts() {
    HttpTimeouts timeouts;
    timeouts.total.reset();
    timeouts.idle = 60000;
    return timeouts;
}

bool apply_timeouts(HINTERNET handle, const HttpTimeouts& timeouts) {
    if (handle == nullptr) return false;
    if (!WinHttpSetTimeouts(handle, clamped(timeouts.resolve), clamped(timeouts.connect),
                            clamped(timeouts.send), clamped(timeouts.receive))) {
        return false;
    }
    // Windows bounds the wait for the headers by the receive limit too; Wine waits for ever
    // unless this option says otherwise. Where the option is not taken, the system's own
    // bound stays, so its refusal fails nothing.
    DWORD response = static_cast<DWORD>(clamped(timeouts.receive));
    WinHttpSetOption(handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response, sizeof response);
    return true;
}

}  // namespace trevn::net
