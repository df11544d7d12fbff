#pragma once
// The game's strings as plugins meet them: the platform's standard string layout of the game's
// compiler, which is not the layout of this project's std::string. Plugins read game strings
// in place and hand game functions that only read a string one of their own in this layout;
// a std::string never crosses into game code.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace trevn::kit {

// 16 bytes of inline text or a pointer to the text, then the length and the capacity (both
// without the NUL). The text is inline while the capacity is at most 15.
struct GameString {
    union {
        char inline_text[16];
        const char* pointer;
    };
    std::uint64_t length;
    std::uint64_t capacity;
};
static_assert(sizeof(GameString) == 32 && offsetof(GameString, length) == 16 &&
                  offsetof(GameString, capacity) == 24,
              "the game's string layout");

inline constexpr std::uint64_t kGameStringInlineCapacity = 15;

// The text of a game string, read in place (no copy); empty for a null string or a null text
// pointer. The view lives as long as the game keeps the string unchanged.
inline std::string_view game_string_view(const GameString* string) noexcept {
    if (string == nullptr) return {};
    const char* text =
        string->capacity > kGameStringInlineCapacity ? string->pointer : string->inline_text;
    if (text == nullptr) return {};
    return {text, static_cast<std::size_t>(string->length)};
}
inline std::string_view game_string_view(const void* string) noexcept {
    return game_string_view(static_cast<const GameString*>(string));
}

// A game string of the plugin's own, for game functions that only read it: the text (a copy,
// NUL-terminated) lives inside the builder, so the builder must outlive the call. It is not
// copied or moved, as an inline text's record points at itself in the game's eyes.
class GameStringBuilder {
public:
    explicit GameStringBuilder(std::string_view text);
    GameStringBuilder(const GameStringBuilder&) = delete;
    GameStringBuilder& operator=(const GameStringBuilder&) = delete;

    const GameString* get() const noexcept { return &string_; }

private:
    GameString string_{};
    std::unique_ptr<char[]> heap_;
};

}  // namespace trevn::kit
