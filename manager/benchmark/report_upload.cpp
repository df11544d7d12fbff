/*
 * Posts a report over HTTPS and words the result for the player. upload_report opens the session,
 * connection and request, then sends, receives the response, reads the status and reads the body,
 * in that order; it touches the watchdog after the response and after each piece of the body. All
 * it learns ends in a SendOutcome, holding either a status with a body or a translated error.
 * report_arrived and send_outcome_text work from that outcome alone, without the network.
 */
#include "manager/benchmark/report_upload.h"

#include <algorithm>

#include "core/base/text.h"
#include "manager/json/json_reader.h"
#include "net/async_request.h"
#include "net/endpoint.h"
#include "net/watchdog.h"
#include "manager/shell/shell.h"
#include "ui/i18n/texts.h"

namespace trevn::manager {
namespace {

// The host is part of each text, so that a translation can place it.
constexpr const char* kCannotReach = "cannot reach reports.trevn.brinmoor.dev (error {0})";
constexpr const char* kNoReadableAnswer =
    "no readable answer from reports.trevn.brinmoor.dev (error {0})";
// The host is spelled out in the texts, so changing kReportServerHost without them stops the build
// here.
static_assert(std::string_view(kCannotReach).find(kReportServerHost) != std::string_view::npos &&
                  std::string_view(kNoReadableAnswer).find(kReportServerHost) !=
                      std::string_view::npos,
              "the texts name the report server");

constexpr std::size_t kMessageLimit = 300;

// The answer's status code, or none with the reason; a closed request fails with 12017.
std::optional<DWORD> read_status(net::AsyncRequest& request, DWORD& error) {
    DWORD status = 0;
    bool read = false;
    // Set beforehand because the lambda may not run on a closed handle; this error then remains. A
    // failed query replaces it.
    error = ERROR_WINHTTP_OPERATION_CANCELLED;
    request.handle().issue([&](HINTERNET handle) {
        DWORD size = sizeof status;
        read = WinHttpQueryHeaders(handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                   WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                                   WINHTTP_NO_HEADER_INDEX) != FALSE;
        if (!read) error = GetLastError();
    });
    if (!read) return std::nullopt;
    return status;
}

// The body as far as it can be read, at most kAnswerBodyLimit bytes: a body cut short still
// carries a readable status.
std::string read_body(net::AsyncRequest& request, net::Watchdog& watchdog) {
    std::string body;
    while (body.size() < kAnswerBodyLimit) {
        DWORD available = 0;
        if (!request.query_data_available(available) || available == 0) break;
        // Never asks for more than the room left: with 65000 bytes held and 4096 available, 536
        // are read and the loop ends at the limit.
        const DWORD wanted =
            static_cast<DWORD>(std::min<std::size_t>(available, kAnswerBodyLimit - body.size()));
        const std::size_t before = body.size();
        if (!request.read(wanted, body)) break;
        // A read that succeeds but adds nothing ends the loop, which could otherwise go round
        // without progress.
        if (body.size() == before) break;
        watchdog.touch();
    }
    return body;
}

// The parser's error text is dropped, as the callers only need to know whether there is an answer
// to look into.
std::optional<JsonValue> json_of(std::string_view body) {
    std::string ignored;
    return parse_json(body, ignored);
}

}  // namespace

std::string cannot_reach_text(std::uint32_t error) {
    return i18n::format(kCannotReach, {std::to_string(error)});
}

std::string no_readable_answer_text(std::uint32_t error) {
    return i18n::format(kNoReadableAnswer, {std::to_string(error)});
}

SendOutcome upload_report(std::string report_text) {
    return upload_report(std::move(report_text), net::HttpTimeouts{});
}

// Each early return leaves the status at 0, which send_outcome_text words as not sent.
SendOutcome upload_report(std::string report_text, const net::HttpTimeouts& timeouts) {
    SendOutcome outcome;
    DWORD failure = 0;
    // The client's asynchronous session, driven as a blocking call, so that the watchdog and
    // the manager's exit can close the request while this thread waits.
    net::InternetHandle session = net::open_async_session(user_agent(), failure);
    net::InternetHandle connection;
    HINTERNET request_handle = nullptr;
    if (session) {
        // Applied before anything is opened from the session, because WinHTTP requests take over
        // the settings their session has at that time.
        if (!net::apply_timeouts(session.get(), timeouts)) {
            outcome.error = cannot_reach_text(GetLastError());
            return outcome;
        }
        const net::Endpoint endpoint = net::endpoint_for(wide_from_utf8(kReportServerHost));
        connection.reset(WinHttpConnect(session.get(), endpoint.host.c_str(), endpoint.port, 0));
        if (!connection) {
            failure = GetLastError();
        } else {
            request_handle = WinHttpOpenRequest(connection.get(), L"POST", L"/reports", nullptr,
                                                WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                WINHTTP_FLAG_SECURE);
            // The error is read at once, before another call can replace it, and is reported below
            // where the empty handle is tested.
            if (request_handle == nullptr) failure = GetLastError();
        }
    }
    // Ends in this order: the watchdog stops, the request closes, then the connection and the
    // session.
    net::AsyncRequest request(request_handle);
    net::Watchdog watchdog(request.handle(), timeouts);
    // One exit for a failed session, connection or request: each leaves the handle null and its
    // reason in failure.
    if (request_handle == nullptr) {
        outcome.error = cannot_reach_text(failure);
        return outcome;
    }
    if (!request.send(L"Content-Type: application/json\r\n", report_text) ||
        !request.receive_response()) {
        // A closed handle fails the step; when the watchdog closed it, that is a time-out.
        outcome.error =
            cannot_reach_text(watchdog.fired() ? ERROR_WINHTTP_TIMEOUT : request.error());
        return outcome;
    }
    watchdog.touch();
    // The server has answered by now, so a failure from here on is told as an unreadable answer,
    // not as an unreachable server.
    DWORD status_error = 0;
    const std::optional<DWORD> status = read_status(request, status_error);
    if (!status) {
        outcome.error =
            no_readable_answer_text(watchdog.fired() ? ERROR_WINHTTP_TIMEOUT : status_error);
        return outcome;
    }
    outcome.status = static_cast<int>(*status);
    // A failure while reading the body is no error of the upload. If the part that came does not
    // parse as JSON, the text for the player rests on the status alone.
    outcome.body = read_body(request, watchdog);
    return outcome;
}

// A body that is no JSON, or whose message is not a string, gives an empty text, and the callers
// then use their own wording.
std::string answer_message(std::string_view body) {
    const std::optional<JsonValue> answer = json_of(body);
    if (!answer) return {};
    const JsonValue& message = answer->get("message");
    if (message.kind != JsonKind::String) return {};
    return std::string(utf8_prefix(message.text, kMessageLimit));
}

// 200 stands for a report the server already had and 201 for a new one, so sending the same report
// again still ends as sent.
bool report_arrived(const SendOutcome& outcome) {
    return outcome.status == 200 || outcome.status == 201;
}

std::string send_outcome_text(const SendOutcome& outcome) {
    switch (outcome.status) {
        case 0:
            return i18n::format("The report was not sent: {0}. You can copy it instead.",
                                {outcome.error});
        case 200:
            return i18n::tr("This report has already arrived.");
        case 201:
            return i18n::tr("Sent. Thank you.");
        case 429:
        case 503: {
            // Only a "retry" of exactly "tomorrow" changes the text; a missing, different or
            // unreadable one gives the general busy text.
            const std::optional<JsonValue> answer = json_of(outcome.body);
            if (answer && answer->get("retry").kind == JsonKind::String &&
                answer->get("retry").text == "tomorrow") {
                return i18n::tr("The receiver cannot take more reports today. Try again tomorrow.");
            }
            return i18n::tr("The receiver is busy. Try again later.");
        }
        case 413:
        case 422: {
            // The server's own words, as it wrote them.
            std::string message = answer_message(outcome.body);
            if (!message.empty()) return message;
            return i18n::tr("The receiver refused the report.");
        }
        // Other statuses show their number, with the server's message behind it when there is one,
        // whereas 413 and 422 show the message bare.
        default: {
            const std::string message = answer_message(outcome.body);
            const std::string status = std::to_string(outcome.status);
            if (!message.empty())
                return i18n::format("The receiver answered {0}: {1}", {status, message});
            return i18n::format("The receiver answered {0}.", {status});
        }
    }
}

}  // namespace trevn::manager
