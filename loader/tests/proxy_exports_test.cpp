// The built version.dll: its export table, and what its forwarders answer in a process
// that is not the game.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "loader/proxy_exports.h"
#include "loader/tests/test_support.h"
#include "tests/standin/version_calls.h"

namespace trevn {
namespace {

struct Export {
    uint32_t ordinal;
    std::string name;
};

// The exports follow the order of the file's name table, while function_count counts the slots of
// its address table. The two can differ in a library that exports functions by ordinal alone, so
// the test checks both.
struct ExportTable {
    std::string module_name;
    uint32_t function_count = 0;
    std::vector<Export> exports;
};

// Reads the export directory of a PE32+ file from its bytes.
ExportTable read_exports(const std::string& file) {
    // The caller passes the whole content of a well-formed 64-bit image. The pointers below lead
    // into those bytes, but the names are copied into the table, so the result may outlive the
    // file string.
    ExportTable table;
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(file.data());
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(file.data() + dos->e_lfanew);
    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
    // Turns an address relative to the loaded image into a place in the file, since sections lie
    // at other offsets on disk. With VirtualAddress 0x3000 and PointerToRawData 0x1A00, rva 0x3040
    // gives file offset 0x1A40. Only the bytes stored on disk count, hence SizeOfRawData as the
    // limit; an address in no section gives null.
    auto at = [&](uint32_t rva) -> const char* {
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
            const IMAGE_SECTION_HEADER& s = sections[i];
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + s.SizeOfRawData) {
                return file.data() + (rva - s.VirtualAddress + s.PointerToRawData);
            }
        }
        return nullptr;
    };
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    // An image without exports has address 0 here, which lies in the headers and not in a section,
    // so the lookup gives null and the caller gets an empty table.
    auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(at(directory.VirtualAddress));
    if (exports == nullptr) return table;
    table.module_name = at(exports->Name);
    table.function_count = exports->NumberOfFunctions;
    auto* names = reinterpret_cast<const uint32_t*>(at(exports->AddressOfNames));
    auto* ordinals = reinterpret_cast<const uint16_t*>(at(exports->AddressOfNameOrdinals));
    for (uint32_t i = 0; i < exports->NumberOfNames; ++i) {
        // The name ordinal table holds indexes that start at zero, and Base turns them into the
        // ordinals importers use: with Base 1, index 6 becomes ordinal 7. Both arrays run in
        // parallel, so names[i] and ordinals[i] describe one export.
        table.exports.push_back({exports->Base + ordinals[i], at(names[i])});
    }
    return table;
}

TEST(VersionExports, AreThe17FunctionsWithOrdinals1To17InNameOrder) {
    ExportTable table = read_exports(test::read_file(test::built_version_dll()));
    EXPECT_EQ(table.module_name, "version.dll");
    EXPECT_EQ(table.function_count, 17u);
    const std::vector<std::string> expected = {"GetFileVersionInfoA",
                                               "GetFileVersionInfoByHandle",
                                               "GetFileVersionInfoExA",
                                               "GetFileVersionInfoExW",
                                               "GetFileVersionInfoSizeA",
                                               "GetFileVersionInfoSizeExA",
                                               "GetFileVersionInfoSizeExW",
                                               "GetFileVersionInfoSizeW",
                                               "GetFileVersionInfoW",
                                               "VerFindFileA",
                                               "VerFindFileW",
                                               "VerInstallFileA",
                                               "VerInstallFileW",
                                               "VerLanguageNameA",
                                               "VerLanguageNameW",
                                               "VerQueryValueA",
                                               "VerQueryValueW"};
    // The loop indexes both lists by the same i, so a differing count must stop the test here.
    ASSERT_EQ(table.exports.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(table.exports[i].name, expected[i]);
        // The first name has ordinal 1, so the expected ordinal is the index plus one:
        // GetFileVersionInfoSizeW at index 7 must have ordinal 8.
        EXPECT_EQ(table.exports[i].ordinal, i + 1) << expected[i];
    }
}

// Gives a full path, so that loading version.dll through it names the system's copy instead of
// leaving the choice to the library search order.
std::wstring system_file(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\" + name;
}

std::vector<std::string> standin_lines(const std::string& output) {
    std::vector<std::string> lines;
    for (const std::string& line : test::split_lines(output)) {
        // The prefix is nine characters long and must stand at the start of the line: "standin:
        // version.dll: the loader's" becomes "version.dll: the loader's". Other output of the
        // process is dropped.
        if (line.rfind("standin: ", 0) == 0) lines.push_back(line.substr(9));
    }
    return lines;
}

