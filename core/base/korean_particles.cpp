#include "core/base/korean_particles.h"

#include <array>

namespace trevn {
namespace {

constexpr std::uint8_t kVowel = 0;
constexpr std::uint8_t kRieul = 1;
constexpr std::uint8_t kConsonant = 2;

struct Hedge {
    std::string_view written;
    std::string_view after_consonant;  // also after ㄹ, except for (으)로
    std::string_view after_vowel;
};

constexpr std::array<Hedge, 10> kHedges = {{
    {"을(를)", "을", "를"},
    {"를(을)", "을", "를"},
    {"이(가)", "이", "가"},
    {"가(이)", "이", "가"},
    {"은(는)", "은", "는"},
    {"는(은)", "은", "는"},
    {"과(와)", "과", "와"},
    {"와(과)", "과", "와"},
    {"(으)로", "으로", "로"},
    {"(이)라고", "이라고", "라고"},
}};

// The code point starting at `at` of UTF-8 text and its length in bytes; a byte that starts
// no well-formed sequence is one U+FFFD, so any bytes are read in one pass.
char32_t code_point_at(std::string_view text, std::size_t at, std::size_t& length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    length = 1;
    if (lead < 0x80) return lead;
    std::size_t need = 0;
    char32_t c = 0;
    if ((lead & 0xE0) == 0xC0) {
        need = 1;
        c = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        need = 2;
        c = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        need = 3;
        c = lead & 0x07u;
    } else {
        return 0xFFFD;
    }
    if (at + need >= text.size()) return 0xFFFD;
    for (std::size_t i = 1; i <= need; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (byte(at + i) & 0x3Fu);
    }
    length = need + 1;
    return c;
}

bool looked_through(char32_t c) {
    switch (c) {
        case U' ':
        case U'\'':
        case U'"':
        case U']':
        case U'}':
        case U'>':
        case U'\u2019':
        case U'\u201D':
        case U'\u300D':
        case U'\u300F':
            return true;
        default:
            return false;
    }
}

bool is_vowel_letter(char c) {
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
}

// A letter read by its name: 엘, 알 end in ㄹ; 엠, 엔 in another consonant; the rest in a vowel.
std::uint8_t letter_name_sound(char c) {
    if (c == 'l' || c == 'r') return kRieul;
    if (c == 'm' || c == 'n') return kConsonant;
    return kVowel;
}

// The sound a Latin word ends with as a Korean reader says it, from its last three letters
// (`q`, `p`, `c`, newest last; 0 where the word is shorter).
std::uint8_t word_sound(char q, char p, char c) {
    switch (c) {
        case 'l':
            return kRieul;  // 모델, 파일
        case 'm':
        case 'n':
            return kConsonant;  // 게임, 플러그인
        case 'g':
            return p == 'n' ? kConsonant : kVowel;  // 미싱, but 로그
        case 'e':
            if (p == 'm' || p == 'n') return kConsonant;  // 게임, 라인
            if (p == 'l') return kRieul;                  // 파일, 샘플
            return kVowel;                                // 모드, 코어
        case 'k':
            // 팩, 북 after a vowel or "ck"; 데스크, 링크 after another consonant.
            return p == 'c' || is_vowel_letter(p) ? kConsonant : kVowel;
        case 'b':
        case 'c':
        case 'p':
        case 't':
            // A short vowel closes the syllable (맵, 웹, 맥, 셋); a long one or a consonant
            // before it gives a syllable of its own (루프, 부트, 헬프, 테스트), except "out".
            if (!is_vowel_letter(p)) return kVowel;
            if (!is_vowel_letter(q)) return kConsonant;
            return q == 'o' && p == 'u' && c == 't' ? kConsonant : kVowel;
        default:
            return kVowel;  // 서버, 모드, 박스, 메시, 키
    }
}

// A digit's Korean reading: 영 일 이 삼 사 오 육 칠 팔 구.
constexpr std::uint8_t kDigitSounds[] = {kConsonant, kRieul,     kVowel, kConsonant, kVowel,
                                         kVowel,     kConsonant, kRieul, kRieul,     kVowel};

std::uint8_t hangul_sound(char32_t c) {
    const std::uint32_t final_consonant = (c - 0xAC00) % 28;
    if (final_consonant == 0) return kVowel;
    return final_consonant == 8 ? kRieul : kConsonant;  // 8: ㄹ
}

std::uint8_t packed(const KoreanEnding& e) {
    return static_cast<std::uint8_t>(e.sound | (e.decided ? 4 : 0));
}

void break_runs(KoreanEnding& e) {
    e.letter_run = 0;
    e.capitals = true;
    e.zeros = 0;
    e.nonzero = false;
    e.fraction = false;
    e.dot_after_digit = false;
}

void write_letter(KoreanEnding& e, char32_t c) {
    e.zeros = 0;
    e.nonzero = false;
    e.fraction = false;
    e.dot_after_digit = false;
    const bool capital = c >= U'A' && c <= U'Z';
    const char lower = static_cast<char>(capital ? c + (U'a' - U'A') : c);
    if (e.letter_run == 0) {
        e.letters[0] = e.letters[1] = 0;
        e.capitals = true;
    }
    e.letters[0] = e.letters[1];
    e.letters[1] = e.letters[2];
    e.letters[2] = lower;
    if (e.letter_run < 255) ++e.letter_run;
    e.capitals = e.capitals && capital;
    // A lone letter and a word in capitals (DLL, CPU) are read letter by letter.
    e.sound = e.letter_run == 1 || e.capitals ? letter_name_sound(lower)
                                              : word_sound(e.letters[0], e.letters[1], lower);
    e.decided = true;
}

void write_digit(KoreanEnding& e, char32_t c) {
    const bool in_run = e.zeros > 0 || e.nonzero;
    if (!in_run) e.fraction = e.dot_after_digit;
    e.letter_run = 0;
    e.capitals = true;
    e.dot_after_digit = false;
    const int digit = static_cast<int>(c - U'0');
    if (digit != 0) {
        e.nonzero = true;
        e.zeros = 0;
        e.sound = kDigitSounds[digit];
    } else {
        if (e.zeros < 255) ++e.zeros;
        // A round number ends in its unit: 십, 백, 천, 만, 억 and 경 in a consonant, 조 in a
        // vowel; digits after a decimal point, and zeros alone, are read one by one (영).
        const bool round = e.nonzero && !e.fraction;
        e.sound = round && e.zeros >= 12 && e.zeros <= 15 ? kVowel : kConsonant;
    }
    e.decided = true;
}

void write_code_point(KoreanEnding& e, char32_t c) {
    if (looked_through(c)) {
        break_runs(e);
        return;
    }
    if (c == U'(' || c == U'\uFF08') {
        (c == U'(' ? e.before_round : e.before_full).push_back(packed(e));
        break_runs(e);
        e.sound = kVowel;
        e.decided = true;
        return;
    }
    if (c == U')' || c == U'\uFF09') {
        // A closed aside gives back the sound before it; an unmatched bracket is looked through.
        std::vector<std::uint8_t>& open = c == U')' ? e.before_round : e.before_full;
        if (!open.empty()) {
            e.sound = open.back() & 3;
            e.decided = (open.back() & 4) != 0;
            open.pop_back();
        }
        break_runs(e);
        return;
    }
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) {
        write_letter(e, c);
        return;
    }
    if (c >= U'0' && c <= U'9') {
        write_digit(e, c);
        return;
    }
    const bool dot_after_digit = c == U'.' && (e.zeros > 0 || e.nonzero);
    break_runs(e);
    e.dot_after_digit = dot_after_digit;
    e.sound = c >= 0xAC00 && c <= 0xD7A3 ? hangul_sound(c) : kVowel;
    e.decided = true;
}

void write_text(KoreanEnding& e, std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 1;
        write_code_point(e, code_point_at(text, at, length));
        at += length;
    }
}

