// The environment block of a benchmark start.
#include <gtest/gtest.h>

#include "manager/benchmark/series_runner.h"

namespace trevn::manager {
namespace {

// The entries of a block, which must end with an empty one.
std::vector<std::wstring> entries_of(const std::wstring& block) {
    // Walks the block from NUL to NUL. For A=1 followed by two NULs, the first entry is characters
    // 0 to 2, the next search begins at 4 and finds a NUL right there: the empty entry, with 4 + 1
    // equal to the size of 5.
    std::vector<std::wstring> entries;
    std::size_t at = 0;
    while (at < block.size()) {
        const std::size_t end = block.find(L'\0', at);
        if (end == std::wstring::npos) {
            ADD_FAILURE() << "an entry without its NUL";
            break;
        }
        if (end == at) {
            EXPECT_EQ(at + 1, block.size()) << "the empty entry ends the block";
            return entries;
        }
        entries.push_back(block.substr(at, end - at));
        at = end + 1;
    }
    // Reached when the characters run out before an empty entry was met.
    ADD_FAILURE() << "no final NUL";
    return entries;
}

TEST(StartEnvironment, ArmAndSteamReplaceTheirVariablesInWindowsOrder) {
    using namespace std::string_literals;
    // The s suffix keeps the NULs inside the literal; built from a plain pointer, the string would
    // stop at the first. Names match regardless of case, so steamappid and TREVN_benchmark are
    // replaced, while SteamAppIdExtra is another name and stays. Entries such as =C: begin with
    // the equals sign as part of their name. What follows the empty entry is no longer part of the
    // block.
    const std::wstring current =
        L"Path=C:\\windows\0steamappid=1\0=C:=C:\\games\0TREVN_benchmark=with:old\0"
        L"zeta=last\0_under=score\0ALPHA=1\0=D:=D:\\\0SteamAppIdExtra=kept\0\0"
        L"AFTER=the end\0"s;

    // With false as the last argument the old steamappid is removed and nothing takes its place.
    EXPECT_EQ(entries_of(start_environment(current, kArmWithout, "fast-map", false)),
              (std::vector<std::wstring>{L"=C:=C:\\games", L"=D:=D:\\", L"_under=score", L"ALPHA=1",
                                         L"Path=C:\\windows", L"SteamAppIdExtra=kept",
                                         L"TREVN_BENCHMARK=without:fast-map", L"zeta=last"}));
    EXPECT_EQ(entries_of(start_environment(current, kArmWith, "fast-map", true)),
              (std::vector<std::wstring>{L"=C:=C:\\games", L"=D:=D:\\", L"_under=score", L"ALPHA=1",
                                         L"Path=C:\\windows", L"SteamAppId=236850",
                                         L"SteamAppIdExtra=kept", L"TREVN_BENCHMARK=with:fast-map",
                                         L"zeta=last"}));
    // An empty block: only the arm.
    EXPECT_EQ(entries_of(start_environment(L"\0"s, kArmWith, "p", false)),
              std::vector<std::wstring>{L"TREVN_BENCHMARK=with:p"});
}

TEST(StartEnvironment, ThisProcessBlockIsCopiedWhole) {
    SetEnvironmentVariableW(L"TREVN_STANDIN_ARGS", L"--frames 5");
    const std::wstring block = current_environment_block();
    // The variable is removed before the first check, since a failed ASSERT returns at once and
    // would leave it set for other tests.
    SetEnvironmentVariableW(L"TREVN_STANDIN_ARGS", nullptr);
    ASSERT_GE(block.size(), 2u);
    EXPECT_EQ(block.back(), L'\0');
    const std::vector<std::wstring> entries =
        entries_of(start_environment(block, kArmWith, "fast-map", false));
    EXPECT_NE(std::find(entries.begin(), entries.end(), L"TREVN_STANDIN_ARGS=--frames 5"),
              entries.end());
}

}  // namespace
}  // namespace trevn::manager
