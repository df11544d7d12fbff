#include "core/base/korean_particles.h"

#include <gtest/gtest.h>

namespace trevn {
namespace {

TEST(KoreanParticles, EachHedgeTakesTheFormTheWordBeforeItNeeds) {
    struct Case {
        const char* filled;
        const char* expected;
    };
    const Case cases[] = {
        // Hangul: a final consonant, none, and ㄹ (which takes 로, not 으로).
        {"플러그인을(를) 찾을 수 없습니다", "플러그인을 찾을 수 없습니다"},
        {"모드을(를) 찾을 수 없습니다", "모드를 찾을 수 없습니다"},
        {"파일(으)로 옮김", "파일로 옮김"},
        {"폴더(으)로 옮김", "폴더로 옮김"},
        {"백업(으)로 옮김", "백업으로 옮김"},
        {"규칙이(가) 있습니다", "규칙이 있습니다"},
        {"버전은(는)", "버전은"},
        {"모드와(과) 충돌", "모드와 충돌"},
        {"플러그인과(와) 충돌", "플러그인과 충돌"},
        // Latin words by the name of their last letter, digits by their reading.
        {"trevn_plugin_load가 not found을(를) 반환했습니다",
         "trevn_plugin_load가 not found를 반환했습니다"},
        {"Trevn이(가) 필요합니다", "Trevn이 필요합니다"},
        {"version.dll을(를) 옮깁니다", "version.dll을 옮깁니다"},
        {"eu4.exe을(를) 엽니다", "eu4.exe를 엽니다"},
        {"1.37.5(으)로 업데이트", "1.37.5로 업데이트"},
        {"Trevn 1.28.0(으)로 업데이트", "Trevn 1.28.0으로 업데이트"},
        {"236850을(를) 열 수 없습니다", "236850을 열 수 없습니다"},
        {"C:\\Games\\eu4(으)로", "C:\\Games\\eu4로"},
        // Quotes and brackets between the word and the particle are looked through.
        {"플러그인 'sample-orders'이(가) 필요합니다", "플러그인 'sample-orders'가 필요합니다"},
        {"\"지도\"와(과) 일치하는", "\"지도\"와 일치하는"},
        // A bracketed aside: the particle goes with the word before it.
        {"플러그인 '규칙'(rules)이(가)", "플러그인 '규칙'(rules)이"},
        {"모드 sample(해시 abc)은(는)", "모드 sample(해시 abc)는"},
        // Nothing before it, and a text without hedges.
        {"을(를)", "를"},
        {"그대로 둡니다", "그대로 둡니다"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fit_korean_particles(c.filled), c.expected) << c.filled;
    }
}

}  // namespace
}  // namespace trevn
