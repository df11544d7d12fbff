// Every language speaks with one voice across the manager, the overlay and the standard
// plugins: one form of address, one word for each concept, and the language's own
// punctuation and grammar. The texts come from the shared tables, the plugins' translation
// files and the feature plugins' window tables (read from their sources).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/formats/translations.h"
#include "ui/i18n/text_tables.h"
#include "ui/i18n/texts.h"
#include "ui/tests/player_texts.h"

namespace trevn::i18n {
namespace one_voice {

using namespace player_texts;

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
         "approval is Genehmigung",
         {"frei"},
         {"Freigabe", "freigeg", "Freigeg", "freigeb", "Freigeb"}},
        {"fr",
         "gameplay plugins are plugins de gameplay",
         {},
         {"plugins de jeu", "plugin de jeu", "Plugins de jeu"}},
        {"es",
         "gameplay plugins are plugins de jugabilidad",
         {},
         {"plugins de juego", "plugin de juego", "Plugins de juego"}},
        {"de", "says im Trevn Manager", {}, {"in Trevn Manager"}},
        {"fr",
         "the benchmark is the banc d'essai",
         {},
         {"benchmark", "Benchmark", "test de démarrage", "Test de démarrage", "Performances"}},
        {"pl",
         "a plugin is a wtyczka",
         {},
         {"Plugin", "plugin"},
         {"disabled_plugins", "plugin.toml", "trevn_plugin", "trevn/plugins", "w plugins"}},
        {"pl", "a mod's genitive is moda", {"modu"}, {"z modu", "z mod "}},
        {"de",
         "a mod is der Mod, as in \"der Mod hat\"",
         {},
         {"einer Mod ", "eine Mod ", "aus der Mod", "in der Mod", "von der Mod", "mit der Mod",
          "Ihrer Mod", "Ihre Mod "}},
        {"es",
         "the benchmark is el benchmark, a title the sidebar has room for",
         {"rendimiento"},
         {"prueba de inicio", "Prueba de inicio", "pruebas de inicio"}},
        {"pl",
         "the benchmark is the test wydajności",
         {},
         {"Test uruchamiania", "test uruchamiania"}},
        {"ko", "addresses the player without 당신, as Korean interface text does", {}, {"당신"}},
        {"zh-Hans", "addresses the player as 您", {}, {"你"}},
        {"zh-Hant", "addresses the player as 您", {}, {"你"}},
        {"ko", "loading is 불러오기", {}, {"로드"}, {"다운로드", "업로드"}},
        {"ko", "\"Ask me\" asks once, not every time", {}, {"매번 묻"}},
        {"ja", "\"Ask me\" asks once, not every time", {}, {"毎回確認"}},
        {"ja", "a new release is 新しいリリース", {}, {"新しいバージョンを確認"}},
        // One name for the overlay, for ironman, for a standard plugin, for a modder and a mod.
        {"es", "the overlay is el overlay", {"superposición", "superposiciones"}, {}},
        {"zh-Hans",
         "the overlay is the 叠加界面",
         {},
         {"覆盖层", "叠加层", "覆盖界面", "叠加画面"}},
        {"zh-Hant",
         "the overlay is the 疊加介面",
         {},
         {"覆疊層", "覆蓋層", "疊加層", "覆蓋介面"}},
        {"ko", "ironman is 철인 모드", {}, {"아이언맨"}},
        {"ko", "a standard plugin is a 표준 플러그인", {}, {"기본 플러그인"}},
        {"ko", "a modder is a 모드 제작자", {}, {"모더"}},
        {"ja", "a modder is a MOD 制作者", {}, {"モッダー", "MOD制作者", "Mod 制作者"}},
        {"pl", "a modder is a twórca modów", {"modder", "modderzy", "modderów", "modderom"}, {}},
        {"zh-Hans", "a mod is a 模组", {"mod", "mods"}, {}},
        {"zh-Hant", "a mod is a 模組", {"mod", "mods"}, {}},
        {"ja", "a mod is a MOD", {}, {"Mod"}},
        // One word for a trigger, a benchmark's arm, a log, a script, a package, loading and a
        // start of the game.
        {"de", "a trigger is a Trigger", {}, {"Auslöser"}},
        {"es", "a trigger is a desencadenante", {}, {"disparador"}},
        {"zh-Hans", "a trigger is a 触发条件", {}, {"触发器"}},
        {"de", "a benchmark's arm is a Zweig", {}, {"Variante"}},
        {"fr", "a benchmark's arm is a branche", {}, {"variante"}},
        {"es", "a benchmark's arm is a rama", {}, {"variante"}},
        {"de", "a log is a Protokoll", {}, {"im Log", "das Log "}},
        {"pl", "a log is a dziennik", {"logu", "logów"}, {}},
        {"zh-Hant", "a log is a 記錄檔", {}, {"日誌"}},
        {"zh-Hant", "a script is a 腳本", {}, {"指令碼"}},
        {"zh-Hant", "a package is an 安裝套件", {}, {"安裝包"}},
        {"pl",
         "loading is wczytywanie",
         {},
         {"Załadowan", "załadowan", "się ładuj", "ładują się"}},
        {"fr",
         "a start of the game is a démarrage",
         {},
         {"lancement", "Lancement"},
         {"options de lancement"}},
        // Ironman is a mode's name, not a proper noun, inside a sentence.
        {"es", "ironman is written in lower case", {}, {" Ironman"}, {"+ Ironman"}},
        {"fr", "ironman is written in lower case", {}, {" Ironman"}, {"+ Ironman"}},
        {"pl", "ironman is written in lower case", {}, {" Ironman"}, {"+ Ironman"}},
        // The language's own quotation marks, not typewriter ones (code keeps its own).
        {"fr", "quotes are « »", {}, {"\""}, {"has_dlc = \"trevn:<id>\""}},
        {"es", "quotes are « »", {}, {"\""}, {"has_dlc = \"trevn:<id>\""}},
        {"de", "quotes are „ “", {}, {"\""}, {"has_dlc = \"trevn:<id>\""}},
        {"pl", "quotes are „ ”", {}, {"\""}, {"has_dlc = \"trevn:<id>\""}},
        {"zh-Hans", "quotes are “ ”", {}, {"\""}, {"has_dlc = \"trevn:<id>\""}},
        {"zh-Hant", "quotes are 「」", {}, {"\""}, {"has_dlc = \"trevn:<id>\""}},
        // Words left in English, and words written two ways.
        {"fr", "a Windows build is a build de Windows", {}, {"Windows build"}},
        {"ja", "an entry is an エントリ, as Windows writes it", {}, {"エントリー"}},
        {"pl",
         "the Manager takes its animate accusative after a verb, as in \"skopiuj Managera\"",
         {},
         [] {
             std::vector<std::string> parts;
             for (const char* verb : {"uruchom", "Uruchom", "skopiuj", "zamknij", "Zamknij", "użyj",
                                      "Użyj", "otwórz", "Otwórz"}) {
                 for (const char* after : {" ", ".", ",", ";", ":"}) {
                     parts.push_back(std::string(verb) + " Manager" + after);
                 }
             }
             return parts;
         }()},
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

// What a text names, read from its English: whole words, lower case, or words in a row
// ("release page"); "trevn-overlay" is the plugin's id, not the overlay, and
// "affects_gameplay" a key, not gameplay.
bool english_names(const std::string& english, const std::vector<std::string>& words) {
    std::string plain;
    std::istringstream tokens(english);
    for (std::string token; tokens >> token;) {
        if (token.find('_') == std::string::npos &&
            token.find("trevn-overlay") == std::string::npos) {
            plain += token + " ";
        }
    }
    const std::vector<std::string> found = words_of(plain);
    std::string in_a_row = " ";
    for (const std::string& word : found) in_a_row += word + " ";
    return std::any_of(words.begin(), words.end(), [&](const std::string& word) {
        if (word.find(' ') != std::string::npos) {
            return in_a_row.find(" " + word + " ") != std::string::npos;
        }
        return std::find(found.begin(), found.end(), word) != found.end();
    });
}

TEST(OneVoice, EachThingHasOneNameAndEachNameOneThing) {
    // A text that names a thing in English names it with the language's one word for it, and
    // not with the word of another thing: a Korean plugin in conflict reads 충돌 as "crashed",
    // a Traditional Chinese 模組 is both a game mod and a plugin's module.
    struct Sense {
        const char* code;
        std::vector<std::string> english;  // the text names the thing: one of these words
        std::vector<std::string> unless;   // ... and not also the other thing
        std::vector<std::string> names;    // one of these stands in the text (none: no need)
        std::vector<std::string> never;    // none of these does
    };
    const Sense senses[] = {
        {"ko", {"conflict", "conflicts"}, {}, {"상충"}, {"충돌"}},
        {"ko", {"crash", "crashes", "crashed"}, {}, {}, {"상충"}},
        {"zh-Hant", {"module", "modules"}, {"mod", "mods", "modders"}, {"模塊"}, {"模組"}},
        {"zh-Hant", {"mod", "mods", "modders"}, {"module", "modules"}, {}, {"模塊"}},
        {"zh-Hans", {"module", "modules"}, {"mod", "mods", "modders"}, {"模块"}, {"模组"}},
        {"zh-Hans", {"mod", "mods", "modders"}, {"module", "modules"}, {}, {"模块"}},
        {"fr", {"overlay"}, {}, {"overlay"}, {}},
        {"de", {"overlay"}, {}, {"Overlay"}, {}},
        {"es", {"overlay"}, {}, {"overlay"}, {"superposición"}},
        {"zh-Hans", {"overlay"}, {}, {"叠加界面"}, {}},
        {"zh-Hant", {"overlay"}, {}, {"疊加介面"}, {}},
        {"ja", {"overlay"}, {}, {"オーバーレイ"}, {}},
        {"ko", {"overlay"}, {}, {"오버레이"}, {}},
        {"pl", {"overlay"}, {}, {"nakładk", "Nakładk", "nakładc"}, {}},
        {"ko", {"ironman"}, {}, {"철인 모드"}, {}},
        {"zh-Hans", {"ironman"}, {}, {"铁人"}, {}},
        {"zh-Hant", {"ironman"}, {}, {"鐵人"}, {}},
        {"ja", {"ironman"}, {}, {"アイアンマン"}, {}},
        {"ko", {"standard"}, {}, {"표준"}, {}},
        {"ko", {"suspended", "suspends", "suspend"}, {}, {"일시 중지"}, {}},
        {"ja", {"suspended", "suspends", "suspend"}, {}, {"一時停止"}, {}},
        {"ja", {"gameplay"}, {}, {"ゲームプレイ系プラグイン"}, {}},
        {"zh-Hans", {"gameplay"}, {}, {"玩法插件"}, {}},
        {"zh-Hant", {"gameplay"}, {}, {"玩法外掛程式"}, {}},
        {"ja", {"modders"}, {}, {"MOD 制作者"}, {}},
        {"ko", {"modders"}, {}, {"모드 제작자"}, {}},
        {"pl", {"modders"}, {}, {"twórców mod", "Twórców mod"}, {}},
        {"zh-Hans", {"modders"}, {}, {"模组作者"}, {}},
        {"zh-Hant", {"modders"}, {}, {"模組作者"}, {}},
        // The overlay's notices: one word, the setting's, in every text that names them.
        {"fr", {"notice", "notices"}, {}, {"notification", "Notification"}, {"avis"}},
        {"de", {"notice", "notices"}, {}, {"Hinweis"}, {}},
        {"es", {"notice", "notices"}, {}, {"aviso", "Aviso"}, {}},
        {"pl", {"notice", "notices"}, {}, {"powiadomie", "Powiadomie"}, {}},
        {"zh-Hans", {"notice", "notices"}, {}, {"通知"}, {}},
        {"zh-Hant", {"notice", "notices"}, {}, {"通知"}, {}},
        {"ja", {"notice", "notices"}, {}, {"お知らせ"}, {"通知"}},
        {"ko", {"notice", "notices"}, {}, {"알림"}, {}},
        // A ruler, as the inspector's rows name one.
        {"fr", {"ruler", "rulers"}, {}, {"souverain", "Souverain"}, {"dirigeant"}},
        {"de", {"ruler", "rulers"}, {}, {"Herrscher"}, {}},
        {"es", {"ruler", "rulers"}, {}, {"gobernante", "Gobernante"}, {}},
        {"pl", {"ruler", "rulers"}, {}, {"władc", "Władc"}, {}},
        {"zh-Hans", {"ruler", "rulers"}, {}, {"统治者"}, {}},
        {"zh-Hant", {"ruler", "rulers"}, {}, {"統治者"}, {}},
        {"ja", {"ruler", "rulers"}, {}, {"君主"}, {}},
        {"ko", {"ruler", "rulers"}, {}, {"통치자"}, {}},
        // A province, as the inspector's rows name one.
        {"fr", {"province", "provinces"}, {}, {"province", "Province"}, {}},
        {"de", {"province", "provinces"}, {}, {"Provinz"}, {}},
        {"es", {"province", "provinces"}, {}, {"provincia", "Provincia"}, {}},
        {"pl", {"province", "provinces"}, {}, {"prowincj", "Prowincj"}, {}},
        {"zh-Hans", {"province", "provinces"}, {}, {"省份"}, {}},
        {"zh-Hant", {"province", "provinces"}, {}, {"省份"}, {}},
        {"ja", {"province", "provinces"}, {}, {"州"}, {"プロヴィンス", "プロビンス"}},
        {"ko", {"province", "provinces"}, {}, {"프로빈스"}, {}},
        // The project's release page, where a newer Trevn is found.
        {"fr", {"release page"}, {}, {"page des versions"}, {}},
        {"de", {"release page"}, {}, {"Release-Seite"}, {"Versionsseite"}},
        {"es", {"release page"}, {}, {"página de versiones"}, {}},
        {"pl", {"release page"}, {}, {"stronie wydań", "strony wydań"}, {}},
        {"zh-Hans", {"release page"}, {}, {"发布页面"}, {"版本页面"}},
        {"zh-Hant", {"release page"}, {}, {"發行頁面"}, {"版本頁面"}},
        {"ja", {"release page"}, {}, {"リリースページ"}, {}},
        {"ko", {"release page"}, {}, {"릴리스 페이지"}, {}},
        // version.dll has one gender on the install page: le fichier, el archivo.
        {"fr", {"dll"}, {}, {}, {"celle", "Celle", " elle ", "-la "}},
        {"es", {"dll"}, {}, {}, {"la use", "Elimínela", "elimínela", "reemplácela"}},
        // A state, not an action: "is enabled" is 활성화되어 있다, not 활성화하여.
        {"ko", {"is enabled"}, {}, {}, {"활성화하여", "활성화해"}},
    };
    for (const Sense& sense : senses) {
        for (const Text& text : texts()) {
            if (text.code != sense.code || !english_names(text.english, sense.english) ||
                english_names(text.english, sense.unless)) {
                continue;
            }
            const auto holds = [&](const std::string& name) {
                return text.text.find(name) != std::string::npos;
            };
            if (!sense.names.empty()) {
                EXPECT_TRUE(std::any_of(sense.names.begin(), sense.names.end(), holds))
                    << text.code << " names \"" << sense.english[0] << "\" otherwise than \""
                    << sense.names[0] << "\", " << text.where << ": " << text.text;
            }
            for (const std::string& name : sense.never) {
                EXPECT_FALSE(holds(name))
                    << text.code << " says \"" << name << "\" for \"" << sense.english[0]
                    << "\", the word of another thing, " << text.where << ": " << text.text;
            }
        }
    }
}

TEST(OneVoice, SwitchesAreNamedAsTheirLabelsRead) {
    // A description that quotes a switch's "On:" or "Off:" names it as the Plugins tab labels
    // the switch: German "Ein:" beside a switch labelled "An" is two names for one thing.
    for (std::size_t l = 0; l < std::size(kLanguages); ++l) {
        for (const auto& [label, state] : {std::pair{"On", "on"}, std::pair{"Off", "off"}}) {
            const std::string shown = translate(kLanguages[l], label);
            const std::string shown_state = translate(kLanguages[l], state);
            for (const Text& text : texts()) {
                if (text.code != kCodes[l] ||
                    text.english.find(std::string(label) + ": ") == std::string::npos) {
                    continue;
                }
                const auto quoted = [&](const std::string& word) {
                    for (const char* colon : {":", "\u202F:", " :", "："}) {
                        if (text.text.find(word + colon) != std::string::npos) return true;
                    }
                    return false;
                };
                EXPECT_TRUE(quoted(shown) || quoted(shown_state))
                    << text.code << " quotes \"" << label << ":\" otherwise than its label \""
                    << shown << "\", " << text.where << ": " << text.text;
            }
        }
    }
}

TEST(OneVoice, OnlyNamesAreLeftInEnglish) {
    // A text every language leaves as the English is a name (Trevn, a language's own name);
    // anything else was forgotten, as "On action" was beside a translated Event and Mission.
    // Chinese, Japanese and Korean translate every English word but names.
    const std::vector<std::string> names = {"Trevn",   "English",  "Français", "Deutsch",
                                            "Español", "简体中文", "繁體中文", "日本語",
                                            "한국어",  "Polski"};
    const auto is_name = [&](const std::string& english) {
        return std::find(names.begin(), names.end(), english) != names.end();
    };
    std::vector<std::pair<std::string, std::size_t>> kept;  // where and English, languages
    for (const Text& text : texts()) {
        if (text.text != text.english) continue;
        const std::string key = text.where + "\n" + text.english;
        const auto found =
            std::find_if(kept.begin(), kept.end(), [&](const auto& k) { return k.first == key; });
        if (found == kept.end()) {
            kept.emplace_back(key, 1);
        } else {
            ++found->second;
        }
        if (text.code != "zh-Hans" && text.code != "zh-Hant" && text.code != "ja" &&
            text.code != "ko") {
            continue;
        }
        // English words of three letters or more, names taken out.
        std::string words = text.text;
        for (std::size_t at = words.find("Trevn"); at != std::string::npos;
             at = words.find("Trevn")) {
            words.erase(at, 5);
        }
        std::size_t run = 0;
        bool english_word = false;
        for (const char c : words) {
            run = std::isalpha(static_cast<unsigned char>(c)) ? run + 1 : 0;
            english_word = english_word || run >= 3;
        }
        EXPECT_FALSE(english_word && !is_name(text.english))
            << text.code << " leaves English words, " << text.where << ": " << text.text;
    }
    for (const auto& [key, languages] : kept) {
        const std::string english = key.substr(key.find('\n') + 1);
        const bool words = std::any_of(english.begin(), english.end(), [](char c) {
            return std::isalpha(static_cast<unsigned char>(c)) != 0;
        });
        EXPECT_FALSE(languages == std::size(kLanguages) && words && !is_name(english))
            << "no language translates it, " << key.substr(0, key.find('\n')) << ": " << english;
    }
}

bool is_identifier_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The templates that the manager and the overlay fill with a joined list of names through
// format(): a count text names its list in the form its count takes, so only these.
std::vector<std::string> templates_filled_with_a_list() {
    std::vector<std::string> found;
    const std::filesystem::path root(TREVN_SOURCE_DIR);
    for (const char* folder : {"ui", "manager/app", "manager/benchmark", "manager/plugins",
                               "manager/install", "plugins/trevn-overlay/src"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            const std::filesystem::path& path = entry.path();
            if (!entry.is_regular_file() || path.extension() != ".cpp") continue;
            if (path.lexically_relative(root).string().find("tests") != std::string::npos) {
                continue;
            }
            const std::string source = read_source(path);
            for (const char* join : {"joined_list(", "join_comma(", "joined_text(", "names_of("}) {
                for (std::size_t at = source.find(join); at != std::string::npos;
                     at = source.find(join, at + 1)) {
                    if (at > 0 && is_identifier_char(source[at - 1])) continue;
                    // The call the list is an argument of, within its statement (which ends
                    // a line: a template may hold "; ").
                    const std::size_t statement = source.rfind(";\n", at);
                    const std::size_t begin = statement == std::string::npos ? 0 : statement;
                    std::size_t call = source.rfind("format(", at);
                    while (call != std::string::npos && call > begin && call > 0 &&
                           is_identifier_char(source[call - 1])) {
                        call = source.rfind("format(", call - 1);
                    }
                    if (call == std::string::npos || call <= begin) continue;
                    // The template: the literal the call's arguments begin with.
                    const std::size_t first = source.find_first_not_of(" \n", call + 7);
                    if (first == std::string::npos || source[first] != '"') continue;
                    const std::size_t end = source.find(";\n", first);
                    found.push_back(literals_of(source.substr(first, end - first)).front());
                }
            }
        }
    }
    return found;
}

TEST(OneVoice, AListOfOneReadsInTheSingular) {
    // "These files ...: a.txt" and "Plugins involved: fast-map" read wrong for one: a text
    // filled with a list is a count text, so each language says one or many as it must, or
    // its words read right for any number.
    const std::vector<std::string> for_any_number = {
        "Turn on {0}...",
        "Not made for this game's build; it runs on {0}.",
        "Windows build {0}; antivirus: {1}",
        "Not measured: {0}.",
        "id {0}, by {1}",
        "Not installed (outside the plugin's folder in the zip): {0}",
        "Copies version.dll, the standard plugins ({0}) and this Manager into the game folder. "
        "Your trevn.toml, plugins and their settings stay.",
    };
    const std::vector<std::string> found = templates_filled_with_a_list();
    ASSERT_GE(found.size(), 5u);
    for (const std::string& templ : found) {
        EXPECT_TRUE(templ.find('|') != std::string::npos ||
                    std::find(for_any_number.begin(), for_any_number.end(), templ) !=
                        for_any_number.end())
            << "a list of one reads wrong in: " << templ;
    }

    // "these" and "those" about what is counted while Trevn runs: a count text. The filters,
    // the report's bytes, a plugin's files and an administrator's rights are never one.
    const std::vector<std::string> always_many = {
        "No plugin matches \"{0}\" with these filters.",
        "These are exactly the bytes kept on this computer, sent and copied.",
        "These are exactly the bytes sent and copied.",
        "Plugins from mods are native code: they run with the game's permissions and can do "
        "anything your Windows account can. Approve only plugins whose authors you trust. An "
        "approval covers these exact files (their hash); an update waits for a new approval. "
        "Approved plugins load from the next start, from Trevn's own copy.",
        "The Manager runs as administrator, so it starts no game: the game and its plugins "
        "would run with those rights too. Close it and start it again normally to play or to "
        "measure.",
    };
    for (const Text& text : texts()) {
        const std::vector<std::string> words = words_of(text.english);
        const bool demonstrative = std::any_of(
            words.begin(), words.end(), [](const auto& w) { return w == "these" || w == "those"; });
        EXPECT_FALSE(demonstrative && text.english.find('|') == std::string::npos &&
                     std::find(always_many.begin(), always_many.end(), text.english) ==
                         always_many.end())
            << "\"these\" may be one, " << text.where << ": " << text.english;
    }
}

TEST(OneVoice, SentencesAreWhole) {
    // Faults of grammar found once, each caught wherever it comes back.
    struct Pattern {
        const char* code;  // "en": the English of every text
        const char* why;
        const char* pattern;
    };
    const Pattern patterns[] = {
        {"es", "a count's sentence has its verb (\"Listo: las 7 comprobaciones superadas.\")",
         "(^|: |\\|)(los|las) \\{0\\} [^ .|]+ [^ .|]+(ados|adas|idos|idas)\\."},
        {"fr", "\"faire confiance\" takes \"en qui\" or \"à qui\", never \"dont\"",
         "dont (vous|on|il|ils|elle|elles|nous) [^ ]+ confiance"},
        {"en", "Trevn takes the article \"a\"", "\\ban Trevn\\b"},
        {"pl", "the Manager's name is declined after a preposition (\"w Trevn Managerze\")",
         "\\b(w|we|z|ze|do|od|o|przez|dla) Trevn Manager\\b"},
        {"pl", "a clause after \";\" names what it speaks of (\"to uruchomienie i tak się liczy\")",
         "; i tak się"},
        {"es", "a page's name is no subject (\"puede desactivarlo en Acerca de\")",
         "Acerca de (lo|la|los|las|le|les) "},
    };
    const std::regex dont_example(patterns[1].pattern);
    EXPECT_TRUE(std::regex_search(
        std::string("N'approuvez que les plugins dont vous faites confiance aux auteurs."),
        dont_example));
    for (const Pattern& p : patterns) {
        const std::regex fault(p.pattern);
        for (const Text& text : texts()) {
            const bool english = std::string_view(p.code) == "en";
            if (!english && text.code != p.code) continue;
            const std::string& checked = english ? text.english : text.text;
            EXPECT_FALSE(std::regex_search(checked, fault))
                << p.code << ": " << p.why << ", " << text.where << ": " << checked;
        }
    }
}

// A command that opens a dialog ends in "..." in English and in every language, not in "…" nor
// after a blank: the commands read alike in a menu or a row of buttons.
TEST(OneVoice, ACommandThatAsksMoreEndsInThreeDotsAsInEnglish) {
    for (const Text& text : texts()) {
        if (!text.english.ends_with("...")) continue;
        EXPECT_TRUE(text.text.ends_with("...") && !text.text.ends_with(" ..."))
            << text.code << " ends the command otherwise, " << text.where << ": " << text.text;
    }
}

// A word of a text for the checks of address: Latin letters only (accented ones too), ASCII
// capitals lowered; "¿" and "¡" are words of their own, as they open a clause; a word with
// a digit or '_' is an identifier ("has_dlc"), not a word, and is left out.
struct Word {
    std::string lower;
    std::string written;
};

std::vector<Word> latin_words(std::string_view text) {
    std::vector<Word> words;
    Word word;
    bool identifier = false;
    const auto flush = [&] {
        if (!word.written.empty() && !identifier) words.push_back(word);
        word = {};
        identifier = false;
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        length = std::min(length, text.size() - i);
        const std::string_view unit = text.substr(i, length);
        i += length;
        if (b < 0x80) {
            if (std::isalpha(b)) {
                word.written += static_cast<char>(b);
                word.lower += static_cast<char>(std::tolower(b));
            } else if (std::isdigit(b) || b == '_') {
                identifier = true;
                word.written += static_cast<char>(b);
            } else {
                flush();
            }
            continue;
        }
        const char32_t c = length == 2 ? ((b & 0x1Fu) << 6) | (text[i - 1] & 0x3Fu) : 0;
        const bool letter = c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7;
        if (letter) {
            word.written += unit;
            word.lower += unit;
            continue;
        }
        flush();
        if (c == 0xBF || c == 0xA1) words.push_back({std::string(unit), std::string(unit)});
    }
    flush();
    return words;
}

bool ends_with_any(std::string_view word, std::initializer_list<std::string_view> endings) {
    return std::any_of(endings.begin(), endings.end(),
                       [&](std::string_view end) { return word.ends_with(end); });
}

bool is_one_of(std::string_view word, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

std::string ascii_lower(std::string_view text);

// A Spanish word in lower case without its accents: "Ejecútalo" gives "ejecutalo".
std::string without_accents(std::string_view word) {
    static constexpr std::pair<std::string_view, char> kMarks[] = {
        {"á", 'a'}, {"é", 'e'}, {"í", 'i'}, {"ó", 'o'}, {"ú", 'u'}, {"ü", 'u'},
        {"Á", 'a'}, {"É", 'e'}, {"Í", 'i'}, {"Ó", 'o'}, {"Ú", 'u'}};
    std::string plain;
    for (std::size_t i = 0; i < word.size();) {
        const auto mark = std::find_if(std::begin(kMarks), std::end(kMarks), [&](const auto& m) {
            return word.substr(i).starts_with(m.first);
        });
        if (mark != std::end(kMarks)) {
            plain += mark->second;
            i += mark->first.size();
        } else {
            plain += static_cast<char>(std::tolower(static_cast<unsigned char>(word[i++])));
        }
    }
    return plain;
}

constexpr std::string_view kSpanishPronouns[] = {"los", "las", "les", "nos", "lo",
                                                 "la",  "le",  "me",  "se",  "te"};

// The Spanish verbs by their infinitives, which tell their class: those the Spanish texts use
// ("Descargar", "abrirla", "volver a descargarlo") and those a player is most often asked to do.
const std::vector<std::string>& spanish_infinitives() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> found = {
            "abrir",    "activar",  "actualizar", "añadir",  "aprobar",   "borrar",  "buscar",
            "cargar",   "cerrar",   "comprobar",  "copiar",  "desactivar", "descargar", "elegir",
            "ejecutar", "enviar",   "escribir",   "guardar", "hacer",     "informar", "instalar",
            "leer",     "marcar",   "mirar",      "mover",   "pegar",     "poner",   "pulsar",
            "quitar",   "reiniciar", "revisar",   "seguir",  "seleccionar", "usar",  "volver"};
        for (const Text& text : texts()) {
            if (text.code != "es") continue;
            for (const Word& word : latin_words(text.text)) {
                std::string w = without_accents(word.written);
                for (const std::string_view pronoun : kSpanishPronouns) {
                    if (w.size() > pronoun.size() + 4 && w.ends_with(pronoun) &&
                        ends_with_any(std::string_view(w).substr(0, w.size() - pronoun.size()),
                                      {"ar", "er", "ir"})) {
                        w.resize(w.size() - pronoun.size());
                        break;
                    }
                }
                if (w.size() >= 5 && ends_with_any(w, {"ar", "er", "ir"})) found.push_back(w);
            }
        }
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }();
    return all;
}

