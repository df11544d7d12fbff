// The shared widgets: line breaking for CJK text and paths, and notice boxes that fit their
// content, drawn in a UI context without a device.
#include "ui/widgets.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/tests/thread_time.h"
#include "ui/style.h"
#include "ui/tests/imgui_harness.h"
#include "ui/tests/program_fonts.h"

namespace trevn::ui {
namespace {

using Starts = std::vector<std::size_t>;

// The SHA-256 of a file, as the benchmark report names an unknown eu4.exe by it.
constexpr const char* kHash = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// The closing brackets and stops, which may hang past a line's edge, two at most.
bool hangs_past_the_edge(char32_t c) {
    static const std::u32string kMarks = U"!),.:;?]}…、。〉》」』】〕〟！），．：；？］｝";
    return kMarks.find(c) != std::u32string::npos;
}

// A line without the closing marks at its end that hang past the edge.
std::string without_hanging_marks(std::string_view line) {
    for (int hung = 0; hung < 2 && !line.empty(); ++hung) {
        std::size_t at = line.size() - 1;
        while (at > 0 && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) --at;
        std::size_t n = 1;
        if (!hangs_past_the_edge(decode_utf8(line, at, n))) break;
        line = line.substr(0, at);
    }
    return std::string(line);
}

class Widgets : public ::testing::Test {
protected:
    test::ImGuiHarness harness;
    ImFont* font() { return ImGui::GetIO().Fonts->Fonts[0]; }
    float advance(const char* text) { return font()->CalcTextSizeA(13.0f, FLT_MAX, 0, text).x; }
};

TEST_F(Widgets, LineStartsOfPlainCases) {
    EXPECT_EQ(line_starts("", 100, font(), 13), Starts{0});
    EXPECT_EQ(line_starts("a\nb", 100, font(), 13), (Starts{0, 2}));
    EXPECT_EQ(line_starts("ab\n", 100, font(), 13), (Starts{0, 3}));
    // A single wide word: the first character of a line is never moved.
    EXPECT_EQ(line_starts("W", 1, font(), 13), Starts{0});
    EXPECT_EQ(line_starts("WW", 1, font(), 13), (Starts{0, 1}));
}

// Texts are read to their last byte and no further: each ends right before a page that may
// not be read.
TEST_F(Widgets, ATextIsReadNoFurtherThanItsEnd) {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    const std::size_t page = system.dwPageSize;
    const auto release = [](void* pages) { VirtualFree(pages, 0, MEM_RELEASE); };
    const std::unique_ptr<void, decltype(release)> pages(
        VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE), release);
    ASSERT_NE(pages, nullptr);
    char* const bytes = static_cast<char*>(pages.get());
    DWORD before = 0;
    ASSERT_TRUE(VirtualProtect(bytes + page, page, PAGE_NOACCESS, &before));
    for (const std::string_view text :
         {"ab\n", "\n", "\xE6\x96\xB0\xE8\xA6\x8F\n", "12 \xE7\xA7\x92\n", "a \xE3"}) {
        char* const at = bytes + page - text.size();
        std::copy(text.begin(), text.end(), at);
        const std::string_view guarded(at, text.size());
        for (const float width : {1.0f, 20.0f, 400.0f}) {
            const Starts starts = line_starts(guarded, width, font(), 13);
            EXPECT_LE(starts.back(), text.size());
            broken_lines(guarded, width, font(), 13);
        }
        widest_piece(guarded, font(), 13);
    }
}

TEST_F(Widgets, PathsBreakAfterABackslash) {
    const std::string path = "C:\\Games\\Europa\\trevn";
    const float width = advance("C:\\Games\\Eur");
    const Starts starts = line_starts(path, width, font(), 13);
    ASSERT_GE(starts.size(), 2u);
    EXPECT_EQ(path[starts[1] - 1], '\\');
    // A run of spaces stays at the end of the line it follows.
    const std::string spaced = "aaaa    bbbb";
    const Starts cut = line_starts(spaced + "\xE3\x80\x82", advance("aaaa  b"), font(), 13);
    ASSERT_GE(cut.size(), 2u);
    EXPECT_EQ(cut[1], 8u);
}

TEST_F(Widgets, JapaneseKeepsItsLineRules) {
    // あ is U+3042; 。 U+3002 and ッ U+30C3 may not begin a line; 「 U+300C may not end one.
    const std::string text =
        "\xE3\x81\x82\xE3\x81\x82\xE3\x80\x82\xE3\x81\x82\xE3\x80\x8C\xE3\x81\x82\xE3\x83\x83"
        "\xE3\x81\x82\xE3\x81\x82";
    // Narrower than three characters, a line may have to be cut anywhere.
    for (int characters = 3; characters <= 6; ++characters) {
        const float width = advance("\xE3\x81\x82") * static_cast<float>(characters) + 0.5f;
        const Starts starts = line_starts(text, width, font(), 13);
        for (std::size_t i = 1; i < starts.size(); ++i) {
            const std::string_view rest = std::string_view(text).substr(starts[i]);
            EXPECT_FALSE(rest.starts_with("\xE3\x80\x82")) << characters;
            EXPECT_FALSE(rest.starts_with("\xE3\x83\x83")) << characters;
            EXPECT_NE(text.substr(starts[i] - 3, 3), "\xE3\x80\x8C") << characters;
        }
    }
}

TEST_F(Widgets, LinesNeverBreakInsideIdsVersionsFileNamesOrBeforeFrenchPunctuation) {
    // The parts that stay whole on one line, as long as the line is not narrower than them.
    struct Case {
        std::string text;
        std::vector<std::string> whole;
    };
    const std::string narrow_space = "\xE2\x80\xAF";  // U+202F
    const Case cases[] = {
        {"Not made for this game's build; it runs on eu4-1.37.5-steam-win64, "
         "eu4-1.37.5.0-gog-win64.",
         {"eu4-1.37.5-steam-win64,", "eu4-1.37.5.0-gog-win64."}},
        {"trevn.toml has enabled = false: no plugins load; trevn/trevn.toml stays.",
         {"trevn.toml", "stays."}},
        {"Trevn 1.27.0 is installed. This Manager carries Trevn 1.28.0-rc.1.",
         {"1.27.0", "1.28.0-rc.1."}},
        {"Download sample-hello-1.0.0.zip (0.1 MB) from github.com/brinmoor/trevn-map?",
         {"sample-hello-1.0.0.zip", "github.com/"}},
        // French: a narrow no-break space, or a plain one, before ": ; ? ! »" and after "«".
        {"version GOG inconnue" + narrow_space + ": Trevn fonctionne avec eu4-1.37.5.2-gog-win64" +
             narrow_space + "; mettez-la à jour" + narrow_space + "!",
         {"inconnue" + narrow_space + ":", "eu4-1.37.5.2-gog-win64" + narrow_space + ";",
          "jour" + narrow_space + "!"}},
        {"EU4 mis à jour ? Le plugin « sample-hello » est-il installé ? Oui !",
         {"jour ?", "« sample-hello »", "installé ?", "Oui !"}},
        // A quoted name, a code in brackets after a word and a number with its unit, in the
        // scripts that break between characters as well as at blanks.
        {"Le plugin fast-map du mod « 大明帝國擴展包 » attend votre approbation.",
         {"« 大明帝國擴展包 »"}},
        {"プラグイン「not found」が見つかりません", {"「not found」"}},
        {"trevn_plugin_load가 코드(not found)를 반환했습니다", {"코드(not found)를"}},
        {"Téléchargement de 12 MB, environ 1,5 s, puis 30 % de plus", {"12 MB,", "1,5 s,", "30 %"}},
        {"共 9 次启动，其中 1 次冷启动", {"9 次", "1 次"}},
        {"Messages : 1 234 567 fois", {"1 234 567"}},
        // Spelled-out units and the French bytes, as the texts write them after a number.
        {"jeweils ohne und mit dem Plugin; insgesamt etwa 10 Starts, etwa 10 Minuten",
         {"10 Minuten"}},
        {"cada uno sin y con el plugin; unos 10 inicios en total, unos 10 minutos", {"10 minutos"}},
        {"ka\xC5\xBC"
         "de bez wtyczki i z ni\xC4\x85; \xC5\x82\xC4\x85"
         "cznie oko\xC5\x82o 10 "
         "uruchomie\xC5\x84, oko\xC5\x82o 10 minut",
         {"10 minut"}},
        {"chacun sans et avec le plugin ; environ 10 d\xC3\xA9marrages en tout, environ 10 minutes",
         {"10 minutes"}},
        {"l'archive d\xC3\xA9"
         "compress\xC3\xA9"
         "e d\xC3\xA9passe 512 Mo, 16 Go de m\xC3\xA9moire "
         "et 3 Ko",
         {"512 Mo,", "16 Go", "3 Ko"}},
        {"Midiendo: 3 de 10 d\xC3\xAD"
         "as, 12 s",
         {"10 d\xC3\xAD"
          "as,",
          "12 s"}},
        // A hash after "SHA-256" is no group of digits of a number: it takes a line of its own
        // rather than be cut.
        {"EU4: unknown build, eu4.exe SHA-256 " + std::string(kHash) + "; Trevn 1.27.0",
         {std::string(kHash) + ";"}},
        {"EU4\xEF\xBC\x9A\xE6\x9C\xAA\xE7\x9F\xA5\xE7\x89\x88\xE6\x9C\xAC\xEF\xBC\x8C"
         "eu4.exe SHA-256 " +
             std::string(kHash) + "\xEF\xBC\x9BTrevn 1.27.0",
         {std::string(kHash) + "\xEF\xBC\x9B"}},
        {"No plugin matches \"Extended Timeline\" with these filters.", {"\"Extended Timeline\""}},
        // A number keeps its unit or counter also after Chinese or Japanese punctuation or a
        // character, and a fraction its slash.
        {"第 3/30 天，12 秒", {"3/30 天", "12 秒"}},
        {"trevn.toml を読み込めません（12 行目）：修正されるまでプラグインは読み込まれません",
         {"（12 行"}},
        {"フォルダー名がプラグイン ID ではありません（[a-z0-9-]+、64 文字以内）", {"64 文"}},
        {"別の州ビューを開いたとき（最大で毎秒1回）に読み取ります", {"1回"}},
        {"从 GitHub 下载 sample-hello-1.0.0.zip（0.1 MB）？", {"（0.1 MB）？"}},
        {"il dépasserait 4 Mio ; au plus 512 Kio, puis 2 Gio", {"4 Mio", "512 Kio,", "2 Gio"}},
        // A date with its particle, wider than the line, is cut after the date, not in it.
        {"1444.11.10에 설정", {"1444.11.10"}},
        // A file name or id that fits the line alone lets its closing marks hang past the edge,
        // in every language, the opening bracket staying with it; a Korean word wider than the
        // line is cut before its bracket, the marks after the number in it hanging where they
        // must.
        {"Trevn 已卸载。Manager 关闭后，请自行删除游戏文件夹中的 TrevnManager.exe。",
         {"TrevnManager.exe"}},
        {"GOG 版本未知：Trevn 适用于 eu4-1.37.5.2-gog-win64。如果较新，请等待 Trevn 更新。",
         {"eu4-1.37.5.2-gog-win64"}},
        {"起動ベンチマークで除外されました (TREVN_BENCHMARK=without:sample-hello)",
         {"(TREVN_BENCHMARK=without:sample-hello"}},
        {"최신 릴리스입니다(1.27.0).", {"릴리스입니다", "(1.27.0"}},
        {"Trevn is not installed (no version.dll). The trevn folder still has your plugins",
         {"version.dll"}},
        {"times run to trevn-game.ready, not to Running application", {"trevn-game.ready"}},
        {"\xE5\xB7\xB2\xE8\xA2\xAB\xE5\x90\xAF\xE5\x8A\xA8\xE5\x9F\xBA\xE5\x87\x86"
         "\xE6\xB5\x8B\xE8\xAF\x95\xE6\x8E\x92\xE9\x99\xA4\xEF\xBC\x88"
         "TREVN_BENCHMARK=without:sample-hello\xEF\xBC\x89",
         {"\xEF\xBC\x88TREVN_BENCHMARK=without:sample-hello"}},
    };
    // A window that draws what hangs past the edge: two full-width marks.
    const float roomy = 2.0f * advance("\xEF\xBC\x89");
    for (const Case& c : cases) {
        float widest = 0.0f;
        for (const std::string& part : c.whole) widest = std::max(widest, advance(part.c_str()));
        // Every width from the widest part's on, as a window being resized passes them.
        for (float extra = 0.0f; extra <= 400.0f; extra += 1.0f) {
            const float width = std::ceil(widest) + extra;
            const Starts starts = line_starts(c.text, width, font(), 13, roomy);
            for (std::size_t i = 1; i < starts.size(); ++i) {
                for (const std::string& part : c.whole) {
                    for (std::size_t at = c.text.find(part); at != std::string::npos;
                         at = c.text.find(part, at + 1)) {
                        EXPECT_FALSE(starts[i] > at && starts[i] < at + part.size())
                            << "\"" << part << "\" broken at width " << width << " in: " << c.text;
                    }
                }
                // Each line but the last fits, closing marks at its end aside, so the text did
                // break where it could; no line begins with a closing mark.
                const std::string_view line =
                    std::string_view(c.text).substr(starts[i - 1], starts[i] - starts[i - 1]);
                const std::string trimmed(line.substr(0, line.find_last_not_of(' ') + 1));
                EXPECT_LE(advance(without_hanging_marks(trimmed).c_str()), width + 0.5f) << trimmed;
                std::size_t n = 1;
                EXPECT_FALSE(starts[i] < c.text.size() &&
                             hangs_past_the_edge(decode_utf8(c.text, starts[i], n)))
                    << "a line begins with a closing mark at width " << width << ": "
                    << c.text.substr(starts[i]);
            }
            // The widget draws the lines broken for a window, not the library's own breaks.
            float height = 0.0f;
            harness.frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
                ImGui::SetNextWindowSize(
                    ImVec2(width + 2.0f * ImGui::GetStyle().WindowPadding.x, 600.0f));
                ImGui::Begin("page");
                wrapped_text(c.text);
                height = ImGui::GetItemRectSize().y;
                ImGui::End();
            });
            const Starts in_window = line_starts(c.text, width, font(), 13);
            EXPECT_EQ(height, static_cast<float>(in_window.size()) * ImGui::GetFontSize()) << width;
        }
    }
}

