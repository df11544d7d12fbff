#pragma once
// Korean particles after a word known only when a text is filled in: a template writes the
// pair hedged, as "{0}을(를)", and the text gets the one form that fits the sound the word
// before it ends with.
#include <string>
#include <string_view>

namespace trevn {

// Every hedged particle of a filled-in Korean text ("을(를)", "를(을)", "이(가)", "가(이)",
// "은(는)", "는(은)", "과(와)", "와(과)", "(으)로") replaced by the form that fits the
// character before it: a Hangul syllable by its final consonant, a digit by its Korean
// reading, a Latin letter by its English letter name (l, m, n and r end in a consonant);
// quotes, brackets and blanks between the word and the particle are looked through. A
// particle with no word before it keeps the form after a vowel.
std::string fit_korean_particles(std::string_view text);

}  // namespace trevn