const Hedge* hedge_at(std::string_view text, std::size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead != '(' && (lead < 0xEA || lead > 0xED)) return nullptr;  // Hangul syllables' leads
    for (const Hedge& hedge : kHedges) {
        if (text.substr(at, hedge.written.size()) == hedge.written) return &hedge;
    }
    return nullptr;
}

}  // namespace

void append_korean_template(std::string& out, KoreanEnding& ending, std::string_view text) {
    out.reserve(out.size() + text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (const Hedge* hedge = hedge_at(text, at)) {
            const bool ro = hedge->written == "(으)로";
            const bool consonant = ending.sound == kConsonant || (ending.sound == kRieul && !ro);
            const std::string_view form = consonant ? hedge->after_consonant : hedge->after_vowel;
            out += form;
            write_text(ending, form);
            at += hedge->written.size();
            continue;
        }
        std::size_t length = 1;
        const char32_t c = code_point_at(text, at, length);
        out.append(text.substr(at, length));
        write_code_point(ending, c);
        at += length;
    }
}

void append_korean_argument(std::string& out, KoreanEnding& ending, std::string_view argument) {
    out += argument;
    // Read on its own: its brackets close only its own asides, never the template's.
    KoreanEnding own;
    write_text(own, argument);
    break_runs(ending);
    if (!own.decided) return;
    ending.sound = own.sound;
    ending.decided = true;
}

std::string fit_korean_particles(std::string_view text) {
    std::string out;
    KoreanEnding ending;
    append_korean_template(out, ending, text);
    return out;
}

}  // namespace trevn
