/*
 * Carries a crash from the thread it struck to the helper thread that writes the report. The
 * vectored handler logs a fatal-looking exception; if it stays unhandled, crash_filter calls
 * hand_off_crash, where one thread wins `started`, fills the request, signals the request event
 * and waits for the done event. The helper wakes, runs the report writer and sets that event. An
 * unguarded stack overflow is handed over straight from the vectored handler. The process-wide
 * functions share g_capture, which install_crash_capture fills in a fixed order: events before the
 * threads that wait on them, the filter chain before the game's imports are patched.
 */
#include "loader/crash/crash_capture.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "loader/crash/report_writer.h"
#include "loader/guarded_call.h"
#include "loader/memory.h"

namespace trevn {
namespace {

// Address space to reserve for each thread, not memory to commit, because start_thread passes
// STACK_SIZE_PARAM_IS_A_RESERVATION.
constexpr SIZE_T kHelperStack = 512 * 1024;
constexpr SIZE_T kHeapProbeStack = 64 * 1024;
// Stack that stays usable after an overflow, so that the vectored handler and hand_off_crash can
// still run there.
constexpr ULONG kInstallerStackGuarantee = 64 * 1024;
constexpr DWORD kStackOverflow = 0xC00000FD;

// The process's capture: static storage, never destroyed, so that a crash during the
// process's end still finds it. Its events, threads and folder handles live until the end.
constinit CrashCapture g_capture;

// Milliseconds. The log's times and crash_in_progress must come from this same clock, since one is
// subtracted from the other.
uint64_t now_ticks(const CrashCapture& capture) {
    return capture.ticks != nullptr ? capture.ticks() : GetTickCount64();
}

// install_crash_capture starts its threads with a null parameter, so they work on g_capture; a
// caller with its own capture passes that instead.
CrashCapture& capture_of(void* parameter) {
    return parameter != nullptr ? *static_cast<CrashCapture*>(parameter) : g_capture;
}

// Writes the replacement over every import of SetUnhandledExceptionFilter by name, from
// whichever module; answers how many slots were written.
int replace_filter_imports(const void* image) {
    // The image is already mapped, so a relative address from its headers is simply an offset from
    // `base`.
    const auto* base = static_cast<const uint8_t*>(image);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return 0;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    // The count must exceed the index of the import entry, or that entry of DataDirectory does not
    // exist.
    if (nt->Signature != IMAGE_NT_SIGNATURE ||
        nt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_IMPORT)
        return 0;
    const uint32_t image_size = nt->OptionalHeader.SizeOfImage;
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0 || directory.Size == 0) return 0;
    // Compares with the space left instead of adding, so nothing can overflow. With an image size
    // of 0x5000, 8 bytes at 0x4FF8 fit (8 <= 8), while at 0x4FFC only 4 are left. The first test
    // keeps the subtraction from wrapping.
    const auto inside = [image_size](uint64_t rva, uint64_t size) {
        return rva < image_size && size <= image_size - rva;
    };
    const uint64_t replacement = reinterpret_cast<uint64_t>(&set_unhandled_filter_replacement);
    // An array, not a pointer: sizeof counts 28 bytes with the final NUL, so the comparison below
    // refuses a longer name that merely starts this way.
    const char kName[] = "SetUnhandledExceptionFilter";
    int written = 0;
    for (uint64_t at = directory.VirtualAddress; inside(at, sizeof(IMAGE_IMPORT_DESCRIPTOR));
         at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const auto* descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + at);
        // An empty descriptor ends the table; the directory's Size is not used as the limit.
        if (descriptor->Name == 0 && descriptor->FirstThunk == 0) break;
        // Names are found through the lookup table only. The slots of FirstThunk already hold
        // function addresses once the module is loaded, so without the other table there is
        // nothing to compare.
        if (descriptor->OriginalFirstThunk == 0 || descriptor->FirstThunk == 0) continue;
        // The two tables run in parallel, 8 bytes an entry: entry 3 of the lookup table names the
        // function whose address is in the slot 24 bytes past FirstThunk.
        for (uint64_t entry = 0;; ++entry) {
            const uint64_t lookup_at = descriptor->OriginalFirstThunk + entry * 8;
            const uint64_t slot_at = descriptor->FirstThunk + entry * 8;
            if (!inside(lookup_at, 8) || !inside(slot_at, 8)) break;
            uint64_t lookup = 0;
            std::memcpy(&lookup, base + lookup_at, 8);
            if (lookup == 0) break;
            // An import by ordinal carries no name; reading its value as an address would point at
            // unrelated bytes.
            if ((lookup & IMAGE_ORDINAL_FLAG64) != 0) continue;
            // The low 31 bits locate a two-byte hint followed by the name: a lookup of 0x2F40 puts
            // the name at 0x2F42.
            const uint64_t name_at = (lookup & 0x7FFFFFFF) + 2;  // past the hint
            if (!inside(name_at, sizeof kName)) continue;
            if (std::memcmp(base + name_at, kName, sizeof kName) != 0) continue;
            // Counts a slot only when the write succeeded, as the installation takes a result of 0
            // for a game whose later filter would displace the loader's.
            if (write_unprotected(const_cast<uint8_t*>(base + slot_at), &replacement, 8)) ++written;
        }
    }
    return written;
}