struct ForwarderFixture : ::testing::Test {
    test::GameFolder game{L"tool.exe", false};
    test::TempFolder scratch;
    std::wstring file = system_file(L"kernel32.dll");

    test::RunResult run_calls(const std::vector<std::wstring>& environment = {}) {
        // Both paths are quoted so that a space in a folder name does not split an argument.
        return test::run_program(
            game.exe, L"--version-calls \"" + file + L"\" \"" + scratch.path.wstring() + L"\"",
            environment);
    }
};

TEST_F(ForwarderFixture, EachFunctionAnswersAsTheSystemLibraryDoes) {
    HMODULE system = LoadLibraryW(system_file(L"version.dll").c_str());
    ASSERT_NE(system, nullptr);
    DWORD ignored = 0;
    // Without a version resource, both sides could agree merely by failing alike, so the test
    // first makes sure there is something to read.
    ASSERT_GT(GetFileVersionInfoSizeW(file.c_str(), &ignored), 0u) << "needs a version resource";
    // The same calls run in this process, straight against the system library and with the same
    // file and folder, so the lines can be compared word for word with the child's.
    std::vector<std::string> expected =
        standin::run_version_calls(system, file, scratch.path.wstring());

    test::RunResult run = run_calls();
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    std::vector<std::string> lines = standin_lines(run.output);
    // Taking the front of an empty list is undefined, so the test stops here when the child
    // printed no such line.
    ASSERT_FALSE(lines.empty()) << run.output;
    // The process bound our copy, not the system's.
    EXPECT_EQ(lines.front(), "version.dll: the loader's");
    // The line about the bound library has no counterpart in expected and must go before the lists
    // are compared.
    lines.erase(lines.begin());
    EXPECT_EQ(lines, expected);
    EXPECT_FALSE(std::filesystem::exists(game.trevn()));
}

TEST(ForwarderBinding, NeverBindsToTheLoaderItself) {
    wchar_t own_path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, own_path, MAX_PATH);
    HMODULE own = GetModuleHandleW(nullptr);
    // Loading our own file gives back our own module: refused.
    EXPECT_EQ(unless_self(LoadLibraryW(own_path), own), nullptr);
    EXPECT_EQ(unless_self(nullptr, own), nullptr);
    HMODULE system = LoadLibraryW(system_file(L"version.dll").c_str());
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(unless_self(system, own), system);

    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    // The same export is asked for twice: with kernel32 itself as the module to stay out of the
    // answer is null, and with this program's module it is the ordinary address.
    EXPECT_EQ(export_outside(kernel, "GetProcAddress", kernel), nullptr);
    EXPECT_EQ(export_outside(kernel, "GetProcAddress", own),
              reinterpret_cast<void*>(GetProcAddress(kernel, "GetProcAddress")));
    EXPECT_EQ(export_outside(kernel, "NoSuchFunction", own), nullptr);
}

// Thread entry: each thread gets a slot of its own to write to, so the answers need no lock.
DWORD WINAPI load_system_library(void* answer) {
    *static_cast<HMODULE*>(answer) = system_version_library();
    return 0;
}

TEST(SystemVersionLibrary, ThreadsStartingAtOnceShareOneHandle) {
    constexpr int kThreads = 8;
    HMODULE answers[kThreads] = {};
    HANDLE threads[kThreads] = {};
    for (int i = 0; i < kThreads; ++i) {
        threads[i] = CreateThread(nullptr, 0, load_system_library, &answers[i], 0, nullptr);
        ASSERT_NE(threads[i], nullptr);
    }
    // Waits for all eight threads, because they write into arrays on this function's stack and the
    // answers are complete only once every thread has ended.
    WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE);
    for (HANDLE thread : threads) CloseHandle(thread);
    HMODULE kept = system_version_library();
    ASSERT_NE(kept, nullptr);
    for (HMODULE answer : answers) EXPECT_EQ(answer, kept);
    // The system copy, not this program: the cached function answers as the system's does.
    using SizeW = DWORD(WINAPI*)(const wchar_t*, DWORD*);
    // The index counts from zero in name order: 7 is GetFileVersionInfoSizeW, whose ordinal is 8.
    // The cast must match that function's signature.
    auto size_w = reinterpret_cast<SizeW>(system_version_function(7));
    ASSERT_NE(size_w, nullptr);
    std::wstring file = system_file(L"kernel32.dll");
    DWORD ignored = 0;
    EXPECT_EQ(size_w(file.c_str(), &ignored), GetFileVersionInfoSizeW(file.c_str(), &ignored));
}

}  // namespace
}  // namespace trevn
