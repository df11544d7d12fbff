/*
 * Checks the path from a crash report on disk to the safe mode message. Text is scanned for keys
 * in one fixed layout and turned into a CrashSummary; other tests list report files by creation
 * time, read them up to a size limit and pick the recent crashes from before the game was ready.
 * From such summaries, newest first, the message for a plugin is chosen. Tests that need ordered
 * creation times write their files with pauses and are skipped where the file system does not keep
 * that order.
 */
#include "core/plan/crash_summaries.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/formats/messages.h"
#include "core/tests/temp_folder.h"
#include "core/tests/wine_fs_probe.h"

namespace {

using trevn::CrashSummary;
using trevn::test::TempFolder;

// A report as the crash writer lays it out: one member a line, two blanks in front.
std::string report(const std::string& level, const std::string& plugins, bool before_ready,
                   const std::string& summary = "in plugin a's code",
                   const std::string& issues = "[]") {
    // The arguments are inserted without escaping: plugins and issues must be complete JSON
    // arrays, while level and summary are put between quotes and must not need escapes themselves.
    return "{\n"
           "  \"version\": 1,\n"
           "  \"time\": \"2026-12-13T10:00:00Z\",\n"
           "  \"level\": \"" +
           level +
           "\",\n"
           "  \"summary\": \"" +
           summary +
           "\",\n"
           "  \"before_game_ready\": " +
           (before_ready ? "true" : "false") +
           ",\n"
           "  \"plugins_involved\": " +
           plugins +
           ",\n"
           "  \"issues\": " +
           issues +
           ",\n"
           "  \"exception\": {\n    \"code\": \"0xC0000005\"\n  }\n"
           "}\n";
}

TEST(CrashSummaries, ParsesTheKeysOfAReport) {
    // The fields after text are the expected members of the summary. The url is a single one, the
    // first found in the issues array, even when several plugins have an entry.
    struct Case {
        const char* name;
        std::string text;
        std::string time, level, summary;
        std::vector<std::string> plugins;
        std::string url;
        bool before_game_ready;
    };
    const std::string full =
        report("in_plugin_code", "[\"a\", \"b\"]", true, "in plugin a's code (also b)",
               "[\n    {\"plugin\": \"a\", \"url\": \"https://example.org/a/issues\"},\n"
               "    {\"plugin\": \"b\", \"url\": \"https://example.org/b\"}\n  ]");
    // Valid JSON, but not the writer's layout. A key counts only after a line break and exactly
    // two blanks, and its colon must be followed by a blank. This text and the next two each break
    // one of these rules, so all their members stay empty or false.
    const std::string four_blanks =
        "{\n    \"time\": \"t\",\n    \"level\": \"in_plugin_code\",\n"
        "    \"before_game_ready\": true,\n    \"plugins_involved\": [\"a\"]\n}\n";
    const std::string no_blank_after_colon =
        "{\n  \"time\":\"t\",\n  \"level\":\"in_plugin_code\",\n  \"before_game_ready\":true\n}";
    const std::string one_line =
        "{\"time\": \"t\", \"level\": \"in_plugin_code\", \"before_game_ready\": true}";
    // The level sits four blanks deep inside another object and is not taken for the report's own.
    // The flag is at the right place, but a quoted "true" is a string and does not set it.
    const std::string nested_only =
        "{\n  \"exception\": {\n    \"level\": \"in_plugin_code\"\n  },\n"
        "  \"before_game_ready\": \"true\"\n}";
    // Damaged text keeps what was complete before the damage: a list cut inside "b" still yields
    // a. Items continue only after a comma, so "c" "d" ends the list at c. The search for a url
    // stops at the end of the issues array, or at the end of the text when the array is not
    // closed.
    const Case cases[] = {
        {"a full report",
         full,
         "2026-12-13T10:00:00Z",
         "in_plugin_code",
         "in plugin a's code (also b)",
         {"a", "b"},
         "https://example.org/a/issues",
         true},
        {"after the game was ready",
         report("no_plugin", "[]", false, "no plugin involved"),
         "2026-12-13T10:00:00Z",
         "no_plugin",
         "no plugin involved",
         {},
         "",
         false},
        {"an issue entry without url, then a url outside the array",
         report("in_plugin_code", "[\"a\"]", true, "s", "[{\"plugin\": \"a\"}]") +
             "  \"more\": {\"url\": \"https://wrong\"}\n",
         "2026-12-13T10:00:00Z",
         "in_plugin_code",
         "s",
         {"a"},
         "",
         true},
        {"an issues array that is not closed",
         "{\n  \"issues\": [{\"plugin\": \"a\", \"url\": \"https://x\"}",
         "",
         "",
         "",
         {},
         "https://x",
         false},
        {"array items across lines, the bracket unchecked",
         "{\n  \"plugins_involved\": [\n    \"a\" ,\n\t\"b\"\r\n  ,\"c\" \"d\"]\n}",
         "",
         "",
         "",
         {"a", "b", "c"},
         "",
         false},
        {"plugins_involved not an array",
         "{\n  \"plugins_involved\": \"a\"\n}",
         "",
         "",
         "",
         {},
         "",
         false},
        {"keys indented by four blanks", four_blanks, "", "", "", {}, "", false},
        {"no blank after the colon", no_blank_after_colon, "", "", "", {}, "", false},
        {"all on one line", one_line, "", "", "", {}, "", false},
        {"keys only in a nested object, a quoted true", nested_only, "", "", "", {}, "", false},
        {"a number where a string belongs",
         "{\n  \"time\": 12,\n  \"level\": \"x\"\n}",
         "",
         "x",
         "",
         {},
         "",
         false},
        {"an empty text", "", "", "", "", {}, "", false},
        // Damaged: the writer died in the middle of the file.
        {"cut inside the summary string",
         "{\n  \"time\": \"t\",\n  \"level\": \"in_plugin_code\",\n  \"summary\": \"in plu",
         "t",
         "in_plugin_code",
         "",
         {},
         "",
         false},
        {"cut inside the plugin list",
         "{\n  \"before_game_ready\": true,\n  \"plugins_involved\": [\"a\", \"b",
         "",
         "",
         "",
         {"a"},
         "",
         true},
        {"cut inside true", "{\n  \"before_game_ready\": tr", "", "", "", {}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CrashSummary s = trevn::parse_crash_summary(c.text);
        // The parser sees only text, so the name stays empty here; read_crash_summary is what
        // fills it in.
        EXPECT_EQ(s.name, "");
        EXPECT_EQ(s.time, c.time);
        EXPECT_EQ(s.level, c.level);
        EXPECT_EQ(s.summary, c.summary);
        EXPECT_EQ(s.plugins_involved, c.plugins);
        EXPECT_EQ(s.url, c.url);
        EXPECT_EQ(s.before_game_ready, c.before_game_ready);
    }
}

TEST(CrashSummaries, ReadsJsonStrings) {
    // On success end is the position just after the closing quote, so "plain" with its quotes ends
    // at 7. On failure the position must not move, hence 0.
    struct Case {
        std::string text;
        std::optional<std::string> value;
        size_t end;  // pos afterwards
    };
    const Case cases[] = {
        {"\"plain\" rest", "plain", 7},
        {"\"\"", "", 2},
        {R"("a\"b\\c\/d")", "a\"b\\c/d", 12},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t", 12},
        {R"("\x\q")", "xq", 6},  // any other escaped character stands for itself
        {R"("\u00e9\u20AC")", "\xC3\xA9\xE2\x82\xAC", 14},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80", 14},
        {R"("\ud83dx")",
         "\xED\xA0\xBD"
         "x",
         9},                                 // a lone surrogate as it stands
        {R"("\ude00")", "\xED\xB8\x80", 8},  // a lone low surrogate
        {R"("\ud83d\u0041")",
         "\xED\xA0\xBD"
         "A",
         14},
        {"\"\x01\ttab\"", "\x01\ttab", 7},  // control characters are not refused
        {"\"\xC3\xA9\"", "\xC3\xA9", 4},
        {R"("\u12")", std::nullopt, 0},
        {R"("\u12g4")", std::nullopt, 0},
        {R"("\ud83d\u12")", std::nullopt, 0},
        {"\"open", std::nullopt, 0},
        {"\"ends in a backslash\\", std::nullopt, 0},
        {"no quote", std::nullopt, 0},
        {"", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        size_t pos = 0;
        EXPECT_EQ(trevn::json_string_at(c.text, pos), c.value);
        EXPECT_EQ(pos, c.end);
    }
}

TEST(CrashSummaries, FindsKeysOnlyAtTheStartOfAnIndentedLine) {
    // The value of x contains the escaped text of a key line, but in the middle of its line, so it
    // must not be found. For "key" the result is the position of its value, past the colon and the
    // blank.
    const std::string text = "{\n  \"a\": 1,\n  \"key\": \"v\",\n  \"x\": \"  \\\"key\\\": \"\n}";
    EXPECT_EQ(trevn::find_json_key(text, "key"), text.find("\"v\""));
    EXPECT_EQ(trevn::json_string_member(text, "key"), "v");
    // The whole name has to match; the beginning of a longer key is not enough.
    EXPECT_EQ(trevn::find_json_key(text, "ke"), std::nullopt);
    EXPECT_EQ(trevn::find_json_key(text, "missing"), std::nullopt);
    // The key exists but holds a number, and the caller gets the same empty string as for a
    // missing member.
    EXPECT_EQ(trevn::json_string_member(text, "a"), "");
}

TEST(CrashSummaries, InvolvesOnlyThePluginsWhoseCodeOrChangeCrashed) {
    struct Case {
        const char* level;
        const char* id;
        bool involved;
    };
    // Both conditions must hold: the level is one of the two that blame a plugin's code or change,
    // and the id is in the list. Plugin a is listed but not involved when it was merely on the
    // stack. Level and id are both compared with regard to case.
    const Case cases[] = {
        {"in_plugin_code", "b", true},  {"in_plugin_change", "a", true},
        {"in_plugin_code", "c", false}, {"plugin_on_stack", "a", false},
        {"no_plugin", "a", false},      {"In_plugin_code", "a", false},
        {"in_plugin_code", "A", false},
    };
    for (const Case& c : cases) {
        CrashSummary s;
        s.level = c.level;
        s.plugins_involved = {"a", "b"};
        EXPECT_EQ(s.involves(c.id), c.involved) << c.level << " " << c.id;
    }
}

TEST(CrashSummaries, SafeModeMessageNamesTheFirstCrashThatInvolvesThePlugin) {
    // Fills in the members the message depends on; the remaining ones keep their defaults.
    auto summary = [](std::string name, std::string level, std::vector<std::string> plugins,
                      std::string text) {
        CrashSummary s;
        s.name = std::move(name);
        s.level = std::move(level);
        s.plugins_involved = std::move(plugins);
        s.summary = std::move(text);
        s.before_game_ready = true;
        return s;
    };
    // Both plugins are listed, but only with a stack level, which does not count as involvement.
    // No message is the right answer then, just as for an empty list.
    const std::vector<CrashSummary> on_stack = {
        summary("r2", "plugin_on_stack", {"trevn-overlay"}, "plugin trevn-overlay on the stack"),
        summary("r1", "plugin_on_stack", {"trevn-game"}, "")};
    EXPECT_TRUE(trevn::safe_mode_crash_message("trevn-overlay", on_stack).empty());
    EXPECT_TRUE(trevn::safe_mode_crash_message("trevn-game", on_stack).empty());
    EXPECT_TRUE(trevn::safe_mode_crash_message("trevn-game", {}).empty());

    // Ordered newest first. For trevn-overlay r3 is passed over because of its level, r2 is the
    // first that involves the plugin, and the older r1 is not reached.
    const std::vector<CrashSummary> summaries = {
        summary("r3", "plugin_on_stack", {"trevn-overlay"}, "plugin trevn-overlay on the stack"),
        summary("r2", "in_plugin_change", {"trevn-overlay", "x"},
                "in plugin trevn-overlay's change (also x)"),
        summary("r1", "in_plugin_code", {"trevn-overlay"}, "in plugin trevn-overlay's code"),
        summary("r0", "in_plugin_code", {"trevn-game"}, "")};
    const trevn::i18n::Message overlay = trevn::safe_mode_crash_message("trevn-overlay", summaries);
    EXPECT_EQ(overlay.code, "safe_mode_crash");
    EXPECT_EQ(trevn::i18n::render_english(overlay),
              "safe mode; the crash before it was in plugin trevn-overlay's change (also x) "
              "(report r2)");
    // The summary of r2 equals the English form of its level and plugins, so the argument is the
    // coded message and not a literal copy of the text.
    EXPECT_EQ(overlay.args.at(0).code, "crash_also");  // stays translatable

    // Without a summary the level word stands in for it, as the report's own text.
    EXPECT_EQ(trevn::i18n::render_english(trevn::safe_mode_crash_message("trevn-game", summaries)),
              "safe mode; the crash before it was in_plugin_code (report r0)");
}

// Joins the two halves of the creation time into one number of 100 ns units, so times can be
// compared directly. A failed query gives 0.
uint64_t created(const std::filesystem::path& file) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (uint64_t{data.ftCreationTime.dwHighDateTime} << 32) | data.ftCreationTime.dwLowDateTime;
}

// Writes the files in the given order, oldest first, each created clearly after the one
// before; false when the file system does not keep creation times that far apart.
bool write_in_order(const TempFolder& temp,
                    const std::vector<std::pair<std::wstring, std::string>>& files) {
    // Starting at 0 also catches a failed query on the very first file, since its 0 is not greater
    // than last.
    uint64_t last = 0;
    for (const auto& [name, text] : files) {
        // 30 ms is longer than one tick of the usual system timer, about 16 ms, so two files
        // should not get the same time.
        Sleep(30);
        const uint64_t time = created(temp.write(name, text));
        if (time <= last) return false;
        last = time;
    }
    return true;
}

constexpr char kNoCreationOrder[] =
    "this file system gives files created 30 ms apart no ordered creation times";

TEST(CrashSummaries, ListsReportsNewestFirst) {
    TempFolder temp;
    // The dates in the names disagree with the order of writing. The file named for January 2 is
    // written last and has to come first, which a sort by name would get wrong.
    if (!write_in_order(temp, {{L"2026-01-01_b.json", "{}"},
                               {L"2026-01-03_c.json", "{}"},
                               {L"2026-01-02_a.json", "{}"}})) {
        GTEST_SKIP() << kNoCreationOrder;
    }
    const std::vector<std::string> expected = {"2026-01-02_a", "2026-01-03_c", "2026-01-01_b"};
    EXPECT_EQ(trevn::list_crash_reports(temp.path()), expected);
}

TEST(CrashSummaries, ReportsCreatedAtTheSameTimeGoByNameGreatestFirst) {
    // The probe gives a reason when creation times are not available here; the test then skips, as
    // the shared time could not be set.
    if (const std::string reason = trevn::test::lacks_creation_time(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    TempFolder temp;
    const FILETIME same{0x12345678, 0x01D00000};
    // Written in the order 1, 3, 2, so neither the order of writing nor its reverse gives the
    // expected 3, 2, 1.
    for (const wchar_t* name : {L"same_1.json", L"same_3.json", L"same_2.json"}) {
        const std::filesystem::path file = temp.write(name, "{}");
        // SetFileTime needs a handle with the right to write attributes; the contents are not
        // touched.
        HANDLE handle = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        // Sets only the creation time; the two null pointers leave the access and write times
        // alone.
        SetFileTime(handle, &same, nullptr, nullptr);
        CloseHandle(handle);
    }
    EXPECT_EQ(trevn::list_crash_reports(temp.path()),
              (std::vector<std::string>{"same_3", "same_2", "same_1"}));
}

TEST(CrashSummaries, ListsReportsByNameAloneWhereCreationTimesCannotBeSet) {
    // Filtering does not depend on creation times, so this runs everywhere.
    TempFolder temp;
    // Only a and c remain. A name that is empty before the extension, one with a character outside
    // ASCII and one with another extension are left out, as is the folder made below.
    for (const wchar_t* name : {L"a.json", L".json", L"r\u00e9port.json", L"b.txt", L"c.json"}) {
        temp.write(name, "{}");
    }
    std::filesystem::create_directories(temp / L"folder.json");
    std::vector<std::string> names = trevn::list_crash_reports(temp.path());
    // Sorted because the list comes in order of creation time, which this test leaves open.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "c"}));
    // A missing folder gives an empty list rather than an error.
    EXPECT_TRUE(trevn::list_crash_reports(temp / L"missing").empty());
}

TEST(CrashSummaries, ReadsAReportUpToTheSizeLimit) {
    TempFolder temp;
    const std::string text = report("in_plugin_code", "[\"a\"]", true);
    temp.write(L"small.json", text);
    std::string at_limit = text;
    // Blanks after the closing brace change the size but none of the keys, so at_limit and
    // too_large differ by one byte and in nothing the parser looks for.
    at_limit.resize(trevn::kCrashReportLimit, ' ');
    temp.write(L"at_limit.json", at_limit);
    temp.write(L"too_large.json", at_limit + " ");

    // Takes the name without the extension, in the form list_crash_reports returns it, and stores
    // it in the summary.
    const auto small = trevn::read_crash_summary(temp.path(), "small");
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(small->name, "small");
    EXPECT_EQ(small->plugins_involved, std::vector<std::string>{"a"});
    EXPECT_TRUE(small->before_game_ready);
    EXPECT_TRUE(trevn::read_crash_summary(temp.path(), "at_limit").has_value());
    EXPECT_FALSE(trevn::read_crash_summary(temp.path(), "too_large").has_value());
    EXPECT_FALSE(trevn::read_crash_summary(temp.path(), "missing").has_value());
}

TEST(CrashSummaries, RecentReportsAreTheNewestCrashesBeforeReady) {
    TempFolder temp;
    // Its contents would qualify, so only the size, one byte over the limit, can keep it out.
    std::string too_large = report("in_plugin_code", "[\"big\"]", true);
    too_large.resize(trevn::kCrashReportLimit + 1, ' ');
    // Three files must drop out: r6 is too large, r5 crashed after the game was ready, and r3 has
    // its key on the opening line, where it is not found, so its flag stays false. The level plays
    // no part: r2 stays although its plugin was only on the stack.
    if (!write_in_order(temp, {
                                  {L"r1.json", report("in_plugin_code", "[\"one\"]", true)},
                                  {L"r2.json", report("plugin_on_stack", "[\"two\"]", true)},
                                  {L"r3.json", "{\"before_game_ready\": true}"},  // not the layout
                                  {L"r4.json", report("in_plugin_code", "[\"four\"]", true)},
                                  {L"r5.json", report("in_plugin_code", "[\"late\"]", false)},
                                  {L"r6.json", too_large},
                              })) {
        GTEST_SKIP() << kNoCreationOrder;
    }
    auto names = [](const std::vector<CrashSummary>& list) {
        std::vector<std::string> out;
        for (const CrashSummary& s : list) out.push_back(s.name);
        return out;
    };
    // The limit counts reports that qualify, not files looked at. With 2, the newer r6, r5 and r3
    // are passed over without using it up, and the result is still r4 and r2.
    EXPECT_EQ(names(trevn::recent_crash_reports(temp.path(), 2)),
              (std::vector<std::string>{"r4", "r2"}));
    // A limit above the number of matches returns all three, newest first.
    EXPECT_EQ(names(trevn::recent_crash_reports(temp.path(), 10)),
              (std::vector<std::string>{"r4", "r2", "r1"}));
    // A limit of 0 gives an empty list even though matching reports exist.
    EXPECT_TRUE(trevn::recent_crash_reports(temp.path(), 0).empty());
    EXPECT_TRUE(trevn::recent_crash_reports(temp / L"missing", 5).empty());
}

}  // namespace
