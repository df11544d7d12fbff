#include "plugins/common/game_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace trevn::kit {
namespace {

// A game string as the game lays it out: the text inline up to 15 bytes, else behind a pointer
// with a capacity of 16 or more.
TEST(GameString, ReadsTheTextInPlaceInBothLayouts) {
    GameString inline_string{};
    std::memcpy(inline_string.inline_text, "error.log", 9);
    inline_string.length = 9;
    inline_string.capacity = 15;
    EXPECT_EQ(game_string_view(&inline_string), "error.log");

    const std::string long_text = "C:/Users/player/Documents/logs/error.log";
    GameString heap_string{};
    heap_string.pointer = long_text.c_str();
    heap_string.length = long_text.size();
    heap_string.capacity = 47;
    EXPECT_EQ(game_string_view(&heap_string).data(), long_text.c_str());
    EXPECT_EQ(game_string_view(&heap_string), long_text);

    // Capacity 15 means inline even when the first bytes would make a pointer.
    inline_string.capacity = 16;
    inline_string.pointer = nullptr;
    EXPECT_EQ(game_string_view(&inline_string), "");
    EXPECT_EQ(game_string_view(static_cast<const void*>(nullptr)), "");
}

TEST(GameString, TheBuilderPicksTheLayoutTheGameExpects) {
    struct Case {
        std::string text;
        bool inline_text;
    };
    for (const Case& c : {Case{"", true}, Case{"15 bytes of txt", true},
                          Case{"sixteen bytes!!!", false}, Case{std::string(5000, 'x'), false}}) {
        SCOPED_TRACE(c.text.size());
        const GameStringBuilder built(c.text);
        const GameString* string = built.get();
        EXPECT_EQ(string->length, c.text.size());
        EXPECT_EQ(string->capacity <= kGameStringInlineCapacity, c.inline_text);
        if (!c.inline_text) {
            EXPECT_GE(string->capacity, 16u);
        }
        const std::string_view seen = game_string_view(string);
        EXPECT_EQ(seen, c.text);
        EXPECT_EQ(seen.data()[seen.size()], '\0');  // game code may read it as a C text
    }
}

}  // namespace
}  // namespace trevn::kit
