#include "core/base/korean_particles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/formats/messages.h"
#include "core/tests/thread_time.h"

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
        // 이라고 after any final consonant, ㄹ included; 라고 after a vowel.
        {"GOG에서는 이 버전을 1.37(이)라고 부릅니다", "GOG에서는 이 버전을 1.37이라고 부릅니다"},
        {"판(이)라고", "판이라고"},
        {"파일(이)라고", "파일이라고"},
        {"모드(이)라고", "모드라고"},
        {"Steam(이)라고", "Steam이라고"},
        // Latin words as a Korean reader says them: 맵, 미싱, 로드, 파운드, 매니저, 샘플...
        {"fast-map이(가) 켜져 있습니다", "fast-map이 켜져 있습니다"},
        {"sample-missing이(가) 없습니다", "sample-missing이 없습니다"},
        {"trevn_plugin_load가 not found을(를) 반환했습니다",
         "trevn_plugin_load가 not found를 반환했습니다"},
        {"Trevn이(가) 필요합니다", "Trevn이 필요합니다"},
        {"Manager을(를) TrevnManager.exe(으)로 복사", "Manager를 TrevnManager.exe로 복사"},
        {"version.dll을(를) 옮깁니다", "version.dll을 옮깁니다"},
        {"model(으)로", "model로"},
        {"eu4.exe을(를) 엽니다", "eu4.exe를 엽니다"},
        {"game을(를)", "game을"},
        {"mesh을(를)", "mesh를"},
        {"web(으)로", "web으로"},
        {"setup을(를)", "setup을"},
        {"help을(를)", "help를"},
        {"loop을(를)", "loop를"},
        {"pack을(를)", "pack을"},
        {"desk을(를)", "desk를"},
        {"asset을(를)", "asset을"},
        {"test을(를)", "test를"},
        {"layout을(를)", "layout을"},
        {"server을(를)", "server를"},
        {"log을(를)", "log를"},
        // A lone letter and a word in capitals by the letters' names: 엘, 엠, 피, 알.
        {"DLL(으)로", "DLL로"},
        {"RAM을(를)", "RAM을"},
        {"CPU을(를)", "CPU를"},
        {"HTTP을(를)", "HTTP를"},
        {"키 R(으)로", "키 R로"},
        {"키 M(으)로", "키 M으로"},
        {"키 p을(를)", "키 p를"},
        // Digits by their reading, round numbers by their unit: 일, 이, 삼, 육, 십, 백, 영.
        {"1.37.5(으)로 업데이트", "1.37.5로 업데이트"},
        {"Trevn 1.28.0(으)로 업데이트", "Trevn 1.28.0으로 업데이트"},
        {"236850을(를) 열 수 없습니다", "236850을 열 수 없습니다"},
        {"1이(가)", "1이"},
        {"2이(가)", "2가"},
        {"3이(가)", "3이"},
        {"6(으)로", "6으로"},
        {"7(으)로", "7로"},
        {"10이(가)", "10이"},
        {"100(으)로", "100으로"},
        {"1000000000000이(가)", "1000000000000가"},
        {"0.1000000000000이(가)", "0.1000000000000이"},
        {"C:\\Games\\eu4(으)로", "C:\\Games\\eu4로"},
        // Quotes and brackets between the word and the particle are looked through.
        {"플러그인 'sample-orders'이(가) 필요합니다", "플러그인 'sample-orders'가 필요합니다"},
        {"\"지도\"와(과) 일치하는", "\"지도\"와 일치하는"},
        // A bracketed aside: the particle goes with the word before it.
        {"플러그인 '규칙'(rules)이(가)", "플러그인 '규칙'(rules)이"},
        {"모드 sample(해시 abc)은(는)", "모드 sample(해시 abc)은"},
        {"모드 지도（trevn-map）이(가)", "모드 지도（trevn-map）가"},
        // Nothing before it, unmatched brackets, broken bytes, and a text without hedges.
        {"을(를)", "를"},
        {")))을(를)", ")))를"},
        {"판)))을(를)", "판)))을"},
        {"(((판을(를)", "(((판을"},
        {"\xFF\xC3(으)로", "\xFF\xC3로"},
        {"\xEA\xB0(으)로", "\xEA\xB0로"},
        {"그대로 둡니다", "그대로 둡니다"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fit_korean_particles(c.filled), c.expected) << c.filled;
    }
}

