#include "core/base/korean_particles.h"

#include <array>
#include <cstdint>
#include <optional>

namespace trevn {
namespace {

// How the word before a particle ends.
enum class Ending { vowel, rieul, consonant };

struct Hedge {
    std::string_view written;
    std::string_view after_consonant;  // also after ㄹ, except for (으)로
    std::string_view after_vowel;
};

constexpr std::array<Hedge, 9> kHedges = {{
    {"을(를)", "을", "를"},
    {"를(을)", "을", "를"},
    {"이(가)", "이", "가"},
    {"가(이)", "이", "가"},
    {"은(는)", "은", "는"},
    {"는(은)", "은", "는"},
    {"과(와)", "과", "와"},
    {"와(과)", "과", "와"},
    {"(으)로", "으로", "로"},
}};

// The code point ending at `end` (exclusive) of UTF-8 text, and where it starts.
char32_t code_point_before(std::string_view text, std::size_t end, std::size_t& start) {
    start = end;
    if (end == 0) return 0;
    std::size_t at = end - 1;
    while (at > 0 && end - at < 4 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    start = at;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const std::size_t length = end - at;
    if (lead < 0x80) return lead;
    if ((lead & 0xE0) == 0xC0 && length == 2) return ((lead & 0x1Fu) << 6) | (byte(at + 1) & 0x3Fu);
    if ((lead & 0xF0) == 0xE0 && length == 3) {
        return ((lead & 0x0Fu) << 12) | ((byte(at + 1) & 0x3Fu) << 6) | (byte(at + 2) & 0x3Fu);
    }
    if ((lead & 0xF8) == 0xF0 && length == 4) {
        return ((lead & 0x07u) << 18) | ((byte(at + 1) & 0x3Fu) << 12) |
               ((byte(at + 2) & 0x3Fu) << 6) | (byte(at + 3) & 0x3Fu);
    }
    return 0xFFFD;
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

// The opening bracket of a closing one; 0 for other characters. A particle after a bracketed
// aside goes with the word before the aside: "지도(trevn-map)가".
char32_t opening_of(char32_t c) {
    return c == U')' ? U'(' : c == U'\uFF09' ? U'\uFF08' : 0;
}

std::optional<Ending> ending_of(char32_t c) {
    if (c >= 0xAC00 && c <= 0xD7A3) {
        const std::uint32_t final_consonant = (c - 0xAC00) % 28;
        if (final_consonant == 0) return Ending::vowel;
        return final_consonant == 8 ? Ending::rieul : Ending::consonant;  // 8: ㄹ
    }
    if (c >= U'0' && c <= U'9') {
        // 영 일 이 삼 사 오 육 칠 팔 구
        constexpr Ending kDigits[] = {
            Ending::consonant, Ending::rieul,     Ending::vowel, Ending::consonant, Ending::vowel,
            Ending::vowel,     Ending::consonant, Ending::rieul, Ending::rieul,     Ending::vowel};
        return kDigits[c - U'0'];
    }
    if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
    if (c >= U'a' && c <= U'z') {
        // The letters' English names as Korean reads them: 엘, 엠, 엔, 알.
        if (c == U'l' || c == U'r') return Ending::rieul;
        if (c == U'm' || c == U'n') return Ending::consonant;
        return Ending::vowel;
    }
    return std::nullopt;
}

}  // namespace

std::string fit_korean_particles(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Hedge* found = nullptr;
        for (const Hedge& hedge : kHedges) {
            if (text.substr(at, hedge.written.size()) == hedge.written) {
                found = &hedge;
                break;
            }
        }
        if (found == nullptr) {
            out += text[at++];
            continue;
        }
        // The sound of the written text before the particle, as filled in so far.
        Ending ending = Ending::vowel;
        for (std::size_t end = out.size(); end > 0;) {
            std::size_t start = 0;
            const char32_t c = code_point_before(out, end, start);
            if (looked_through(c)) {
                end = start;
                continue;
            }
            if (const char32_t opening = opening_of(c)) {
                // Back to the matching opening bracket; an unmatched one is looked through.
                int depth = 0;
                std::size_t at = end;
                std::size_t before = start;
                while (at > 0) {
                    std::size_t from = 0;
                    const char32_t d = code_point_before(out, at, from);
                    if (d == c) ++depth;
                    if (d == opening && --depth == 0) {
                        before = from;
                        break;
                    }
                    at = from;
                }
                end = before;
                continue;
            }
            ending = ending_of(c).value_or(Ending::vowel);
            break;
        }
        const bool ro = found->written == "(으)로";
        const bool consonant = ending == Ending::consonant || (ending == Ending::rieul && !ro);
        out += consonant ? found->after_consonant : found->after_vowel;
        at += found->written.size();
    }
    return out;
}

}  // namespace trevn
