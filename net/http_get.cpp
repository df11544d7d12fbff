#include "net/http_get.h"

#include <algorithm>

#include "core/formats/messages.h"
#include "net/async_request.h"
#include "net/endpoint.h"
#include "net/watchdog.h"
#include "net/texts.h"

namespace trevn::net {
namespace {

constexpr const char* kCannotReach = text_key("cannot reach {0} (error {1})");
constexpr const char* kAnswered = text_key("{0} answered {1}");
constexpr const char* kTooMuch = text_key("{0} sent more than expected");

// The body of a request that was sent, or none with the texts set.
std::optional<std::string> receive_body(AsyncRequest& request, Watchdog& watchdog,
                                        const wchar_t* headers, std::uint64_t max_bytes,
                                        const std::string& service, std::string& error,
                                        std::string* error_english) {
    const auto cannot_reach = [&]() -> std::optional<std::string> {
        // A closed handle fails the step; when the watchdog closed it, that is a time-out.
        const DWORD number = watchdog.fired() ? ERROR_WINHTTP_TIMEOUT : request.error();
        set_error_texts(error, error_english, kCannotReach, {service, std::to_string(number)});
        return std::nullopt;
    };
    if (!request.send(headers) || !request.receive_response()) return cannot_reach();
    watchdog.touch();

    const DWORD status = request.status_code();
    if (status != 200) {
        set_error_texts(error, error_english, kAnswered, {service, std::to_string(status)});
        return std::nullopt;
    }
    // The announced length sizes the body at once, so the string does not double its way up:
    // the peak is the limit and the one chunk being read.
    const std::optional<std::uint64_t> announced = request.content_length();
    // A body announced beyond the limit is refused before any of it is taken.
    if (announced && *announced > max_bytes) {
        set_error_texts(error, error_english, kTooMuch, {service});
        return std::nullopt;
    }
    std::string body;
    if (announced) body.reserve(static_cast<std::size_t>(*announced));
    for (;;) {
        DWORD available = 0;
        if (!request.query_data_available(available)) return cannot_reach();
        if (available == 0) break;
        // Tested before the body grows, so a reply that is too large never takes more
        // memory than the limit and one announced chunk; nor is more taken than announced.
        if (body.size() + available > max_bytes ||
            (announced && body.size() + available > *announced)) {
            set_error_texts(error, error_english, kTooMuch, {service});
            return std::nullopt;
        }
        // Without an announced length the string grows by doubling, but never past the limit.
        // Into a new string: reserving on a full one may double past the size asked for.
        if (body.capacity() < body.size() + available) {
            std::string grown;
            grown.reserve(static_cast<std::size_t>(
                std::min<std::uint64_t>(std::max<std::uint64_t>(body.size() + available,
                                                                2 * std::uint64_t{body.capacity()}),
                                        max_bytes)));
            grown.append(body);
            body.swap(grown);
        }
        const std::size_t before = body.size();
        if (!request.read(available, body)) return cannot_reach();
        if (body.size() > before) watchdog.touch();
    }
    // WinHTTP ends a body quietly when the peer closes early; a body shorter than announced
    // is a broken connection, not a reply.
    if (announced && body.size() < *announced) {
        set_error_texts(error, error_english, kCannotReach,
                        {service, std::to_string(ERROR_WINHTTP_CONNECTION_ERROR)});
        return std::nullopt;
    }
    return body;
}

}  // namespace

void set_error_texts(std::string& error, std::string* error_english, const char* templ,
                     const std::vector<std::string>& args) {
    error = translated_filled(templ, args);
    if (error_english != nullptr) *error_english = i18n::substitute(templ, args);
}

std::optional<std::string> http_get(std::wstring_view host, std::wstring_view path,
                                    const wchar_t* headers, std::uint64_t max_bytes,
                                    const HttpTimeouts& timeouts, std::string_view service,
                                    std::wstring_view user_agent, std::string& error,
                                    std::string* error_english) {
    const std::string service_text(service);
    DWORD failure = 0;  // the system's error of the last call that failed
    InternetHandle session = open_async_session(user_agent, failure);
    InternetHandle connection;
    HINTERNET request_handle = nullptr;
    if (session) {
        if (!apply_timeouts(session.get(), timeouts)) {
            failure = GetLastError();
            set_error_texts(error, error_english, kCannotReach,
                            {service_text, std::to_string(failure)});
            return std::nullopt;
        }
        const Endpoint endpoint = endpoint_for(host);
        connection.reset(WinHttpConnect(session.get(), endpoint.host.c_str(), endpoint.port, 0));
        if (!connection) {
            failure = GetLastError();
        } else {
            const std::wstring path_text(path);
            request_handle = WinHttpOpenRequest(connection.get(), L"GET", path_text.c_str(),
                                                nullptr, WINHTTP_NO_REFERER,
                                                WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
            if (request_handle == nullptr) failure = GetLastError();
        }
    }
    // Ends in this order: the watchdog stops, the request closes, then the connection and the
    // session.
    AsyncRequest request(request_handle);
    Watchdog watchdog(request.handle(), timeouts);
    if (request_handle == nullptr) {
        set_error_texts(error, error_english, kCannotReach,
                        {service_text, std::to_string(failure)});
        return std::nullopt;
    }
    return receive_body(request, watchdog, headers, max_bytes, service_text, error, error_english);
}

}  // namespace trevn::net
