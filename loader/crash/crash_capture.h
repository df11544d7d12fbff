#pragma once
// Catching the game's crash and handing it to a thread of the loader's own, which writes the
// report while the crashed thread waits: that thread can still work when the crashed one holds
// locks, has overflowed its stack or broke its own state. Everything used after a crash is
// made at installation: static buffers, folder handles, events and two threads.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "loader/crash/crash_notes.h"
#include "loader/crash/crash_report.h"
#include "loader/crash/crash_resolver.h"
#include "loader/crash/report_files.h"

namespace trevn {

class PluginManager;

// What start-up hands to the installation; a copy is kept for the life of the process.
struct CrashCaptureConfig {
    std::wstring crash_folder;  // trevn\crashes
    std::wstring log_file;      // trevn\trevn.log, or empty
    const void* game_base = nullptr;
    CrashResolver resolver;  // its plugin manager comes later, through set_crash_plugins
    std::string loader_version;
    int64_t start_counter = 0;  // the performance counter when the loader started
    uint32_t unfinished_starts = 0;
    bool safe_mode = false;
};

// The first crash, as its thread hands it over.
struct CrashRequest {
    EXCEPTION_POINTERS pointers{};  // as the system passed them
    uint32_t thread_id = 0;
    uint64_t stack_low = 0;   // the thread's stack limit
    uint64_t stack_high = 0;  // and its base
};

inline constexpr size_t kEarlierExceptions = 8;
// How long a fatal-looking exception keeps a crash "in progress", and how long a crashing
// thread waits for the report.
inline constexpr uint64_t kCrashWindowMs = 30000;
inline constexpr DWORD kReportWaitMs = 30000;
inline constexpr DWORD kHeapProbeWaitMs = 250;

// The fatal-looking exceptions seen in the process. Each thread writes the record at the
// index it took; nothing waits.
class ExceptionLog {
public:
    constexpr ExceptionLog() = default;
    ExceptionLog(const ExceptionLog&) = delete;
    ExceptionLog& operator=(const ExceptionLog&) = delete;

    // `now` of 0 records the exception without making it the latest one (a loader guard
    // handles it).
    void record(uint32_t code, uint32_t thread, uint64_t address, uint64_t now);
    // The records kept (at most 8) into `out`; answers how many.
    size_t copy(EarlierException* out) const;
    int32_t count() const { return count_.load(); }
    // Tick count of the latest one, 0 while none.
    uint64_t latest() const { return latest_.load(); }

private:
    EarlierException records_[kEarlierExceptions] = {};
    std::atomic<int32_t> count_{0};  // keeps counting past 8
    std::atomic<uint64_t> latest_{0};
};

using SetFilterFn = LPTOP_LEVEL_EXCEPTION_FILTER(WINAPI*)(LPTOP_LEVEL_EXCEPTION_FILTER);

// The unhandled-exception filter on top of the process and the one behind it.
struct FilterChain {
    LPTOP_LEVEL_EXCEPTION_FILTER own = nullptr;     // the loader's crash_filter
    std::atomic<SetFilterFn> real_setter{nullptr};  // kernel32's
    std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> chained{nullptr};
};

// The game's SetUnhandledExceptionFilter as the loader answers it: the filter goes behind the
// loader's, whose place on top stays; answers the filter chained before. The loader's own
// filter changes nothing and answers the chained one.
LPTOP_LEVEL_EXCEPTION_FILTER replace_chained_filter(FilterChain& chain,
                                                    LPTOP_LEVEL_EXCEPTION_FILTER filter);
// Whether the loader's filter is still on top (true when the real setter is unknown). A cleared
// filter is set again; another module's is left on top and described in `text`.
bool recheck_filter(FilterChain& chain, const CrashResolver& resolver, std::string& text);

// The hand-off from the first crashing thread to the crash helper thread.
struct ReportHandOff {
    HANDLE request_event = nullptr;  // auto-reset; null: no helper thread, no reports
    HANDLE done_event = nullptr;     // manual-reset: stays set once the report is done
    std::atomic<uint32_t> started{0};
    CrashRequest request;  // written by the thread that set `started`, before the request
    std::atomic<DWORD> helper_thread{0};
    DWORD wait_ms = kReportWaitMs;
};

// The crash-time state of the process. The process's own lives in static storage for good;
// tests make their own with their own events, clock and folder.
struct CrashCapture {
    std::atomic<bool> installed{false};
    const CrashCaptureConfig* config = nullptr;
    std::atomic<const PluginManager*> plugins{nullptr};
    DWORD main_thread = 0;
    std::atomic<bool> game_ready{false};
    CrashFiles files;
    HANDLE heap_probe_request = nullptr;  // auto-reset; null: reports without the probe
    HANDLE heap_probe_done = nullptr;     // manual-reset
    DWORD heap_probe_wait_ms = kHeapProbeWaitMs;
    ReportHandOff hand_off;
    FilterChain filters;
    ExceptionLog exceptions;
    CrashNoteSlots notes;
    std::atomic<DWORD> note_thread{0};  // the thread collecting notes, 0 while none
    // Null for the system's clocks.
    uint64_t (*ticks)() = nullptr;
    void (*local_time)(SYSTEMTIME*) = nullptr;
};

// The process's crash capture.
CrashCapture& crash_capture();

// Installs the capture once per process; false with the last problem in `warning` when a part
// could not be installed. A second call answers true and does nothing.
bool install_crash_capture(const CrashCaptureConfig& config, std::string& warning);
// Lets reports name plugins from now on.
void set_crash_plugins(const PluginManager* manager);

// The first vectored exception handler of the process; never handles anything.
LONG CALLBACK vectored_crash_handler(EXCEPTION_POINTERS* pointers);
// The loader's unhandled-exception filter: the report, then the filter behind it.
LONG WINAPI crash_filter(EXCEPTION_POINTERS* pointers);
// Written over the game's import of SetUnhandledExceptionFilter.
LPTOP_LEVEL_EXCEPTION_FILTER WINAPI
set_unhandled_filter_replacement(LPTOP_LEVEL_EXCEPTION_FILTER filter);
// Hands a crash to the crash helper thread and waits for the report (30 s at most); only the
// first crash of the process is reported.
void request_crash_report(EXCEPTION_POINTERS* pointers);

// At game ready: true when the loader's filter is still on top, else false with a description.
bool recheck_crash_filter(std::string& text);
void mark_game_ready_for_crashes();
bool crash_report_started();
// A report was started, or a fatal-looking exception that no loader guard handled was seen
// less than 30 s ago.
bool crash_in_progress();

// Access violations, illegal instructions, stack overflows, heap corruption and their kin;
// not breakpoints, floating-point or C++ exceptions.
bool is_fatal_exception(uint32_t code);

// The same work on a capture of the caller's.
void screen_exception(CrashCapture& capture, const EXCEPTION_POINTERS* pointers);
void hand_off_crash(CrashCapture& capture, EXCEPTION_POINTERS* pointers);
bool crash_in_progress(const CrashCapture& capture);

// Thread procedures started by the installation; the parameter is the capture (null: the
// process's). Each ends only when its request event fails.
DWORD WINAPI heap_probe_thread(void* parameter);
DWORD WINAPI crash_helper_thread(void* parameter);

}  // namespace trevn
