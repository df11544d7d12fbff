// Every language speaks with one voice across the manager, the overlay and the standard
// plugins: one form of address, one word for each concept, and the language's own
// punctuation and grammar. The texts come from the shared tables, the plugins' translation
// files and the feature plugins' window tables (read from their sources).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/translations.h"
#include "ui/i18n/text_tables.h"
#include "ui/i18n/texts.h"

namespace trevn::i18n {
namespace one_voice {

struct Text {
    std::string code;  // "fr", "de", "es", "zh-Hans", "zh-Hant", "ja", "ko", "pl"
    std::string where;
    std::string english;
    std::string text;
};

constexpr const char* kCodes[] = {"fr", "de", "es", "zh-Hans", "zh-Hant", "ja", "ko", "pl"};
constexpr Language kLanguages[] = {Language::french,
                                   Language::german,
                                   Language::spanish,
                                   Language::chinese_simplified,
                                   Language::chinese_traditional,
                                   Language::japanese,
                                   Language::korean,
                                   Language::polish};

std::string read_source(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream buffer;
    buffer << file.rdbuf();
    return buffer.str();
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The C++ string literals of a source in order, adjacent ones joined, comments skipped.
std::vector<std::string> literals_of(const std::string& source) {
    std::vector<std::string> found;
    bool joining = false;
    for (std::size_t pos = 0; pos < source.size();) {
        const char c = source[pos];
        if (source.compare(pos, 2, "//") == 0) {
            pos = source.find('\n', pos);
            if (pos == std::string::npos) break;
            continue;
        }
        if (c == '\'') {  // a character literal, such as '"'
            const std::size_t end = source.find('\'', pos + (source[pos + 1] == '\\' ? 3 : 2));
            pos = end == std::string::npos ? source.size() : end + 1;
            joining = false;
            continue;
        }
        if (c != '"') {
            if (!std::isspace(static_cast<unsigned char>(c))) joining = false;
            ++pos;
            continue;
        }
        std::string text;
        for (++pos; pos < source.size() && source[pos] != '"'; ++pos) {
            if (source[pos] != '\\' || pos + 1 >= source.size()) {
                text += source[pos];
                continue;
            }
            const char e = source[++pos];
            if (e == 'u' || e == 'U') {
                const std::size_t digits = e == 'u' ? 4 : 8;
                append_utf8(text, static_cast<char32_t>(
                                      std::stoul(source.substr(pos + 1, digits), nullptr, 16)));
                pos += digits;
            } else {
                text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            }
        }
        ++pos;
        if (joining && !found.empty()) {
            found.back() += text;
        } else {
            found.push_back(text);
        }
        joining = true;
    }
    return found;
}

// Every translated text of the project.
std::vector<Text> all_texts() {
    std::vector<Text> texts;
    for (std::size_t l = 0; l < std::size(kLanguages); ++l) {
        for (const TextPair& pair : texts_of(kLanguages[l])) {
            texts.push_back({kCodes[l], "shared tables", pair.english, pair.translated});
        }
    }
    const std::filesystem::path plugins = std::filesystem::path(TREVN_SOURCE_DIR) / "plugins";
    for (const auto& folder : std::filesystem::directory_iterator(plugins)) {
        if (!folder.is_directory()) continue;
        const std::string name = folder.path().filename().string();
        for (const char* code : kCodes) {
            const TranslationsResult read = load_plugin_translations(folder.path(), code);
            EXPECT_TRUE(read.error.empty()) << name << " " << code << ": " << read.error;
            if (!read.translations) continue;
            for (const auto& [english, text] : read.translations->texts) {
                texts.push_back({code, name + "/translations", english, text});
            }
        }
        // The window tables: rows of nine literals, English first, then the codes in order.
        if (!std::filesystem::is_directory(folder.path() / "src")) continue;
        for (const auto& file : std::filesystem::directory_iterator(folder.path() / "src")) {
            const std::string source = read_source(file.path());
            const std::size_t table = source.find("PluginTextRow k");
            if (table == std::string::npos) continue;
            const std::size_t open = source.find('{', table);
            const std::size_t close = source.find("\n};", open);
            const std::vector<std::string> cells = literals_of(source.substr(open, close - open));
            EXPECT_EQ(cells.size() % 9, 0u) << file.path();
            for (std::size_t row = 0; row + 9 <= cells.size(); row += 9) {
                for (std::size_t l = 0; l < 8; ++l) {
                    texts.push_back({kCodes[l], file.path().filename().string(), cells[row],
                                     cells[row + 1 + l]});
                }
            }
        }
    }
    return texts;
}

const std::vector<Text>& texts() {
    static const std::vector<Text> all = all_texts();
    return all;
}

// The words of a text in lower case (ASCII letters lowered), split at every character that
// is neither a letter nor part of a multi-byte character.
std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (std::isalpha(b) || b >= 0x80) {
            word += static_cast<char>(std::tolower(b));
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

struct Rule {
    const char* code;
    const char* why;
    std::vector<std::string> words;   // whole words, in lower case
    std::vector<std::string> parts;   // anywhere, as written
    std::vector<std::string> beside;  // words that hold a part but are not the fault
};

// One form of address per language (Sie, vous, usted, 您, Twój written with a capital)
// and one word per concept.
const std::vector<Rule>& rules() {
    static const std::vector<Rule> all = {
        {"de",
         "addresses the player as Sie",
         {"du", "dein", "deine", "deinen", "deinem", "deiner", "deines", "dich", "dir"},
         {}},
        {"de",
         "approval is Genehmigung",
         {},
         {"Freigabe", "freigeg", "Freigeg", "freigeb", "Freigeb"}},
        {"fr", "addresses the player as vous", {"tu", "toi", "ton", "ta", "tes"}, {}},
        {"fr",
         "gameplay plugins are plugins de gameplay",
         {},
         {"plugins de jeu", "plugin de jeu", "Plugins de jeu"}},
        {"es",
         "addresses the player as usted",
         {"tú",        "tu",       "tus",       "te",           "ti",         "contigo",
          "puedes",    "quieres",  "tienes",    "debes",        "haz",        "permitiste",
          "aprobaste", "elegiste", "activaste", "desactivaste", "instalaste", "cerraste",
          "pulsaste",  "abriste",  "hiciste",   "pediste"},
         {}},
        {"es",
         "gameplay plugins are plugins de jugabilidad",
         {},
         {"plugins de juego", "plugin de juego", "Plugins de juego"}},
        {"pl",
         "writes Twój and its forms with a capital",
         {"twój", "twoja", "twoje", "twojego", "twojej", "twojemu", "twoją", "twoim", "twoich",
          "twoimi"},
         {}},
        {"zh-Hans", "addresses the player as 您", {}, {"你"}},
        {"zh-Hant", "addresses the player as 您", {}, {"你"}},
        {"ko", "loading is 불러오기", {}, {"로드"}, {"다운로드", "업로드"}},
        {"ko", "\"Ask me\" asks once, not every time", {}, {"매번 묻"}},
        {"ja", "\"Ask me\" asks once, not every time", {}, {"毎回確認"}},
        {"ja", "a new release is 新しいリリース", {}, {"新しいバージョンを確認"}},
    };
    return all;
}

TEST(OneVoice, OneFormOfAddressAndOneTermPerLanguage) {
    const auto from_plugins = std::count_if(
        texts().begin(), texts().end(), [](const Text& t) { return t.where != "shared tables"; });
    ASSERT_GT(texts().size(), 8u * 500u);
    ASSERT_GT(from_plugins, 8 * 150);
    for (const Rule& rule : rules()) {
        for (const Text& text : texts()) {
            if (text.code != rule.code) continue;
            std::string checked = text.text;
            for (const std::string& word : rule.beside) {
                for (std::size_t at = checked.find(word); at != std::string::npos;
                     at = checked.find(word)) {
                    checked.erase(at, word.size());
                }
            }
            for (const std::string& part : rule.parts) {
                EXPECT_EQ(checked.find(part), std::string::npos)
                    << rule.code << " " << rule.why << " (" << part << "), " << text.where << ": "
                    << text.text;
            }
            if (rule.words.empty()) continue;
            for (const std::string& word : words_of(text.text)) {
                // Polish writes the pronoun with a capital: only the lower-case form is a fault.
                if (std::string_view(rule.code) == "pl" &&
                    text.text.find(word) == std::string::npos) {
                    continue;
                }
                EXPECT_EQ(std::find(rule.words.begin(), rule.words.end(), word), rule.words.end())
                    << rule.code << " " << rule.why << " (" << word << "), " << text.where << ": "
                    << text.text;
            }
        }
    }
}

// The code point before `end` of UTF-8 text.
char32_t before(std::string_view text, std::size_t end) {
    std::size_t at = end;
    while (at > 0 && (static_cast<unsigned char>(text[at - 1]) & 0xC0) == 0x80) --at;
    if (at == 0) return 0;
    --at;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]) & 0x3Fu; };
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return lead;
    if (lead >= 0xF0)
        return ((lead & 0x07u) << 18) | (b(at + 1) << 12) | (b(at + 2) << 6) | b(at + 3);
    if (lead >= 0xE0) return ((lead & 0x0Fu) << 12) | (b(at + 1) << 6) | b(at + 2);
    return ((lead & 0x1Fu) << 6) | b(at + 1);
}

bool is_han(char32_t c) {
    return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
}

TEST(OneVoice, PunctuationAsEachLanguageWritesIt) {
    for (const Text& text : texts()) {
        const std::string& t = text.text;
        for (std::size_t i = 0; i < t.size(); ++i) {
            const char c = t[i];
            if (c != ':' && c != '?') continue;
            const bool ends_phrase = i + 1 == t.size() || t[i + 1] == ' ' || t[i + 1] == '\n';
            if (text.code == "zh-Hans" || text.code == "zh-Hant") {
                // Chinese takes the full-width forms after Chinese text.
                EXPECT_FALSE(is_han(before(t, i)))
                    << text.code << " writes \"：\" and \"？\", " << text.where << ": " << t;
            }
            if (text.code == "fr" && c == ':' && ends_phrase) {
                // French puts a space, or a narrow no-break space, before a colon.
                const char32_t previous = before(t, i);
                EXPECT_TRUE(previous == U' ' || previous == 0xA0 || previous == 0x202F)
                    << "fr puts a space before \":\", " << text.where << ": " << t;
            }
        }
    }
}

TEST(OneVoice, KoreanParticlesAreHedgedOnlyWhereAWordIsFilledIn) {
    // A hedged pair such as 을(를) is resolved when the text is filled in; a text without
    // placeholders is shown as written and must carry the right particle itself.
    for (const Text& text : texts()) {
        if (text.code != "ko" || text.text.find('{') != std::string::npos) continue;
        for (const char* hedge : {"을(를)", "를(을)", "이(가)", "가(이)", "은(는)", "는(은)",
                                  "과(와)", "와(과)", "(으)로", "(이)라고"}) {
            EXPECT_EQ(text.text.find(hedge), std::string::npos) << text.where << ": " << text.text;
        }
    }
}

TEST(OneVoice, HedgedKoreanParticlesAreResolvedWhenFilledIn) {
    const Language before_test = current_language();
    set_current_language(Language::korean);
    const std::string text = format("trevn_plugin_load returned {0}", {"not found"});
    EXPECT_EQ(text.find("(를)"), std::string::npos) << text;
    EXPECT_EQ(text.find("(을)"), std::string::npos) << text;
    set_current_language(before_test);
}

// Whether a text shows a particle still hedged: a particle's syllable in brackets, as in
// "(으)로", "을(를)" or "(이)라고".
bool has_hedged_particle(std::string_view text) {
    for (const std::string_view syllable : {"이", "가", "을", "를", "은", "는", "와", "과", "으"}) {
        const std::string hedged = "(" + std::string(syllable) + ")";
        if (text.find(hedged) != std::string_view::npos) return true;
    }
    return false;
}

TEST(OneVoice, EveryFilledInKoreanLineHasItsParticlesFitted) {
    struct Seen {
        const char* line;
        bool hedged;
    };
    const Seen seen[] = {
        {"Manager를 TrevnManager.exe(으)로 복사", true},
        {"GOG에서는 이 버전을 Steam(이)라고 부릅니다.", true},
        {"{0}을(를) 열었습니다", true},
        {"Manager를 TrevnManager.exe로 복사", false},
        {"유효한 웜 시작(플러그인 미사용과 사용)", false},
    };
    for (const Seen& s : seen) EXPECT_EQ(has_hedged_particle(s.line), s.hedged) << s.line;

    // Every Korean text with placeholders, filled as its callers fill it, with words that end
    // in each way a particle tells apart: a consonant, a vowel, ㄹ, a Latin word, a number.
    const Language before_test = current_language();
    set_current_language(Language::korean);
    for (const std::string_view word :
         {"플러그인", "모드", "파일", "fast-map", "Trevn", "1.28.0", "C:\\Games\\eu4"}) {
        const std::vector<std::string_view> args(10, word);
        for (const Text& text : texts()) {
            if (text.code != "ko" || text.text.find('{') == std::string::npos) continue;
            std::string line;
            if (text.where != "shared tables") {
                line = substitute_in(Language::korean, text.text, args);
            } else if (text.english.find('|') != std::string::npos) {
                line = format_count_in(Language::korean, text.english.c_str(), 2, args);
            } else {
                line = format(text.english.c_str(), args);
            }
            EXPECT_FALSE(has_hedged_particle(line)) << text.where << ": " << line;
        }
    }
    set_current_language(before_test);
}

TEST(OneVoice, KeyNamesAreThoseOfTheLanguagesKeyboard) {
    struct Case {
        Language language;
        const char* chord;
        const char* shown;
    };
    const Case cases[] = {
        {Language::german, "Ctrl+Shift+F12", "Strg+Umschalt+F12"},
        {Language::german, "Alt+Shift+Plus", "Alt+Umschalt+Plus"},
        {Language::french, "Ctrl+Shift+F12", "Ctrl+Maj+F12"},
        {Language::spanish, "Ctrl+Shift+K", "Ctrl+Mayús+K"},
        {Language::polish, "Ctrl+Shift+F12", "Ctrl+Shift+F12"},
        {Language::japanese, "Ctrl+Shift+F12", "Ctrl+Shift+F12"},
        // A key named like a modifier is the key, not a modifier; "+" itself stays.
        {Language::german, "Shift", "Shift"},
        {Language::german, "Ctrl++", "Strg++"},
        {Language::german, "", ""},
    };
    const Language before_test = current_language();
    for (const Case& c : cases) {
        set_current_language(c.language);
        EXPECT_EQ(key_chord_shown(c.chord), c.shown) << c.chord;
    }
    set_current_language(before_test);
}

}  // namespace one_voice
}  // namespace trevn::i18n
