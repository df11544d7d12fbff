// Every text the code hands to the lookup, and every message template, must have a proper
// translation in every language: present, not empty, with the plural forms the language's
// rule needs and the same placeholders as the English.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "core/formats/start_reasons.h"
#include "ui/i18n/text_tables.h"
#include "ui/i18n/texts.h"
#include "ui/tests/player_texts.h"

namespace trevn::i18n {
namespace {

using player_texts::kLanguages;

int forms_of(Language language) {
    switch (language) {
        case Language::polish:
            return 3;
        case Language::chinese_simplified:
        case Language::chinese_traditional:
        case Language::japanese:
        case Language::korean:
            return 1;
        default:
            return 2;
    }
}

std::vector<std::string_view> split_forms(std::string_view text) {
    std::vector<std::string_view> forms;
    for (;;) {
        const std::size_t bar = text.find('|');
        forms.push_back(text.substr(0, bar));
        if (bar == std::string_view::npos) return forms;
        text.remove_prefix(bar + 1);
    }
}

// The placeholders {0} to {9} of a text; "{{" is an escaped brace, not a placeholder.
std::set<char> placeholders(std::string_view text) {
    std::set<char> found;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '{') continue;
        if (text[i + 1] == '{') {
            ++i;
            continue;
        }
        if (i + 2 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9' && text[i + 2] == '}') {
            found.insert(text[i + 1]);
        }
    }
    return found;
}

// Reads a C++ string literal (and any literals right after it, which the compiler joins)
// starting at `pos`, which must be at its opening quote.
std::optional<std::string> read_literal(const std::string& source, std::size_t pos) {
    std::string text;
    bool any = false;
    for (;;) {
        while (pos < source.size() && std::isspace(static_cast<unsigned char>(source[pos]))) ++pos;
        if (pos >= source.size() || source[pos] != '"') break;
        any = true;
        for (++pos; pos < source.size() && source[pos] != '"'; ++pos) {
            if (source[pos] == '\\' && pos + 1 < source.size()) {
                ++pos;
                const char c = source[pos];
                text += c == 'n' ? '\n' : c == 't' ? '\t' : c;
            } else {
                text += source[pos];
            }
        }
        ++pos;  // the closing quote
    }
    if (!any) return std::nullopt;
    return text;
}

// Every literal given directly to tr, format, format_count, format_count_in (its second
// argument) or text_key in the sources of the manager, the overlay, the shared UI and the
// network library they share, tests left out.
std::set<std::string> texts_in_sources() {
    std::set<std::string> texts;
    const std::filesystem::path root(TREVN_SOURCE_DIR);
    for (const char* folder : {"ui", "manager", "plugins/trevn-overlay", "net"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            const std::filesystem::path& path = entry.path();
            if (!entry.is_regular_file()) continue;
            if (path.extension() != ".cpp" && path.extension() != ".h") continue;
            // Within the sources: a clone's own folder may be named anything.
            if (path.lexically_relative(root).wstring().find(L"tests") != std::wstring::npos)
                continue;
            if (path.parent_path().filename() == "tables") continue;
            std::ifstream file(path, std::ios::binary);
            std::stringstream buffer;
            buffer << file.rdbuf();
            const std::string source = buffer.str();
            for (const std::string call :
                 {"tr(", "format(", "format_count(", "format_count_in(", "text_key("}) {
                for (std::size_t at = source.find(call); at != std::string::npos;
                     at = source.find(call, at + 1)) {
                    // A whole name: not the tail of a longer one.
                    if (at > 0 && (std::isalnum(static_cast<unsigned char>(source[at - 1])) ||
                                   source[at - 1] == '_')) {
                        continue;
                    }
                    std::size_t pos = at + call.size();
                    if (call == "format_count_in(") {
                        pos = source.find(',', pos);
                        if (pos == std::string::npos) continue;
                        ++pos;
                    }
                    if (auto literal = read_literal(source, pos)) texts.insert(*literal);
                }
            }
        }
    }
    return texts;
}