// Whether a form without accents ("ejecuta", "abre", "cierra", "pide") is the tú imperative of
// a verb the texts know, which is also the third person's present: -ar verbs end in a, -er and
// -ir verbs in e, the stem's vowel changed or not ("cierra" of cerrar, "vuelve" of volver, "pide"
// of pedir). usted's imperative takes the other class's vowel ("ejecute", "abra").
bool tu_imperative_form(std::string_view form) {
    if (form.size() < 3 || (form.back() != 'a' && form.back() != 'e')) return false;
    const std::string stem(form.substr(0, form.size() - 1));
    std::vector<std::string> stems = {stem};
    for (const auto& [changed, plain] : {std::pair<std::string_view, std::string_view>{"ie", "e"},
                                         {"ue", "o"},
                                         {"ue", "u"},
                                         {"i", "e"}}) {
        const std::size_t at = stem.rfind(changed);
        if (at != std::string::npos) {
            stems.push_back(stem.substr(0, at) + std::string(plain) +
                            stem.substr(at + changed.size()));
        }
    }
    const std::vector<std::string>& verbs = spanish_infinitives();
    for (const std::string& candidate : stems) {
        for (const char* ending : form.back() == 'a' ? std::vector<const char*>{"ar"}
                                                     : std::vector<const char*>{"er", "ir"}) {
            if (std::binary_search(verbs.begin(), verbs.end(), candidate + ending)) return true;
        }
    }
    return false;
}

