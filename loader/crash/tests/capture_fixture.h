#pragma once
// A crash capture of a test's own: its events, its clock, its crash folder and files, closed
// and removed when it goes. The process's own capture is never installed in this program.
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "loader/crash/crash_capture.h"
#include "loader/tests/test_support.h"

namespace trevn::test {

struct TestCapture {
    TempFolder folder;
    CrashCaptureConfig config;
    std::unique_ptr<CrashCapture> capture = std::make_unique<CrashCapture>();

    // With events for the hand-off, a crash folder "crashes" and, when `with_log`, a log file
    // path "trevn.log" beside it (the file itself is the test's to write).
    explicit TestCapture(bool with_log = false);
    ~TestCapture();
    TestCapture(const TestCapture&) = delete;
    TestCapture& operator=(const TestCapture&) = delete;

    CrashCapture& operator*() const { return *capture; }
    CrashCapture* operator->() const { return capture.get(); }
    std::filesystem::path crashes() const { return folder.path / L"crashes"; }
    std::filesystem::path log_file() const { return folder.path / L"trevn.log"; }
    // Lets the process's heap probe thread answer this capture's writer.
    void use_heap_probe();
    // dbghelp's MiniDumpWriteDump and the pending minidump file, as the helper thread has them.
    void prepare_minidump();
};

// The names of the files in a folder, sorted.
std::vector<std::string> file_names(const std::filesystem::path& folder);

// A fixed clock for tests that look at time.
struct FakeClock {
    static inline uint64_t ticks = 1000000;
    static inline SYSTEMTIME local{2026, 3, 2, 14, 9, 5, 7, 0};
    static uint64_t now() { return ticks; }
    static void local_time(SYSTEMTIME* out) { *out = local; }
};

}  // namespace trevn::test