// The pages' titles as the sidebar shows them; "Trevn" is left out, being the program's name
// as often as the page's.
constexpr const char* kPageTitles[] = {"Plugins", "Catalog", "Benchmark",
                                       "Crashes", "Log",     "About"};

bool is_letter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

// The pages an English text names: a title as a word of its own in mid-sentence ("on the
// Plugins page", "in About", "(About turns it off)"), or the title first with a bracket after
// it, as the sidebar's hover texts have it ("Plugins (2 to approve)").
std::vector<const char*> pages_named(std::string_view english) {
    std::vector<const char*> named;
    for (const char* title : kPageTitles) {
        const std::string_view word(title);
        for (std::size_t at = english.find(word); at != std::string_view::npos;
             at = english.find(word, at + 1)) {
            const std::size_t end = at + word.size();
            if ((at > 0 && is_letter(english[at - 1])) ||
                (end < english.size() && is_letter(english[end]))) {
                continue;
            }
            if (at == 0) {
                if (english.substr(end).starts_with(" (")) named.push_back(title);
                continue;
            }
            const std::size_t before = english.find_last_not_of(" (", at - 1);
            // A sentence, or a count text's next form, starts with the word.
            if (before != std::string_view::npos &&
                std::string_view(".:?!|").find(english[before]) != std::string_view::npos) {
                continue;
            }
            named.push_back(title);
        }
    }
    return named;
}

// Every row whose English names a page and whose translation lacks that page's title in the
// same language: another word for a page is a page the player cannot find.
std::vector<std::string> page_name_problems(Language language, std::span<const TextPair> rows) {
    std::vector<std::string> problems;
    for (const TextPair& pair : rows) {
        for (const char* title : pages_named(pair.english)) {
            const char* shown = translate(language, title);
            if (std::string_view(pair.translated).find(shown) == std::string_view::npos) {
                problems.push_back(std::string(language_code(language)) + ": \"" + pair.translated +
                                   "\" does not call " + title + " \"" + shown + "\"");
            }
        }
    }
    return problems;
}

TEST(Translations, PagesAreNamedByTheirTitles) {
    // The check itself: wrong names refused, right ones and the common noun let through.
    const TextPair german[] = {
        {"You can change this in About, and for the game in the Trevn panel's settings.",
         "Sie können das unter Über ändern."},
        {"You can change this in About, and for the game in the Trevn panel's settings.",
         "Sie können das unter Info ändern."},
        {"Plugins and modules that change the game", "Plugins und Module"},
    };
    EXPECT_EQ(page_name_problems(Language::german, german).size(), 1u);
    const TextPair polish[] = {
        {"see From mods on the Plugins page", "zobacz Z modów na stronie Plugins"},
        {"{0} is available in the Catalog.", "{0} jest dostępna w katalogu."},
        {"Plugins ({0} to approve)", "Wtyczki ({0} do zatwierdzenia)"},
    };
    EXPECT_EQ(page_name_problems(Language::polish, polish).size(), 2u);

    for (const Language language : kLanguages) {
        for (const std::string& problem : page_name_problems(language, texts_of(language))) {
            ADD_FAILURE() << problem;
        }
    }
}

TEST(Translations, TablesListTheSameTextsInTheSameOrder) {
    const std::span<const TextPair> reference = texts_of(Language::french);
    ASSERT_FALSE(reference.empty());
    for (const Language language : kLanguages) {
        const std::span<const TextPair> table = texts_of(language);
        ASSERT_EQ(table.size(), reference.size()) << language_code(language);
        std::set<std::string_view> seen;
        for (std::size_t i = 0; i < table.size(); ++i) {
            EXPECT_STREQ(table[i].english, reference[i].english) << language_code(language);
            EXPECT_TRUE(seen.insert(table[i].english).second)
                << "twice in " << language_code(language) << ": " << table[i].english;
        }
    }
}

