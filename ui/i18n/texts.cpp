/*
 * Finds the player's texts in the current language and fills in their placeholders. One atomic
 * holds the language; the functions that take no language read it and pass it on to the variant
 * that takes one. A lookup runs from translate through table_translation to text_table, which
 * builds a hash map over the constant rows on first use, and whatever is not found stays English.
 * Templates are translated first and filled afterwards, so a table must hold the template with its
 * placeholders, not the finished text.
 */
#include "ui/i18n/texts.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/formats/start_reasons.h"
#include "ui/i18n/text_tables.h"

namespace trevn::i18n {
namespace {

// Atomic so that one thread may switch the language while others look texts up. Relaxed order is
// enough: the number stands alone, and the tables have their own guarded initialisation.
std::atomic<std::uint32_t> g_current_language{0};

// Tests the numeric value, so it depends on the numbering of Language: a language numbered 9 would
// get no translations even with a case in text_table, until this range is widened.
bool has_table(Language language) {
    const auto value = static_cast<std::uint32_t>(language);
    return value >= 1 && value <= 8;
}

// Keys and values point into the rows, and no text is copied, so the rows must outlive the table.
// pair.english must not be null, since a string view is made from it.
TextTable build_table(std::span<const TextPair> pairs) {
    TextTable table;
    table.texts.reserve(pairs.size());
    // emplace keeps the first of two equal keys.
    for (const TextPair& pair : pairs) table.texts.emplace(pair.english, pair.translated);
    return table;
}

// Plain digits without grouping, whatever the language: 1234567 gives "1234567", -5 gives "-5".
std::string decimal(std::int64_t value) {
    return std::to_string(value);
}

}  // namespace

// Gives the rows themselves in their listed order. text_table has its own switch over the same
// languages, so a new language needs a case in both.
std::span<const TextPair> texts_of(Language language) {
    switch (language) {
        case Language::french:
            return texts_fr();
        case Language::german:
            return texts_de();
        case Language::spanish:
            return texts_es();
        case Language::chinese_simplified:
            return texts_zh_hans();
        case Language::chinese_traditional:
            return texts_zh_hant();
        case Language::japanese:
            return texts_ja();
        case Language::korean:
            return texts_ko();
        case Language::polish:
            return texts_pl();
        default:
            return {};
    }
}

Language current_language() {
    return static_cast<Language>(g_current_language.load(std::memory_order_relaxed));
}

// Only later lookups see the change; a string already returned by format or render stays in its
// old language. The value is not checked here: one outside the languages finds no table and reads
// as English.
void set_current_language(Language language) {
    g_current_language.store(static_cast<std::uint32_t>(language), std::memory_order_relaxed);
}

const TextTable& text_table(Language language) {
    // Function-local statics: built once, on first use, safely against concurrent callers.
    switch (language) {
        // Each case has its own static, so a table is built only when its language is asked for.
        // One static shared by the cases would keep the language of the first call.
        case Language::french: {
            static const TextTable table = build_table(texts_fr());
            return table;
        }
        case Language::german: {
            static const TextTable table = build_table(texts_de());
            return table;
        }
        case Language::spanish: {
            static const TextTable table = build_table(texts_es());
            return table;
        }
        case Language::chinese_simplified: {
            static const TextTable table = build_table(texts_zh_hans());
            return table;
        }
        case Language::chinese_traditional: {
            static const TextTable table = build_table(texts_zh_hant());
            return table;
        }
        case Language::japanese: {
            static const TextTable table = build_table(texts_ja());
            return table;
        }
        case Language::korean: {
            static const TextTable table = build_table(texts_ko());
            return table;
        }
        case Language::polish: {
            static const TextTable table = build_table(texts_pl());
            return table;
        }
        default: {
            static const TextTable empty;
            return empty;
        }
    }
}

namespace {

// The translation the table of a language holds for `english`, or null when it has none (or
// an empty one).
const char* table_translation(Language language, const char* english) {
    // The null test comes before the string view is made below, which must not be built from null.
    if (english == nullptr || !has_table(language)) return nullptr;
    const TextTable& table = text_table(language);
    const auto found = table.texts.find(std::string_view(english));
    // An empty translation counts as none, so its row shows the English text instead of a blank.
    if (found == table.texts.end() || found->second == nullptr || found->second[0] == '\0') {
        return nullptr;
    }
    return found->second;
}

}  // namespace

// On the fallback the result is the caller's own pointer and lives only as long as that string; a
// translation points into constant data.
const char* translate(Language language, const char* english) {
    const char* translated = table_translation(language, english);
    return translated != nullptr ? translated : english;
}

const char* tr(const char* english) {
    return translate(current_language(), english);
}

// German and Spanish take the default along with English.
PluralRule plural_rule(Language language) {
    switch (language) {
        case Language::french:
            return PluralRule::french;
        case Language::polish:
            return PluralRule::polish;
        case Language::chinese_simplified:
        case Language::chinese_traditional:
        case Language::japanese:
        case Language::korean:
            return PluralRule::none;
        default:
            return PluralRule::english;
    }
}

int plural_index(Language language, std::int64_t count) {
    // The argument is now a PluralRule, so this resolves to another overload and does not call
    // itself.
    return plural_index(plural_rule(language), count);
}

// Korean shares the plural rule of Chinese and Japanese but not their separator.
std::string_view list_separator_in(Language language) {
    switch (language) {
        case Language::chinese_simplified:
        case Language::chinese_traditional:
        case Language::japanese:
            return "\xE3\x80\x81";  // U+3001
        default:
            return ", ";
    }
}

std::string_view list_separator() {
    return list_separator_in(current_language());
}

std::string joined_list(const std::vector<std::string>& items) {
    const std::string_view separator = list_separator();
    std::string text;
    for (const std::string& item : items) {
        // Tests what has been written, not the position, so empty items at the front leave no
        // separator: "" and "A" give "A".
        if (!text.empty()) text += separator;
        text += item;
    }
    return text;
}

std::string format(const char* templ, std::span<const std::string_view> args) {
    // Read once, so that the translation and the filling use the same language even if another
    // thread switches it in between.
    const Language language = current_language();
    return substitute_in(language, translate(language, templ), args);
}

std::string format(const char* templ, std::initializer_list<std::string_view> args) {
    // The span lies over the caller's list, which lives until the call's full expression ends; the
    // result owns its text.
    return format(templ, std::span<const std::string_view>(args.begin(), args.size()));
}

// With "Turn on {0} plugin|Turn on {0} plugins" untranslated, a count of 1 takes the first form
// and gives "Turn on 1 plugin", and 3 gives "Turn on 3 plugins".
std::string format_count_in(Language language, const char* templ, std::int64_t count,
                            std::span<const std::string_view> args) {
    if (templ == nullptr) return {};
    // Whether the table has the text, not whether the pointer differs: a translation spelt as
    // the English may share the English literal's storage, and still takes its language's rule.
    const char* found = table_translation(language, templ);
    const char* translated = found != nullptr ? found : templ;
    // The rule must belong to the text in use: the language's own rule could ask for a form that
    // the English template does not have.
    const int index =
        found != nullptr ? plural_index(language, count) : plural_index(PluralRule::english, count);
    // Kept in a variable because `all` holds only a view of it until the substitution is done.
    const std::string number = decimal(count);
    std::vector<std::string_view> all;
    all.reserve(args.size() + 1);
    all.push_back(number);
    all.insert(all.end(), args.begin(), args.end());
    return substitute_in(language, plural_form(translated, index), all);
}

std::string format_count(const char* templ, std::int64_t count,
                         std::span<const std::string_view> args) {
    return format_count_in(current_language(), templ, count, args);
}

std::string format_count(const char* templ, std::int64_t count,
                         std::initializer_list<std::string_view> args) {
    return format_count(templ, count, std::span<const std::string_view>(args.begin(), args.size()));
}

std::string decimal_text_in(Language language, double value, int decimals) {
    // Infinities and NaN have no digits to show.
    if (!std::isfinite(value)) return "-";
    char text[64];
    // Decimals outside 0 to 9 are pulled to the nearer end: -1 gives none, 12 gives nine.
    std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, 9), value);
    std::string shown = text;
    switch (language) {
        case Language::french:
        case Language::german:
        case Language::spanish:
        case Language::polish:
            // The output has no grouping, so the one '.' is the decimal point: 1234.5 with one
            // decimal becomes "1234,5".
            std::replace(shown.begin(), shown.end(), '.', ',');
            break;
        default:
            break;
    }
    return shown;
}

