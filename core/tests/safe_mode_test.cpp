/*
 * Checks how StartMarker keeps a count of unfinished starts in a small text file, and when that
 * count turns on safe mode. A test calls begin with a path in a fresh TempFolder, then on_ready,
 * on_exit or nothing, where nothing stands for a killed process. It then looks at the returned
 * count and flag, at armed, and at what is left in the file. A last test covers which plugin ids
 * safe mode keeps.
 */
#include "core/plan/safe_mode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/tests/temp_folder.h"

namespace {

using trevn::StartMarker;
using trevn::UnfinishedStarts;
using trevn::test::TempFolder;

std::filesystem::path marker_path(const TempFolder& temp) {
    return temp / L"data" / L"trevn" / L"unfinished-starts.txt";
}

TEST(StartMarker, ReadsTheCountFromTheFile) {
    struct Case {
        const char* content;
        uint32_t count;
        bool safe_mode;
    };
    // Digits count from the first byte up to the first other character, so 12abc gives 12 while a
    // leading newline gives 0. Two is the lowest count that turns on safe mode, and larger numbers
    // are capped at 1000.
    const Case cases[] = {
        {"3\n", 3, true},
        {"0001", 1, false},
        {"12abc", 12, true},
        {"abc", 0, false},
        {"", 0, false},
        {"1\n", 1, false},
        {"2", 2, true},
        {"1000\n", 1000, true},
        {"5000", 1000, true},
        {"999999999999999", 1000, true},  // fills the 15 bytes read; must not wrap around
        {"\n7", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        TempFolder temp;
        temp.write(L"data/trevn/unfinished-starts.txt", c.content);
        StartMarker marker;
        const UnfinishedStarts starts = marker.begin(marker_path(temp));
        EXPECT_EQ(starts.count, c.count);
        EXPECT_EQ(starts.safe_mode, c.safe_mode);
        // Safe mode leaves the marker unarmed: its file is already gone, so there is nothing to
        // clear or restore later.
        EXPECT_EQ(marker.armed.load(), !c.safe_mode);
        const std::optional<std::string> after = TempFolder::read(marker_path(temp));
        if (c.safe_mode) {
            EXPECT_FALSE(after.has_value()) << "a safe-mode start clears the count";
        } else {
            // A normal start stores its count plus one inside begin, so 0001 is rewritten as 2 and
            // empty content as 1.
            EXPECT_EQ(after, std::to_string(c.count + 1) + "\n");
        }
    }
}

TEST(StartMarker, MissingFolderIsCreatedAndCountsFromZero) {
    TempFolder temp;
    StartMarker marker;
    const UnfinishedStarts starts = marker.begin(marker_path(temp));
    EXPECT_EQ(starts.count, 0u);
    EXPECT_FALSE(starts.safe_mode);
    EXPECT_EQ(TempFolder::read(marker_path(temp)), "1\n");
}

// How one start ends, and what the file holds afterwards.
TEST(StartMarker, StateAcrossTheEndsOfAStart) {
    // ready_after_report passes true to on_ready, which disarms the marker but leaves the raised
    // count in place. In the two double endings the first call wins and the second finds the
    // marker unarmed.
    enum class End { killed, ready, ready_after_report, exit, ready_then_exit, exit_then_ready };
    struct Case {
        const char* name;
        std::optional<std::string> before;  // none: no file
        End end;
        std::optional<std::string> after;
    };
    // From 1, begin writes 2; on_ready(false) then deletes the file, on_exit puts 1 back, and a
    // kill leaves 2. From 2 up, begin has already deleted the file, and no ending brings it back.
    const Case cases[] = {
        {"first start killed", std::nullopt, End::killed, "1\n"},
        {"second start killed", "1\n", End::killed, "2\n"},
        {"ready clears", "1\n", End::ready, std::nullopt},
        {"ready with no earlier count", std::nullopt, End::ready, std::nullopt},
        {"a crash report before ready still counts", "1\n", End::ready_after_report, "2\n"},
        {"clean exit before ready restores", "1\n", End::exit, "1\n"},
        {"clean exit restores zero by deleting", std::nullopt, End::exit, std::nullopt},
        {"exit after ready changes nothing", "1\n", End::ready_then_exit, std::nullopt},
        {"ready after exit changes nothing", "1\n", End::exit_then_ready, "1\n"},
        {"safe mode killed", "2\n", End::killed, std::nullopt},
        {"safe mode ready", "2\n", End::ready_after_report, std::nullopt},
        {"safe mode exit does not restore", "5\n", End::exit, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        if (c.before) temp.write(L"data/trevn/unfinished-starts.txt", *c.before);
        StartMarker marker;
        marker.begin(marker_path(temp));
        switch (c.end) {
            case End::killed:
                break;
            case End::ready:
                marker.on_ready(false);
                break;
            case End::ready_after_report:
                marker.on_ready(true);
                break;
            case End::exit:
                marker.on_exit();
                break;
            case End::ready_then_exit:
                marker.on_ready(false);
                marker.on_exit();
                break;
            case End::exit_then_ready:
                marker.on_exit();
                marker.on_ready(false);
                break;
        }
        // Only a killed normal start is still armed when it ends.
        if (c.end != End::killed) {
            EXPECT_FALSE(marker.armed.load());
        }
        EXPECT_EQ(TempFolder::read(marker_path(temp)), c.after);
    }
}

TEST(StartMarker, TwoKilledStartsGiveOneSafeModeStartThenAllPluginsAgain) {
    TempFolder temp;
    // The counts read are 0, 1, 2 and 0: the third start reaches the threshold and deletes the
    // file, so the fourth begins afresh.
    const std::vector<bool> expected_safe = {false, false, true, false};
    for (size_t start = 0; start < expected_safe.size(); ++start) {
        SCOPED_TRACE(start);
        StartMarker marker;  // each start is a new process; every one is killed before ready
        EXPECT_EQ(marker.begin(marker_path(temp)).safe_mode, expected_safe[start]);
    }
    // The safe-mode start crashed too, yet the fourth start counted from zero.
    EXPECT_EQ(TempFolder::read(marker_path(temp)), "1\n");
}

TEST(StartMarker, WriteFailuresAreIgnored) {
    TempFolder temp;
    // A folder where the file should be: neither reading, writing nor deleting works.
    std::filesystem::create_directories(marker_path(temp));
    StartMarker marker;
    const UnfinishedStarts starts = marker.begin(marker_path(temp));
    EXPECT_EQ(starts.count, 0u);
    // The folder is empty, so std::filesystem::remove would succeed on it; the check below makes
    // sure on_exit leaves it standing.
    marker.on_exit();
    EXPECT_TRUE(std::filesystem::is_directory(marker_path(temp)));
}

// The marker is written as a new file: a file linked at its name is not written through.
TEST(StartMarker, AFileLinkedAtTheMarkersNameKeepsItsBytes) {
    TempFolder temp;
    // Starts with 1 so that begin reads a valid count through the link and goes on to write 2. An
    // in-place write would change these bytes too, since both names share one file.
    const auto target = temp.write(L"elsewhere/precious.txt", "1\nprecious");
    std::filesystem::create_directories(marker_path(temp).parent_path());
    ASSERT_TRUE(CreateHardLinkW(marker_path(temp).c_str(), target.c_str(), nullptr))
        << GetLastError();
    StartMarker marker;
    EXPECT_EQ(marker.begin(marker_path(temp)).count, 1u);
    EXPECT_EQ(TempFolder::read(marker_path(temp)), "2\n");
    EXPECT_EQ(TempFolder::read(target), "1\nprecious");
}

TEST(SafeMode, KeepsOnlyTheGameAndOverlayPlugins) {
    EXPECT_TRUE(trevn::kept_in_safe_mode("trevn-game"));
    EXPECT_TRUE(trevn::kept_in_safe_mode("trevn-overlay"));
    // The id has to match in full and in case: a prefix, a trailing space, an extra letter or an
    // empty id is refused.
    for (const char* id : {"trevn", "trevn-Game", "trevn-game ", "trevn-overlays", ""}) {
        EXPECT_FALSE(trevn::kept_in_safe_mode(id)) << id;
    }
}

}  // namespace
