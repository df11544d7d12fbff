/*
 * Reads a plugin's translation file for one language into a map from English text to translation,
 * with the line of each entry. Loading checks the language code and the kind of file, reads the
 * text and passes it to the parser, which can also be called alone. Inside the parser, a wrong
 * value is thrown as a Fail and caught at the end, where it becomes a result with an error and a
 * line. A file is taken whole or not at all: one bad entry discards the rest.
 */
#include "core/formats/translations.h"

#include <windows.h>

#include <array>

#include "core/formats/toml_library.h"

#include "core/base/text.h"
#include "core/formats/files.h"

namespace trevn {
namespace {

struct Fail {
    std::string message;
    std::uint32_t line = 0;
};

// Takes the line of the key, not of its value, so a message points at the start of the entry.
std::uint32_t line_of(const toml::key& key) {
    return key.source().begin.line;
}

TranslationsResult problem(std::string error, std::uint32_t line) {
    TranslationsResult result;
    result.error = std::move(error);
    result.line = line;
    return result;
}

// Goes through the entries in the table's byte order, so with several bad entries the one reported
// need not be the topmost in the file. Entries already stored when a Fail is thrown are lost with
// the caller's local object.
void read_texts(const toml::table& text, PluginTranslations& out) {
    for (const auto& [key, value] : text) {
        const std::string english(key.str());
        const std::uint32_t line = line_of(key);
        const auto* translation = value.as_string();
        if (translation == nullptr) {
            throw Fail{"the translation of " + short_quote(english) + " is not a string", line};
        }
        if (english.empty()) throw Fail{"an empty English text", line};
        const std::string& translated = translation->get();
        if (translated.empty()) {
            throw Fail{"an empty translation of " + short_quote(english), line};
        }
        if (english.find('\0') != std::string::npos || translated.find('\0') != std::string::npos) {
            throw Fail{"a NUL character in " + short_quote(english), line};
        }
        // Both maps get the same keys, so each text has a line. The parser refuses a repeated key,
        // so nothing is overwritten here.
        out.texts[english] = translated;
        out.lines[english] = line;
    }
}

}  // namespace

std::span<const std::string_view> translation_codes() {
    static const std::array<std::string_view, 8> codes = {"fr",      "de", "es", "zh-Hans",
                                                          "zh-Hant", "ja", "ko", "pl"};
    return codes;
}

std::string short_quote(std::string_view text) {
    constexpr std::size_t kLimit = 60;
    if (text.size() <= kLimit) return "\"" + std::string(text) + "\"";
    // text[60] exists because the text is longer than 60 bytes. If a two-byte character starts at
    // byte 59, byte 60 continues it, so cut goes back to 59 and the whole character is left out.
    std::size_t cut = kLimit;
    // Never split a character: the first byte left out must not continue one.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return "\"" + std::string(text.substr(0, cut)) + "...\"";
}

TranslationsResult parse_plugin_translations(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    try {
        const toml::table document = parse_toml(text);
        PluginTranslations translations;
        bool has_status = false;
        // The parsed table keeps its keys in byte order, so "status" is seen before "text".
        for (const auto& [key, value] : document) {
            const std::uint32_t line = line_of(key);
            if (key.str() == "status") {
                const auto* status = value.as_string();
                if (status == nullptr || (status->get() != "draft" && status->get() != "checked")) {
                    throw Fail{"status must be \"draft\" or \"checked\"", line};
                }
                translations.checked = status->get() == "checked";
                has_status = true;
            } else if (key.str() == "text") {
                const auto* table = value.as_table();
                if (table == nullptr) {
                    throw Fail{"text must be a table of English texts and their translations",
                               line};
                }
                read_texts(*table, translations);
            } else {
                throw Fail{
                    "unknown key '" + std::string(key.str()) + "' (status and [text] are allowed)",
                    line};
            }
        }
        // Can only be checked after the loop. A missing [text] is accepted and gives empty maps.
        if (!has_status) throw Fail{"missing status (\"draft\" or \"checked\")", 0};
        TranslationsResult result;
        result.translations = std::move(translations);
        return result;
    } catch (const toml::parse_error& error) {
        return problem(std::string(error.description()), error.source().begin.line);
    } catch (const Fail& fail) {
        return problem(fail.message, fail.line);
    }
}

TranslationsResult load_plugin_translations(const std::filesystem::path& plugin_folder,
                                            std::string_view code) {
    bool known = false;
    // The code becomes part of a file name below, so only an exact match with a listed code gets
    // that far; "FR" or "../x" gives an empty result.
    for (const std::string_view candidate : translation_codes()) known = known || candidate == code;
    if (!known) return {};

    const std::filesystem::path file =
        plugin_folder / L"translations" / (wide_from_utf8(code) + L".toml");
    // Only a regular file is read: a link or junction placed there could lead anywhere.
    const DWORD attributes = GetFileAttributesW(file.c_str());
    // Any failure to get the attributes counts as no file, not only a missing one.
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return {};
    }
    std::string text;
    bool too_large = false;
    // From here on a failure is reported, since the file was found. An empty file also ends in an
    // error, for its missing status.
    if (!read_text_file_checked(file, text, too_large)) {
        return problem(too_large ? "larger than 16 MB" : "cannot be read", 0);
    }
    return parse_plugin_translations(text);
}

}  // namespace trevn
