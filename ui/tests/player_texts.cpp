/*
 * Gathers translated texts into one list, each with its language code, where it was found, the
 * English and the translation. The first call of texts() builds the list: all_texts() takes the
 * shared tables, then goes through the plugin folders, reading their translation files and the
 * text tables in their C++ sources. Those tables are not linked in but parsed as text, with
 * read_source() loading a file and literals_of() picking out its strings. Expectations that fail
 * during the build are reported in whichever test asks first.
 */
#include "ui/tests/player_texts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/base/utf8.h"
#include "core/formats/translations.h"
#include "ui/i18n/text_tables.h"

namespace trevn::i18n::player_texts {

// A file that can't be opened gives an empty string, not an error.
std::string read_source(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream buffer;
    buffer << file.rdbuf();
    return buffer.str();
}

// One pass over the characters. joining stays true while only whitespace and // comments follow a
// literal, so "a" "b" gives one string, while the comma in "a", "b" clears it and gives two.
std::vector<std::string> literals_of(const std::string& source) {
    std::vector<std::string> found;
    bool joining = false;
    for (std::size_t pos = 0; pos < source.size();) {
        const char c = source[pos];
        if (source.compare(pos, 2, "//") == 0) {
            // The newline itself is left for the next round, where it counts as whitespace, so a
            // comment between two literals doesn't stop them from joining.
            pos = source.find('\n', pos);
            if (pos == std::string::npos) break;
            continue;
        }
        if (c == '\'') {  // a character literal, such as '"'
            // The search starts past the character itself: two further for 'x', three for '\'',
            // where the escaped quote would otherwise be taken for the closing one.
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
                // Ends on the last hex digit; the loop's own ++pos then steps past it.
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

namespace {

std::vector<Text> all_texts() {
    std::vector<Text> texts;
    // kLanguages and kCodes are paired by index, so both must keep the same order.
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
            // A forgotten comma joins two cells and shows up here: two rows make 18 cells, but 17
            // with one comma missing.
            EXPECT_EQ(cells.size() % 9, 0u) << file.path();
            // An incomplete last row is left out, so cells[row + 1 + l], at most row + 8, stays in
            // range.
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

}  // namespace

const std::vector<Text>& texts() {
    static const std::vector<Text> all = all_texts();
    return all;
}

}  // namespace trevn::i18n::player_texts