// A word alone wider than the line (a hash, a long name without blanks) is cut where it
// overflows, into as many lines as it must take and no more, and never leaves one character
// alone on a line.
TEST_F(Widgets, AWordWiderThanTheLineLeavesNoCharacterAlone) {
    const std::string hash = kHash;
    // The library's own font gives every character the same advance.
    const float character = advance("0");
    for (const std::string& word : {hash, hash + ".", "(" + hash + ")"}) {
        for (std::size_t fits = 4; fits < word.size(); ++fits) {
            const float width = character * static_cast<float>(fits) + 0.5f;
            // In a window that draws nothing past the edge, where no mark hangs.
            const Starts starts = line_starts(word, width, font(), 13, 0.0f);
            EXPECT_EQ(starts.size(), (word.size() + fits - 1) / fits)
                << "more lines than the width needs at " << fits << " a line: " << word;
            for (std::size_t i = 0; i < starts.size(); ++i) {
                const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : word.size();
                const std::string line = word.substr(starts[i], end - starts[i]);
                EXPECT_LE(advance(line.c_str()), width) << line;
                const std::size_t hex = std::count_if(line.begin(), line.end(), [](char c) {
                    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                });
                EXPECT_GE(hex, 2u) << "alone at " << fits << " characters a line: " << line;
                EXPECT_NE(line[0], '.') << fits;
                EXPECT_NE(line[0], ')') << fits;
            }
        }
    }
}

