/*
 * Checks how benchmark reports are kept on disk: the names they get, which ones are pruned, how
 * they are listed and how a sent marker locks them. The tests mostly write through keep(), then
 * look at the result either as raw file names with files_in or as parsed entries with
 * read_reports. Each test of files has a temporary folder of its own, so the names counted in one
 * do not depend on another. The last two tests need no folder and cover the time stamp and the
 * random series ids.
 */
#include "manager/benchmark/kept_reports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/base/system_random.h"
#include "core/tests/temp_folder.h"

namespace trevn::manager {
namespace {

constexpr char kStamp[] = "2026-12-12T14-03-11";

// The stop reason goes in without quotes, so a caller passes either null or a string with its own
// quotes, such as "\"player\"". The state and the compared id are quoted here.
std::string report_text(const char* compared, const char* state, const char* stop_reason) {
    return std::string("{\n  \"format\": 1,\n  \"series\": { \"state\": \"") + state +
           "\", \"stop_reason\": " + stop_reason + ", \"compared\": { \"id\": \"" + compared +
           "\", \"version\": \"2.1.0\" } }\n}\n";
}

std::vector<std::string> names_of(const std::vector<KeptReport>& reports) {
    std::vector<std::string> names;
    for (const KeptReport& report : reports) names.push_back(report.name);
    return names;
}

std::set<std::wstring> files_in(const std::filesystem::path& folder) {
    std::set<std::wstring> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().wstring());
    }
    return names;
}

std::filesystem::path keep(const std::filesystem::path& folder, std::string_view stamp) {
    std::filesystem::path path;
    std::string error;
    // An EXPECT is needed here, as the fatal ASSERT macros work only in functions that return
    // void. After a failure the path is still returned.
    EXPECT_TRUE(
        keep_report(folder, stamp, report_text("fast-map", "complete", "null"), path, error))
        << error;
    return path;
}

TEST(KeptReports, NamesNeverReuseAReportOrASentMarker) {
    trevn::test::TempFolder game;
    const std::filesystem::path folder = reports_folder(game.path());
    EXPECT_EQ(folder, game.path() / L"trevn" / L"data" / L"trevn" / L"benchmarks");
    EXPECT_EQ(keep(folder, kStamp), folder / L"2026-12-12T14-03-11.json");  // folder made
    // The stamp alone is taken by now, and numbering goes on from 2; there is no "-1".
    EXPECT_EQ(keep(folder, kStamp), folder / L"2026-12-12T14-03-11-2.json");

    // A marker without its report still blocks the name. A new report under that name would
    // otherwise count as sent from the start.
    game.write(L"trevn/data/trevn/benchmarks/2026-12-12T15-00-00.sent", "");
    EXPECT_EQ(keep(folder, "2026-12-12T15-00-00"), folder / L"2026-12-12T15-00-00-2.json");
    EXPECT_EQ(sent_marker_path(folder / L"2026-12-12T15-00-00-2.json"),
              folder / L"2026-12-12T15-00-00-2.sent");
}

TEST(KeptReports, AnEleventhReportPrunesTheOldestWithItsMarker) {
    trevn::test::TempFolder folder;
    // Ten reports are kept without pruning, so all of them are still there when the loop ends and
    // the first one gets its marker.
    for (int day = 1; day <= 10; ++day) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2026-11-%02dT10-00-00", day);
        keep(folder.path(), stamp);
    }
    std::string error;
    ASSERT_TRUE(mark_report_sent(folder / L"2026-11-01T10-00-00.json", error)) << error;
    // None of these four entries may count towards the ten or be pruned. The last has a proper
    // stamp and the oldest date of all, but it is a folder and not a file.
    folder.write(L"notes.json", "my notes");
    folder.write(L"old.JSON", "{}");
    folder.write(L"2026-01-01T00-00-00-x.json", "{}");  // not of the stamp form
    std::filesystem::create_directory(folder / L"2000-01-01T00-00-00.json");

    keep(folder.path(), "2026-12-01T10-00-00");
    const std::set<std::wstring> files = files_in(folder.path());
    EXPECT_FALSE(files.count(L"2026-11-01T10-00-00.json"));
    EXPECT_FALSE(files.count(L"2026-11-01T10-00-00.sent"));
    EXPECT_TRUE(files.count(L"2026-11-02T10-00-00.json"));
    EXPECT_TRUE(files.count(L"2026-12-01T10-00-00.json"));
    EXPECT_TRUE(files.count(L"notes.json"));
    EXPECT_TRUE(files.count(L"old.JSON"));
    EXPECT_TRUE(files.count(L"2026-01-01T00-00-00-x.json"));
    EXPECT_TRUE(files.count(L"2000-01-01T00-00-00.json"));
    EXPECT_EQ(files.size(), 14u);  // 10 reports, the other three files and the folder
}

