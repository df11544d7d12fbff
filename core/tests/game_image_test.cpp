/*
 * Checks that a game image starts out as an unidentified eu4.exe, and that identify_game_image
 * joins the PE sections it parses from a reader with the build or unknown reason its caller passes
 * in.
 */
#include "core/image/game_image.h"

#include <gtest/gtest.h>

#include "core/tests/pe_builder.h"

namespace trevn {
namespace {

TEST(GameImage, StartsAsAnUnknownEu4Exe) {
    const GameImage image;
    EXPECT_EQ(image.reader, nullptr);
    EXPECT_EQ(image.unknown_reason, i18n::coded_message("build_unknown"));
    EXPECT_EQ(image.exe_name, "eu4.exe");
    EXPECT_EQ(image.sha256, "");
}

TEST(IdentifyGameImage, JoinsSectionsWithTheBuild) {
    test::PeBuilder pe;
    pe.sections.push_back({".text", 0x1000, 0x10, 0x60000020, {}});
    BufferImageReader reader(pe.memory(), pe.image_base);
    const GameImage known = identify_game_image(&reader, "eu4-test", i18n::Message{});
    EXPECT_EQ(known.reader, &reader);
    ASSERT_TRUE(known.sections);
    EXPECT_EQ(known.sections->sections.size(), 1u);
    EXPECT_EQ(known.section_error, "");
    EXPECT_STREQ(known.build, "eu4-test");
    EXPECT_TRUE(known.unknown_reason.empty());

    // Three bytes cannot hold a PE header, so sections stays unset and section_error says why. The
    // caller's reason still comes through, and exe_name keeps its default.
    BufferImageReader garbage({1, 2, 3}, 0);
    const GameImage unknown =
        identify_game_image(&garbage, nullptr, i18n::coded_message("build_unknown"));
    EXPECT_FALSE(unknown.sections);
    EXPECT_EQ(unknown.section_error, "not a 64-bit PE image");
    EXPECT_EQ(unknown.build, nullptr);
    EXPECT_EQ(unknown.unknown_reason, i18n::coded_message("build_unknown"));
    EXPECT_EQ(unknown.exe_name, "eu4.exe");
}

}  // namespace
}  // namespace trevn
