/*
 * Tests the life of a symbols.lock: its text is formatted, quoted, read back, and compared with
 * the current symbols.toml. Format 1 holds one check as top-level keys, format 2 holds a list of
 * [[check]] tables, and both begin with the same two comment lines, which fixes the line numbers
 * expected throughout. Reading gives either a lock or an error with its line, and
 * symbols_lock_status turns an unreadable, stale or incomplete lock into problems of a
 * CheckReport. The hash that ties the two files together ignores a byte-order mark and CRLF line
 * endings, so a checkout that converts line endings does not make a lock stale.
 */
#include "manager/cli/symbols_lock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/image/image_hash.h"
#include "core/image/symbols_toml.h"
#include "core/tests/temp_folder.h"

namespace trevn::cli {
namespace {

// Three valid 64-digit hashes that differ in every digit, so a hash written to or read from the
// wrong field shows at once.
const std::string kHashA(64, 'A');
const std::string kHashB(64, 'B');
const std::string kHashC(64, 'C');

constexpr const char* kHeader =
    "# Written by trevn check --exe; trevn check without the game fails when it does not match\n"
    "# symbols.toml. Commit it with symbols.toml.\n";

TEST(FormatSymbolsLock, WritesFormatOneWithItsOneFlatCheck) {
    // The 7 is the check's line, which the reader fills in. It must not show up in the output.
    const SymbolsLock lock{1, "trevn 1.27.0", kHashA, {{kHashB, "eu4-a", true, 7}}};
    EXPECT_EQ(format_symbols_lock(lock), std::string(kHeader) +
                                             "format = 1\n"
                                             "tool = \"trevn 1.27.0\"\n"
                                             "symbols_sha256 = \"" +
                                             kHashA +
                                             "\"\n"
                                             "exe_sha256 = \"" +
                                             kHashB +
                                             "\"\n"
                                             "build = \"eu4-a\"\n"
                                             "result = \"ok\"\n");
}

TEST(FormatSymbolsLock, WritesFormatTwoWithTheBuildFirstInEachCheck) {
    // The key order differs from format 1, where exe_sha256 comes before build. The output is
    // compared byte for byte, because a reordered key would change committed locks whose content
    // is the same.
    const SymbolsLock lock{
        2, "trevn 1.27.0", kHashA, {{kHashB, "eu4-a", false, 0}, {kHashC, "eu4-b", true, 0}}};
    EXPECT_EQ(format_symbols_lock(lock), std::string(kHeader) +
                                             "format = 2\n"
                                             "tool = \"trevn 1.27.0\"\n"
                                             "symbols_sha256 = \"" +
                                             kHashA +
                                             "\"\n"
                                             "\n"
                                             "[[check]]\n"
                                             "build = \"eu4-a\"\n"
                                             "exe_sha256 = \"" +
                                             kHashB +
                                             "\"\n"
                                             "result = \"problems\"\n"
                                             "\n"
                                             "[[check]]\n"
                                             "build = \"eu4-b\"\n"
                                             "exe_sha256 = \"" +
                                             kHashC +
                                             "\"\n"
                                             "result = \"ok\"\n");
    // Without checks the file ends after its fifth line.
    EXPECT_EQ(format_symbols_lock({2, "trevn 1.27.0", kHashA, {}}),
              std::string(kHeader) + "format = 2\ntool = \"trevn 1.27.0\"\nsymbols_sha256 = \"" +
                  kHashA + "\"\n");
}

TEST(TomlQuote, EscapesEachByteAsTheLockFormatSays) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"eu4-1.37.5", "\"eu4-1.37.5\""},
        {"a\tb", "\"a\\tb\""},
        {"a\nb", "\"a\\nb\""},
        {"a\rb", "\"a\\rb\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\games", "\"C:\\\\games\""},
        {std::string("\x01", 1), "\"\\u0001\""},
        {std::string("\x00", 1), "\"\\u0000\""},
        {"\b\f", "\"\\u0008\\u000C\""},
        {"\x7F", "\"\\u007F\""},
        {"\x1F", "\"\\u001F\""},
        {"Ærø 日本 😀", "\"Ærø 日本 😀\""},
        {"\xFF\x80", "\"\xFF\x80\""},  // not UTF-8: copied as it is
    };
    for (const Case& c : cases) EXPECT_EQ(toml_quote(c.text), c.quoted) << c.text;
}

