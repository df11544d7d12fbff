/*
 * Pins how a check report spells paths, orders its problems and keeps its findings when a check is
 * stopped early.
 */
#include "manager/cli/check_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trevn::cli {
namespace {

TEST(PathText, NormalPathsWithForwardSlashesInUtf8) {
    struct Case {
        std::filesystem::path path;
        std::string text;
    };
    const Case cases[] = {
        {L"C:\\mods\\plugin", "C:/mods/plugin"},
        {L"C:\\mods\\.\\plugin\\..\\plugin\\plugin.toml", "C:/mods/plugin/plugin.toml"},
        {std::filesystem::path(L"Z:\\tmp\\x") / L"symbols.toml", "Z:/tmp/x/symbols.toml"},
        {std::filesystem::path(L"Z:\\tmp\\x") / L"sub/symbols.toml", "Z:/tmp/x/sub/symbols.toml"},
        {L"plugins\\\u00C6r\u00F8\\\u65E5\u672C.toml",
         "plugins/\xC3\x86r\xC3\xB8/\xE6\x97\xA5\xE6\x9C\xAC.toml"},
    };
    for (const Case& c : cases) EXPECT_EQ(path_text(c.path), c.text);
    // A name from the manifest keeps its "." parts.
    EXPECT_EQ(relative_name_text("data\\./symbols.toml"), "data/./symbols.toml");
}

TEST(SortProblems, ByFileBytesThenLineKeepingTheOrderFound) {
    std::vector<CheckProblem> problems = {
        {"b", 2, "1"}, {"a/x", 0, "2"},      {"b", 1, "3"}, {"a", 5, "4"}, {"b", 2, "5"},
        {"B", 9, "6"}, {"\xC3\x86", 1, "7"}, {"a", 5, "8"}, {"b", 0, "9"},
    };
    sort_problems(problems);
    std::string order;
    for (const CheckProblem& p : problems) order += p.message;
    // Upper case before lower case, a prefix before what it begins, bytes over 0x7F last.
    EXPECT_EQ(order, "648293157");
}

TEST(FailCheck, StopsWithTheMessageAndKeepsWhatWasFound) {
    CheckReport report;
    report.plugin_id = "kept";
    report.warnings.push_back({"f", 1, "w"});
    // The report is moved in, so what was found before the stop is read from the returned one.
    const CheckReport stopped = fail_check(std::move(report), "cannot read x");
    EXPECT_EQ(stopped.status, CheckStatus::not_checked);
    EXPECT_EQ(stopped.message, "cannot read x");
    EXPECT_EQ(stopped.plugin_id, "kept");
    EXPECT_EQ(stopped.warnings.size(), 1u);
}

}  // namespace
}  // namespace trevn::cli