// The thread's information block, read straight from gs: (NtCurrentTeb does the same, but
// draws a false bounds warning from GCC).
const NT_TIB* current_tib() {
    // On x64 Windows, gs:0x30 holds the address of the thread's own block, which begins with the
    // NT_TIB. The result describes the calling thread, so it has to be read on the crashed thread
    // and not on the helper.
    const NT_TIB* tib = nullptr;
    __asm__("movq %%gs:0x30, %0" : "=r"(tib));
    return tib;
}

HANDLE create_event(bool manual_reset) {
    return CreateEventW(nullptr, manual_reset ? TRUE : FALSE, FALSE, nullptr);
}

// Nulls the variable as well, because a null event is how the rest of the capture learns that a
// part is unavailable.
void close_event(HANDLE& event) {
    if (event != nullptr) CloseHandle(event);
    event = nullptr;
}

HANDLE start_thread(SIZE_T stack, LPTHREAD_START_ROUTINE procedure, DWORD* id) {
    return CreateThread(nullptr, stack, procedure, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, id);
}

}  // namespace

// May run on several threads at once. The fetch_add gives each caller its own index, so no two
// write the same record; the ninth exception gets index 8 and is counted but not stored. A counter
// that has wrapped to a negative index stores nothing either, so the first eight are kept.
void ExceptionLog::record(uint32_t code, uint32_t thread, uint64_t address, uint64_t now) {
    if (now != 0) latest_.exchange(now);
    const int32_t index = count_.fetch_add(1);
    if (index >= 0 && index < static_cast<int32_t>(kEarlierExceptions)) {
        records_[index] = EarlierException{code, thread, address};
    }
}

size_t ExceptionLog::copy(EarlierException* out) const {
    const int32_t count = count_.load();
    // A count that wrapped around stands for more than eight.
    const size_t kept = count < 0 || count > static_cast<int32_t>(kEarlierExceptions)
                            ? kEarlierExceptions
                            : static_cast<size_t>(count);
    for (size_t i = 0; i < kept; ++i) out[i] = records_[i];
    return kept;
}

LPTOP_LEVEL_EXCEPTION_FILTER replace_chained_filter(FilterChain& chain,
                                                    LPTOP_LEVEL_EXCEPTION_FILTER filter) {
    // Chaining the loader's filter behind itself would make crash_filter its own successor.
    // Otherwise the exchange mimics the system call: with nothing chained, setting A answers null,
    // and setting B after it answers A.
    if (filter == chain.own) return chain.chained.load();
    return chain.chained.exchange(filter);
}

