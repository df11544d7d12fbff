// Records what the file system under the tests does, so that tests which need real Windows
// behaviour can tell a missing behaviour from a fault. Under Wine the expectations are
// Wine 8's answers: when a Wine update changes one, the test that fails says which skips
// to revisit.
#include "core/tests/wine_fs_probe.h"

#include <gtest/gtest.h>

namespace {

using trevn::test::fs_probe;

TEST(WineFsProbe, DirectorySymbolicLinks) {
    const auto& probe = fs_probe();
    if (probe.under_wine) {
        // Wine answers true without making anything.
        EXPECT_EQ(probe.symlink_error, 0u);
        EXPECT_FALSE(probe.symlink_exists);
    } else if (probe.symlink_error == 0) {
        EXPECT_TRUE(probe.symlink_exists);
        EXPECT_TRUE(probe.symlink_is_reparse);
    } else {
        // Without developer mode or the privilege, Windows refuses.
        EXPECT_EQ(probe.symlink_error, static_cast<std::uint32_t>(ERROR_PRIVILEGE_NOT_HELD));
    }
}

TEST(WineFsProbe, Junctions) {
    const auto& probe = fs_probe();
    if (probe.under_wine) {
        EXPECT_EQ(probe.junction_error, static_cast<std::uint32_t>(ERROR_NOT_SUPPORTED));
    } else {
        EXPECT_EQ(probe.junction_error, 0u);
        EXPECT_TRUE(probe.junction_is_reparse);
        EXPECT_TRUE(probe.junction_tag_in_find_data);
    }
}

TEST(WineFsProbe, UnixSymbolicLinks) {
    const auto& probe = fs_probe();
    if (!probe.under_wine) GTEST_SKIP() << "Unix links exist only under Wine";
    ASSERT_TRUE(probe.unix_symlink_made);
    // Seen as a reparse point, but without a tag: code that asks for the tag must treat 0 as
    // a link.
    EXPECT_TRUE(probe.unix_symlink_is_reparse);
    EXPECT_EQ(probe.unix_symlink_tag, 0u);
    // Removing the link removes the (empty) folder it points to.
    EXPECT_TRUE(probe.unix_symlink_removal_hits_target);
    // A link to a file cannot be told from the file, and deleting it deletes the file.
    EXPECT_TRUE(probe.unix_file_symlink_is_plain);
    EXPECT_TRUE(probe.unix_file_symlink_delete_hits_target);
}

TEST(WineFsProbe, ReplacingMoves) {
    const auto& probe = fs_probe();
    if (probe.under_wine) {
        EXPECT_EQ(probe.move_over_read_only, 0u);  // Wine replaces a read-only file
    } else {
        EXPECT_EQ(probe.move_over_read_only, static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
    }
    // A file held open without delete sharing is not replaced anywhere.
    EXPECT_EQ(probe.move_over_open, static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
    // Wine has no POSIX rename, and its classic rename refuses a target that is open at all.
    if (probe.under_wine) {
        EXPECT_EQ(probe.replace_over_reader, static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
    }
}

TEST(WineFsProbe, CreationTimes) {
    const auto& probe = fs_probe();
    // Wine keeps no creation time: it reports the last-write time and ignores a new one.
    EXPECT_EQ(probe.creation_time_set, !probe.under_wine);
}

}  // namespace
