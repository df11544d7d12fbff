#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_timeouts.h"

namespace trevn::net {

// Gets one resource from `host` over HTTPS (port 443): `path` with its query, `headers` extra
// header lines each ended by CR LF (null for none), at most `max_bytes` of body, within
// `timeouts`. Only status 200 counts; its body may be empty. On failure none, `error` holds
// the reason in the player's language, naming the peer `service`, and `error_english` (when
// given) the same in English. Blocks the calling worker until the request ends; every handle
// is closed before it returns.
std::optional<std::string> http_get(std::wstring_view host, std::wstring_view path,
                                    const wchar_t* headers, std::uint64_t max_bytes,
                                    const HttpTimeouts& timeouts, std::string_view service,
                                    std::wstring_view user_agent, std::string& error,
                                    std::string* error_english);

// Fills the two error texts from an English template with {0}, {1}, ... and its arguments:
// `error` translated, `error_english` (when not null) as written. Arguments stay as given.
void set_error_texts(std::string& error, std::string* error_english, const char* templ,
                     const std::vector<std::string>& args);

}  // namespace trevn::net