bool recheck_filter(FilterChain& chain, const CrashResolver& resolver, std::string& text) {
    // Null until the installation has found the real function; there is then nothing to compare
    // with.
    const SetFilterFn setter = chain.real_setter.load();
    if (setter == nullptr) return true;
    // The system tells which filter is on top only by replacing it, so the check sets the loader's
    // filter and looks at what came back. From here on the loader's is on top, which is why the
    // cleared case needs no further call and the other case must put the foreign filter back.
    const LPTOP_LEVEL_EXCEPTION_FILTER replaced = setter(chain.own);
    if (replaced == chain.own) return true;
    if (replaced == nullptr) {
        text = "a module cleared it; Trevn's filter is set again";
        return false;
    }
    // Another module's filter keeps its place: the loader's runs only if that one calls the
    // filter it replaced.
    setter(replaced);
    char storage[kPieceCapacity];
    ReportBuffer place = buffer_over(storage);
    format_code_address(reinterpret_cast<uint64_t>(replaced), resolver, place);
    // The buffer carries its own length, so the text is taken by length and not as a C string.
    text.assign(place.data, place.length);
    return false;
}

// Decides what the vectored handler logs. It does not limit reports: an unhandled exception
// outside this list still reaches crash_filter, which hands it over without asking here.
bool is_fatal_exception(uint32_t code) {
    switch (code) {
        case 0x80000002:  // datatype misalignment
        case 0xC0000005:  // access violation
        case 0xC0000006:  // in-page error
        case 0xC000001D:  // illegal instruction
        case 0xC0000025:  // noncontinuable exception
        case 0xC0000026:  // invalid disposition
        case 0xC000008C:  // array bounds exceeded
        case 0xC0000094:  // integer division by zero
        case 0xC0000095:  // integer overflow
        case 0xC0000096:  // privileged instruction
        case 0xC00000FD:  // stack overflow
        case 0xC0000374:  // heap corruption
        case 0xC0000409:  // stack buffer overrun
        case 0xC0000420:  // assertion failure
            return true;
        default:
            return false;
    }
}

// Runs for exceptions that a handler may still deal with, so apart from the stack overflow it only
// takes notes. Tests that need no lock come first, since the faulting thread may hold any.
void screen_exception(CrashCapture& capture, const EXCEPTION_POINTERS* pointers) {
    if (pointers == nullptr || pointers->ExceptionRecord == nullptr) return;
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    if (!is_fatal_exception(record.ExceptionCode)) return;
    // Faults inside the report writer, a provider or an unwinding step are caught by their
    // guards and are not crashes of the game.
    const DWORD self = GetCurrentThreadId();
    if (self == capture.note_thread.load() || self == capture.hand_off.helper_thread.load()) return;
    // A loader guard handles what happens inside it: the exception is listed, but does not
    // make a quit soon after look like a crash.
    const bool guarded = in_guarded_call();
    capture.exceptions.record(record.ExceptionCode, self,
                              reinterpret_cast<uint64_t>(record.ExceptionAddress),
                              guarded ? 0 : now_ticks(capture));
    // No frame-based handler can run on an overflowed stack: report it now.
    if (record.ExceptionCode == kStackOverflow && !guarded)
        hand_off_crash(capture, const_cast<EXCEPTION_POINTERS*>(pointers));
}

// Returns at once when waiting would be pointless, and otherwise blocks the caller until the
// report is done or wait_ms has passed.
void hand_off_crash(CrashCapture& capture, EXCEPTION_POINTERS* pointers) {
    ReportHandOff& hand_off = capture.hand_off;
    if (hand_off.request_event == nullptr) return;
    // A fault on the helper itself cannot be handed over: the helper would wait for an event that
    // only it sets.
    if (GetCurrentThreadId() == hand_off.helper_thread.load()) return;
    uint32_t expected = 0;
    // `started` goes from 0 to 1 and is not set back here, so one crash per process wins. A stack
    // overflow reported by the vectored handler may come again through crash_filter; it then lands
    // in this branch, and as the done event stays set, the wait ends at once.
    if (!hand_off.started.compare_exchange_strong(expected, 1)) {
        // Another thread's crash is reported; this one waits until that is done.
        WaitForSingleObject(hand_off.done_event, hand_off.wait_ms);
        return;
    }
    const NT_TIB* tib = current_tib();
    // Copies only the two pointers. The exception record and context they lead to belong to the
    // crashed thread, which has to stay in the wait below while the helper reads them.
    hand_off.request.pointers = *pointers;
    hand_off.request.thread_id = GetCurrentThreadId();
    hand_off.request.stack_low = reinterpret_cast<uint64_t>(tib->StackLimit);
    hand_off.request.stack_high = reinterpret_cast<uint64_t>(tib->StackBase);
    // Must follow the last write to the request, since the helper reads it as soon as this event
    // wakes it.
    SetEvent(hand_off.request_event);
    WaitForSingleObject(hand_off.done_event, hand_off.wait_ms);
}

