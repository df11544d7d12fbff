/*
 * Checks how the manager reads back the record of the last start that the loader leaves as TOML.
 * Two tests produce their text with last_start_text, the loader's own writer, so that writer and
 * reader are held to the same format; others use hand-written text with odd values. An unsuitable
 * format or broken TOML rejects the whole record, whereas a value of the wrong type costs only
 * that value. The file test adds the size limit of read_last_start.
 */
#include <gtest/gtest.h>

#include "core/tests/temp_folder.h"
#include "manager/environment/last_start_reader.h"

namespace trevn::manager {
namespace {

// For tests that care only about the record; the error text is dropped.
std::optional<LastStartRecord> parse(std::string_view text) {
    std::string error;
    return parse_last_start(text, error);
}

TEST(LastStartReader, ReadsWhatTheLoaderWrites) {
    LastStart written;
    written.trevn_version = "1.27.0";
    written.written = "2026-12-13T10:00:00Z";
    written.safe_mode = true;
    written.disabled_plugins = {"sample-off"};
    written.enabled_modules = {"a.b"};
    written.approvals = {{"from-mod", "mod/x.mod", "1.0.0", "abcd"}};
    // A setting's value is kept as TOML source text, so a string includes its quotes: "x" with
    // quotes is text, 3 is a number.
    written.settings["sample-hello"] = {{"count", "3"}, {"name", "\"x\""}};
    // A plugin without settings must come back as an empty table, not vanish.
    written.settings["empty"] = {};
    const std::optional<LastStartRecord> read = parse(last_start_text(written));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->trevn_version, "1.27.0");
    EXPECT_EQ(read->written, "2026-12-13T10:00:00Z");
    EXPECT_TRUE(read->safe_mode);
    EXPECT_EQ(read->disabled_plugins, written.disabled_plugins);
    EXPECT_EQ(read->enabled_modules, written.enabled_modules);
    ASSERT_EQ(read->approvals.size(), 1u);
    EXPECT_EQ(read->approvals[0].hash, "abcd");
    EXPECT_EQ(read->settings, written.settings);
}

TEST(LastStartReader, Format) {
    // The value is compared as a number: 1.0 and true both count as 1, while 1.5, nan and 1e300 do
    // not, and the string "1" is no number. A missing format is refused too, as in the empty text.
    const std::pair<const char*, bool> cases[] = {
        {"format = 1", true},  {"format = 1.0", true}, {"format = true", true},
        {"format = 2", false}, {"", false},            {"format = \"1\"", false},
        {"format = 1.5", false}, {"format = nan", false}, {"format = 1e300", false},
        {"format = [", false},
    };
    for (const auto& [text, accepted] : cases) {
        std::string error;
        EXPECT_EQ(parse_last_start(text, error).has_value(), accepted) << text;
        if (!accepted) {
            EXPECT_FALSE(error.empty()) << text;
        }
    }
    std::string error;
    parse_last_start("format = 2", error);
    EXPECT_EQ(error, "not format 1");
    parse_last_start("format = 1\nx = [", error);
    EXPECT_TRUE(error.starts_with("line 2: ")) << error;
}

TEST(LastStartReader, WrongTypesAreSkippedOneByOne) {
    const std::optional<LastStartRecord> read = parse(
        "format = 1\ntrevn = 5\nsafe_mode = \"yes\"\n"
        "[trevn_toml]\ndisabled_plugins = [1, \"a\", [\"b\"]]\nallow_ironman = \"c\"\n"
        "[[approval]]\nid = \"x\"\nmod = 3\n"
        "[settings]\nloose = 4\n[settings.p]\ni = 3\nf = 2.0\ng = 2.5\ns = \"q\\\"\"\nb = true\n"
        "a = [1]\nt = { x = 1 }\nd = 1979-05-27\nbig = inf\n[settings.empty]\n");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->trevn_version, "");
    EXPECT_FALSE(read->safe_mode);
    // Inside a list, too, only the unsuitable elements go: the number and the nested list are
    // dropped and "a" remains.
    EXPECT_EQ(read->disabled_plugins, std::vector<std::string>{"a"});
    EXPECT_TRUE(read->allow_ironman.empty());
    // The approval keeps its place although its mod has the wrong type and its hash is missing;
    // both are read as empty.
    ASSERT_EQ(read->approvals.size(), 1u);
    EXPECT_EQ(read->approvals[0].id, "x");
    EXPECT_EQ(read->approvals[0].mod, "");
    EXPECT_EQ(read->approvals[0].hash, "");
    // Numbers keep their kind in the text, so the float stays 2.0 and not 2, and the quote inside
    // the string is escaped again. The array a, the inline table t and the date d are left out.
    const std::map<std::string, std::string> values = {
        {"i", "3"}, {"f", "2.0"}, {"g", "2.5"}, {"s", "\"q\\\"\""}, {"b", "true"}, {"big", "inf"}};
    EXPECT_EQ(read->settings.at("p"), values);
    EXPECT_TRUE(read->settings.at("empty").empty());
    EXPECT_FALSE(read->settings.contains("loose"));
}

TEST(LastStartReader, SixteenMebibytesAtMost) {
    test::TempFolder folder;
    // The closing # opens a comment, so the long filler is valid TOML and the size alone decides.
    std::string text = "format = 1\ntrevn = \"1.27.0\"\n#";
    // One byte short of 0x1000000, so the line feed added next brings the file to exactly 16 MiB,
    // which is still accepted; the extra line feed further down makes it one byte too long.
    text.resize(0x1000000 - 1, 'x');
    text += '\n';
    const std::filesystem::path file = folder.write(L"last-start.toml", text);
    const std::optional<LastStartRecord> read = read_last_start(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->trevn_version, "1.27.0");
    folder.write(L"last-start.toml", text + "\n");
    EXPECT_FALSE(read_last_start(file));
    EXPECT_FALSE(read_last_start(folder / L"missing.toml"));
}

TEST(LastStartReader, SurvivesMutatedText) {
    LastStart written;
    written.trevn_version = "1.27.0";
    written.disabled_plugins = {"a", "b"};
    written.approvals = {{"i", "m", "v", "h"}};
    written.settings["p"] = {{"k", "1.5"}};
    const std::string base = last_start_text(written);
    std::uint32_t seed = 12345;
    for (int round = 0; round < 400; ++round) {
        std::string text = base;
        for (int edit = 0; edit < 4; ++edit) {
            // The unsigned product wraps by definition, so the sequence is the same in each run.
            // Position and byte are taken from the higher bits, and the byte may have any value,
            // including zero and invalid UTF-8.
            seed = seed * 1103515245u + 12345u;
            const std::size_t at = (seed >> 8) % text.size();
            text[at] = static_cast<char>(seed >> 24);
        }
        std::string error;
        parse_last_start(text, error);  // must return, whatever it answers
    }
    std::string error;
    // Arrays nested this deep must end in an error rather than exhaust the stack.
    EXPECT_FALSE(parse_last_start(std::string(100000, '['), error));
}

}  // namespace
}  // namespace trevn::manager
