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

std::string_view lookup_plugin_text(std::span<const PluginTextRow> table, int column,
                                    std::string_view english) {
    if (column <= 0 || column >= kPluginTextColumns) return english;
    for (const PluginTextRow& row : table) {
        if (row[0] != nullptr && english == row[0]) {
            return row[column] != nullptr ? std::string_view(row[column]) : english;
        }
    }
    return english;
}

std::string translate_plugin_text(std::span<const PluginTextRow> table, int column,
                                  std::string_view english,
                                  const std::vector<std::string>& arguments) {
    const std::string_view text = lookup_plugin_text(table, column, english);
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

}  // namespace trevn::i18n