TEST_F(Widgets, AQuoteWiderThanTheLineBreaksAtItsOwnBlanks) {
    // Too wide for any line: the name breaks where it can, never inside a word of it.
    const std::string text = "Approve the plugin of « Extended Timeline Deluxe Edition » now";
    const float width = advance("« Extended Timeline Del");
    const Starts starts = line_starts(text, width, font(), 13);
    ASSERT_GE(starts.size(), 3u);
    for (std::size_t i = 1; i < starts.size(); ++i) {
        EXPECT_EQ(text[starts[i] - 1], ' ') << "broken inside a word at " << starts[i];
    }
    // A quote that never closes keeps the breaks after it.
    const std::string open = "the plugin of « Extended Timeline Deluxe Edition";
    const Starts open_starts = line_starts(open, width, font(), 13);
    for (std::size_t i = 1; i < open_starts.size(); ++i) {
        EXPECT_EQ(open[open_starts[i] - 1], ' ') << "broken inside a word at " << open_starts[i];
    }
}

TEST_F(Widgets, ALastLineHoldsNoLoneChineseOrJapaneseCharacter) {
    // The last character keeps the company of the one before it at every width they fit: also
    // after a blank, a long vowel mark or small kana, and an opening bracket, which go along.
    struct Case {
        std::string text;
        std::string company;  // the end of the text, which no last line starts inside
    };
    const Case cases[] = {
        {"MOD「Sample」の fast-map：新規", "新規"},
        {"GOG 版本未知：Trevn 适用于 eu4-1.37.5.2-gog-win64。如果较新，请等待 Trevn 更新。",
         "更新。"},
        {"プラグイン API 1.27.0 向けにビルドされていますが、このバージョンは Trevn 1.27.0 です",
         "です"},
        {"有効なウォームスタート", "タート"},
        {"Trevn をアンインストール...", "トール..."},
        {"Trevn 未安装。游戏照常启动（原版）。", "（原版）。"},
    };
    for (const Case& c : cases) {
        const std::size_t company = c.text.size() - c.company.size();
        bool wrapped = false;
        for (float width = advance(c.company.c_str()) + 1.0f; width < 400.0f; width += 1.0f) {
            const Starts starts = line_starts(c.text, width, font(), 13);
            wrapped = wrapped || starts.size() > 1;
            EXPECT_LE(starts.back(), company)
                << "alone at width " << width << ": " << c.text.substr(starts.back());
        }
        EXPECT_TRUE(wrapped) << c.text;
    }
    // Narrower than two characters, each stands alone.
    const Starts narrow = line_starts("\xE6\x96\xB0\xE8\xA6\x8F", 1, font(), 13);
    EXPECT_EQ(narrow, (Starts{0, 3}));
}

