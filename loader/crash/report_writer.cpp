/*
 * Builds a crash report in stages around a single ReportRecord: the request and the capture fill
 * its facts, the first formatting sets its attribution, and the notes, the heap probe's answer and
 * the minidump name are put in just before the rewrite that shows them. The facts hold pointers
 * into file-level arrays, shared buffers and locals, so those must stay put until the last
 * rewrite. Steps that may fault run through call_guarded, which passes on one void pointer; that
 * is why small structs carry the arguments.
 */
#include "loader/crash/report_writer.h"

#include <string_view>

#include "loader/crash/crash_capture.h"
#include "loader/guarded_call.h"
#include "loader/log.h"

namespace trevn {
namespace {

constexpr const char* kHeapLocked = "the process heap was locked at the crash";
constexpr size_t kLogLineCapacity = 512;

// Both arrays are static, so filling them takes neither heap nor helper-thread stack. The facts
// point straight into them, and the next report overwrites them, so only one report may be in
// progress at a time.
EarlierException g_earlier[kEarlierExceptions];
CrashNote g_notes[kCrashNoteSlots];

struct MinidumpCall {
    CrashFiles* files;
    const CrashRequest* request;
    char* name;
};

void run_minidump(void* argument) {
    auto* call = static_cast<MinidumpCall*>(argument);
    write_minidump(*call->files, *call->request, call->name);
}

struct WriterCall {
    CrashCapture* capture;
    void (*writer)(CrashCapture&);
};

void run_writer(void* argument) {
    auto* call = static_cast<WriterCall*>(argument);
    call->writer(*call->capture);
}

// A missing start counter or frequency gives 0 instead of a meaningless time or a division by
// zero. With a frequency of 10,000,000, a start of 5,000,000 and a counter now at 30,000,000, the
// answer is 2.5.
double seconds_since(int64_t start_counter) {
    LARGE_INTEGER now{};
    LARGE_INTEGER frequency{};
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    if (frequency.QuadPart == 0 || start_counter == 0) return 0;
    return static_cast<double>(now.QuadPart - start_counter) /
           static_cast<double>(frequency.QuadPart);
}

// The heap probe thread answers once it could take and give back the heap's lock; no answer
// in time means another thread holds it.
bool heap_is_free(CrashCapture& capture) {
    // The reset must come before the request: an answer that arrived after an earlier wait had
    // timed out would otherwise end this wait at once.
    ResetEvent(capture.heap_probe_done);
    SetEvent(capture.heap_probe_request);
    return WaitForSingleObject(capture.heap_probe_done, capture.heap_probe_wait_ms) ==
           WAIT_OBJECT_0;
}

// "crash 0xC0000005 access violation at x.dll+0x1234: in plugin x's code; report
// crashes\<name>.txt", written only when the log's lock is free.
void log_crash_line(const CrashFiles& files, const ReportRecord& record) {
    char storage[kLogLineCapacity];
    ReportBuffer line = buffer_over(storage);
    const EXCEPTION_RECORD& exception = *record.facts.exception;
    append_format(line, "crash 0x%08lX %s at ", static_cast<unsigned long>(exception.ExceptionCode),
                  exception_name(exception.ExceptionCode));
    format_code_address(reinterpret_cast<uint64_t>(exception.ExceptionAddress),
                        *record.facts.resolver, line);
    append(line, ": ");
    crash_summary(record.attribution, *record.facts.resolver, line);
    append(line, "; report crashes\\");
    // Narrowed by hand, one character at a time: ASCII passes through and anything from 0x80 up
    // becomes '?', so no conversion routine is needed here.
    for (const wchar_t* at = files.base_name; *at != L'\0'; ++at) {
        const char c = *at < 0x80 ? static_cast<char>(*at) : '?';
        append(line, &c, 1);
    }
    append(line, ".txt");
    try_log_line(log_object(), TREVN_LOG_ERROR, "trevn", std::string_view(line.data, line.length));
}

}  // namespace

void write_crash_report(CrashCapture& capture) {
    const CrashRequest request = capture.hand_off.request;
    CrashFiles& files = capture.files;
    SYSTEMTIME now{};
    if (capture.local_time != nullptr) {
        capture.local_time(&now);
    } else {
        GetLocalTime(&now);
    }
    // Without a report name nothing has been gathered yet, so there is nothing to write or close.
    if (!crash_report_name(files, now)) return;

    const CrashCaptureConfig* config = capture.config;
    CrashResolver resolver = config != nullptr ? config->resolver : CrashResolver{};
    // The manager is loaded once into a local, so the test and the use see the same pointer; when
    // present it replaces the one from the config.
    if (const PluginManager* plugins = capture.plugins.load()) resolver.plugins = plugins;

    // Stands in when the request has no exception record, because the facts' exception is
    // dereferenced without a null check, as in log_crash_line.
    static const EXCEPTION_RECORD no_exception{};
    ReportRecord record;
    CrashFacts& facts = record.facts;
    facts.exception = request.pointers.ExceptionRecord != nullptr ? request.pointers.ExceptionRecord
                                                                  : &no_exception;
    facts.context = request.pointers.ContextRecord;
    facts.thread_id = request.thread_id;
    facts.main_thread = request.thread_id == capture.main_thread;
    facts.stack_low = request.stack_low;
    facts.stack_high = request.stack_high;
    facts.resolver = &resolver;
    facts.loader_version = config != nullptr ? config->loader_version.c_str() : "";
    if (capture.local_time != nullptr) {
        capture.local_time(&facts.local_time);
    } else {
        GetLocalTime(&facts.local_time);
    }
    facts.seconds_since_start = config != nullptr ? seconds_since(config->start_counter) : 0;
    facts.before_game_ready = !capture.game_ready.load();
    facts.unfinished_starts = config != nullptr ? config->unfinished_starts : 0;
    facts.safe_mode = config != nullptr && config->safe_mode;
    facts.earlier = g_earlier;
    facts.earlier_count = capture.exceptions.copy(g_earlier);
    const LogTail tail = read_log_tail(files);
    facts.log_tail = tail.data;
    facts.log_tail_length = tail.length;
    facts.notes = g_notes;
    facts.note_count = 0;

    // The first version, on disk before anything risky is tried.
    ReportBuffer& json = crash_json_buffer();
    ReportBuffer& text = crash_text_buffer();
    // The buffers are shared and may still hold earlier text, so each report starts them at length
    // 0.
    json.length = 0;
    text.length = 0;
    record.attribution = format_crash_report(facts, json, text);
    write_all(files.json, json.data, json.length);
    // The text file is optional at this point; the JSON is written either way.
    if (files.text != nullptr) write_all(files.text, text.data, text.length);

    const size_t notes = collect_crash_notes(capture.notes, request, capture.note_thread, g_notes);
    // The facts already point at g_notes, so raising the count is what makes the collected notes
    // part of the report.
    if (notes > 0) {
        facts.note_count = notes;
        rewrite_crash_report(files, record);
    }

    // If either event is missing the probe is skipped and the minidump is tried anyway. A locked
    // heap ends the work here, before the log line, the minidump and the pruning.
    if (capture.heap_probe_request != nullptr && capture.heap_probe_done != nullptr &&
        !heap_is_free(capture)) {
        facts.no_minidump_reason = kHeapLocked;
        rewrite_crash_report(files, record);
        close_report_files(files);
        return;
    }

    // The line goes out before the minidump: the report it names is complete, and a minidump
    // can outlast the crashed thread's wait (Wine's reads the unwind data of every function
    // of every module), after which the process ends.
    log_crash_line(files, record);
    // Zeroed so that an empty name means no minidump. The facts point into this array, so it has
    // to outlive the rewrite below.
    char minidump[kMinidumpNameCapacity] = {};
    MinidumpCall call{&files, &request, minidump};
    if (call_guarded(run_minidump, &call, nullptr) && minidump[0] != '\0') {
        facts.minidump = minidump;
        rewrite_crash_report(files, record);
    }
    close_report_files(files);
    prune_crash_reports(files, kKeptCrashReports);
}

uint32_t run_report_writer(CrashCapture& capture, void (*writer)(CrashCapture&)) {
    WriterCall call{&capture, writer};
    uint32_t code = 0;
    // A fault in the writer ends up here with its code, and the incomplete report goes to the
    // files kept in the capture.
    if (call_guarded(run_writer, &call, &code)) return 0;
    write_incomplete_report(capture.files, code);
    return code;
}

}  // namespace trevn