// Whether a word is a tú imperative carrying its pronouns: "ejecútalo", "pégalo", "infórmalo",
// "ábrelo", and the short ones "hazlo", "ponlo", "dilo"; usted's "ejecútelo", "ábralo" are not.
bool tu_imperative_with_pronouns(const Word& word) {
    std::string base = without_accents(word.written);
    bool carries = false;
    for (int taken = 0; taken < 2; ++taken) {
        const auto pronoun = std::find_if(
            std::begin(kSpanishPronouns), std::end(kSpanishPronouns),
            [&](std::string_view p) { return base.size() > p.size() + 1 && base.ends_with(p); });
        if (pronoun == std::end(kSpanishPronouns)) break;
        base.resize(base.size() - pronoun->size());
        carries = true;
    }
    if (!carries) return false;
    if (is_one_of(base, {"haz", "pon", "di", "ten", "sal", "ven"})) return true;
    // With a pronoun the stress needs its written accent ("pé-ga-lo"): an unaccented word
    // ending so is no imperative ("escala", "modele").
    return without_accents(word.written) != ascii_lower(word.written) && tu_imperative_form(base);
}

// The sentences of a text: split after ". ", "? ", "! " and ": ".
std::vector<std::string_view> sentences_of(std::string_view text) {
    std::vector<std::string_view> found;
    std::size_t start = 0;
    for (std::size_t at = 0; at + 1 < text.size(); ++at) {
        if ((text[at] == '.' || text[at] == '?' || text[at] == '!' || text[at] == ':') &&
            text[at + 1] == ' ') {
            found.push_back(text.substr(start, at + 1 - start));
            start = at + 2;
        }
    }
    found.push_back(text.substr(start));
    return found;
}