// A word cut because it alone is wider than the line leaves at least two of its letters on
// each side of the cut, marks that go along uncounted, where the width allows.
TEST_F(Widgets, ACutWordKeepsTwoLettersOnEachSide) {
    struct Case {
        std::string text;
        std::string word;
    };
    const std::string narrow_space = "\xE2\x80\xAF";  // U+202F
    const Case cases[] = {
        {"플러그인 zip(<id>-<version>.zip)을 여기에 놓으면 설치됩니다.",
         "zip(<id>-<version>.zip)을"},
        {"Trevn 1.27.0 is installed", "1.27.0"},
        {"Le plugin est approuvé" + narrow_space + "; il se charge",
         "approuvé" + narrow_space + ";"},
        {"(the report's text cannot be read)", "report's"},
        // A byte that is no UTF-8 takes the first character of the number or word after it
        // along as a sequence cut short; a cut right after the byte keeps that number or word
        // whole ("(-x\xC3" / "10", not "(-x\xC31" / "0").
        {"(-x\xC3"
         "10 s",
         "(-x\xC3"
         "10"},
        {"(-x\xF0\x9F"
         "256",
         "(-x\xF0\x9F"
         "256"},
        {"((x\xC3"
         "MB",
         "((x\xC3"
         "MB"},
    };
    // Letters and digits; marks, quotes, brackets and no-break spaces count for none.
    const auto letters = [](std::string_view part) {
        int count = 0;
        for (std::size_t at = 0, n = 1; at < part.size(); at += n) {
            const char32_t c = decode_utf8(part, at, n);
            const bool letter = c < 0x80 ? std::isalnum(static_cast<int>(c)) != 0
                                         : c >= 0xC0 && !(c >= 0x2000 && c <= 0x206F);
            if (letter) ++count;
        }
        return count;
    };
    for (const Case& c : cases) {
        const std::size_t word = c.text.find(c.word);
        const std::size_t word_end = word + c.word.size();
        // From four characters a line to one less than the word.
        for (float width = 4.0f * advance("0"); width < advance(c.word.c_str()); width += 1.0f) {
            const Starts starts = line_starts(c.text, width, font(), 13);
            for (std::size_t i = 1; i < starts.size(); ++i) {
                const std::size_t cut = starts[i];
                if (cut <= word || cut >= word_end) continue;
                const std::size_t line = std::max(starts[i - 1], word);
                const std::size_t next =
                    i + 1 < starts.size() ? std::min(starts[i + 1], word_end) : word_end;
                const std::string_view text(c.text);
                EXPECT_GE(letters(text.substr(line, cut - line)), 2)
                    << "at width " << width << ": " << text.substr(line, cut - line);
                EXPECT_GE(letters(text.substr(cut, next - cut)), 2)
                    << "at width " << width << ": " << text.substr(cut, next - cut);
            }
        }
    }
}