TEST(ReadSymbolsLock, ReadsBackWhatWasWritten) {
    // The second lock has quotes, a tab, a control byte and a backslash in its values, so reading
    // must undo what toml_quote did. The last one shows that format 2 may have no checks at all.
    const SymbolsLock locks[] = {
        {1, "trevn 1.27.0", kHashA, {{kHashB, "eu4-a", true, 0}}},
        {1, "trevn \"odd\"\t\x01 tool", kHashA, {{kHashB, "eu4-a\\b", false, 0}}},
        {2, "trevn 1.27.0", kHashA, {{kHashB, "eu4-a", false, 0}, {kHashC, "eu4-b", true, 0}}},
        {2, "trevn 1.27.0", kHashA, {}},
    };
    for (const SymbolsLock& lock : locks) {
        const std::string text = format_symbols_lock(lock);
        const LockReadResult read = read_symbols_lock(text);
        // Stops the test here, since the lines below dereference read.lock.
        ASSERT_TRUE(read.lock) << read.error << " at " << read.error_line << "\n" << text;
        EXPECT_EQ(read.lock->format, lock.format);
        EXPECT_EQ(read.lock->tool, lock.tool);
        EXPECT_EQ(read.lock->symbols_sha256, lock.symbols_sha256);
        EXPECT_EQ(read.symbols_sha256_line, 5u);
        ASSERT_EQ(read.lock->checks.size(), lock.checks.size());
        for (std::size_t i = 0; i < lock.checks.size(); ++i) {
            const LockCheck& got = read.lock->checks[i];
            EXPECT_EQ(got.exe_sha256, lock.checks[i].exe_sha256);
            EXPECT_EQ(got.build, lock.checks[i].build);
            EXPECT_EQ(got.ok, lock.checks[i].ok);
            // The line of its result: the last line of the check.
            EXPECT_EQ(got.line, lock.format == 1 ? 8u : 10u + 5u * i);
        }
    }
    // A byte-order mark in front is no part of the text.
    EXPECT_TRUE(read_symbols_lock("\xEF\xBB\xBF" + format_symbols_lock(locks[0])).lock);
}

// Each entry becomes one line, so the n-th string of a case is line n, the number the reader
// should report.
std::string lines(const std::vector<std::string>& all) {
    std::string text;
    for (const std::string& line : all) text += line + "\n";
    return text;
}

TEST(ReadSymbolsLock, RefusesWithTheFirstProblemAndItsLine) {
    const std::string sha = "symbols_sha256 = \"" + kHashA + "\"";
    const std::string exe = "exe_sha256 = \"" + kHashB + "\"";
    // A line of 0 means the error has no place in the text, as for a top-level key that is absent.
    struct Case {
        const char* what;
        std::string text;
        std::string error;
        std::uint32_t line;
    };
    const Case cases[] = {
        {"a [[check]] in format 1",
         lines({"format = 1", "tool = \"t\"", sha, exe, "build = \"a\"", "result = \"ok\"", "",
                "[[check]]", "build = \"a\"", exe, "result = \"ok\""}),
         "unknown key 'check'", 8},
        {"a top-level build in format 2",
         lines({"format = 2", "tool = \"t\"", sha, "build = \"a\"", "", "[[check]]",
                "build = \"a\"", exe, "result = \"ok\""}),
         "unknown key 'build'", 4},
        {"unknown keys in sorted order, not file order",
         lines({"zebra = 1", "format = 1", "apple = 2", "tool = \"t\""}), "unknown key 'apple'", 3},
        {"format 3",
         lines({"format = 3", "tool = \"t\"", sha, exe, "build = \"a\"", "result = \"ok\""}),
         "format 3 is not supported by trevn 1.27.0; update trevn", 1},
        {"a negative format", lines({"tool = \"t\"", "format = -4"}),
         "format -4 is not supported by trevn 1.27.0; update trevn", 2},
        {"format as a string, after the key check of format 1",
         lines({"format = \"2\"", "tool = \"t\"", sha, "", "[[check]]", "build = \"a\"", exe,
                "result = \"ok\""}),
         "unknown key 'check'", 5},
        {"format as a string",
         lines({"format = \"2\"", "tool = \"t\"", sha, exe, "build = \"a\"", "result = \"ok\""}),
         "missing 'format'", 0},
        {"no format", lines({"tool = \"t\"", sha}), "missing 'format'", 0},
        {"no tool", lines({"format = 1", sha}), "missing or invalid 'tool'", 0},
        {"a tool that is no string", lines({"format = 1", "tool = 5", sha}),
         "missing or invalid 'tool'", 2},
        {"no hash", lines({"format = 2", "tool = \"t\""}), "missing or invalid 'symbols_sha256'",
         0},
        {"an empty check array", lines({"format = 2", "tool = \"t\"", sha, "check = []"}),
         "check must be [[check]] tables", 4},
        {"a check that is a table",
         lines({"format = 2", "tool = \"t\"", sha, "[check]", "build = \"a\""}),
         "check must be [[check]] tables", 4},
        {"a result of OK",
         lines({"format = 2", "tool = \"t\"", sha, "", "[[check]]", "build = \"a\"", exe,
                "result = \"OK\""}),
         "result must be \"ok\" or \"problems\"", 8},
        {"a result that is no string",
         lines({"format = 1", "tool = \"t\"", sha, exe, "build = \"a\"", "result = true"}),
         "result must be \"ok\" or \"problems\"", 6},
        {"an unknown key of a check",
         lines({"format = 2", "tool = \"t\"", sha, "", "[[check]]", "build = \"a\"", exe,
                "result = \"ok\"", "when = 2024-01-01"}),
         "unknown key 'check.when'", 9},
        {"a check without its executable",
         lines({"format = 2", "tool = \"t\"", sha, "", "[[check]]", "build = \"a\"",
                "result = \"ok\""}),
         "missing or invalid 'exe_sha256'", 5},
        {"a format-1 check without its build",
         lines({"format = 1", "tool = \"t\"", sha, exe, "result = \"ok\""}),
         "missing or invalid 'build'", 1},  // the line of the document
    };
    for (const Case& c : cases) {
        // Error and line are both compared, so a right message at a wrong place still fails.
        const LockReadResult read = read_symbols_lock(c.text);
        EXPECT_FALSE(read.lock) << c.what;
        EXPECT_EQ(read.error, c.error) << c.what;
        EXPECT_EQ(read.error_line, c.line) << c.what;
    }
}