// A bare tú imperative ("descarga", "abre", "pulsa"): its form is the third person's, which
// usted's statements take too ("Puede cambiarlo"), so it is told by where it stands: first in
// a sentence whose English is an instruction ("Open the folder." but not "Opens the folder."
// or "You can change it."), or first after a clause of purpose ("Para actualizar, descarga
// ..."), where no subject stands before it.
std::string spanish_bare_imperative(std::string_view text, std::string_view english) {
    const std::vector<std::string_view> spanish = sentences_of(text);
    const std::vector<std::string_view> source = sentences_of(english);
    for (std::size_t k = 0; k < spanish.size(); ++k) {
        const std::vector<Word> words = latin_words(spanish[k]);
        if (words.empty()) continue;
        const Word& first = words[0].lower == "¿" || words[0].lower == "¡"
                                ? words[std::min<std::size_t>(1, words.size() - 1)]
                                : words[0];
        if (spanish.size() == source.size()) {
            const std::vector<Word> in_english = latin_words(source[k]);
            // The English sentence is an instruction when it opens with a verb as the texts
            // tell the player to act ("Press Play there."), not with a noun or a subject.
            const bool instruction =
                !in_english.empty() &&
                is_one_of(in_english[0].lower,
                          {"approve", "check",  "choose",  "click",  "close",  "copy",   "delete",
                           "disable", "download", "drop",  "enable", "find",   "install", "leave",
                           "load",    "look",   "move",    "open",   "paste",  "plug",   "press",
                           "read",    "reload", "remove",  "repair", "replace", "report", "restart",
                           "review",  "run",    "save",    "see",    "select", "send",   "start",
                           "switch",  "tick",   "try",     "turn",   "uninstall", "update", "use",
                           "wait"});
            // A bare imperative has no written accent: "Abre", not "Ábrelo".
            const std::string plain = without_accents(first.written);
            if (instruction && plain == ascii_lower(first.written) && tu_imperative_form(plain)) {
                return plain;
            }
        }
        // "Para <infinitive> ..., <verb>": the verb after the clause's comma.
        if (ascii_lower(spanish[k]).starts_with("para ")) {
            const std::size_t comma = spanish[k].find(", ");
            if (comma == std::string_view::npos) continue;
            const std::vector<Word> after = latin_words(spanish[k].substr(comma + 2));
            if (!after.empty() && without_accents(after[0].written) == after[0].lower &&
                tu_imperative_form(after[0].lower)) {
                return after[0].lower;
            }
        }
    }
    return {};
}

// The first word of a Spanish text that addresses the player as tú, found by the person of
// the verb rather than by a list of verbs: the second person singular ends in -as/-es in the
// present and in the negative imperative ("no uses", "si cierras", "¿quieres"), in -aste/-iste
// in the past ("elegiste"), in -rás in the future, and an imperative carries its te
// ("asegúrate"), as it carries its other pronouns ("ejecútalo", "pégalo", by the verb's class:
// usted's are "ejecútelo", "péguelo"), or it stands bare where an instruction does ("Para
// actualizar, descarga ..."); the pronouns and possessives give it away anywhere.
std::string spanish_tu(std::string_view text, std::string_view english) {
    const std::vector<Word> words = latin_words(text);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i].lower;
        if (tu_imperative_with_pronouns(words[i])) return w;
        if (is_one_of(
                w, {"tú", "tu", "tus", "te", "ti", "contigo", "tuyo", "tuya", "tuyos", "tuyas"})) {
            return w;
        }
        // Forms too short for the endings to tell: eres, estás, has, vas, das, haz.
        if (is_one_of(w, {"eres", "estás", "has", "vas", "das", "haz"})) return w;
        if (w.size() > 5 && ends_with_any(w, {"aste", "iste"}) &&
            !ends_with_any(w, {"xiste", "siste", "traste", "gaste"})) {
            return w;
        }
        if (w.ends_with("rás") && !is_one_of(w, {"atrás", "detrás"})) return w;
        if (ends_with_any(w, {"drías", "rrías", "brías", "berías"})) return w;
        // An imperative with its te: an accented stem before -ate/-ete/-ite.
        const bool accented = w.find("á") != std::string::npos ||
                              w.find("é") != std::string::npos ||
                              w.find("í") != std::string::npos ||
                              w.find("ó") != std::string::npos || w.find("ú") != std::string::npos;
        if (accented && ends_with_any(w, {"ate", "ete", "ite"}) && !w.ends_with("mente")) return w;
        // A verb in -as/-es right after a word that opens a clause, object pronouns between.
        if (i == 0 || w.size() < 4 || !ends_with_any(w, {"as", "es"})) continue;
        if (is_one_of(w,
                      {"las",      "unas",   "estas",  "esas",    "aquellas", "otras",  "todas",
                       "ambas",    "muchas", "pocas",  "algunas", "varias",   "tantas", "nuestras",
                       "vuestras", "más",    "además", "menos",   "mientras", "antes",  "después",
                       "entonces", "cuales", "tales",  "tres",    "seis",     "pues",   "demás",
                       "jamás",    "quizás", "través", "veces"})) {
            continue;
        }
        // Participles and adjectives after "no": "no firmadas", "no compatibles".
        if (ends_with_any(w, {"adas", "idas", "ados", "idos", "bles", "ales", "ares", "ores"})) {
            continue;
        }
        std::size_t j = i - 1;
        while (j > 0 && is_one_of(words[j].lower, {"lo", "la", "le", "les", "me", "nos", "se"})) {
            --j;
        }
        if (is_one_of(words[j].lower,
                      {"no", "si", "que", "cuando", "ya", "nunca", "también", "aún", "¿", "¡"})) {
            return w;
        }
    }
    return spanish_bare_imperative(text, english);
}

// German: du and its forms; its verbs cannot stand without it, so the pronoun is the person.
std::string german_du(std::string_view text) {
    for (const Word& word : latin_words(text)) {
        const std::string& w = word.lower;
        if (is_one_of(w, {"du", "dich", "dir", "dein", "deine", "deinen", "deinem", "deiner",
                          "deines", "euch", "euer", "eure", "euren", "eurem", "eurer", "eures"})) {
            return w;
        }
    }
    return {};
}

// French: tu and its forms, the elided t' ("cela t'aide"), and the imperative's -toi.
std::string french_tu(std::string_view text) {
    for (const Word& word : latin_words(text)) {
        const std::string& w = word.lower;
        if (is_one_of(
                w, {"tu", "toi", "te", "ton", "ta", "tes", "tien", "tienne", "tiens", "tiennes"})) {
            return w;
        }
    }
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != 't' && text[at] != 'T') continue;
        if (at > 0 && (std::isalpha(static_cast<unsigned char>(text[at - 1])) ||
                       static_cast<unsigned char>(text[at - 1]) >= 0x80 || text[at - 1] == '-')) {
            continue;
        }
        const std::string_view rest = text.substr(at + 1);
        const std::size_t mark = rest.starts_with('\'')             ? 1
                                 : rest.starts_with("\xE2\x80\x99") ? 3  // ’
                                                                    : 0;
        if (mark != 0 && rest.size() > mark &&
            (std::isalpha(static_cast<unsigned char>(rest[mark])) ||
             static_cast<unsigned char>(rest[mark]) >= 0x80)) {
            return std::string(text.substr(at, mark + 1));
        }
    }
    return {};
}

// Polish addresses the player in the second person and writes its pronouns with a capital
// (Twój, Ciebie, Tobie): a lower-case one is the fault, whatever its case ending.
std::string polish_lower_pronoun(std::string_view text) {
    for (const Word& word : latin_words(text)) {
        const std::string& w = word.written;
        if (w.starts_with("twoj") || w.starts_with("twój") ||
            is_one_of(w, {"ty", "ciebie", "cię", "tobie", "tobą"})) {
            return w;
        }
    }
    return {};
}