// What line_starts keeps on one line, as wide as the widest piece: a word, a character that
// breaks on both sides, a number with its unit, a quoted name, the first word with its indent
// and the last character with the one before it.
TEST_F(Widgets, TheWidestPieceIsWhatNoBreakSplits) {
    struct Case {
        std::string text;
        std::string piece;
    };
    const Case cases[] = {
        {"날짜 1444.11.10에 설정", "1444.11.10에"},
        {"플러그인 zip(<id>-<version>.zip)을 여기에 놓으면 설치됩니다.",
         "zip(<id>-<version>.zip)을"},
        {"Get 12 MB, or 1,5 s", "12 MB,"},
        {"Approve « Extended Timeline » now", "« Extended Timeline »"},
        {"eu4.exe SHA-256 " + std::string(kHash) + "; Trevn 1.27.0", std::string(kHash) + ";"},
        {"    indented words", "    indented"},
        {"新規", "新規"},
        {"共 9 次启动", "9 次"},
        // A closing mark that hangs past a narrower line is part of the piece: a window as wide
        // holds it.
        {"请删除游戏文件夹中的 TrevnManager.exe。", "TrevnManager.exe。"},
        {"Trevn is not installed (no version.dll).", "version.dll)."},
        {"a\nlong\n", "long"},
        {"", ""},
    };
    for (const Case& c : cases) {
        const float widest = widest_piece(c.text, font(), 13);
        EXPECT_FLOAT_EQ(widest, advance(c.piece.c_str())) << c.text;
        // As wide, no piece is cut.
        const std::string as_wide = broken_lines(c.text, widest, font(), 13);
        EXPECT_NE(as_wide.find(c.piece), std::string::npos) << c.text << " as: " << as_wide;
        // A pixel narrower, the widest is cut, or its closing marks hang past the width in a
        // window that draws them there.
        if (widest > 1.0f) {
            const float roomy = 2.0f * advance("\xEF\xBC\x89");
            const std::string narrower = broken_lines(c.text, widest - 1.0f, font(), 13, roomy);
            const bool hangs = without_hanging_marks(c.piece) != c.piece &&
                               advance(without_hanging_marks(c.piece).c_str()) <= widest - 1.0f;
            EXPECT_EQ(narrower.find(c.piece) == std::string::npos, !hangs)
                << c.text << " as: " << narrower;
        }
    }
}

// What the library drew of a text in a window's or child's draw list: its glyphs, and whether
// each lies inside the clip rectangle it was drawn with (the library leaves out a glyph whose ink
// starts past the clip, and a scissor cuts one that ends past it).
struct DrawnGlyphs {
    int count = 0;
    int clipped = 0;
    float furthest = 0.0f;  // how far past its clip the furthest glyph reaches
};

DrawnGlyphs glyphs_drawn(const ImDrawList& list) {
    DrawnGlyphs drawn;
    for (const ImDrawCmd& command : list.CmdBuffer) {
        // Each glyph is a quad: six indices of four vertices.
        for (unsigned i = 0; i + 6 <= command.ElemCount; i += 6) {
            float right = -FLT_MAX;
            for (unsigned k = 0; k < 6; ++k) {
                const ImDrawIdx index = list.IdxBuffer[command.IdxOffset + i + k];
                right = std::max(right, list.VtxBuffer[command.VtxOffset + index].pos.x);
            }
            ++drawn.count;
            // A letter's ink may reach a fraction of a pixel past its advance, as in any text.
            if (right > command.ClipRect.z + 1.0f) {
                ++drawn.clipped;
                drawn.furthest = std::max(drawn.furthest, right - command.ClipRect.z);
            }
        }
    }
    return drawn;
}