TEST(ReadSymbolsLock, ReportsTheParsersErrorAndSurvivesAnyBytes) {
    // The parser's wording is left open; only the line of the unclosed string is fixed.
    const LockReadResult broken = read_symbols_lock("format = 1\ntool = \"unclosed\n");
    EXPECT_FALSE(broken.lock);
    EXPECT_FALSE(broken.error.empty());
    EXPECT_EQ(broken.error_line, 2u);

    std::string deep = "[a";
    for (int i = 0; i < 20000; ++i) deep += ".a";
    deep += "]\n";
    const LockReadResult too_deep = read_symbols_lock(deep);
    EXPECT_FALSE(too_deep.lock);
    EXPECT_EQ(too_deep.error_line, 1u);

    const std::string good = format_symbols_lock(
        {2, "trevn 1.27.0", kHashA, {{kHashB, "eu4-a", false, 0}, {kHashC, "eu4-b", true, 0}}});
    // The fixed seed repeats the same damage on every run of one build, so a failing round can be
    // reproduced.
    std::mt19937 random(12345);
    for (int round = 0; round < 3000; ++round) {
        std::string text = good;
        // One to eight changes per round, each of which overwrites a byte, erases up to 16 bytes
        // or inserts a copy of up to 31 bytes from elsewhere in the text. Most of the lock stays
        // intact, which gets the damage past the parser and into the reader's own checks more
        // often than random bytes would.
        const int changes = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < changes; ++i) {
            const std::size_t at = random() % text.size();
            switch (random() % 3) {
                case 0:
                    text[at] = static_cast<char>(random());
                    break;
                case 1:
                    text.erase(at, 1 + random() % 16);
                    break;
                default:
                    text.insert(at, text.substr(random() % text.size(), random() % 32));
            }
            // The next change takes a remainder by text.size(), which must not be zero.
            if (text.empty()) text = "x";
        }
        const LockReadResult read = read_symbols_lock(text);
        // Damage may leave a readable lock, for example when it hits only a comment, so both
        // outcomes are allowed. What must hold is that there is either a lock of a known format
        // and no error, or no lock and an error.
        if (read.lock) {
            EXPECT_TRUE(read.lock->format == 1 || read.lock->format == 2);
            EXPECT_TRUE(read.error.empty());
        } else {
            EXPECT_FALSE(read.error.empty());
        }
    }
}

