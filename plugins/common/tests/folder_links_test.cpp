/*
 * Checks is_link_entry against a table of attribute and reparse-tag pairs as a Windows folder
 * listing reports them. The tag counts only when the reparse attribute is set. Symbolic links and
 * junctions carry the name-surrogate bit 0x20000000 in their tags; the last two tags lack it, so
 * those folders count as ordinary ones although they are reparse points.
 */
#include "plugins/common/folder_links.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace trevn::kit {
namespace {

TEST(FolderLinks, LinksAreTheNameSurrogatesAndUntaggedReparsePoints) {
    constexpr std::uint32_t kFolder = FILE_ATTRIBUTE_DIRECTORY;
    constexpr std::uint32_t kReparse = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    struct Case {
        const char* what;
        std::uint32_t attributes;
        std::uint32_t tag;
        bool link;
    };
    const Case cases[] = {
        {"a plain folder", kFolder, 0, false},
        // dwReserved0 means nothing without the reparse attribute.
        {"a plain folder with a stale tag field", kFolder, IO_REPARSE_TAG_SYMLINK, false},
        {"a symbolic link", kReparse, IO_REPARSE_TAG_SYMLINK, true},
        {"a junction", kReparse, IO_REPARSE_TAG_MOUNT_POINT, true},
        {"a Unix link under Wine", kReparse, 0, true},
        {"a cloud-sync placeholder", kReparse, 0x9000101A, false},
        {"a deduplicated folder", kReparse, 0x80000013, false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_link_entry(c.attributes, c.tag), c.link) << c.what;
}

}  // namespace
}  // namespace trevn::kit