// The closing marks that hang past a line's edge rather than cut a name or begin a line are
// drawn, whole: in a window of the programs' style, and in a child that draws nothing past its
// content, at every width a window passes as it is resized. The texts in the fonts the programs
// draw with.
TEST_F(Widgets, WhatHangsPastTheEdgeIsDrawn) {
    const std::string texts[] = {
        "\xE4\xBB\x8E GitHub \xE4\xB8\x8B\xE8\xBD\xBD sample-hello-1.0.0.zip\xEF\xBC\x88"
        "1.2 MB\xEF\xBC\x89\xEF\xBC\x9F",
        "version GOG inconnue : Trevn fonctionne avec eu4-1.37.5.2-gog-win64 ; mettez-la "
        "\xC3\xA0 jour !",
        "Trevn is not installed (no version.dll). The trevn folder still has your plugins.",
        "\xE8\xAF\xB7\xE5\x88\xA0\xE9\x99\xA4\xE6\xB8\xB8\xE6\x88\x8F\xE6\x96\x87"
        "\xE4\xBB\xB6\xE5\xA4\xB9\xE4\xB8\xAD\xE7\x9A\x84 TrevnManager.exe\xE3\x80\x82",
    };
    std::vector<std::uint32_t> characters;
    for (const std::string& text : texts) {
        for (std::size_t at = 0, n = 1; at < text.size(); at += n) {
            characters.push_back(decode_utf8(text, at, n));
        }
    }
    test::use_program_fonts(characters, 1.12f);
    apply_style();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowBorderSize = 0.0f;
    style.ChildBorderSize = 0.0f;
    const ImGuiWindowFlags bare = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground;
    ImFont* const drawing = font();
    const float size = drawing->FontSize;
    for (const std::string& text : texts) {
        const float whole = drawing->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str()).x;
        for (float width = 2.0f * size; width <= whole; width += 1.0f) {
            for (const bool child : {false, true}) {
                ImDrawList* list = nullptr;
                harness.frame([&] {
                    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
                    ImGui::SetNextWindowSize(ImVec2(
                        width + 2.0f * style.WindowPadding.x + (child ? 40.0f : 0.0f), 900.0f));
                    ImGui::Begin("page", nullptr, bare);
                    if (child) {
                        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
                        ImGui::BeginChild("pane", ImVec2(width, 800.0f), false, bare);
                        ImGui::PopStyleVar();
                    }
                    wrapped_text(text);
                    list = ImGui::GetWindowDrawList();
                    if (child) ImGui::EndChild();
                    ImGui::End();
                });
                int visible = 0;
                const std::string lines =
                    broken_lines(text, width, drawing, size, child ? 0.0f : window_hang_room());
                for (std::size_t at = 0, n = 1; at < lines.size(); at += n) {
                    const char32_t c = decode_utf8(lines, at, n);
                    const ImFontGlyph* glyph = drawing->FindGlyph(static_cast<ImWchar>(c));
                    if (c != '\n' && glyph != nullptr && glyph->Visible) ++visible;
                }
                const DrawnGlyphs drawn = glyphs_drawn(*list);
                EXPECT_EQ(drawn.count, visible)
                    << (visible - drawn.count) << " glyphs left out at width " << width
                    << (child ? " in a child" : " in a window") << ":\n"
                    << lines;
                EXPECT_EQ(drawn.clipped, 0)
                    << drawn.clipped << " glyphs cut, up to " << drawn.furthest
                    << " px past the clip, at width " << width
                    << (child ? " in a child" : " in a window") << ":\n"
                    << lines;
            }
        }
    }
}

TEST_F(Widgets, AnyBytesBreakIntoOrderedLines) {
    // Texts reach the widgets from plugins' files: cut sequences, stray continuation bytes,
    // CJK lead bytes, backslashes and newlines in any order.
    std::mt19937 random(7);
    const char pieces[][4] = {"\xE3", "\x81", "\\", "\n", " ", "a", "\xF0", "\xC3", "/", "\x80"};
    for (int round = 0; round < 500; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 64);
        for (int i = 0; i < length; ++i) text += pieces[random() % std::size(pieces)];
        const float width = static_cast<float>(random() % 60);
        const Starts starts = line_starts(text, width, font(), 13);
        ASSERT_FALSE(starts.empty());
        EXPECT_EQ(starts[0], 0u);
        for (std::size_t i = 1; i < starts.size(); ++i) {
            EXPECT_GT(starts[i], starts[i - 1]) << round;
            EXPECT_LE(starts[i], text.size()) << round;
        }
        harness.frame([&] {
            ImGui::Begin("page");
            wrapped_text(text, width);
            ImGui::End();
        });
    }
}

// A plugin's description may hold long runs of blanks or a long word; wrapping them is drawn
// every frame, so its cost grows with the text's length, not with the square of a run's.
TEST_F(Widgets, RunsOfBlanksWrapInLinearTime) {
    std::string text;
    for (int run = 0; run < 10; ++run) text += "word" + std::string(40000, ' ');
    text += "end";
    Starts starts;
    const double seconds = test::cpu_seconds_of([&] {
        starts = line_starts(text, 60, font(), 13);
        harness.frame([&] {
            ImGui::Begin("page");
            wrapped_text(text, 60);
            ImGui::End();
        });
    });
    EXPECT_LT(seconds, test::linear_limit(text, 2000));
    // Each run stays at the end of its line; the next word starts the next one.
    ASSERT_EQ(starts.size(), 11u);
    for (std::size_t i = 1; i < starts.size(); ++i) {
        EXPECT_EQ(starts[i], i * 40004) << i;
    }
    // Nor does a word of many brackets, each of which it might be cut before.
    std::string brackets;
    for (int i = 0; i < 20000; ++i) brackets += "ab(";
    const double bracket_seconds = test::cpu_seconds_of([&] {
        harness.frame([&] {
            ImGui::Begin("page");
            wrapped_text(brackets, 60);
            ImGui::End();
        });
    });
    EXPECT_LT(bracket_seconds, test::linear_limit(brackets, 2000));
}