TEST(Translations, EveryTextTheCodeShowsHasItsTranslations) {
    std::set<std::string> needed = texts_in_sources();
    ASSERT_FALSE(needed.empty());
    EXPECT_TRUE(needed.count("Direct3D 11 is not available on this computer."));
    EXPECT_TRUE(needed.count("Trevn {0}, game build {1}"));
    for (const StartReason& reason : message_catalog()) needed.insert(std::string(reason.english));

    for (const Language language : kLanguages) {
        const TextTable& table = text_table(language);
        for (const std::string& english : needed) {
            const auto found = table.texts.find(std::string_view(english));
            if (found == table.texts.end()) {
                ADD_FAILURE() << language_code(language) << " lacks: " << english;
                continue;
            }
            EXPECT_STRNE(found->second, "") << language_code(language) << ": " << english;
        }
    }
}

// The sources whose texts reach the player: the manager, the overlay and the shared UI, tests
// and the tables left out, with the tools that write code or machine reports for developers.
std::vector<std::pair<std::filesystem::path, std::string>> player_sources() {
    std::vector<std::pair<std::filesystem::path, std::string>> sources;
    const std::filesystem::path root(TREVN_SOURCE_DIR);
    for (const char* folder : {"ui", "manager/app", "manager/benchmark", "manager/plugins",
                               "manager/install", "plugins/trevn-overlay/src"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            const std::filesystem::path& path = entry.path();
            if (!entry.is_regular_file()) continue;
            if (path.extension() != ".cpp" && path.extension() != ".h") continue;
            // Within the sources: a clone's own folder may be named anything ("tests" too).
            const std::wstring within = path.lexically_relative(root).wstring();
            if (within.find(L"tests") != std::wstring::npos) continue;
            if (within.find(L"benchmarks") != std::wstring::npos) continue;
            if (path.parent_path().filename() == "tables") continue;
            std::ifstream file(path, std::ios::binary);
            std::stringstream buffer;
            buffer << file.rdbuf();
            sources.emplace_back(path, buffer.str());
        }
    }
    // The checks over these sources pass on none: the overlay's host must be among them.
    const bool overlay_host_read =
        std::any_of(sources.begin(), sources.end(), [](const auto& source) {
            return source.first.filename() == "overlay_host.cpp";
        });
    EXPECT_TRUE(overlay_host_read) << "the player's sources under " << root.string()
                                   << " were not read (" << sources.size() << " found)";
    return sources;
}

// The lines of a source that hold `needle` outside a comment.
std::vector<std::string> code_lines_with(const std::string& source, std::string_view needle) {
    std::vector<std::string> found;
    std::istringstream lines(source);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find(needle);
        if (at == std::string::npos) continue;
        const std::size_t comment = line.find("//");
        if (comment != std::string::npos && comment < at) continue;
        found.push_back(line);
    }
    return found;
}