bool crash_in_progress(const CrashCapture& capture) {
    // Read before the clock, so that an exception logged in between cannot be later than `now` and
    // wrap the difference. With a latest of 100000, a clock of 129999 still counts (29999) and
    // 130000 no longer does.
    const uint64_t latest = capture.exceptions.latest();
    if (capture.hand_off.started.load() != 0) return true;
    if (latest == 0) return false;
    return now_ticks(capture) - latest < kCrashWindowMs;
}

CrashCapture& crash_capture() {
    return g_capture;
}

bool install_crash_capture(const CrashCaptureConfig& config, std::string& warning) {
    CrashCapture& capture = g_capture;
    // The exchange lets exactly one caller through, even when two arrive together.
    if (capture.installed.exchange(true)) return true;
    capture.config = new CrashCaptureConfig(config);  // kept for the life of the process
    capture.main_thread = GetCurrentThreadId();
    // Needed before the game's imports are replaced, because replace_chained_filter recognises the
    // loader's own filter by this field.
    capture.filters.own = crash_filter;

    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(config.crash_folder), ignored);
    prepare_crash_files(capture.files, config.crash_folder.c_str(), config.log_file.c_str());
    prune_crash_reports(capture.files, kKeptCrashReports);

    // A failed part clears this but does not stop the others: without the helper there are no
    // reports, yet the vectored handler still logs exceptions for crash_in_progress.
    bool installed = true;
    HANDLE crash_request = create_event(false);
    HANDLE crash_done = create_event(true);
    capture.heap_probe_request = create_event(false);
    capture.heap_probe_done = create_event(true);
    // The probe needs both events and its thread. If one is missing, both handles become null,
    // which tells the report writer to do without it.
    if (capture.heap_probe_request != nullptr && capture.heap_probe_done != nullptr) {
        HANDLE probe = start_thread(kHeapProbeStack, heap_probe_thread, nullptr);
        if (probe != nullptr) {
            // Closing the handle does not end the thread.
            CloseHandle(probe);
        } else {
            close_event(capture.heap_probe_request);
            close_event(capture.heap_probe_done);
        }
    } else {
        close_event(capture.heap_probe_request);
        close_event(capture.heap_probe_done);
    }
    HANDLE helper = nullptr;
    if (crash_request != nullptr && crash_done != nullptr) {
        // Stored before the thread starts, since crash_helper_thread waits on this field.
        capture.hand_off.request_event = crash_request;
        capture.hand_off.done_event = crash_done;
        DWORD helper_id = 0;
        helper = start_thread(kHelperStack, crash_helper_thread, &helper_id);
        if (helper != nullptr) capture.hand_off.helper_thread.store(helper_id);
    }
    if (helper == nullptr) {
        warning = "cannot start the crash helper thread; no crash reports";
        // With a null request event, hand_off_crash returns immediately instead of making a
        // crashed thread wait for a helper that is not there.
        capture.hand_off.request_event = nullptr;
        close_event(crash_request);
        installed = false;
    } else {
        CloseHandle(helper);
    }

    // The 1 puts the handler at the front of the list, ahead of handlers registered so far.
    if (AddVectoredExceptionHandler(1, vectored_crash_handler) == nullptr) {
        warning = "cannot register the vectored exception handler";
        installed = false;
    }
    // Applies to the calling thread only.
    ULONG guarantee = kInstallerStackGuarantee;
    SetThreadStackGuarantee(&guarantee);

    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto setter = kernel == nullptr
                            ? nullptr
                            : reinterpret_cast<SetFilterFn>(reinterpret_cast<void*>(
                                  GetProcAddress(kernel, "SetUnhandledExceptionFilter")));
    if (setter == nullptr) {
        warning = "SetUnhandledExceptionFilter not found";
        return false;
    }
    capture.filters.real_setter.store(setter);
    const LPTOP_LEVEL_EXCEPTION_FILTER replaced = setter(crash_filter);
    // Keeps a filter that was set before the loader's, so crash_filter still passes crashes on to
    // it.
    if (replaced != crash_filter) capture.filters.chained.exchange(replaced);

    // Without a game image there are no imports to replace, and the result depends on the parts
    // above.
    if (config.game_base == nullptr) return installed;
    if (replace_filter_imports(config.game_base) == 0) {
        warning =
            "the game does not import SetUnhandledExceptionFilter; a filter it sets "
            "replaces Trevn's";
        return false;
    }
    return installed;
}