// The processor time that breaking the text into lines at the width and finding its widest
// piece takes, the least of five runs: what the machine's other work adds is left out.
double seconds_to_break(const std::string& text, float width, ImFont* font) {
    double least = 0.0;
    for (int run = 0; run < 5; ++run) {
        std::size_t lines = 0;
        const double seconds = test::cpu_seconds_of([&] {
            lines = line_starts(text, width, font, 13).size();
            widest_piece(text, font, 13);
        });
        EXPECT_GT(lines, 0u);
        least = run == 0 ? seconds : std::min(least, seconds);
    }
    return least;
}

// A plugin's rows and a mod's log may send a long run of any one character, and every frame
// breaks them into lines: the time grows with the text, four times for four times as much, and
// not with the width of a line. Each character the rules treat apart: closing marks, opening
// brackets (also after letters, where a word may be cut before them), dots, quotes, slashes,
// blanks, digits, guillemets, Chinese and Korean characters and full-width marks.
TEST_F(Widgets, RunsOfOneCharacterBreakInLinearTime) {
    const std::string_view runs[] = {")",
                                     "(",
                                     ".",
                                     ",",
                                     ":",
                                     "!",
                                     "%",
                                     "\"",
                                     "'",
                                     "/",
                                     "\\",
                                     " ",
                                     "1",
                                     "1.",
                                     "a(",
                                     "ab(",
                                     "a.",
                                     "(a",
                                     "\xC2\xAB",
                                     "\xC2\xBB",
                                     "\xE2\x80\xAF",
                                     "\xE4\xB8\xAD",
                                     "\xE3\x80\x82",
                                     "\xE3\x80\x8C",
                                     "\xEF\xBC\x88",
                                     "\xEF\xBC\x89",
                                     "\xE3\x83\xBC",
                                     "\xEA\xB0\x80"};
    constexpr std::size_t kBytes = 8000;
    constexpr float kWidth = 300.0f;
    for (const std::string_view run : runs) {
        std::string text;
        while (text.size() < 4 * kBytes) text += run;
        const std::string quarter = text.substr(0, text.size() / 4 / run.size() * run.size());
        const double once = seconds_to_break(quarter, kWidth, font());
        const double four_times = seconds_to_break(text, kWidth, font());
        const double wider = seconds_to_break(text, 4.0f * kWidth, font());
        // Linear time is four times as much, square time sixteen times; lines four times as
        // wide take no longer, where time that grows with the square of a line's length takes
        // four times as long.
        const auto ms = [](double seconds) { return std::to_string(seconds * 1e3) + " ms"; };
        EXPECT_LT(four_times, 8.0 * once)
            << "\"" << run << "\" " << quarter.size() << " bytes: " << ms(once) << ", "
            << text.size() << " bytes: " << ms(four_times);
        EXPECT_LT(wider, 2.5 * four_times)
            << "\"" << run << "\" " << text.size() << " bytes at " << kWidth
            << " px: " << ms(four_times) << ", at " << 4.0f * kWidth << " px: " << ms(wider);
    }
}

// What a text costs to break into lines is what reading it once costs, whatever it holds: a run
// of one mark, cut at every line, reads no line again to find where to cut it. Counted in the
// bytes the line breaking reads (every walk back over a line or ahead over a word counts them
// again) against widest_piece, which reads the text once with the looks ahead its rules need
// (a code in brackets); and in processor time against a text of words.
TEST_F(Widgets, BreakingAnyTextReadsItAboutOnce) {
    struct Case {
        std::string_view run;
        // A word of brackets is cut before none of them: whether it may be is read once ahead
        // of the overflow and once after it, a line each.
        bool cuts_before_brackets = false;
    };
    // Words first: the others' time is measured against theirs.
    const Case cases[] = {{"the province of Castile holds 12 buildings and a fort; its trade "},
                          {")"},
                          {"("},
                          {"."},
                          {","},
                          {"%"},
                          {"\""},
                          {"'"},
                          {"\xC2\xAB"},
                          {"\xC2\xBB"},
                          {"\xE2\x80\xAF"},
                          {"a"},
                          {"a(", true},
                          {"ab(", true},
                          {"(a", true},
                          {"ab)"},
                          {"1."},
                          {"1 "},
                          {"\xE4\xB8\xAD"},
                          {"\xE3\x80\x82"},
                          {"\xE3\x80\x81"},
                          {"\xE3\x80\x8C"},
                          {"\xEF\xBC\x88"},
                          {"\xEF\xBC\x89"},
                          {"\xE3\x83\xBC"},
                          {"\xEA\xB0\x80"}};
    constexpr std::size_t kBytes = 40000;
    std::string words;
    while (words.size() < kBytes) words += cases[0].run;
    for (const Case& c : cases) {
        std::string text;
        while (text.size() < kBytes) text += c.run;
        const auto bytes = static_cast<double>(text.size());
        for (const float width : {300.0f, 900.0f}) {
            SCOPED_TRACE("\"" + std::string(c.run) + "\" at " + std::to_string(width) + " px");
            std::uint64_t read = line_breaking_reads();
            line_starts(text, width, font(), 13);
            const double breaking = static_cast<double>(line_breaking_reads() - read) / bytes;
            read = line_breaking_reads();
            widest_piece(text, font(), 13);
            const double once = static_cast<double>(line_breaking_reads() - read) / bytes;
            const double ahead = c.cuts_before_brackets ? 2.0 : 0.0;
            EXPECT_LE(breaking, 1.25 * once + ahead)
                << "bytes read a byte: " << breaking << " breaking it into lines, " << once
                << " reading it once";
        }
        // Words taken again beside each, so that a busy machine slows both alike. A mark costs
        // more than a letter, a look ahead more than none, but never many times as much.
        const double words_seconds = seconds_to_break(words, 300.0f, font());
        const double seconds = seconds_to_break(text, 300.0f, font());
        EXPECT_LT(seconds, 5.0 * words_seconds) << "\"" << c.run << "\": " << seconds * 1e3
                                                << " ms, words " << words_seconds * 1e3 << " ms";
    }
}

