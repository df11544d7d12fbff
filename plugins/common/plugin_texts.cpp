#include "plugins/common/plugin_texts.h"

#include "core/base/korean_particles.h"

namespace trevn::i18n {

int language_index(std::string_view code) {
    static constexpr std::string_view kCodes[] = {"fr",      "de", "es", "zh-Hans",
                                                  "zh-Hant", "ja", "ko", "pl"};
    for (int i = 0; i < 8; ++i) {
        if (code == kCodes[i]) return i + 1;
    }
    return 0;
}

std::string column_number(int column, std::string number) {
    if (column == 1 || column == 2 || column == 3 || column == 8) {
        for (char& c : number) {
            if (c == '.') c = ',';
        }
    }
    return number;
}

namespace {

// The first row whose English column is `english` byte for byte, or null.
const PluginTextRow* row_of(std::span<const PluginTextRow> table, std::string_view english) {
    for (const PluginTextRow& row : table) {
        if (row[0] != nullptr && english == row[0]) return &row;
    }
    return nullptr;
}

}  // namespace

std::string_view lookup_plugin_text(std::span<const PluginTextRow> table, int column,
                                    std::string_view english) {
    if (column <= 0 || column >= kPluginTextColumns) return english;
    const PluginTextRow* row = row_of(table, english);
    return row != nullptr && (*row)[column] != nullptr ? std::string_view((*row)[column]) : english;
}

namespace {

// Fills a table text: "{d}" takes argument d or vanishes; in Korean the text's own hedged
// particles are fitted to what comes before them.
std::string fill_plugin_text(std::string_view text, int column,
                             const std::vector<std::string>& arguments) {
    // In Korean only the table's own hedged particles are fitted; arguments go out as they
    // stand and are read once, whatever they hold.
    constexpr int kKorean = 7;
    KoreanEnding korean;
    const bool fit = column == kKorean;
    std::string out;
    out.reserve(text.size());
    std::size_t literal = 0;  // start of the table text not yet written
    const auto flush = [&](std::size_t end) {
        const std::string_view piece = text.substr(literal, end - literal);
        if (fit) {
            append_korean_template(out, korean, piece);
        } else {
            out += piece;
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool placeholder = text[i] == '{' && i + 2 < text.size() && text[i + 1] >= '0' &&
                                 text[i + 1] <= '9' && text[i + 2] == '}';
        if (!placeholder) continue;
        flush(i);
        const auto index = static_cast<std::size_t>(text[i + 1] - '0');
        if (index < arguments.size()) {
            if (fit) {
                append_korean_argument(out, korean, arguments[index]);
            } else {
                out += arguments[index];
            }
        }
        i += 2;
        literal = i + 1;
    }
    flush(text.size());
    return out;
}

}  // namespace

std::string translate_plugin_text(std::span<const PluginTextRow> table, int column,
                                  std::string_view english,
                                  const std::vector<std::string>& arguments) {
    return fill_plugin_text(lookup_plugin_text(table, column, english), column, arguments);
}

PluralRule column_plural_rule(int column) {
    switch (column) {
        case 1:
            return PluralRule::french;
        case 4:
        case 5:
        case 6:
        case 7:
            return PluralRule::none;
        case 8:
            return PluralRule::polish;
        default:
            return PluralRule::english;
    }
}

std::string translate_plugin_count(std::span<const PluginTextRow> table, int column,
                                   std::string_view english, std::int64_t count,
                                   const std::vector<std::string>& arguments) {
    const PluginTextRow* row =
        column > 0 && column < kPluginTextColumns ? row_of(table, english) : nullptr;
    // A text that stays English has the English forms, so it takes the English rule.
    const bool translated = row != nullptr && (*row)[column] != nullptr;
    const std::string_view text = translated ? std::string_view((*row)[column]) : english;
    const int form =
        plural_index(translated ? column_plural_rule(column) : PluralRule::english, count);
    return fill_plugin_text(plural_form(text, form), column, arguments);
}

std::string joined_in_column(int column, const std::vector<std::string>& items) {
    // Chinese and Japanese enumerate with U+3001; Chinese keeps U+FF0C for clauses.
    const std::string_view separator = column >= 4 && column <= 6 ? "\xE3\x80\x81" : ", ";
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty()) text += separator;
        text += item;
    }
    return text;
}

}  // namespace trevn::i18n