void set_crash_plugins(const PluginManager* manager) {
    g_capture.plugins.store(manager);
}

LONG CALLBACK vectored_crash_handler(EXCEPTION_POINTERS* pointers) {
    screen_exception(g_capture, pointers);
    return EXCEPTION_CONTINUE_SEARCH;
}

LONG WINAPI crash_filter(EXCEPTION_POINTERS* pointers) {
    // The report comes first, because the filter behind may end the process and not return.
    request_crash_report(pointers);
    const LPTOP_LEVEL_EXCEPTION_FILTER chained = g_capture.filters.chained.load();
    // The second test guards against endless recursion should the loader's own filter ever be the
    // chained one.
    if (chained != nullptr && chained != crash_filter) return chained(pointers);
    return EXCEPTION_CONTINUE_SEARCH;
}

LPTOP_LEVEL_EXCEPTION_FILTER WINAPI
set_unhandled_filter_replacement(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
    return replace_chained_filter(g_capture.filters, filter);
}

void request_crash_report(EXCEPTION_POINTERS* pointers) {
    hand_off_crash(g_capture, pointers);
}

bool recheck_crash_filter(std::string& text) {
    CrashResolver resolver;
    if (g_capture.config != nullptr) resolver = g_capture.config->resolver;
    // The configuration was copied before the plugin manager existed, so a manager set later takes
    // precedence over the copy's.
    if (const PluginManager* plugins = g_capture.plugins.load()) resolver.plugins = plugins;
    return recheck_filter(g_capture.filters, resolver, text);
}

void mark_game_ready_for_crashes() {
    g_capture.game_ready.store(true);
}

bool crash_report_started() {
    return g_capture.hand_off.started.load() != 0;
}

bool crash_in_progress() {
    return crash_in_progress(g_capture);
}

DWORD WINAPI heap_probe_thread(void* parameter) {
    CrashCapture& capture = capture_of(parameter);
    for (;;) {
        if (WaitForSingleObject(capture.heap_probe_request, INFINITE) != WAIT_OBJECT_0) return 0;
        // Blocks for as long as another thread holds the heap's lock.
        HANDLE heap = GetProcessHeap();
        // The lock is given back at once; only whether it could be had matters.
        if (HeapLock(heap)) HeapUnlock(heap);
        // Reached only after HeapLock has returned, so a done event that stays unset means the
        // heap's lock is held.
        SetEvent(capture.heap_probe_done);
    }
}

DWORD WINAPI crash_helper_thread(void* parameter) {
    CrashCapture& capture = capture_of(parameter);
    // Loaded now, while loading still may allocate; without it reports have no minidump.
    load_minidump_writer(capture.files);
    // Also done before any crash, ahead of the first wait.
    create_pending_minidump(capture.files);
    for (;;) {
        if (WaitForSingleObject(capture.hand_off.request_event, INFINITE) != WAIT_OBJECT_0)
            return 0;
        run_report_writer(capture, write_crash_report);
        // Releases every thread waiting in hand_off_crash, as the event is manual-reset.
        SetEvent(capture.hand_off.done_event);
    }
}

}  // namespace trevn