// `english` is the text's English, which tells an instruction from a description.
std::string familiar_address(std::string_view code, std::string_view text,
                             std::string_view english = {}) {
    if (code == "es") return spanish_tu(text, english);
    if (code == "de") return german_du(text);
    if (code == "fr") return french_tu(text);
    if (code == "pl") return polish_lower_pronoun(text);
    return {};
}

TEST(OneVoice, FormOfAddressIsFoundByThePersonOfTheWords) {
    struct Case {
        const char* code;
        const char* text;
        const char* found;  // "" when the text addresses the player properly
        const char* english = "";
    };
    const Case cases[] = {
        // Spanish: tú forms no list names, found by their person.
        {"es", "No uses el equipo mientras se ejecuta la serie.", "uses"},
        {"es", "Si cierras el Manager, la serie se pierde.", "cierras"},
        {"es", "Si borras la carpeta, se pierden los ajustes.", "borras"},
        {"es", "No toques los archivos del juego.", "toques"},
        {"es", "Cuando lo instalas, el juego se reinicia.", "instalas"},
        {"es", "¿Quieres enviar el informe?", "quieres"},
        {"es", "Ya desactivaste este plugin.", "desactivaste"},
        {"es", "Podrás cambiarlo en Acerca de.", "podrás"},
        {"es", "Asegúrate de guardar la partida.", "asegúrate"},
        {"es", "Tu partida se guarda.", "tu"},
        {"es", "Esto te avisa antes.", "te"},
        {"es", "No use el equipo mientras se ejecuta la serie.", ""},
        {"es", "Si cierra el Manager, la serie se pierde.", ""},
        {"es", "Si es necesario, reinicie el juego.", ""},
        {"es", "Los plugins no firmados no se cargan; las versiones no compatibles tampoco.", ""},
        {"es", "Si las versiones no coinciden, actualice; si estas opciones cambian, también.", ""},
        {"es", "Ya existe una copia, y más atrás, las categorías.", ""},
        {"es", "Los mods usan has_dlc en sus eventos; automáticamente.", ""},
        // Spanish: tú imperatives with their pronouns, told from usted's by the verb's class.
        {"es", "Infórmalo en {0}", "infórmalo"},
        {"es", "Copiado. Pégalo en una incidencia.", "pégalo"},
        {"es", "Descarga el zip y ejecútalo.", "ejecútalo"},
        {"es", "Si falla, ábrelo de nuevo.", "ábrelo"},
        {"es", "Si la lista cambia, elígelo otra vez.", "elígelo"},
        {"es", "Hazlo antes de jugar.", "hazlo"},
        {"es", "Infórmelo en {0}", ""},
        {"es", "Copiado. Péguelo en una incidencia.", ""},
        {"es", "Descargue el zip y ejecútelo.", ""},
        {"es", "Si falla, ábralo de nuevo.", ""},
        {"es", "Si la lista cambia, elíjalo otra vez.", ""},
        {"es", "Hágalo antes de jugar; vuelva a descargarlo o a instalarla.", ""},
        {"es", "El módulo y su fórmula; la escala del título.", ""},
        // Spanish: bare tú imperatives, where an instruction stands.
        {"es", "Para actualizar, descarga TrevnManager.exe desde la página.", "descarga"},
        {"es", "Para actualizar, descargue TrevnManager.exe desde la página.", ""},
        {"es", "Abre la carpeta.", "abre", "Open the folder."},
        {"es", "Copiado. Pulsa Jugar allí.", "pulsa", "Copied. Press Play there."},
        {"es", "Copiado. Pulse Jugar allí.", "", "Copied. Press Play there."},
        {"es", "Abre y cierra el panel de Trevn.", "", "Opens and closes the Trevn panel."},
        {"es", "Inicia el juego a través de Steam", "", "Starts the game through Steam"},
        // German: du in every form.
        {"de", "Kannst du das Spiel neu starten?", "du"},
        {"de", "Deine Plugins bleiben erhalten.", "deine"},
        {"de", "Das betrifft dich nicht.", "dich"},
        {"de", "Deinstallieren Sie es. Ihre Plugins bleiben, auch in Europa.", ""},
        // French: tu, its forms, the elided t'.
        {"fr", "Tu peux fermer la fenêtre.", "tu"},
        {"fr", "Assure-toi que le jeu est fermé.", "toi"},
        {"fr", "Cela t'aide à trouver l'erreur.", "t'"},
        {"fr", "Le plugin est-il chargé ? Trevn le tient à l'écart ; a-t-il démarré ?", ""},
        // Polish: the pronoun of address with a capital.
        {"pl", "zapisane przez ciebie siatki", "ciebie"},
        {"pl", "twoje wtyczki", "twoje"},
        {"pl", "zapisane przez Ciebie siatki i Twoje wtyczki", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(familiar_address(c.code, c.text, c.english), c.found)
            << c.code << ": " << c.text;
    }

    for (const Text& text : texts()) {
        const std::string found = familiar_address(text.code, text.text, text.english);
        EXPECT_EQ(found, "") << text.code << " addresses the player familiarly (" << found << "), "
                             << text.where << ": " << text.text;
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

bool is_cjk(char32_t c) {
    return is_han(c) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3000 && c <= 0x303F) ||
           (c >= 0xFF00 && c <= 0xFFEF);
}

TEST(OneVoice, ChineseAndJapaneseJoinNoAsciiSeparators) {
    for (const Text& text : texts()) {
        if (text.code != "zh-Hans" && text.code != "zh-Hant" && text.code != "ja") continue;
        const std::string& t = text.text;
        for (std::size_t i = 0; i < t.size(); ++i) {
            const char c = t[i];
            if (c != ',' && c != ';' && c != ':') continue;
            // After Chinese or Japanese text, or a full-width bracket, the full-width forms.
            EXPECT_FALSE(is_cjk(before(t, i)))
                << text.code << " writes \"，\" \"；\" \"：\" after its own script, " << text.where
                << ": " << t;
            // Japanese writes one colon after a label: the full-width one.
            const bool ends_label = i + 1 == t.size() || t[i + 1] == ' ' || t[i + 1] == '\n';
            if (text.code == "ja" && c == ':') {
                EXPECT_FALSE(ends_label) << "ja writes \"：\", " << text.where << ": " << t;
            }
        }
    }
    // The separators the code joins between parts are the language's own.
    const Language before_test = current_language();
    struct Case {
        Language language;
        const char* english;
        const char* shown;
    };
    const Case cases[] = {
        {Language::chinese_simplified, ", ", "，"},
        {Language::chinese_simplified, ": ", "："},
        {Language::chinese_traditional, ", ", "，"},
        {Language::japanese, ", ", "、"},
        {Language::japanese, ": ", "："},
        {Language::french, ": ", "\u202F: "},
        {Language::german, ": ", ": "},
    };
    for (const Case& c : cases) {
        set_current_language(c.language);
        EXPECT_STREQ(tr(c.english), c.shown) << language_code(c.language);
    }
    set_current_language(Language::chinese_simplified);
    EXPECT_EQ(format("{0}, {1}, {2}.", {"9 次启动", "1 次冷启动", "0 次不计入的启动"}),
              "9 次启动，1 次冷启动，0 次不计入的启动。");

    // A list of names is enumerated: with "、" in Chinese as in Japanese, where "，" would
    // read as clauses.
    const std::vector<std::string> names = {"fast-map", "trevn-script", "Anbennar"};
    const std::pair<Language, const char*> lists[] = {
        {Language::chinese_simplified, "fast-map、trevn-script、Anbennar"},
        {Language::chinese_traditional, "fast-map、trevn-script、Anbennar"},
        {Language::japanese, "fast-map、trevn-script、Anbennar"},
        {Language::korean, "fast-map, trevn-script, Anbennar"},
        {Language::french, "fast-map, trevn-script, Anbennar"},
        {Language::english, "fast-map, trevn-script, Anbennar"},
    };
    for (const auto& [language, joined] : lists) {
        set_current_language(language);
        EXPECT_EQ(joined_list(names), joined) << language_code(language);
        EXPECT_EQ(joined_list({"fast-map"}), "fast-map");
    }
    set_current_language(before_test);
}

TEST(OneVoice, TraditionalChineseCallsAPlugin外掛程式) {
    // 外掛 alone reads as a cheat program.
    const std::string bare = "外掛";
    for (const Text& text : texts()) {
        if (text.code != "zh-Hant") continue;
        for (std::size_t at = text.text.find(bare); at != std::string::npos;
             at = text.text.find(bare, at + 1)) {
            EXPECT_EQ(text.text.compare(at + bare.size(), 6, "程式"), 0)
                << text.where << ": " << text.text;
        }
    }
}

// A line of the overlay's settings file after `from`: the quoted value of `key`.
std::string toml_value_after(const std::string& file, std::size_t from, const std::string& key) {
    const std::size_t at = file.find(key + " = \"", from);
    if (at == std::string::npos) return {};
    const std::size_t open = at + key.size() + 4;
    return file.substr(open, file.find('"', open) - open);
}

TEST(OneVoice, TheAboutPageNamesTheOverlaysReleaseSettingAsTheOverlayDoes) {
    const std::filesystem::path overlay =
        std::filesystem::path(TREVN_SOURCE_DIR) / "plugins" / "trevn-overlay";
    const std::string settings = read_source(overlay / "settings.toml");
    const std::size_t section = settings.find("[setting.release_check]");
    ASSERT_NE(section, std::string::npos);
    const std::string label = toml_value_after(settings, section, "label");
    const std::string yes =
        toml_value_after(settings, settings.find("name = \"on\"", section), "label");
    const std::string no =
        toml_value_after(settings, settings.find("name = \"off\"", section), "label");
    ASSERT_FALSE(label.empty() || yes.empty() || no.empty());

    // The About page's hint is the shared text that names the panel's setting.
    const TextPair* hint = nullptr;
    for (const TextPair& pair : texts_of(Language::french)) {
        if (std::string_view(pair.english).find("the Trevn panel's setting \"") !=
            std::string::npos) {
            hint = &pair;
        }
    }
    ASSERT_NE(hint, nullptr);
    const std::string english = hint->english;
    EXPECT_NE(english.find("\"" + label + "\""), std::string::npos) << english;
    EXPECT_NE(english.find(" " + yes + " "), std::string::npos) << english;
    EXPECT_NE(english.find(" " + no + "."), std::string::npos) << english;

    for (std::size_t l = 0; l < std::size(kLanguages); ++l) {
        const TranslationsResult read = load_plugin_translations(overlay, kCodes[l]);
        ASSERT_TRUE(read.translations) << kCodes[l];
        const auto& names = read.translations->texts;
        const char* shown = translate(kLanguages[l], hint->english);
        for (const std::string& part : {label, yes, no}) {
            const auto found = names.find(part);
            ASSERT_NE(found, names.end()) << kCodes[l] << " " << part;
            EXPECT_NE(std::string_view(shown).find(found->second), std::string_view::npos)
                << kCodes[l] << " names \"" << found->second << "\" otherwise: " << shown;
        }
    }
}

TEST(OneVoice, ClosedWindowsAreFoundWhereThePanelListsThem) {
    // The panel has no Status tab: its header lists the closed windows after "Panels:".
    std::vector<std::string> english;
    for (const TextPair& pair : texts_of(Language::french)) english.push_back(pair.english);
    for (const Text& text : texts()) english.push_back(text.english);
    for (const auto& folder :
         std::filesystem::directory_iterator(std::filesystem::path(TREVN_SOURCE_DIR) / "plugins")) {
        if (std::filesystem::exists(folder.path() / "settings.toml")) {
            english.push_back(read_source(folder.path() / "settings.toml"));
        }
    }
    for (const std::string& text : english) {
        EXPECT_EQ(text.find("Status tab"), std::string::npos) << text;
    }

    for (std::size_t l = 0; l < std::size(kLanguages); ++l) {
        std::string panels = translate(kLanguages[l], "Panels:");
        for (const char* colon : {"：", ":", "\u202F", " "}) {
            while (panels.ends_with(colon)) panels.resize(panels.size() - std::strlen(colon));
        }
        ASSERT_FALSE(panels.empty());
        for (const Text& text : texts()) {
            if (text.code != kCodes[l] || text.english.find("\"Panels:\"") == std::string::npos) {
                continue;
            }
            EXPECT_NE(text.text.find(panels), std::string::npos)
                << text.code << " does not name \"" << panels << "\", " << text.where << ": "
                << text.text;
        }
    }
}

TEST(OneVoice, APlaceholderIsNamedNoMoreOftenThanInEnglish) {
    // A list filled into a text once in English is read once in every language.
    const auto count = [](std::string_view text, std::string_view mark) {
        std::size_t n = 0;
        for (std::size_t at = text.find(mark); at != std::string_view::npos;
             at = text.find(mark, at + 1)) {
            ++n;
        }
        return n;
    };
    for (const Text& text : texts()) {
        for (const char* mark : {"{0}", "{1}", "{2}", "{3}"}) {
            std::size_t english = 0;
            std::string_view forms = text.english;
            for (std::size_t form = 0; form < 3; ++form) {
                english =
                    std::max(english, count(plural_form(forms, static_cast<int>(form)), mark));
            }
            for (std::size_t form = 0; form < 3; ++form) {
                EXPECT_LE(count(plural_form(text.text, static_cast<int>(form)), mark), english)
                    << text.code << " repeats " << mark << ", " << text.where << ": " << text.text;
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

// A Latin letter of a text, accented ones (U+00C0 to U+024F, but × and ÷) included.
bool is_latin_letter(char32_t c) {
    return (c < 0x80 && std::isalpha(static_cast<int>(c))) ||
           (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}

// The code point at a byte offset of UTF-8 text and its length.
char32_t code_point_at(std::string_view text, std::size_t at, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(text[at]);
    length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    length = std::min(length, text.size() - at);
    if (length == 1) return lead;
    char32_t c = lead & (0xFFu >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (text[at + i] & 0x3Fu);
    return c;
}

// A plural hedged in brackets after its word, "cambiado(s)", "modifié(s)", "nouveau(x)",
// "Meldung(en)": the first one in a text, or "". A unit in brackets after a blank, "(s)" for
// seconds, is no hedge; nor are Korean particles, which the lookup fits when it fills a text.
std::string hedged_plural(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '(' || at == 0) continue;
        if (!is_latin_letter(before(text, at))) continue;
        std::size_t end = at + 1;
        while (end < text.size() && std::islower(static_cast<unsigned char>(text[end]))) ++end;
        if (end == at + 1 || end - at - 1 > 3 || end >= text.size() || text[end] != ')') continue;
        std::size_t after = 0;
        if (end + 1 < text.size() && is_latin_letter(code_point_at(text, end + 1, after))) continue;
        std::size_t start = at;
        while (start > 0 && is_latin_letter(before(text, start))) {
            --start;
            while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        }
        return std::string(text.substr(start, end + 1 - start));
    }
    return {};
}

TEST(OneVoice, NoWordHedgesItsPlural) {
    struct Case {
        const char* text;
        const char* found;
    };
    const Case cases[] = {
        {"7 ajustes · 1 cambiado(s)", "cambiado(s)"},
        {"{0} modifié(s)", "modifié(s)"},
        {"3 nouveau(x)", "nouveau(x)"},
        {"Meldung(en) gelesen", "Meldung(en)"},
        {"Report every (s)", ""},
        {"trevn_plugin_load가 코드({0})를 반환했습니다", ""},
        {"{0}을(를) 열었습니다", ""},
        {"Plugins (Workshop)", ""},
        {"{0} plugin(s)", "plugin(s)"},
    };
    for (const Case& c : cases) EXPECT_EQ(hedged_plural(c.text), c.found) << c.text;

    for (const Text& text : texts()) {
        for (const std::string& t : {text.english, text.text}) {
            const std::string found = hedged_plural(t);
            EXPECT_EQ(found, "") << text.code << " hedges a plural (" << found
                                 << "): one form per number, " << text.where << ": " << t;
        }
    }
}

Language language_of(std::string_view code) {
    for (std::size_t l = 0; l < std::size(kCodes); ++l) {
        if (code == kCodes[l]) return kLanguages[l];
    }
    return Language::english;
}

// The words right after a byte offset: runs of Latin letters, each after one blank (or a
// no-break space), up to the first other character; at most three, as written.
std::vector<std::string> words_from(std::string_view text, std::size_t at) {
    std::vector<std::string> words;
    while (words.size() < 3 && at < text.size()) {
        std::size_t length = 0;
        const char32_t blank = code_point_at(text, at, length);
        if (blank != ' ' && blank != 0xA0 && blank != 0x202F) break;
        at += length;
        std::string word;
        while (at < text.size() && is_latin_letter(code_point_at(text, at, length))) {
            word.append(text.substr(at, length));
            at += length;
        }
        if (word.empty()) break;
        words.push_back(std::move(word));
    }
    return words;
}

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Whether a word, as written, has the look of a plural in a language. The lists hold the
// words of the texts whose endings deceive: singulars that end like plurals ("fois", "más",
// "Zeichen") and, in English, verbs after a name ("{0} waits for approval").
bool looks_plural(std::string_view code, std::string_view word) {
    const std::string lower = ascii_lower(word);
    const bool lower_case = std::islower(static_cast<unsigned char>(word[0])) != 0 ||
                            static_cast<unsigned char>(word[0]) >= 0x80;
    if (code == "en") {
        return lower_case && lower.size() >= 3 && lower.ends_with('s') &&
               !ends_with_any(lower, {"ss", "us", "is"}) &&
               !is_one_of(lower, {"was",    "has",   "does",    "its",     "this",  "goes",
                                  "always", "yes",   "waits",   "loads",   "holds", "comes",
                                  "stays",  "runs",  "differs", "needs",   "means", "takes",
                                  "keeps",  "shows", "gets",    "installs"});
    }
    if (code == "es") {
        return lower_case && lower.size() >= 3 && lower.ends_with('s') &&
               !is_one_of(lower, {"más", "tras", "después", "antes", "mientras", "jamás", "atrás",
                                  "además", "menos", "pues", "ms"});
    }
    if (code == "fr") {
        return lower_case && lower.size() >= 3 && (lower.ends_with('s') || lower.ends_with('x')) &&
               !is_one_of(lower, {"fois",     "mois",   "plus", "sous",  "dans", "sans",   "pas",
                                  "temps",    "très",   "vers", "lors",  "puis", "depuis", "alors",
                                  "toujours", "jamais", "prix", "choix", "deux", "mieux",  "ceux",
                                  "aux",      "des",    "les",  "ses",   "ces",  "nos",    "vos",
                                  "leurs",    "ms",     "dès",  "après", "près", "auprès"});
    }
    if (code == "de") {
        // Nouns are written with a capital: the plurals in -en and the borrowed ones in -s.
        return !lower_case && lower.size() >= 3 &&
               ((lower.ends_with("en") &&
                 !is_one_of(lower, {"zeichen", "namen", "rahmen", "posten", "daten"})) ||
                (lower.ends_with('s') && !ends_with_any(lower, {"ss", "us"})));
    }
    if (code == "pl") {
        // The genitive plural that counts of five and more take, and its adjectives.
        return lower_case && ends_with_any(lower, {"ów", "ych"});
    }
    return false;
}

// Words that may stand between a number and its noun: in English adjectives and nouns used
// as adjectives ("1 enabled mods", "1 mesh types"), in German adjectives, which are written
// in lower case ("1 weitere Dateien"). Prepositions, articles and verbs end the noun phrase,
// and so does a noun the count texts write in the singular ("1 check passes").
bool before_noun(std::string_view code, std::string_view word,
                 const std::vector<std::string>& singulars) {
    const std::string lower = ascii_lower(word);
    if (std::find(singulars.begin(), singulars.end(), lower) != singulars.end()) return false;
    if (code == "en") {
        return !is_one_of(
            lower, {"of", "in",  "to",  "for",  "from", "with", "without", "and", "or",   "at",
                    "on", "by",  "is",  "was",  "are",  "were", "has",     "had", "have", "a",
                    "an", "the", "per", "than", "as",   "into", "not",     "ms",  "s"});
    }
    if (code == "de") {
        return std::islower(static_cast<unsigned char>(word[0])) != 0 &&
               !is_one_of(lower,
                          {"in",   "im",   "von", "vom", "aus",  "mit",  "für",   "auf", "an",
                           "am",   "bei",  "zu",  "zum", "zur",  "und",  "oder",  "der", "die",
                           "das",  "dem",  "den", "des", "ein",  "eine", "pro",   "je",  "bis",
                           "über", "nach", "vor", "ist", "sind", "wird", "werden"});
    }
    return false;
}

// The nouns of a language as its count texts write them: in each form after the first, the
// first word after the count that differs from the first form's, and that word of the first
// form ("{0} change|{0} changes": "changes" and "change"; Polish "{0} zmiana|{0} zmiany|{0}
// zmian": "zmiany", "zmian" and "zmiana").
struct Nouns {
    std::vector<std::string> plural;
    std::vector<std::string> singular;
};

Nouns nouns_of(std::string_view code) {
    Nouns found;
    for (const Text& text : texts()) {
        if (text.english.find('|') == std::string::npos) continue;
        const std::string_view t = code == "en" ? std::string_view(text.english) : text.text;
        if (code != "en" && text.code != code) continue;
        const auto after_count = [](std::string_view form) {
            const std::size_t at = form.find("{0}");
            return at == std::string_view::npos ? std::vector<std::string>{}
                                                : words_from(form, at + 3);
        };
        const std::vector<std::string> one = after_count(plural_form(t, 0));
        for (int form = 1; form < 3; ++form) {
            const std::vector<std::string> other = after_count(plural_form(t, form));
            for (std::size_t w = 0; w < other.size(); ++w) {
                if (w < one.size() && other[w] == one[w]) continue;
                found.plural.push_back(ascii_lower(other[w]));
                if (w < one.size()) found.singular.push_back(ascii_lower(one[w]));
                break;
            }
        }
    }
    return found;
}

// The first plural that follows a stand-alone "1" in a text, or "".
std::string plural_after_one(std::string_view code, std::string_view text, const Nouns& nouns) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '1') continue;
        if (at > 0) {
            const char32_t previous = before(text, at);
            if ((previous < 0x80 && std::isalnum(static_cast<int>(previous))) || previous == '.' ||
                previous == ',' || is_latin_letter(previous)) {
                continue;
            }
        }
        if (at + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[at + 1])))
            continue;
        const std::vector<std::string> words = words_from(text, at + 1);
        for (const std::string& word : words) {
            const std::string lower = ascii_lower(word);
            const bool singular = std::find(nouns.singular.begin(), nouns.singular.end(), lower) !=
                                  nouns.singular.end();
            if (!singular &&
                (std::find(nouns.plural.begin(), nouns.plural.end(), lower) != nouns.plural.end() ||
                 looks_plural(code, word))) {
                return "1 " + word;
            }
            if (!before_noun(code, word, nouns.singular)) break;
        }
    }
    return {};
}

// The texts whose numbers do not take every value, with the values each placeholder takes:
// a fixed limit, or a count that is never one. Every other number may be any count.
struct CountValues {
    const char* english;
    std::vector<std::pair<char, std::vector<int>>> values;  // placeholder digit, its values
};
const CountValues kCountValues[] = {
    {"the archive has more than {0} entries", {{'0', {4096}}}},  // a limit of the zip reader
    {"The path of the dropped file is longer than {0} characters. Move the zip to a folder "
     "with a shorter path.",
     {{'0', {1040}}}},
    // Two or more by what it says.
    {"{0} enabled mods have a plugin '{1}' ({2}) and none is approved for it, so none loads; "
     "approve the one to use",
     {{'0', {2, 3, 5, 22}}}},
    // Safe mode begins at two starts that ended before the game was ready.
    {"The last {0} starts ended before the game was ready, so this start loads only trevn-game "
     "and trevn-overlay. The next start loads every plugin again.",
     {{'0', {2, 3, 5, 22}}}},
    {"Safe mode: the last {0} starts ended before the game was ready.", {{'0', {2, 3, 5, 22}}}},
    // Twice the target of 3, 5 or 10, and the minutes of those starts.
    {"each without and with the plugin; about {0} starts in all, about {1} minutes",
     {{'0', {6, 10, 20}}, {'1', {6, 10, 19}}}},
    // Four extra starts, of which 0 to 4 are used; a target of 3, 5 or 10.
    {"{0}, {1} of {2} extra starts used, target {3} valid warm starts without and with the "
     "plugin each.",
     {{'1', {0, 1, 2, 3, 4}}, {'2', {4}}, {'3', {3, 5, 10}}}},
    {"More than {0} files: only the first are watched.", {{'0', {200000}}}},  // the scan limit
    // The model reload's limits, 4 MiB and 5000 mesh entries.
    {"Too large: one reload takes at most {0} MiB and {1} mesh entries from its .gfx files.",
     {{'0', {4}}, {'1', {5000}}}},
    {"Left for the next reload: the .gfx files before it reached the {0} MiB or {1} mesh "
     "entries one reload takes.",
     {{'0', {4}}, {'1', {5000}}}},
};

// A text as it reads with the count `n`: the form its language takes for n, every placeholder
// filled with n, but those whose values are fixed (kCountValues), which take each of theirs.
std::vector<std::string> with_count(std::string_view code, const std::string& english,
                                    std::string_view text, int n) {
    std::string form(text);
    if (english.find('|') != std::string::npos) {
        const Language language = language_of(code);
        form = plural_form(
            text, plural_index(code == "en" ? PluralRule::english : plural_rule(language), n));
    }
    const auto fixed = std::find_if(std::begin(kCountValues), std::end(kCountValues),
                                    [&](const CountValues& c) { return english == c.english; });
    std::vector<std::string> shown = {form};
    for (char digit = '0'; digit <= '9'; ++digit) {
        std::vector<int> values = {n};
        if (fixed != std::end(kCountValues)) {
            for (const auto& [placeholder, taken] : fixed->values) {
                if (placeholder == digit) values = taken;
            }
        }
        const std::string mark = std::string("{") + digit + "}";
        std::vector<std::string> next;
        for (const std::string& one : shown) {
            for (const int value : values) {
                std::string filled = one;
                for (std::size_t at = filled.find(mark); at != std::string::npos;
                     at = filled.find(mark)) {
                    filled.replace(at, mark.size(), std::to_string(value));
                }
                next.push_back(filled);
                if (filled == one) break;  // no such placeholder
            }
        }
        shown = std::move(next);
    }
    return shown;
}

TEST(OneVoice, ACountOfOneTakesTheSingular) {
    const Nouns none;
    struct Case {
        const char* code;
        const char* text;
        const char* found;
    };
    const Case cases[] = {
        {"en", "Scripts: 1 messages, 1 times, 1 new", "1 messages"},
        {"en", "1 enabled mods cannot be watched", "1 mods"},
        {"en", "1 more files", "1 files"},
        {"en", "1 of 1 modules on", "1 modules"},
        {"en", "1 waits for approval; 1 in tooltips, 1 s, 1 MiB", ""},
        {"en", "Scripts: 1 message, 1 time, 1 new", ""},
        {"es", "Script: 1 mensajes, 1 veces, 1 nuevos", "1 mensajes"},
        {"es", "y 1 más, 1 ms", ""},
        {"fr", "Script : 1 messages, 1 fois, 1 nouveaux", "1 messages"},
        {"fr", "1 fois, 1 nouveau", ""},
        {"de", "Skript: 1 Meldungen, 1-mal, 1 neu", "1 Meldungen"},
        {"de", "1 weitere Dateien", "1 Dateien"},
        {"de", "1 Zeichen, 1 Meldung, 1 Datei", ""},
        {"pl", "1 plików", "1 plików"},
        {"pl", "1 plik, 1,5 s", ""},
        {"en", "Trevn 1.27.0 installs Trevn 1.28.1 plugins", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plural_after_one(c.code, c.text, none), c.found) << c.code << ": " << c.text;
    }

    std::vector<std::pair<std::string, Nouns>> nouns;
    nouns.emplace_back("en", nouns_of("en"));
    for (const char* code : kCodes) nouns.emplace_back(code, nouns_of(code));
    const Nouns& english_nouns = nouns[0].second;
    ASSERT_TRUE(std::find(english_nouns.plural.begin(), english_nouns.plural.end(), "changes") !=
                english_nouns.plural.end());

    // Every count text, the windows' too, holds the forms its language's rule tells apart: a
    // missing Polish form would give "5 komunikaty".
    for (const Text& text : texts()) {
        if (text.english.find('|') == std::string::npos) continue;
        const auto forms = [](std::string_view t) {
            return static_cast<int>(std::count(t.begin(), t.end(), '|')) + 1;
        };
        const PluralRule rule = plural_rule(language_of(text.code));
        const int expected = rule == PluralRule::polish ? 3 : rule == PluralRule::none ? 1 : 2;
        EXPECT_EQ(forms(text.english), 2) << text.where << ": " << text.english;
        EXPECT_EQ(forms(text.text), expected)
            << text.code << ", " << text.where << ": " << text.text;
    }

    std::vector<std::string> english_seen;
    for (const Text& text : texts()) {
        const auto of = [&](std::string_view code) -> const Nouns& {
            for (const auto& [language, words] : nouns) {
                if (language == code) return words;
            }
            return none;
        };
        for (const std::string& shown : with_count(text.code, text.english, text.text, 1)) {
            const std::string found = plural_after_one(text.code, shown, of(text.code));
            EXPECT_EQ(found, "") << text.code << " puts a plural after a count of one (" << found
                                 << "), " << text.where << ": " << shown;
        }
        const std::string key = text.where + "\n" + text.english;
        if (std::find(english_seen.begin(), english_seen.end(), key) != english_seen.end()) {
            continue;
        }
        english_seen.push_back(key);
        for (const std::string& english : with_count("en", text.english, text.english, 1)) {
            const std::string in_english = plural_after_one("en", english, of("en"));
            EXPECT_EQ(in_english, "") << "en puts a plural after a count of one (" << in_english
                                      << "), " << text.where << ": " << english;
        }
    }
}

// Polish: a count of 2 to 4 (22 to 24, ...) takes the nominative plural, its adjectives and
// participles too ("3 ważne ciepłe uruchomienia"); the genitive plural belongs to 5 and more
// ("5 ważnych ciepłych uruchomień") and to a number a preposition or a negation governs ("z 4
// dodatkowych uruchomień", "około 3 plików", "nie policzono 3 wierszy"). The first number of
// a text followed by a genitive plural, with that word, or "".
std::string polish_genitive_after_few(std::string_view text, const Nouns& nouns) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!std::isdigit(static_cast<unsigned char>(text[at]))) continue;
        if (at > 0) {
            const char32_t previous = before(text, at);
            if ((previous < 0x80 && std::isalnum(static_cast<int>(previous))) || previous == '.' ||
                previous == ',' || is_latin_letter(previous)) {
                continue;
            }
        }
        std::size_t end = at;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        const int value = std::stoi(std::string(text.substr(at, end - at)));
        const bool few =
            value % 10 >= 2 && value % 10 <= 4 && (value % 100 < 12 || value % 100 > 14);
        if (!few) {
            at = end;
            continue;
        }
        std::vector<Word> earlier = latin_words(text.substr(0, at));
        if (earlier.size() > 3) earlier.erase(earlier.begin(), earlier.end() - 3);
        const bool governed =
            (!earlier.empty() &&
             is_one_of(earlier.back().lower, {"z", "ze", "od", "do", "dla", "bez", "około",
                                              "spośród", "wśród", "u", "zamiast", "podczas"})) ||
            std::any_of(earlier.begin(), earlier.end(),
                        [](const Word& w) { return w.lower == "nie"; });
        if (!governed) {
            for (const std::string& word : words_from(text, end)) {
                const std::string lower = ascii_lower(word);
                const bool genitive =
                    std::find(nouns.plural.begin(), nouns.plural.end(), lower) !=
                        nouns.plural.end() ||
                    ends_with_any(lower, {"ych", "ich", "ów"});
                if (genitive) return std::to_string(value) + " " + word;
                // An adjective before its noun may stand between; a word of another kind ends
                // the phrase.
                if (!ends_with_any(lower, {"e", "i", "y"})) break;
            }
        }
        at = end;
    }
    return {};
}

