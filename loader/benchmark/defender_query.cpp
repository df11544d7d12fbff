/*
 * Asks the Windows event log for the newest definitions update and returns its creation time. The
 * event-log functions are looked up at run time, so a system without them yields no answer instead
 * of a loader that cannot start. A query ordered newest first hands over one event, whose system
 * properties are rendered into a buffer to read the time. The handles close themselves on every
 * return path.
 */
#include "loader/benchmark/defender_query.h"

#include <windows.h>

#include <winevt.h>

#include <vector>

namespace trevn {
namespace {

using EvtQueryFn = EVT_HANDLE(WINAPI*)(EVT_HANDLE, LPCWSTR, LPCWSTR, DWORD);
using EvtNextFn = BOOL(WINAPI*)(EVT_HANDLE, DWORD, EVT_HANDLE*, DWORD, DWORD, PDWORD);
using EvtCreateRenderContextFn = EVT_HANDLE(WINAPI*)(DWORD, LPCWSTR*, DWORD);
using EvtRenderFn = BOOL(WINAPI*)(EVT_HANDLE, EVT_HANDLE, DWORD, DWORD, PVOID, PDWORD, PDWORD);
using EvtCloseFn = BOOL(WINAPI*)(EVT_HANDLE);

// The five functions of the event-log library, loaded once and kept for the process.
struct EventLogApi {
    EvtQueryFn query = nullptr;
    EvtNextFn next = nullptr;
    EvtCreateRenderContextFn create_render_context = nullptr;
    EvtRenderFn render = nullptr;
    EvtCloseFn close = nullptr;
    // One missing function makes the whole table unusable; callers test this once and then call
    // through the pointers without checks.
    bool complete() const {
        return query != nullptr && next != nullptr && create_render_context != nullptr &&
               render != nullptr && close != nullptr;
    }
};

template <class T>
T lookup(HMODULE library, const char* name) {
    // The step through void* keeps compilers from warning about a cast between unrelated function
    // types.
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

EventLogApi load_event_log_api() {
    EventLogApi api;
    // Searches the system folder only, so a wevtapi.dll lying beside the game is not picked up.
    // The library is never freed, because the pointers taken from it stay in use.
    HMODULE library = LoadLibraryExW(L"wevtapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr) return api;
    api.query = lookup<EvtQueryFn>(library, "EvtQuery");
    api.next = lookup<EvtNextFn>(library, "EvtNext");
    api.create_render_context = lookup<EvtCreateRenderContextFn>(library, "EvtCreateRenderContext");
    api.render = lookup<EvtRenderFn>(library, "EvtRender");
    api.close = lookup<EvtCloseFn>(library, "EvtClose");
    return api;
}

// Closes an event-log handle when it goes.
class EventHandle {
public:
    // Keeps a reference to the table, which must outlive this object; a null handle is accepted
    // and not closed.
    EventHandle(const EventLogApi& api, EVT_HANDLE handle) : api_(api), handle_(handle) {}
    ~EventHandle() {
        if (handle_ != nullptr) api_.close(handle_);
    }
    // A copy would close the same handle twice.
    EventHandle(const EventHandle&) = delete;
    EventHandle& operator=(const EventHandle&) = delete;
    EVT_HANDLE get() const { return handle_; }

private:
    const EventLogApi& api_;
    EVT_HANDLE handle_;
};

// Property 8 of the system properties: the event's creation time.
constexpr DWORD kTimeCreated = 8;

std::optional<uint64_t> creation_time(const EventLogApi& api, EVT_HANDLE event) {
    EventHandle context(api, api.create_render_context(0, nullptr, EvtRenderContextSystem));
    if (context.get() == nullptr) return std::nullopt;
    DWORD used = 0;
    DWORD count = 0;
    // With no buffer this call is expected to fail; it is made only for the byte count it leaves
    // in `used`.
    api.render(context.get(), event, EvtRenderEventValues, 0, nullptr, &used, &count);
    if (used == 0) return std::nullopt;
    // EVT_VARIANTs need their alignment: a buffer of them, zeroed.
    std::vector<EVT_VARIANT> values((used + sizeof(EVT_VARIANT) - 1) / sizeof(EVT_VARIANT));
    // The size is rounded up to whole variants: with variants of 16 bytes, 100 bytes needed make 7
    // of them, or 112 bytes. The byte count can exceed the properties alone, since strings they
    // point to lie in the same buffer.
    const DWORD size = static_cast<DWORD>(values.size() * sizeof(EVT_VARIANT));
    if (!api.render(context.get(), event, EvtRenderEventValues, size, values.data(), &used,
                    &count)) {
        return std::nullopt;
    }
    // The count is checked before the index, and the type before the union member is read, as
    // another type would leave unrelated bits there.
    if (count <= kTimeCreated || values[kTimeCreated].Type != EvtVarTypeFileTime) {
        return std::nullopt;
    }
    return values[kTimeCreated].FileTimeVal;
}

}  // namespace

std::optional<uint64_t> defender_definitions_changed() {
    // Initialised on the first call, once even with several threads; a failed load is remembered
    // too and not tried again.
    static const EventLogApi api = load_event_log_api();
    if (!api.complete()) return std::nullopt;
    // Reverse direction puts the newest event first, so fetching a single one is enough.
    EventHandle query(
        api, api.query(nullptr, L"Microsoft-Windows-Windows Defender/Operational",
                       L"*[System[EventID=2000]]", EvtQueryChannelPath | EvtQueryReverseDirection));
    if (query.get() == nullptr) return std::nullopt;
    EVT_HANDLE event = nullptr;
    DWORD returned = 0;
    if (!api.next(query.get(), 1, &event, 2000, 0, &returned)) {
        // Running out of items means that the log was read and holds no such event, which is an
        // answer; any other error, a timeout included, is none.
        if (GetLastError() == ERROR_NO_MORE_ITEMS) return 0;
        return std::nullopt;
    }
    if (returned == 0 || event == nullptr) return std::nullopt;
    // Declared after the query, so the event is closed before the query it came from.
    EventHandle owned(api, event);
    return creation_time(api, owned.get());
}

}  // namespace trevn
