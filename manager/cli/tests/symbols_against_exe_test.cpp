/*
 * Runs check_plugin on a temporary plugin folder with a small made-up executable, then compares
 * the problems it reports and the symbols.lock it leaves behind. Each test builds a Plugin, which
 * writes the input files, and passes the build name through the options. The byte arrays, the
 * addresses in the symbol texts and the expected messages depend on each other, so a changed byte
 * or an added line in one shifts expected values elsewhere. Runs within one test share the folder,
 * so a later run sees the lock of an earlier one.
 */
#include "manager/cli/symbols_against_exe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manager/cli/plugin_check.h"
#include "manager/cli/symbols_lock.h"
#include "manager/cli/tests/check_fixtures.h"
#include "manager/environment/file_hash.h"

namespace trevn::cli {
namespace {

using test::listed;
using test::options_for;
using test::TempFolder;
using ::testing::ElementsAre;

// sub rsp, 0x28 | mov rax, [rip + 0x10] | ret, and at +0x10: mov [rsp + 8], rbx | push rdi | ret.
const std::vector<std::uint8_t> kCode = {0x48, 0x83, 0xEC, 0x28, 0x48, 0x8B, 0x05, 0x10,
                                         0x00, 0x00, 0x00, 0xC3, 0xCC, 0xCC, 0xCC, 0xCC,
                                         0x48, 0x89, 0x5C, 0x24, 0x08, 0x57, 0xC3};
// The symbols expect kCode at rva 0x1000 and these bytes at rva 0x2000, in .rdata. The symbol
// table declares the same four bytes, so it adds no problem.
const std::vector<std::uint8_t> kData = {0x2A, 0x00, 0x00, 0x00};

constexpr const char* kExeSymbols = R"(build = "eu4-a"

[symbol.prologue]
rva = 0x1000
memory = "code"
bytes = "48 83 EC 28 48"

[symbol.tail]
rva = 0x1004
memory = "code"
bytes = "48 8B 05 10"

[symbol.save]
rva = 0x1010
memory = "code"
bytes = "48 89 5C 24 08"
resume = "table"

[symbol.table]
rva = 0x2000
memory = "read"
bytes = "2A 00 00 00"

[symbol.wrong]
rva = 0x1000
memory = "code"
bytes = "48 83 EC 29 48"
)";

// No lock is written here: a test that needs an old one must write it before it calls
// check_plugin.
struct Plugin {
    TempFolder folder;
    std::filesystem::path exe;