TEST(OneVoice, APolishCountOfTwoToFourTakesTheNominativePlural) {
    Nouns genitives;
    genitives.plural = {"uruchomień", "plików"};
    struct Case {
        const char* text;
        const char* found;
    };
    const Case cases[] = {
        {"cel: 3 ważnych ciepłych uruchomień", "3 ważnych"},
        {"cel: 3 ważne ciepłe uruchomienia", ""},
        {"cel: 5 ważnych ciepłych uruchomień", ""},
        {"łącznie 22 uruchomień", "22 uruchomień"},
        {"łącznie 12 uruchomień", ""},
        {"wykorzystano 2 z 4 dodatkowych uruchomień", ""},
        {"około 3 plików", ""},
        {"Nie policzono 3 wierszy kolejnych komunikatów", ""},
        {"wersja 1.37.4 plików", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(polish_genitive_after_few(c.text, genitives), c.found) << c.text;
    }

    // Polish's genitive plurals: in its count texts, the noun and adjectives right after the
    // count that the form for 5 and more changes ("uruchomień", "wtyczek", "zimnych").
    Nouns polish;
    for (const Text& text : texts()) {
        if (text.code != "pl" || text.english.find('|') == std::string::npos) continue;
        const std::string_view few = plural_form(text.text, 1);
        const std::string_view many = plural_form(text.text, 2);
        const std::size_t few_at = few.find("{0}");
        const std::size_t many_at = many.find("{0}");
        if (few_at == std::string_view::npos || many_at == std::string_view::npos) continue;
        const std::vector<std::string> before_five = words_from(few, few_at + 3);
        const std::vector<std::string> from_five = words_from(many, many_at + 3);
        // The noun right after the count, or the adjectives before it and the noun.
        for (std::size_t w = 0; w < from_five.size(); ++w) {
            const std::string lower = ascii_lower(from_five[w]);
            if (w < before_five.size() && before_five[w] == from_five[w]) break;
            polish.plural.push_back(lower);
            if (!ends_with_any(lower, {"ych", "ich"})) break;
        }
    }
    for (const Text& text : texts()) {
        if (text.code != "pl") continue;
        for (const int n : {2, 3, 4, 22}) {
            for (const std::string& shown : with_count("pl", text.english, text.text, n)) {
                const std::string found = polish_genitive_after_few(shown, polish);
                EXPECT_EQ(found, "") << "pl puts a genitive plural after a count of 2 to 4 ("
                                     << found << "), " << text.where << ": " << shown;
            }
        }
    }
}

// Polish count texts: the form for 5 and more puts the counted noun in the genitive plural, and
// the words that agree with it change with it: "wszystkie 8 sprawdzeń zaliczone" keeps the
// participle of "3 sprawdzenia zaliczone". The first word after the count that the form for 2
// to 4 and the form for 5 and more share while it has a nominative plural's ending, or "".
std::string polish_word_left_in_the_nominative(std::string_view few, std::string_view many) {
    const std::size_t few_at = few.find("{0}");
    const std::size_t many_at = many.find("{0}");
    if (few_at == std::string_view::npos || many_at == std::string_view::npos) return {};
    // The words of the phrase after the count, up to a punctuation mark or a preposition.
    const auto phrase = [](std::string_view form, std::size_t from) {
        std::vector<std::string> words;
        for (const std::string& word : words_from(form, from)) {
            if (is_one_of(ascii_lower(word), {"w", "we", "z", "ze", "na", "do", "od", "dla", "bez",
                                              "przez", "po", "o", "przy", "u"})) {
                break;
            }
            words.push_back(word);
        }
        return words;
    };
    const std::vector<std::string> before_five = phrase(few, few_at + 3);
    const std::vector<std::string> from_five = phrase(many, many_at + 3);
    if (before_five == from_five) return {};  // the count stands apart: "włączone: {0}"
    for (std::size_t w = 0; w < std::min(before_five.size(), from_five.size()); ++w) {
        const std::string& word = from_five[w];
        if (word == before_five[w] && word != "nie" && word.ends_with('e')) return word;
    }
    return {};
}

TEST(OneVoice, PolishWordsAgreeWithTheCountInEachForm) {
    EXPECT_EQ(polish_word_left_in_the_nominative("wszystkie {0} sprawdzenia zaliczone.",
                                                 "wszystkie {0} sprawdzeń zaliczone."),
              "zaliczone");
    EXPECT_EQ(polish_word_left_in_the_nominative("{0} pozostałe sprawdzenia zaliczone.",
                                                 "{0} pozostałych sprawdzeń zaliczonych."),
              "");
    EXPECT_EQ(polish_word_left_in_the_nominative("{0} wtyczki nie zostały wczytane",
                                                 "{0} wtyczek nie zostało wczytanych"),
              "");
    EXPECT_EQ(polish_word_left_in_the_nominative("{0} zmiany czekają na następne uruchomienie.",
                                                 "{0} zmian czeka na następne uruchomienie."),
              "");
    for (const Text& text : texts()) {
        if (text.code != "pl" || text.english.find('|') == std::string::npos) continue;
        const std::string found = polish_word_left_in_the_nominative(plural_form(text.text, 1),
                                                                     plural_form(text.text, 2));
        EXPECT_EQ(found, "") << "pl leaves \"" << found
                             << "\" in the nominative where 5 and more are counted, " << text.where
                             << ": " << text.text;
    }
}

TEST(OneVoice, APrepositionIsTranslatedWithItsNoun) {
    // "from {0}" filled with another text ("mod 'X' (local mod)") reads "z mod" in Polish and
    // "aus Mod" in German: the noun's case follows the preposition, so both are one text.
    // Prepositions that take an id or a name ("with {0}" of a benchmark arm) are no such
    // fragment.
    for (const Text& text : texts()) {
        for (const char* preposition : {"from ", "to ", "of ", "by ", "into "}) {
            const std::string& english = text.english;
            const bool fragment = english.starts_with(preposition) &&
                                  english.size() == std::strlen(preposition) + 3 &&
                                  english.ends_with('}');
            EXPECT_FALSE(fragment)
                << "a preposition alone before another text, " << text.where << ": " << english;
        }
    }
}

TEST(OneVoice, TheBenchmarkHasOneNameInEachLanguage) {
    // The page, the intro and the overlay's reason name the benchmark with one term: not
    // "Rendimiento", "prueba de inicio" and "prueba de rendimiento de inicio" for one thing.
    // Spanish says "benchmark", as German does: "Prueba de rendimiento" is cut in the sidebar.
    struct Term {
        const char* code;
        std::vector<std::string> names;  // lower case; any one of them is the term
    };
    const Term terms[] = {
        {"fr", {"banc d'essai", "bancs d'essai"}},
        {"es", {"benchmark"}},
        {"pl",
         {"test wydajności", "testu wydajności", "teście wydajności", "testów wydajności",
          "testem wydajności"}},
    };
    for (const Text& text : texts()) {
        if (ascii_lower(text.english).find("benchmark") == std::string::npos) continue;
        // The environment variable is a name, not the term.
        const auto without_variable = [](std::string text) {
            for (std::size_t at = text.find("TREVN_BENCHMARK"); at != std::string::npos;
                 at = text.find("TREVN_BENCHMARK")) {
                text.erase(at, 15);
            }
            return ascii_lower(text);
        };
        if (without_variable(text.english).find("benchmark") == std::string::npos) continue;
        for (const Term& term : terms) {
            if (text.code != term.code) continue;
            const std::string lower = without_variable(text.text);
            const bool named = std::any_of(
                term.names.begin(), term.names.end(),
                [&](const std::string& name) { return lower.find(name) != std::string::npos; });
            EXPECT_TRUE(named) << text.code << " names the benchmark otherwise, " << text.where
                               << ": " << text.text;
        }
    }
}

}  // namespace one_voice
}  // namespace trevn::i18n