TEST(SymbolsTextSha256, IgnoresLineEndingsAndAByteOrderMarkButNotALoneCr) {
    const std::string lf = "build = \"a\"\n\n[symbol.x]\nrva = 1\n";
    const std::string hash = symbols_text_sha256(lf);
    EXPECT_EQ(hash.size(), 64u);
    // Ties the function to the plain SHA-256 of the LF text. Without this, the cases below would
    // only show that variants agree with each other.
    EXPECT_EQ(hash, sha256_hex(lf.data(), static_cast<std::uint32_t>(lf.size())));
    struct Case {
        std::string text;
        bool same;
    };
    // Only a CR directly before an LF is dropped. In "\r\r\n" the second CR goes and the first
    // stays, so the text differs from the one with two LFs; a CR at the very end has no LF after
    // it and stays as well.
    const Case cases[] = {
        {"build = \"a\"\r\n\r\n[symbol.x]\r\nrva = 1\r\n", true},
        {"\xEF\xBB\xBF"
         "build = \"a\"\n\n[symbol.x]\nrva = 1\n",
         true},
        {"\xEF\xBB\xBF"
         "build = \"a\"\r\n\r\n[symbol.x]\r\nrva = 1\r\n",
         true},
        {"build = \"a\"\r\n\n[symbol.x]\nrva = 1\n", true},
        {"build = \"a\"\r\r\n[symbol.x]\nrva = 1\n", false},  // a lone CR counts
        {"build = \"a\"\n\n[symbol.x]\nrva = 1\r", false},
        {"build = \"a\"\n\n[symbol.x]\nrva = 2\n", false},
    };
    for (const Case& c : cases) EXPECT_EQ(symbols_text_sha256(c.text) == hash, c.same) << c.text;
}

// A lock for these symbols (text as in the file) with one check per (build, ok).
std::string lock_for(const std::string& symbols_text, int format,
                     const std::vector<std::pair<std::string, bool>>& checks) {
    // The hash is taken from the text given here, so a caller makes a stale lock by passing one
    // text here and another to symbols_lock_status.
    SymbolsLock lock{format, "trevn 1.27.0", symbols_text_sha256(symbols_text), {}};
    for (const auto& [build, ok] : checks) lock.checks.push_back({kHashB, build, ok, 0});
    return format_symbols_lock(lock);
}

TEST(SymbolsLockStatus, FilesWhatDoesNotMatchAsProblems) {
    const std::string one = "build = \"eu4-a\"\n\n[symbol.frame]\nexport = \"Frame\"\n";
    const std::string three =
        "builds = [\"eu4-a\", \"eu4-b\", \"eu4-c\"]\n\n[symbol.frame]\nexport = \"Frame\"\n";
    std::string crlf = one;
    // The insert moves the LF to at + 1, so the search goes on at at + 2. From at + 1 it would
    // find the same LF again and never end.
    for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2)) {
        crlf.insert(at, "\r");
    }
    std::string lower_lock = lock_for(one, 1, {{"eu4-a", true}});
    // 18 is the length of the key, the equals sign with its spaces and the opening quote, so
    // hash_at is the first of the 64 digits. Only their case changes, which shows that the
    // comparison with the current hash is exact.
    const std::size_t hash_at = lower_lock.find("symbols_sha256 = \"") + 18;
    for (std::size_t i = hash_at; i < hash_at + 64; ++i) {
        lower_lock[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower_lock[i])));
    }
    // symbols is what gets parsed and text is what gets hashed. They are separate so that the lone
    // CR can reach the comparison without going through the parser.
    struct Case {
        const char* what;
        std::string symbols;  // as in the file
        std::string text;     // as handed to the comparison; empty: `symbols`
        std::optional<std::string> lock;
        std::vector<std::string> problems;  // "file:line: message", file "T" or "L"
        bool matches;
    };
    const std::string missing_text =
        "symbols.lock is missing: run trevn check --exe <eu4.exe> and commit it";
    const std::string stale_text =
        "stale: symbols.toml changed after the last trevn check --exe; run it again and commit "
        "symbols.lock";
    // The line shows what each problem points to: 5 is the lock's hash, 15 the result of the
    // second check, and 0 something that is not there. Of two failed checks only the first is
    // reported, here eu4-b, while each build without a check gets a problem of its own, in the
    // order symbols.toml names them. A check of a build the file does not name is ignored, and a
    // format-2 lock is accepted for a file with a single build.
    const Case cases[] = {
        {"no lock", one, "", std::nullopt, {"T:0: " + missing_text}, false},
        {"a current lock", one, "", lock_for(one, 1, {{"eu4-a", true}}), {}, true},
        {"a stale lock",
         one + "# changed\n",
         "",
         lock_for(one, 1, {{"eu4-a", true}}),
         {"L:5: " + stale_text},
         false},
        {"a lower-case hash", one, "", lower_lock, {"L:5: " + stale_text}, false},
        {"symbols.toml now with CRLF", crlf, "", lock_for(one, 1, {{"eu4-a", true}}), {}, true},
        {"a lone CR added",
         one,
         one + "\r",
         lock_for(one, 1, {{"eu4-a", true}}),
         {"L:5: " + stale_text},
         false},
        {"a lock that does not read",
         one,
         "",
         "format = 1\ntool = 5\n",
         {"L:2: missing or invalid 'tool'"},
         false},
        {"two failed checks",
         three,
         "",
         lock_for(three, 2, {{"eu4-a", true}, {"eu4-b", false}, {"eu4-c", false}}),
         {"L:15: the last trevn check --exe (eu4.exe eu4-b) found problems; fix symbols.toml "
          "and run it again"},
         false},
        {"builds without a check",
         three,
         "",
         lock_for(three, 2, {{"eu4-b", true}}),
         {"L:0: no check of build eu4-a: run trevn check --exe with its eu4.exe and commit "
          "symbols.lock",
          "L:0: no check of build eu4-c: run trevn check --exe with its eu4.exe and commit "
          "symbols.lock"},
         false},
        {"a format-2 lock without checks",
         three,
         "",
         lock_for(three, 2, {}),
         {"L:0: no check of build eu4-a: run trevn check --exe with its eu4.exe and commit "
          "symbols.lock",
          "L:0: no check of build eu4-b: run trevn check --exe with its eu4.exe and commit "
          "symbols.lock",
          "L:0: no check of build eu4-c: run trevn check --exe with its eu4.exe and commit "
          "symbols.lock"},
         false},
        {"a check of a build the file does not name",
         one,
         "",
         lock_for(one, 2, {{"eu4-z", true}, {"eu4-a", true}}),
         {},
         true},
    };
    for (const Case& c : cases) {
        // A new folder for each case, or the case without a lock would find the one written before
        // it.
        test::TempFolder folder;
        if (c.lock) folder.write(L"symbols.lock", *c.lock);
        SymbolsResult parsed = parse_symbols_toml(c.symbols);
        ASSERT_TRUE(parsed.file) << c.what << ": " << parsed.error;
        CheckReport report;
        symbols_lock_status(folder.path(), *parsed.file, c.text.empty() ? c.symbols : c.text, "T",
                            report);
        std::vector<std::string> got;
        // The lock's path changes with the temporary folder, so it is shortened to "L"; "T" is the
        // name passed in for symbols.toml and comes back as it is.
        const std::string lock_path = path_text(folder / L"symbols.lock");
        for (const CheckProblem& p : report.problems) {
            got.push_back((p.file == lock_path ? "L" : p.file) + ":" + std::to_string(p.line) +
                          ": " + p.message);
        }
        EXPECT_EQ(got, c.problems) << c.what;
        EXPECT_EQ(report.lock_status, c.matches ? "matches" : "") << c.what;
    }
}