TEST(KeptReports, SuffixesOrderByNumberInPruningAndListing) {
    trevn::test::TempFolder folder;
    // Eleven reports of one second: the stamp alone, then -2 to -11.
    for (int i = 0; i < 11; ++i) keep(folder.path(), kStamp);
    // This is the twelfth report. The eleventh pushed out the stamp alone, and this one pushes out
    // -2. Compared as text, "-10" would come before "-2" and be pruned in its place, so the suffix
    // has to be compared as a number.
    keep(folder.path(), "2026-12-12T14-03-12");

    const std::set<std::wstring> files = files_in(folder.path());
    EXPECT_FALSE(files.count(L"2026-12-12T14-03-11.json"));
    EXPECT_FALSE(files.count(L"2026-12-12T14-03-11-2.json"));
    EXPECT_TRUE(files.count(L"2026-12-12T14-03-11-3.json"));
    EXPECT_TRUE(files.count(L"2026-12-12T14-03-11-10.json"));
    EXPECT_TRUE(files.count(L"2026-12-12T14-03-11-11.json"));

    // The listing runs from newest to oldest, and within one second the higher suffix is the newer
    // report.
    const std::vector<std::string> expected = {"2026-12-12T14-03-12",    "2026-12-12T14-03-11-11",
                                               "2026-12-12T14-03-11-10", "2026-12-12T14-03-11-9",
                                               "2026-12-12T14-03-11-8",  "2026-12-12T14-03-11-7",
                                               "2026-12-12T14-03-11-6",  "2026-12-12T14-03-11-5",
                                               "2026-12-12T14-03-11-4",  "2026-12-12T14-03-11-3"};
    EXPECT_EQ(names_of(read_reports(folder.path())), expected);
}

TEST(KeptReports, ListingReadsWhatItCanAndKeepsTheRest) {
    trevn::test::TempFolder folder;
    folder.write(L"2026-12-12T14-03-11.json", report_text("fast-map", "complete", "null"));
    folder.write(L"2026-12-12T14-03-11.sent", "");
    folder.write(L"2026-12-12T14-03-12.json", report_text("tidy-log", "stopped", "\"player\""));
    folder.write(L"2026-12-12T14-03-13.json", "{\"format\": 2, \"series\": {}}");
    folder.write(L"2026-12-12T14-03-14.json", "{\"format\": 1, \"series\": {\"state\": 3}}");
    // The length is given because the first byte is a zero; without it the string would end there
    // and the file would be empty.
    folder.write(L"2026-12-12T14-03-15.json", std::string("\x00\xff{[", 4));
    std::string large = report_text("fast-map", "complete", "null");
    // Padding with spaces leaves the JSON valid, so the one byte over the limit is the sole reason
    // this report is unreadable.
    large.resize(kKeptReportLimit + 1, ' ');
    folder.write(L"2026-12-12T14-03-16.json", large);
    // A name that is not a stamp is still listed, ahead of the stamped ones, though it lacks the
    // series. The next file has a full report but an upper-case extension, and it is not listed.
    folder.write(L"notes.json", "{\"format\": 1}");
    folder.write(L"old.JSON", report_text("fast-map", "complete", "null"));

    const std::vector<KeptReport> reports = read_reports(folder.path());
    // This has to be fatal: the loop below indexes expected by the number of reports, and a longer
    // list would read past its seven entries.
    ASSERT_EQ(names_of(reports),
              (std::vector<std::string>{"notes", "2026-12-12T14-03-16", "2026-12-12T14-03-15",
                                        "2026-12-12T14-03-14", "2026-12-12T14-03-13",
                                        "2026-12-12T14-03-12", "2026-12-12T14-03-11"}));
    const struct {
        const char* compared;
        const char* state;
        const char* stop_reason;
        bool sent;
        bool readable;
    } expected[] = {
        {"", "", "", false, false},  // notes
        {"", "", "", false, false},  // over 1 MiB
        {"", "", "", false, false},  // not JSON
        {"", "", "", false, false},  // a state that is not a string
        {"", "", "", false, false},  // format 2
        {"tidy-log", "stopped", "player", false, true},
        {"fast-map", "complete", "", true, true},
    };
    for (std::size_t i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(reports[i].name);
        EXPECT_EQ(reports[i].compared_id, expected[i].compared);
        EXPECT_EQ(reports[i].state, expected[i].state);
        // A stop_reason of null in the file reads as an empty string, the same as in an unreadable
        // report; readable tells the two apart.
        EXPECT_EQ(reports[i].stop_reason, expected[i].stop_reason);
        EXPECT_EQ(reports[i].sent, expected[i].sent);
        EXPECT_EQ(reports[i].readable, expected[i].readable);
    }
    EXPECT_EQ(reports.back().compared_version, "2.1.0");
    EXPECT_EQ(reports.back().path, folder / L"2026-12-12T14-03-11.json");
    // A folder that does not exist yields an empty list, as before the first report is kept.
    EXPECT_TRUE(read_reports(folder / L"missing").empty());
}

