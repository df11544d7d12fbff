/*
 * Copies the host view into an owning, null-terminated name for WinHttpConnect.
 */
#include "net/endpoint.h"

namespace trevn::net {

Endpoint endpoint_for(std::wstring_view host) {
    return Endpoint{std::wstring(host), INTERNET_DEFAULT_HTTPS_PORT};
}

}  // namespace trevn::net