    explicit Plugin(const std::string& symbols) {
        folder.write(L"plugin.toml", test::manifest_text());
        folder.write(L"hooks.dll", test::entry_dll());
        folder.write(L"symbols.toml", symbols);
        exe = folder.write(L"game\\eu4.exe", test::fake_exe(kCode, kData));
    }
    std::filesystem::path lock() const { return folder / L"symbols.lock"; }
    // An absent lock reads as "(none)", so a comparison fails with a readable difference.
    std::string lock_text() const { return TempFolder::read(lock()).value_or("(none)"); }
};

// Sorted by line in symbols.toml. The 11 bytes in the first message are the offset 4 of the split
// instruction plus its length 7.
const std::vector<std::string> kProblems = {
    "~/symbols.toml:3: symbol prologue (rva 0x1000): instruction boundaries: the 7-byte "
    "instruction at +0x4 (rva 0x1004) ends past the declared 5 bytes; declare whole "
    "instructions (11 bytes)",
    "~/symbols.toml:13: symbol save (rva 0x1010): resume names table, which is not in code "
    "(section .rdata)",
    "~/symbols.toml:24: symbol wrong (rva 0x1000): byte +0x3 (rva 0x1003) expected 0x29, found "
    "0x28",
};

TEST(VerifySymbolsAndWriteLock, ChecksHookedCodeAndRecordsItsRanges) {
    Plugin plugin(kExeSymbols);
    const CheckReport report = check_plugin(options_for(plugin.folder.path(), plugin.exe, "eu4-a"));
    ASSERT_EQ(report.status, CheckStatus::problems) << report.message;
    // The 4-byte site ends inside an instruction too, but no hook's jump is that short; the
    // symbol that failed verification gets no checks of its own.
    EXPECT_EQ(listed(report.problems, plugin.folder.path()), kProblems);
    // Ranges become "name line rva size" in decimal: 0x1004 is 4100, 0x1010 is 4112. table has
    // none because it is not code, wrong has none because its bytes did not match.
    std::vector<std::string> ranges;
    for (const CodeRange& range : report.code_ranges) {
        ranges.push_back(range.name + " " + std::to_string(range.line) + " " +
                         std::to_string(range.rva) + " " + std::to_string(range.size));
    }
    EXPECT_THAT(ranges, ElementsAre("prologue 3 4096 5", "tail 8 4100 4", "save 13 4112 5"));
    EXPECT_EQ(report.exe_build, "eu4-a");
    EXPECT_EQ(report.exe_sha256, file_sha256(plugin.exe));

    EXPECT_EQ(report.lock_status, "written");
    EXPECT_EQ(plugin.lock_text(),
              "# Written by trevn check --exe; trevn check without the game fails when it does "
              "not match\n"
              "# symbols.toml. Commit it with symbols.toml.\n"
              "format = 1\n"
              "tool = \"trevn 1.27.0\"\n"
              "symbols_sha256 = \"" +
                  symbols_text_sha256(kExeSymbols) + "\"\nexe_sha256 = \"" + report.exe_sha256 +
                  "\"\nbuild = \"eu4-a\"\nresult = \"problems\"\n");

    // A second run on the same input must give the same bytes, so nothing that varies between runs
    // may go into the lock.
    const std::string written = plugin.lock_text();
    const CheckReport again = check_plugin(options_for(plugin.folder.path(), plugin.exe, "eu4-a"));
    EXPECT_EQ(again.lock_status, "unchanged");
    EXPECT_EQ(plugin.lock_text(), written);
}

TEST(VerifySymbolsAndWriteLock, LeavesTheLockAloneWithoutWriteLock) {
    Plugin plugin(kExeSymbols);
    plugin.folder.write(L"symbols.lock", "# old\n");
    CheckOptions options = options_for(plugin.folder.path(), plugin.exe, "eu4-a");
    // Verification still runs in full; only the writing is skipped, and the empty status sets this
    // apart from "written" and "unchanged".
    options.write_lock = false;
    const CheckReport report = check_plugin(options);
    EXPECT_EQ(listed(report.problems, plugin.folder.path()), kProblems);
    EXPECT_EQ(report.code_ranges.size(), 3u);
    EXPECT_EQ(report.lock_status, "");
    EXPECT_EQ(plugin.lock_text(), "# old\n");
}

TEST(VerifySymbolsAndWriteLock, RecordsOkWhenOnlyTheGeneratorsObject) {
    // A name every generator refuses is a problem of the check, not of the symbols.
    Plugin plugin(R"(build = "eu4-a"

[symbol.a]
rva = 0x1010
memory = "code"
bytes = "48 89 5C 24 08"
values.b = { at = 4, size = 1 }

[symbol.a_b]
rva = 0x1010
memory = "code"
bytes = "48 89 5C 24 08"
)");
    // Both symbols match the code and their 5 bytes are one whole instruction. The report's status
    // and the lock's result therefore differ here, and one cannot be derived from the other.
    const CheckReport report = check_plugin(options_for(plugin.folder.path(), plugin.exe, "eu4-a"));
    EXPECT_EQ(report.status, CheckStatus::problems);
    EXPECT_EQ(report.lock_status, "written");
    EXPECT_THAT(plugin.lock_text(), ::testing::EndsWith("result = \"ok\"\n"));
}

// save has the same address in both builds, so one executable can serve as either. gone is absent
// in eu4-b, which lets that build pass, while its 5 bytes split an instruction in eu4-a.
constexpr const char* kTwoBuilds = R"(builds = ["eu4-a", "eu4-b"]

[symbol.save]
memory = "code"
bytes = "48 89 5C 24 08"
build.eu4-a = { rva = 0x1010 }
build.eu4-b = { rva = 0x1010 }

[symbol.gone]
memory = "code"
bytes = "48 83 EC 28 48"
absent = ["eu4-b"]
build.eu4-a = { rva = 0x1000 }
)";

