/*
 * Gives each crash test a CrashCapture of its own, with events, paths and a fake clock, and takes
 * it apart when the test ends. The constructor fills the config first and then opens the crash
 * files from it. The heap probe thread and the minidump writer are made once, on first use, and
 * shared by later captures, which copy their handles and pointers but do not own them.
 */
#include "loader/crash/tests/capture_fixture.h"

#include <algorithm>

#include "core/base/text.h"

namespace trevn::test {
namespace {

// Takes the handle by reference and nulls it, so closing the same field twice does nothing.
void close(HANDLE& handle) {
    if (handle != nullptr) CloseHandle(handle);
    handle = nullptr;
}

// One heap probe thread for the whole test program, started before any test holds the heap
// (a thread that is starting allocates); its capture is never destroyed.
CrashCapture& heap_probe() {
    static CrashCapture* probe = [] {
        auto* capture = new CrashCapture();
        // The request event resets itself after releasing one wait; the done event stays set until
        // it is reset.
        capture->heap_probe_request = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        capture->heap_probe_done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE thread = CreateThread(nullptr, 64 * 1024, heap_probe_thread, capture,
                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        // Closing the handle does not end the thread.
        if (thread != nullptr) CloseHandle(thread);
        // One answer shows the thread is up.
        SetEvent(capture->heap_probe_request);
        WaitForSingleObject(capture->heap_probe_done, 10000);
        return capture;
    }();
    return *probe;
}

}  // namespace

TestCapture::TestCapture(bool with_log) {
    std::filesystem::create_directories(crashes());
    config.crash_folder = crashes().wstring();
    if (with_log) config.log_file = log_file().wstring();
    config.loader_version = "1.27.0";
    capture->config = &config;
    capture->main_thread = GetCurrentThreadId();
    capture->hand_off.request_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    capture->hand_off.done_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    capture->ticks = FakeClock::now;
    capture->local_time = FakeClock::local_time;
    prepare_crash_files(capture->files, config.crash_folder.c_str(), config.log_file.c_str());
}

// This body runs before the members are destroyed, so the handles into the folder are closed
// before the folder goes. The heap probe events are left open because other captures share them.
TestCapture::~TestCapture() {
    CrashFiles& files = capture->files;
    close_report_files(files);
    close(files.pending_dump);
    close(files.crash_folder_handle);
    close(files.log_folder_handle);
    close(capture->hand_off.request_event);
    close(capture->hand_off.done_event);
}

void TestCapture::use_heap_probe() {
    capture->heap_probe_request = heap_probe().heap_probe_request;
    capture->heap_probe_done = heap_probe().heap_probe_done;
}

void TestCapture::prepare_minidump() {
    // Loaded once for the program, as the process's helper thread loads it once.
    static const CrashFiles* writer = [] {
        auto* files = new CrashFiles();
        load_minidump_writer(*files);
        return files;
    }();
    capture->files.write_dump = writer->write_dump;
    capture->files.dump_process = writer->dump_process;
    create_pending_minidump(capture->files);
}

std::vector<std::string> file_names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(utf8_from_wide(entry.path().filename().wstring()));
    // Directory iteration has no fixed order, so tests could not compare the names unsorted.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace trevn::test
