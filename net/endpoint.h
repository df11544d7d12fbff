#pragma once
#include <windows.h>

#include <winhttp.h>

#include <string>
#include <string_view>

namespace trevn::net {

// Where a request for a host goes.
struct Endpoint {
    std::wstring host;
    INTERNET_PORT port = INTERNET_DEFAULT_HTTPS_PORT;
};

// The host itself on port 443. Defined alone in its own file so that a test program can link
// its own definition in place of this one and send every request to a local server; the
// program's own builds have no such way.
Endpoint endpoint_for(std::wstring_view host);

}  // namespace trevn::net