std::string decimal_text(double value, int decimals) {
    return decimal_text_in(current_language(), value, decimals);
}

std::string render_in(Language language, const Message& message) {
    if (message.code.empty()) return message.text;
    const char* templ = message_template(message.code);
    if (templ == nullptr) return render_english(message);
    std::vector<std::string> rendered;
    rendered.reserve(message.args.size());
    // Arguments are messages themselves and may be coded, so they are rendered first, in the same
    // language; the recursion ends at messages without arguments or without a code.
    for (const Message& arg : message.args) rendered.push_back(render_in(language, arg));
    return substitute_in(language, translate(language, templ), rendered);
}

std::string render(const Message& message) {
    return render_in(current_language(), message);
}

std::string key_chord_shown(std::string_view chord) {
    struct Label {
        std::string_view stored;
        std::string_view german, french, spanish;
    };
    static constexpr Label kLabels[] = {{"Ctrl", "Strg", "Ctrl", "Ctrl"},
                                        {"Shift", "Umschalt", "Maj", "Mayús"},
                                        {"Alt", "Alt", "Alt", "Alt"}};
    const Language language = current_language();
    std::string shown;
    // Only the parts before a '+' are modifiers; the key itself keeps its name.
    for (std::size_t plus = chord.find('+'); plus != std::string_view::npos && plus > 0;
         plus = chord.find('+')) {
        std::string_view part = chord.substr(0, plus);
        for (const Label& label : kLabels) {
            // The search goes on after a match with the part already relabelled, so no label may
            // equal a stored name further down the table.
            if (part != label.stored) continue;
            if (language == Language::german) part = label.german;
            if (language == Language::french) part = label.french;
            if (language == Language::spanish) part = label.spanish;
        }
        shown.append(part);
        shown += '+';
        chord.remove_prefix(plus + 1);
    }
    // What remains is the key. A '+' at the front ends the loop, so "Ctrl++" keeps its second plus
    // as the key.
    shown.append(chord);
    return shown;
}

const char* message_template(std::string_view id) {
    for (const StartReason& reason : message_catalog()) {
        // The catalog's views lie over string literals, so data() is NUL-terminated.
        if (reason.id.size() == id.size() && reason.id == id) return reason.english.data();
    }
    return nullptr;
}

std::optional<Language> language_from_setting(std::string_view value) {
    static constexpr std::array<std::string_view, 9> kNames = {
        "en", "fr", "de", "es", "zh_hans", "zh_hant", "ja", "ko", "pl"};
    // Only these exact spellings are passed on; "game", "EN" and "zh-hans" give no language.
    for (const std::string_view name : kNames) {
        if (value == name) return language_from_game_setting(value);
    }
    return std::nullopt;
}

std::optional<Language> language_from_environment() {
    // The choice without a user folder and without the system's sources stops at the
    // override or TREVN_LANGUAGE when either holds a language, and says which it was.
    const LanguageChoice choice = pick_language({}, false, SystemLanguages{});
    // Compares the source's text, so these two names must stay the same as those pick_language
    // reports.
    if (choice.source == "--lang" || choice.source == "TREVN_LANGUAGE") return choice.language;
    return std::nullopt;
}

}  // namespace trevn::i18n
