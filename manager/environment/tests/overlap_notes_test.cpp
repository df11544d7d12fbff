/*
 * Checks which notes arise when code ranges of different plugins share bytes. Each test builds
 * check reports with hand-made ranges and passes them in load order to `symbol_overlap_notes`,
 * which gives at most one note per pair in these cases. The note belongs to the earlier plugin and
 * names the later one.
 */
#include <gtest/gtest.h>

#include "manager/environment/diagnosis.h"

namespace trevn::manager {
namespace {

// A range is written as symbol name, line in the symbols file, start address (rva) and size in
// bytes. The manifest's folder and `symbols` together give the file path that a note shows, with
// forward slashes.
cli::CheckReport report(std::string id, std::vector<cli::CodeRange> ranges) {
    cli::CheckReport result;
    result.plugin_id = std::move(id);
    Manifest manifest;
    manifest.id = result.plugin_id;
    manifest.symbols = "symbols.toml";
    manifest.folder = std::filesystem::path(L"D:\\Games\\EU4\\trevn\\plugins") / manifest.id;
    result.manifest = manifest;
    result.code_ranges = std::move(ranges);
    return result;
}

// Two ranges with the same start and size share all their bytes, yet they give no note.
TEST(OverlapNotes, SameStartGivesNoNote) {
    const cli::CheckReport a = report("a", {{"frame", 4, 0x16b0, 16}});
    const cli::CheckReport b = report("b", {{"frame", 4, 0x16b0, 16}});
    EXPECT_TRUE(symbol_overlap_notes({&a, &b}).empty());
}

TEST(OverlapNotes, OverlapNamesBothSymbolsInHex) {
    const cli::CheckReport a = report("a", {{"other", 3, 0x100, 4}, {"frame", 9, 0x16b0, 16}});
    const cli::CheckReport b = report("b", {{"tail", 2, 0x16b8, 8}});
    const std::vector<OverlapNote> notes = symbol_overlap_notes({&a, &b});
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].plugin, "a");
    EXPECT_EQ(notes[0].other_plugin, "b");
    EXPECT_EQ(notes[0].problem.file, "D:/Games/EU4/trevn/plugins/a/symbols.toml");
    EXPECT_EQ(notes[0].problem.line, 9u);
    EXPECT_EQ(notes[0].problem.text,
              "code range of symbol frame (rva 0x16B0, 16 byte(s)) overlaps symbol tail of plugin "
              "b (rva 0x16B8, 8 byte(s)); if both change those bytes, the second change is "
              "refused at load");
}

TEST(OverlapNotes, FurtherOverlapsAreCounted) {
    // `x` covers 0x100 to 0x110 and meets `p` and `q`; `y` starts at 0x200, inside `r`, which runs
    // from 0x1FC to 0x204. That makes three overlaps: the first is spelled out and the other two
    // are counted.
    const cli::CheckReport a = report("a", {{"x", 1, 0x100, 16}, {"y", 2, 0x200, 16}});
    const cli::CheckReport b = report("b", {{"p", 1, 0x104, 4}, {"q", 2, 0x108, 4},
                                            {"r", 3, 0x1fc, 8}});
    const std::vector<OverlapNote> notes = symbol_overlap_notes({&a, &b});
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].problem.text.ends_with(
        "refused at load (and 2 more overlapping range(s) with b)"))
        << notes[0].problem.text;
}

// All three ranges overlap each other, so three plugins give three pairs, ordered by the first
// plugin and then by the second.
TEST(OverlapNotes, PairsInLoadOrder) {
    const cli::CheckReport one = report("one", {{"s", 1, 0x100, 16}});
    const cli::CheckReport two = report("two", {{"s", 1, 0x104, 16}});
    const cli::CheckReport three = report("three", {{"s", 1, 0x108, 16}});
    const std::vector<OverlapNote> notes = symbol_overlap_notes({&one, &two, &three});
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].plugin + ">" + notes[0].other_plugin, "one>two");
    EXPECT_EQ(notes[1].plugin + ">" + notes[1].other_plugin, "one>three");
    EXPECT_EQ(notes[2].plugin + ">" + notes[2].other_plugin, "two>three");
}

TEST(OverlapNotes, SumsWrapAsTheLoaderComputesThem) {
    // 0xFFFFFFF8 + 16 wraps to 8: in 32-bit arithmetic the range ends before it starts.
    const cli::CheckReport a = report("a", {{"s", 1, 0xFFFFFFF8u, 16}});
    // This range wraps as well: 0xFFFFFFFC + 4 is 0.
    const cli::CheckReport b = report("b", {{"t", 1, 0xFFFFFFFCu, 4}});
    EXPECT_TRUE(symbol_overlap_notes({&a, &b}).empty());
}

}  // namespace
}  // namespace trevn::manager
