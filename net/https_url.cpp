/*
 * Cuts a link at the first '/' after the scheme and converts both halves to UTF-16; the slash
 * stays with the path.
 */
#include "net/https_url.h"

#include "core/base/text.h"

namespace trevn::net {

std::pair<std::wstring, std::wstring> split_https_url(std::string_view url) {
    constexpr std::string_view kScheme = "https://";
    if (url.size() <= kScheme.size() || !url.starts_with(kScheme)) return {};
    const std::size_t slash = url.find('/', kScheme.size());
    // A slash at index 8, right after the scheme, leaves no host.
    if (slash == std::string_view::npos || slash == kScheme.size()) return {};
    return {wide_from_utf8(url.substr(kScheme.size(), slash - kScheme.size())),
            wide_from_utf8(url.substr(slash))};
}

}  // namespace trevn::net