// A lock that does not read gives an empty list, which none of the expectations accept.
std::vector<std::string> lock_builds(const std::string& text) {
    std::vector<std::string> builds;
    const LockReadResult read = read_symbols_lock(text);
    if (read.lock) {
        for (const LockCheck& check : read.lock->checks) {
            builds.push_back(check.build + (check.ok ? " ok" : " problems"));
        }
    }
    return builds;
}

TEST(VerifySymbolsAndWriteLock, KeepsOtherBuildsChecksWhileSymbolsTomlIsUnchanged) {
    Plugin plugin(kTwoBuilds);
    const CheckReport on_b = check_plugin(options_for(plugin.folder.path(), plugin.exe, "eu4-b"));
    EXPECT_EQ(on_b.status, CheckStatus::passed) << on_b.message;
    EXPECT_THAT(on_b.absent_symbols, ElementsAre("gone"));
    EXPECT_THAT(lock_builds(plugin.lock_text()), ElementsAre("eu4-b ok"));

    const CheckReport on_a = check_plugin(options_for(plugin.folder.path(), plugin.exe, "eu4-a"));
    EXPECT_TRUE(on_a.absent_symbols.empty());
    EXPECT_THAT(listed(on_a.problems, plugin.folder.path()),
                ElementsAre("~/symbols.toml:13: in build eu4-a: symbol gone (rva 0x1000): "
                            "instruction boundaries: the 7-byte instruction at +0x4 (rva "
                            "0x1004) ends past the declared 5 bytes; declare whole "
                            "instructions (11 bytes)"));
    // eu4-a comes first although it was checked last, so entries do not follow the order of the
    // runs.
    EXPECT_THAT(lock_builds(plugin.lock_text()), ElementsAre("eu4-a problems", "eu4-b ok"));

    // Once symbols.toml changes, the other build's check no longer says anything about it.
    plugin.folder.write(L"symbols.toml", std::string(kTwoBuilds) + "# changed\n");
    // The lock has a single symbols.toml hash for all its checks, so an entry made against the
    // earlier text cannot stay beside the new hash. Even an added comment changes it.
    check_plugin(options_for(plugin.folder.path(), plugin.exe, "eu4-a"));
    EXPECT_THAT(lock_builds(plugin.lock_text()), ElementsAre("eu4-a problems"));
}

TEST(VerifySymbolsAndWriteLock, WritesNothingForABuildTheFileDoesNotName) {
    Plugin plugin(kExeSymbols);
    const CheckReport report = check_plugin(options_for(plugin.folder.path(), plugin.exe, "eu4-z"));
    EXPECT_EQ(report.lock_status, "");
    EXPECT_FALSE(TempFolder::exists(plugin.lock()));
    EXPECT_THAT(
        listed(report.problems, plugin.folder.path()),
        ::testing::Contains("~/symbols.toml:1: symbols.toml is for eu4-a, eu4.exe is eu4-z"));
}

TEST(VerifySymbolsAndWriteLock, StopsWhenTheLockCannotBeWrittenAndKeepsTheOldOne) {
    Plugin plugin(kExeSymbols);
    plugin.folder.write(L"symbols.lock", "# old\n");
    // The writer's temporary file cannot be made where a folder of its name stands.
    std::filesystem::create_directory(plugin.folder / L"symbols.lock.trevn-new");
    const CheckReport report = check_plugin(options_for(plugin.folder.path(), plugin.exe, "eu4-a"));
    // A failed write outranks the problems kExeSymbols has: the status is not_checked, not
    // problems.
    EXPECT_EQ(report.status, CheckStatus::not_checked);
    EXPECT_EQ(report.message, "cannot write " + path_text(plugin.lock()));
    EXPECT_EQ(plugin.lock_text(), "# old\n");
}

}  // namespace
}  // namespace trevn::cli
