#pragma once
// What a crash report says, in its two forms: a text for players and a JSON record for safe
// mode, the overlay and the manager. Formatted on the crash helper thread into fixed buffers:
// nothing here allocates or waits for a lock.
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "loader/crash/attribution.h"
#include "loader/crash/crash_resolver.h"
#include "loader/crash/report_buffer.h"
#include "loader/crash/stack_walk.h"

namespace trevn {

// A fatal-looking exception seen before the crash (some may have been handled).
struct EarlierException {
    uint32_t code = 0;
    uint32_t thread = 0;
    uint64_t address = 0;
};

// What a plugin's crash-note provider wrote, valid UTF-8.
struct CrashNote {
    const char* plugin = nullptr;  // the plugin's id
    const char* text = nullptr;
    size_t length = 0;
    bool failed = false;  // the provider faulted; the text is what it wrote before
    uint32_t code = 0;    // the exception that ended a failed provider
};

struct CrashFacts {
    const EXCEPTION_RECORD* exception = nullptr;
    const CONTEXT* context = nullptr;  // null: the report has one frame, at the exception
    uint32_t thread_id = 0;
    bool main_thread = false;  // the thread that installed crash capture
    uint64_t stack_low = 0;
    uint64_t stack_high = 0;
    const CrashResolver* resolver = nullptr;  // null: the game is "eu4.exe", nothing else known
    const char* loader_version = "";
    SYSTEMTIME local_time{};
    double seconds_since_start = 0;
    bool before_game_ready = false;
    uint32_t unfinished_starts = 0;
    bool safe_mode = false;
    const EarlierException* earlier = nullptr;
    size_t earlier_count = 0;  // at most 8
    const char* log_tail = nullptr;
    size_t log_tail_length = 0;
    const char* minidump = nullptr;            // the minidump's file name
    const char* no_minidump_reason = nullptr;  // why there is none
    const CrashNote* notes = nullptr;
    size_t note_count = 0;
};

// The name of an exception code: "access violation", "stack overflow", ...; "exception" for
// a code without one.
const char* exception_name(uint32_t code);

// Walks the crashed thread's stack (again, on every run) into report_frames(), attributes the
// crash, and appends both reports to the buffers; answers the attribution.
CrashAttribution format_crash_report(const CrashFacts& facts, ReportBuffer& json,
                                     ReportBuffer& text);

// Both reports from frames and an attribution already made.
void format_report_texts(const CrashFacts& facts, const CrashFrame* frames, size_t count,
                         const CrashAttribution& attribution, ReportBuffer& json,
                         ReportBuffer& text);

// The frames of the latest report; crash notes take their addresses from them.
struct ReportFrames {
    CrashFrame frames[kMaxCrashFrames];
    size_t count = 0;
};
ReportFrames& report_frames();

// The static buffers of the report's two files: 262144 bytes of JSON, 196608 of text.
inline constexpr size_t kJsonReportCapacity = 262144;
inline constexpr size_t kTextReportCapacity = 196608;
ReportBuffer& crash_json_buffer();
ReportBuffer& crash_text_buffer();

}  // namespace trevn
