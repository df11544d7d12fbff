#pragma once
// Korean particles after a word known only when a text is filled in: a template writes the
// pair hedged, as "{0}을(를)", and the text gets the one form that fits the sound the word
// before it ends with.
//
// Only the template's own hedges are fitted. An argument (a mod's name, a path, a number) is
// copied as it stands and read once for the sound it ends with, so its bytes never change and
// never cost more than one pass, however many brackets or hedge-like pieces it holds.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trevn {

// How the text written so far ends, as the particle after it must agree with. Written
// forwards: each character updates it once, so a whole text costs one pass.
struct KoreanEnding {
    // 0: after a vowel (also when nothing decides it), 1: after ㄹ, 2: after another consonant.
    std::uint8_t sound = 0;
    bool decided = false;  // a character that decides the sound has been written
    // The current run of Latin letters: its last three letters in lower case, newest last,
    // its length (counted up to 255) and whether every letter of it is a capital.
    char letters[3] = {0, 0, 0};
    std::uint8_t letter_run = 0;
    bool capitals = true;
    // The current run of digits: its trailing zeros (counted up to 255), whether it holds
    // another digit, and whether it follows a decimal point (then read digit by digit).
    std::uint8_t zeros = 0;
    bool nonzero = false;
    bool fraction = false;
    bool dot_after_digit = false;
    // The sound before each open bracket not yet closed, "(" and "（" apart: a particle after
    // a bracketed aside goes with the word before the aside, "지도(trevn-map)가".
    std::vector<std::uint8_t> before_round;
    std::vector<std::uint8_t> before_full;
};

// Appends template text: every hedged particle ("을(를)", "를(을)", "이(가)", "가(이)",
// "은(는)", "는(은)", "과(와)", "와(과)", "(으)로", "(이)라고") becomes the form that fits how
// the text before it ends: a Hangul syllable by its final consonant; a digit by its Korean
// reading, a round number by its unit (10 십, 100 백); a Latin word as a Korean reader says
// it ("map" 맵, "missing" 미싱, "sample" 샘플, "server" 서버), a lone letter or a word in
// capitals by the letters' names (엘, 엠, 엔, 알). Quotes, blanks and closing brackets
// between the word and the particle are looked through; with nothing before it, a particle
// takes the form after a vowel.
void append_korean_template(std::string& out, KoreanEnding& ending, std::string_view text);

// Appends an argument unchanged; the text after it continues from the sound the argument
// ends with, or from before it when nothing in it decides a sound.
void append_korean_argument(std::string& out, KoreanEnding& ending, std::string_view argument);

// A whole text fitted as template text.
std::string fit_korean_particles(std::string_view text);

}  // namespace trevn
