#pragma once
// The game's texts as plugins get them: UTF-8, cut only at whole characters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace trevn_game {

// The byte length of the longest prefix of whole, valid UTF-8 characters that fits in
// capacity - 1 bytes (room for a NUL); invalid UTF-8 cuts at its first bad sequence.
size_t utf8_fit(std::string_view text, uint64_t capacity);

// A game text in UTF-8: valid UTF-8 stays as it is; anything else is read as Windows-1252,
// the colour-code sign 0xA7 dropped with the byte after it.
std::string game_text_to_utf8(std::string_view text);

// Whether a name stored by the game is the wanted UTF-8 name: the same bytes, or, for a
// stored name with bytes of 0x80 and above, the same bytes once converted.
bool same_name(std::string_view stored, std::string_view wanted);

}  // namespace trevn_game