TEST(KeptReports, ASentReportIsNeverRewritten) {
    trevn::test::TempFolder folder;
    const std::filesystem::path path = keep(folder.path(), kStamp);
    const std::string first = *trevn::test::TempFolder::read(path);
    std::string error;
    // Before it is sent, a report may still be replaced.
    ASSERT_TRUE(rewrite_kept_report(path, "changed\n", error)) << error;
    EXPECT_EQ(*trevn::test::TempFolder::read(path), "changed\n");

    ASSERT_TRUE(mark_report_sent(path, error)) << error;
    EXPECT_EQ(*trevn::test::TempFolder::read(sent_marker_path(path)), "");
    // The marker beside the report decides, not its content. The old text is offered here so that
    // a rewrite that went through despite returning false would show in the last check.
    EXPECT_FALSE(rewrite_kept_report(path, first, error));
    EXPECT_EQ(error, "the report was sent; it stays as it was sent");
    EXPECT_EQ(*trevn::test::TempFolder::read(path), "changed\n");
}

TEST(KeptReports, AFailedKeepPrunesNothing) {
    trevn::test::TempFolder folder;
    // The ten reports are the stamp alone and -2 to -10, so the next name to try is -11.
    for (int i = 0; i < 10; ++i) keep(folder.path(), kStamp);
    // A folder where the next report's temporary file would go: the write fails.
    std::filesystem::create_directory(folder / L"2026-12-12T14-03-11-11.json.trevn-new");
    std::filesystem::path path;
    std::string error;
    EXPECT_FALSE(keep_report(folder.path(), kStamp, "{}", path, error));
    // The path is filled in even when the write fails, so it names the report that could not be
    // kept.
    EXPECT_EQ(path, folder / L"2026-12-12T14-03-11-11.json");
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_EQ(read_reports(folder.path()).size(), 10u);
    // The oldest report survives because pruning has to wait for a successful write. Pruning first
    // would lose a report and gain none.
    EXPECT_TRUE(trevn::test::TempFolder::exists(folder / L"2026-12-12T14-03-11.json"));
}

TEST(KeptReports, StampOfTheLocalTime) {
    const std::string stamp = report_file_stamp();
    ASSERT_EQ(stamp.size(), 19u) << stamp;
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        // Each 0 in the pattern stands for any digit, and the other characters must match exactly.
        // The size check above keeps the index inside the literal.
        const char pattern = "0000-00-00T00-00-00"[i];
        if (pattern == '0') {
            EXPECT_TRUE(stamp[i] >= '0' && stamp[i] <= '9') << stamp;
        } else {
            EXPECT_EQ(stamp[i], pattern) << stamp;
        }
    }
}

// An id is 16 random bytes with six bits fixed: the high half of byte 6 becomes 4, and the top two
// bits of byte 8 become 10. With 0x5a throughout, byte 6 turns from 5a into 4a, and byte 8 from
// 01011010 into 10011010, which is 9a. The fills 0x00 and 0xff show that no other bits change.
TEST(SeriesIds, VersionFourUuidsFromTheRandomSource) {
    const struct {
        std::uint8_t fill;
        const char* id;
    } cases[] = {
        {0x00, "00000000-0000-4000-8000-000000000000"},
        {0xff, "ffffffff-ffff-4fff-bfff-ffffffffffff"},
        {0x5a, "5a5a5a5a-5a5a-4a5a-9a5a-5a5a5a5a5a5a"},
    };
    for (const auto& c : cases) {
        const RandomFill fill = [&](std::uint8_t* buffer, std::size_t size) {
            EXPECT_EQ(size, 16u);
            std::memset(buffer, c.fill, size);
            return true;
        };
        EXPECT_EQ(new_series_id(fill), c.id);
    }
    // A source that fails and a source that was never set both give an empty id, not one made of
    // bytes left unfilled.
    EXPECT_EQ(new_series_id([](std::uint8_t*, std::size_t) { return false; }), "");
    EXPECT_EQ(new_series_id(RandomFill()), "");

    const std::string first = new_series_id(system_random);
    const std::string second = new_series_id(system_random);
    ASSERT_EQ(first.size(), 36u);
    EXPECT_NE(first, second);
    // Character 14 opens the third group and holds the version. Character 19 opens the fourth,
    // where the two fixed bits leave 8, 9, a or b.
    EXPECT_EQ(first[14], '4');
    EXPECT_NE(std::string("89ab").find(first[19]), std::string::npos) << first;
    for (const std::size_t dash : {8u, 13u, 18u, 23u}) EXPECT_EQ(first[dash], '-');
}

}  // namespace
}  // namespace trevn::manager
