#include "net/async_request.h"

#include <mutex>
#include <string>

#include "core/base/unique_handle.h"

namespace trevn::net {

// What a request shares with WinHTTP's status callback. WinHTTP holds one reference from the
// moment the request's context is set until its last notification (the handle closing);
// the request's owner holds the other. A step that was cancelled may still complete inside
// WinHTTP after its owner has left (Wine finishes a blocked read before it lets the handle
// go), which is why the buffers live here and not in the owner's frame.
struct RequestState {
    UniqueHandle event{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    std::string read_buffer;
    std::string send_body;
    std::mutex mutex;
    // Guarded by mutex: the outcome of the step in progress.
    bool done = false;
    bool ok = false;
    DWORD value = 0;  // bytes available or bytes read
    DWORD error = 0;
};

namespace {

using StateHolder = std::shared_ptr<RequestState>;

constexpr DWORD kNotifications =
    WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES;

// Never takes the registry's lock: a close under that lock may notify on the closing thread.
void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, void* info, DWORD length) {
    if (context == 0) return;  // the session, the connection, or a request not yet attached
    auto* holder = reinterpret_cast<StateHolder*>(context);
    if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
        delete holder;
        return;
    }
    bool ok = true;
    DWORD value = 0;
    DWORD error = 0;
    switch (status) {
        case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
            break;
        case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
            value = *static_cast<const DWORD*>(info);
            break;
        case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
            value = length;
            break;
        case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
            ok = false;
            error = static_cast<const WINHTTP_ASYNC_RESULT*>(info)->dwError;
            break;
        default:
            return;
    }
    RequestState& state = **holder;
    {
        std::lock_guard lock(state.mutex);
        state.done = true;
        state.ok = ok;
        state.value = value;
        state.error = error;
    }
    SetEvent(state.event.get());
}

}  // namespace

InternetHandle open_async_session(std::wstring_view user_agent, DWORD& error) {
    const std::wstring agent(user_agent);
    HINTERNET session =
        WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                    WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    if (session == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
        session = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                              WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    }
    if (session == nullptr) {
        error = GetLastError();
        return {};
    }
    InternetHandle owner(session);
    // Connections and requests made in the session inherit the callback.
    if (WinHttpSetStatusCallback(session, on_status, kNotifications, 0) ==
        WINHTTP_INVALID_STATUS_CALLBACK) {
        error = GetLastError();
        return {};
    }
    return owner;
}

AsyncRequest::AsyncRequest(HINTERNET request)
    : state_(std::make_shared<RequestState>()), handle_(request, state_->event.get()) {
    auto* holder = new StateHolder(state_);
    DWORD error = 0;
    const bool issued = handle_.issue([&](HINTERNET h) {
        DWORD_PTR context = reinterpret_cast<DWORD_PTR>(holder);
        if (!WinHttpSetOption(h, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context)) {
            error = GetLastError();
            return;
        }
        attached_ = true;
        // Windows' own defaults, set so that Wine follows the same rules: never from https
        // to http, at most 10 hops.
        DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
        WinHttpSetOption(h, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
        DWORD hops = 10;
        WinHttpSetOption(h, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &hops, sizeof hops);
    });
    if (!attached_) {
        delete holder;  // WinHTTP never saw it
        fail(issued ? error : ERROR_WINHTTP_OPERATION_CANCELLED);
    }
}

AsyncRequest::~AsyncRequest() = default;

bool AsyncRequest::fail(DWORD error) {
    error_ = error == WSAETIMEDOUT ? ERROR_WINHTTP_TIMEOUT : error;
    return false;
}

bool AsyncRequest::run(const std::function<BOOL(HINTERNET)>& call) {
    if (!attached_) return false;  // error_ holds why
    {
        std::lock_guard lock(state_->mutex);
        state_->done = false;
    }
    BOOL started = FALSE;
    DWORD error = 0;
    const bool issued = handle_.issue([&](HINTERNET h) {
        started = call(h);
        if (!started) error = GetLastError();
    });
    if (!issued) return fail(ERROR_WINHTTP_OPERATION_CANCELLED);
    if (!started) return fail(error);
    return finish();
}

bool AsyncRequest::finish() {
    for (;;) {
        WaitForSingleObject(state_->event.get(), INFINITE);
        {
            std::lock_guard lock(state_->mutex);
            if (state_->done) {
                state_->done = false;
                if (state_->ok) return true;
                return fail(state_->error);
            }
        }
        // Woken by a close: the step may never complete (Wine lets it run on).
        if (!handle_.registered()) return fail(ERROR_WINHTTP_OPERATION_CANCELLED);
    }
}

bool AsyncRequest::send(const wchar_t* headers, std::string_view body) {
    state_->send_body.assign(body);
    return run([&](HINTERNET h) {
        RequestState& state = *state_;
        const DWORD size = static_cast<DWORD>(state.send_body.size());
        return WinHttpSendRequest(h, headers != nullptr ? headers : WINHTTP_NO_ADDITIONAL_HEADERS,
                                  headers != nullptr ? static_cast<DWORD>(-1) : 0,
                                  size != 0 ? state.send_body.data() : WINHTTP_NO_REQUEST_DATA,
                                  size, size, 0);
    });
}

bool AsyncRequest::receive_response() {
    return run([](HINTERNET h) { return WinHttpReceiveResponse(h, nullptr); });
}

DWORD AsyncRequest::status_code() {
    DWORD status = 0;
    handle_.issue([&](HINTERNET h) {
        DWORD size = sizeof status;
        if (!WinHttpQueryHeaders(h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                                 WINHTTP_NO_HEADER_INDEX)) {
            status = 0;
        }
    });
    return status;
}

std::optional<std::uint64_t> AsyncRequest::content_length() {
    wchar_t text[32] = {};
    bool found = false;
    handle_.issue([&](HINTERNET h) {
        DWORD size = sizeof text - sizeof(wchar_t);
        found = WinHttpQueryHeaders(h, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                                    text, &size, WINHTTP_NO_HEADER_INDEX) != FALSE;
    });
    if (!found || text[0] == L'\0') return std::nullopt;
    std::uint64_t value = 0;
    for (const wchar_t* c = text; *c != L'\0'; ++c) {
        if (*c < L'0' || *c > L'9' || value > (UINT64_MAX - 9) / 10) return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(*c - L'0');
    }
    return value;
}

bool AsyncRequest::query_data_available(DWORD& available) {
    if (!run([](HINTERNET h) { return WinHttpQueryDataAvailable(h, nullptr); })) return false;
    std::lock_guard lock(state_->mutex);
    available = state_->value;
    return true;
}

bool AsyncRequest::read(DWORD size, std::string& out) {
    state_->read_buffer.resize(size);
    if (!run([&](HINTERNET h) {
            return WinHttpReadData(h, state_->read_buffer.data(), size, nullptr);
        })) {
        return false;
    }
    DWORD got = 0;
    {
        std::lock_guard lock(state_->mutex);
        got = std::min(state_->value, size);
    }
    out.append(state_->read_buffer.data(), got);
    return true;
}

}  // namespace trevn::net