TEST(Translations, SeparatorsBetweenPartsAreTextsOfTheLanguage) {
    // ", " and ": " joined in code stay ASCII in Chinese and Japanese ("9 次启动, 1 次冷启动."):
    // the code asks the language for them, tr(", ") and tr(": "), or fills a template.
    for (const auto& [path, source] : player_sources()) {
        // Why a catalog was refused is told in English, the catalog's own language; the
        // language's separators themselves are chosen in texts.cpp.
        if (path.filename() == "catalog.cpp" || path.filename() == "texts.cpp") continue;
        for (const char* separator : {"\", \"", "\": \"", "\"; \""}) {
            for (const std::string& line : code_lines_with(source, separator)) {
                const std::size_t at = line.find(separator);
                if (at >= 3 && line.compare(at - 3, 3, "tr(") == 0) continue;
                // Two literals of a list ("a", "b") hold the same characters.
                if (at == 0 || std::string_view(" (=+").find(line[at - 1]) == std::string::npos) {
                    continue;
                }
                ADD_FAILURE() << path.filename().string() << " joins " << separator
                              << " in code: " << line;
            }
        }
        // A list of names takes the language's list separator (joined_list, list_separator):
        // Chinese enumerates with "、" and keeps tr(", "), "，", for clauses.
        for (const std::string& line : code_lines_with(source, "tr(\", \"))")) {
            ADD_FAILURE() << path.filename().string()
                          << " joins a list with the clause separator: " << line;
        }
        // The core's join writes ", " whatever the language: joined_list asks the language.
        for (const char* call : {"trevn::joined(", "{joined(", " joined(", "(joined("}) {
            for (const std::string& line : code_lines_with(source, call)) {
                ADD_FAILURE() << path.filename().string() << " joins with \", \": " << line;
            }
        }
    }
    // The feature plugins' windows join their lists as their column's language does
    // (joined_in_column); the core's join is for their log lines, which stay English.
    const std::filesystem::path plugins = std::filesystem::path(TREVN_SOURCE_DIR) / "plugins";
    for (const auto& folder : std::filesystem::directory_iterator(plugins)) {
        if (!std::filesystem::is_directory(folder.path() / "src")) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path() / "src")) {
            std::ifstream file(entry.path(), std::ios::binary);
            std::stringstream buffer;
            buffer << file.rdbuf();
            for (const std::string& line : code_lines_with(buffer.str(), "joined(")) {
                const bool shown = line.find("t(\"") != std::string::npos ||
                                   line.find("window_text(") != std::string::npos ||
                                   line.find("translate_plugin_") != std::string::npos;
                if (shown && line.find("joined_in_column(") == std::string::npos) {
                    ADD_FAILURE() << entry.path().filename().string()
                                  << " joins a window's list with \", \": " << line;
                }
            }
        }
    }
}

TEST(Translations, NumbersWithDecimalsTakeTheLanguagesSeparator) {
    // "médiane 1.1 s" reads wrong in French, German, Spanish and Polish: every number with
    // decimals goes through decimal_text, never through a printf format of its own.
    for (const auto& [path, source] : player_sources()) {
        // The number formatting itself, and the overlay's font log for developers.
        if (path.filename() == "texts.cpp" || path.filename() == "fonts.cpp") continue;
        for (const char* format : {"%.1f", "%.2f", "%.3f", "%.4f"}) {
            for (const std::string& line : code_lines_with(source, format)) {
                ADD_FAILURE() << path.filename().string() << " formats a decimal itself: " << line;
            }
        }
    }
    struct Case {
        Language language;
        double value;
        int decimals;
        const char* shown;
    };
    const Case cases[] = {
        {Language::french, 1.1, 1, "1,1"},
        {Language::german, 8.9, 1, "8,9"},
        {Language::spanish, 0.125, 3, "0,125"},
        {Language::polish, 12.0, 1, "12,0"},
        {Language::english, 1.1, 1, "1.1"},
        {Language::japanese, 1.1, 1, "1.1"},
        {Language::chinese_simplified, 2.5, 1, "2.5"},
        {Language::french, 3.0, 0, "3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decimal_text_in(c.language, c.value, c.decimals), c.shown)
            << language_code(c.language);
    }
}

TEST(Translations, PluralFormsAndPlaceholders) {
    for (const Language language : kLanguages) {
        for (const TextPair& pair : texts_of(language)) {
            const std::string_view english = pair.english;
            const std::string_view translated = pair.translated;
            const auto english_forms = split_forms(english);
            const auto forms = split_forms(translated);
            const std::size_t expected =
                english_forms.size() > 1 ? static_cast<std::size_t>(forms_of(language)) : 1;
            EXPECT_EQ(forms.size(), expected) << language_code(language) << ": " << english;

            std::set<char> all_english;
            for (const auto form : english_forms) {
                const auto marks = placeholders(form);
                all_english.insert(marks.begin(), marks.end());
            }
            std::set<char> all_translated;
            for (const auto form : forms) {
                const auto marks = placeholders(form);
                all_translated.insert(marks.begin(), marks.end());
                for (const char mark : marks) {
                    EXPECT_TRUE(all_english.count(mark))
                        << language_code(language) << " adds {" << mark << "} to: " << english;
                }
            }
            EXPECT_EQ(all_translated, all_english)
                << language_code(language) << " placeholders differ in: " << english;
        }
    }
}

}  // namespace
}  // namespace trevn::i18n