TEST(SymbolsLockStatus, AFileNamingNoBuildMatchesAnyCurrentLock) {
    test::TempFolder folder;
    const std::string text = "# nothing declared\n";
    // With no build named, no check can be missing, but the hash must still fit: the lock is made
    // from the same text that is compared.
    folder.write(L"symbols.lock", lock_for(text, 2, {}));
    CheckReport report;
    symbols_lock_status(folder.path(), SymbolsFile{}, text, "T", report);
    EXPECT_TRUE(report.problems.empty());
    EXPECT_EQ(report.lock_status, "matches");
}

TEST(SymbolsLockStatus, ALockLargerThanTheTextLimitIsNotRead) {
    test::TempFolder folder;
    const std::string text = "build = \"eu4-a\"\n";
    std::string huge = lock_for(text, 1, {{"eu4-a", true}});
    // Pads the lock to 16777217 bytes, one more than 16 MiB. The lock ends with a newline, so the
    // padding is one long TOML comment and the content would still match; the size alone decides.
    huge += std::string(16 * 1024 * 1024 + 1 - huge.size(), '#');
    folder.write(L"symbols.lock", huge);
    SymbolsResult parsed = parse_symbols_toml(text);
    ASSERT_TRUE(parsed.file);
    CheckReport report;
    symbols_lock_status(folder.path(), *parsed.file, text, "T", report);
    ASSERT_EQ(report.problems.size(), 1u);
    // The problem is filed against symbols.toml, as for a lock that does not exist.
    EXPECT_EQ(report.problems[0].file, "T");
    EXPECT_THAT(report.problems[0].message, ::testing::HasSubstr("is missing"));

    std::string read;
    EXPECT_FALSE(read_whole_file(folder / L"symbols.lock", read));
    // One byte less is exactly 16 MiB and is read in full, so the limit itself is still allowed.
    huge.pop_back();
    folder.write(L"symbols.lock", huge);
    EXPECT_TRUE(read_whole_file(folder / L"symbols.lock", read));
    EXPECT_EQ(read, huge);
}

}  // namespace
}  // namespace trevn::cli