// Only the template's hedges are fitted; an argument is copied byte for byte and read for the
// sound it ends with, with its brackets closing only its own asides.
TEST(KoreanParticles, ArgumentsAreCopiedAndReadForTheirEndingOnly) {
    struct Case {
        const char* templ;
        std::vector<std::string> args;
        const char* expected;
    };
    const Case cases[] = {
        {"{0}을(를) 승인", {"sample-missing"}, "sample-missing을 승인"},
        {"{0}을(를) 승인", {"이(가) 을(를)"}, "이(가) 을(를)을 승인"},
        {"{0}을(를) 승인", {"지도(trevn-map)"}, "지도(trevn-map)를 승인"},
        // An argument with nothing that decides leaves the sound before it.
        {"판{0}을(를)", {")))"}, "판)))을"},
        {"판{0}을(를)", {""}, "판을"},
        {"모드{0}을(를)", {"("}, "모드(를"},
        // The template's aside closes around an argument whatever brackets it holds.
        {"판({0})을(를)", {"a))"}, "판(a)))을"},
        {"모드({0}(((을(를)", {"x"}, "모드(x(((를"},
        // A number argument, the same argument twice, and "{{" with a hedge after it.
        {"{0}(으)로 {1}이(가)", {"1.28.0", "fast-map"}, "1.28.0으로 fast-map이"},
        {"{0}와(과) {0}", {"trevn-game"}, "trevn-game과 trevn-game"},
        {"{{0}을(를)", {"x"}, "{0}을"},
        // A placeholder without its argument stays as written.
        {"{1}을(를)", {"x"}, "{1}을"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(i18n::substitute_in(i18n::Language::korean, c.templ, c.args), c.expected)
            << c.templ;
    }
    // Other languages never touch the text.
    EXPECT_EQ(i18n::substitute_in(i18n::Language::japanese, "{0}을(를)", {"x"}), "x을(를)");
}

// A mod's name is outside text filled in on the render thread, and again every frame: its
// brackets must cost one pass, not a walk back to the start for each of them.
TEST(KoreanParticles, ANameOfClosingBracketsCostsOnePass) {
    const std::string name(20000, ')');
    const std::vector<std::string> args = {name, "x"};
    const double limit = test::linear_limit(name, 2000);
    // Each fit is measured on its own; the loop stops at the first fit over the limit, so
    // that a quadratic fit fails in seconds, not minutes.
    double spent = 0;
    std::string text;
    for (int fit = 0; fit < 10 && spent < limit; ++fit) {
        spent += test::cpu_seconds_of([&] {
            text = i18n::substitute_in(i18n::Language::korean,
                                       "판 {0}을(를) 승인하고 {1}(으)로 옮김", args);
        });
    }
    EXPECT_LT(spent, limit);
    EXPECT_EQ(text, "판 " + name + "을 승인하고 x로 옮김");
    // And no more than a short name costs, per byte.
    const std::vector<std::string> short_args = {"sample", "x"};
    const double short_spent = test::cpu_seconds_of([&] {
        for (int fit = 0; fit < 5000; ++fit) {
            text = i18n::substitute_in(i18n::Language::korean,
                                       "판 {0}을(를) 승인하고 {1}(으)로 옮김", short_args);
        }
    });
    EXPECT_EQ(text, "판 sample을 승인하고 x로 옮김");
    // 5,000 short fits write about as many bytes as ten long ones; a tick of the clock is
    // allowed on top.
    EXPECT_LT(spent, 4 * short_spent + 0.05);
}

}  // namespace
}  // namespace trevn
