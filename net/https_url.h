#pragma once
#include <string>
#include <string_view>
#include <utility>

namespace trevn::net {

// The host and the path (with any query) of an "https://host/path" link, converted to UTF-16;
// both empty for a link this client cannot request (another scheme, no host, no path).
std::pair<std::wstring, std::wstring> split_https_url(std::string_view url);

}  // namespace trevn::net