TEST_F(Widgets, NoticesFitTheirContentAndNest) {
    const auto draw = [] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 600));
        ImGui::Begin("page");
        begin_notice("outer", notice_error);
        wrapped_text("one line");
        begin_notice("inner", notice_note);
        wrapped_text("a much longer text that wraps inside the inner box at least once or twice");
        end_notice(notice_note);
        end_notice(notice_error);
        ImGui::Text("after");
        ImGui::End();
    };
    harness.frame(draw);
    const auto outer = test::ImGuiHarness::notices("outer");
    const auto inner = test::ImGuiHarness::notices("inner");
    ASSERT_EQ(outer.size(), 1u);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(outer[0].kind, notice_error);
    // The inner box lies within the outer one, with padding below it; both as wide as the
    // region they start in.
    EXPECT_GT(inner[0].min.y, outer[0].min.y);
    EXPECT_LT(inner[0].max.y, outer[0].max.y);
    EXPECT_EQ(inner[0].max.x, outer[0].max.x - std::round(13 * 0.75f));
    EXPECT_GT(inner[0].max.y - inner[0].min.y, 2 * ImGui::GetTextLineHeight());
    EXPECT_LT(outer[0].max.x, 400);
    // Drawn in the same frame: the height is right at once.
    harness.frame(draw);
    EXPECT_EQ(test::ImGuiHarness::notices("outer")[0].max.y, outer[0].max.y);
}

// The notice kinds and the status icon kinds are two numberings: 3 is a blue note in one and
// a red cross in the other. A kind outside the numbering draws no icon yet keeps the text's
// place.
TEST_F(Widgets, TheTwoKindNumberings) {
    const ImU32 blue = IM_COL32(122, 167, 224, 255);
    const ImU32 red = IM_COL32(239, 106, 94, 255);
    const ImU32 green = IM_COL32(108, 196, 138, 255);
    enum Family { notice_box, status_icon };
    struct Case {
        const char* name;
        Family family;
        int kind;
        bool blue, red, green;  // drawn in that colour
    };
    // The x of every vertex of a colour.
    const auto xs = [](ImGuiWindow* window, ImU32 colour) {
        std::vector<float> found;
        for (const ImDrawVert& vertex : window->DrawList->VtxBuffer) {
            if (vertex.col == colour) found.push_back(vertex.pos.x);
        }
        return found;
    };
    float text_x[2] = {0.0f, 0.0f};  // status kinds 0 and 4
    for (const Case& c : {Case{"note box", notice_box, 3, true, false, false},
                          Case{"error box", notice_box, 2, false, true, false},
                          Case{"red cross", status_icon, 3, false, true, false},
                          Case{"check mark", status_icon, 0, false, false, true},
                          Case{"no icon", status_icon, 4, false, false, false}}) {
        SCOPED_TRACE(c.name);
        float x = 0.0f;
        harness.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 300));
            ImGui::Begin(c.name);
            if (c.family == notice_box) {
                notice("box", c.kind, "text");
            } else {
                status_line(c.kind, "text", IM_COL32(236, 232, 225, 255));
                x = ImGui::GetItemRectMin().x;
            }
            ImGui::End();
        });
        ImGuiWindow* window = ImGui::FindWindowByName(c.name);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(!xs(window, blue).empty(), c.blue);
        EXPECT_EQ(!xs(window, red).empty(), c.red);
        EXPECT_EQ(!xs(window, green).empty(), c.green);
        if (c.family == notice_box) {
            const auto boxes = test::ImGuiHarness::notices("box");
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].kind, c.kind);
            // The bar along the box's left edge, and the icon inside, past the padding.
            const std::vector<float> coloured = xs(window, c.blue ? blue : red);
            const float bar_right = boxes[0].min.x + std::round(13.0f * 3 / 17) + 1.0f;
            EXPECT_TRUE(std::any_of(coloured.begin(), coloured.end(),
                                    [&](float v) { return v <= bar_right; }));
            EXPECT_TRUE(std::any_of(coloured.begin(), coloured.end(),
                                    [&](float v) { return v > bar_right + 4.0f; }));
        }
        if (c.kind == 0) text_x[0] = x;
        if (c.kind == 4) text_x[1] = x;
    }
    EXPECT_GT(text_x[0], ImGui::GetFontSize()) << "the text is indented past the icon";
    EXPECT_EQ(text_x[1], text_x[0]);
}

}  // namespace
}  // namespace trevn::ui
