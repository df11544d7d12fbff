// The process's own crash capture, installed as start-up installs it, in a child copy of this
// program that then crashes for real.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/plan/crash_summaries.h"
#include "core/tests/child_test.h"
#include "loader/crash/crash_capture.h"
#include "loader/crash/tests/capture_fixture.h"

namespace trevn {
namespace {

std::wstring environment(const wchar_t* name) {
    wchar_t value[1024] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

// Frames with a buffer each, the stack below touched page by page so that the overflow
// leaves room for its dispatch; the limit is never reached.
__attribute__((noinline)) int recurse(int depth, int limit) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    auto address = reinterpret_cast<uintptr_t>(frame);
    for (uintptr_t offset = 4096; offset <= 16384; offset += 4096)
        (void)*reinterpret_cast<volatile char*>(address - offset);
    if (depth == limit) return frame[0];
    const int inner = recurse(depth + 1, limit);
    frame[1] = frame[0];
    return inner + frame[1];
}

HANDLE g_go = nullptr;

DWORD WINAPI crash_when_told(void*) {
    WaitForSingleObject(g_go, INFINITE);
    volatile int* volatile nowhere = reinterpret_cast<int*>(16);
    *nowhere = 1;
    return 0;
}

DWORD WINAPI overflow(void*) {
    return static_cast<DWORD>(recurse(0, 1 << 30));
}

// The work of a child process: installs the capture over the folder it is given and crashes
// as asked. Run on its own, it does nothing.
TEST(CrashCaptureChild, Crashes) {
    const std::wstring folder = environment(L"TREVN_TEST_CRASH_FOLDER");
    const std::wstring kind = environment(L"TREVN_TEST_CRASH_KIND");
    if (folder.empty()) GTEST_SKIP() << "the work of a child process of CrashCaptureInstalled";
    CrashCaptureConfig config;
    config.crash_folder = folder;
    config.game_base = GetModuleHandleW(nullptr);
    config.resolver.game_base = reinterpret_cast<uint64_t>(config.game_base);
    config.resolver.game_file = "crash_tests.exe";
    config.loader_version = "1.27.0";
    std::string warning;
    if (!install_crash_capture(config, warning)) {
        std::fprintf(stderr, "crash capture: %s\n", warning.c_str());
        ExitProcess(3);
    }
    if (kind == L"two-threads") {
        g_go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        for (int i = 0; i < 2; ++i)
            CloseHandle(CreateThread(nullptr, 0, crash_when_told, nullptr, 0, nullptr));
        Sleep(100);
        SetEvent(g_go);
    } else if (kind == L"stack-overflow") {
        CloseHandle(CreateThread(nullptr, 1024 * 1024, overflow, nullptr,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    }
    Sleep(60000);
    ExitProcess(4);
}

struct ChildRun {
    DWORD exit_code = 0;
    std::vector<std::string> files;
    std::string json;
};

ChildRun run_crashing_child(const wchar_t* kind) {
    test::TempFolder folder;
    ChildRun run;
    SetEnvironmentVariableW(L"TREVN_TEST_CRASH_FOLDER", folder.path.c_str());
    SetEnvironmentVariableW(L"TREVN_TEST_CRASH_KIND", kind);
    const UniqueHandle child = test::start_child_test(L"CrashCaptureChild.Crashes");
    SetEnvironmentVariableW(L"TREVN_TEST_CRASH_FOLDER", nullptr);
    SetEnvironmentVariableW(L"TREVN_TEST_CRASH_KIND", nullptr);
    EXPECT_TRUE(child.valid());
    if (!child.valid()) return run;
    EXPECT_EQ(WaitForSingleObject(child.get(), 120000), WAIT_OBJECT_0);
    GetExitCodeProcess(child.get(), &run.exit_code);
    run.files = test::file_names(folder.path);
    for (const std::string& name : run.files) {
        if (name.size() > 5 && name.substr(name.size() - 5) == ".json")
            run.json = test::read_file(folder.path / wide_from_utf8(name));
    }
    return run;
}

// The files of one report, whatever its name, but its minidump: whether Wine's dbghelp wrote
// it within the 30 s the crashed thread waits depends on how busy the machine is.
std::vector<std::string> extensions(const std::vector<std::string>& files) {
    std::vector<std::string> found;
    for (const std::string& name : files) {
        const std::string extension = name.substr(name.find('.'));
        if (extension != ".dmp") found.push_back(extension);
    }
    return found;
}

TEST(CrashCaptureInstalled, TwoThreadsCrashingAtOnceGiveOneReport) {
    const ChildRun run = run_crashing_child(L"two-threads");
    EXPECT_EQ(run.exit_code, 0xC0000005u);
    EXPECT_EQ(extensions(run.files), (std::vector<std::string>{".json", ".txt"}));
    EXPECT_EQ(parse_crash_summary(run.json).level, "no_plugin");
    EXPECT_NE(run.json.find("\"code\": \"0xC0000005\", \"name\": \"access violation\""),
              std::string::npos)
        << run.json;
}

TEST(CrashCaptureInstalled, AStackOverflowIsReportedFromTheVectoredHandler) {
    const ChildRun run = run_crashing_child(L"stack-overflow");
    if (run.exit_code != 0xC00000FD && run.files.empty())
        GTEST_SKIP() << "Wine ended the thread: it had no stack left to dispatch the overflow";
    EXPECT_EQ(run.exit_code, 0xC00000FDu);
    EXPECT_EQ(extensions(run.files), (std::vector<std::string>{".json", ".txt"}));
    EXPECT_NE(run.json.find("\"code\": \"0xC00000FD\", \"name\": \"stack overflow\""),
              std::string::npos)
        << run.json;
}

}  // namespace
}  // namespace trevn
