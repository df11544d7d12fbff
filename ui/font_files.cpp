#include "ui/font_files.h"

#include <windows.h>

#include <algorithm>
#include <mutex>

#include "core/base/text.h"
#include "core/base/unique_handle.h"
#include "ui/i18n/text_tables.h"

namespace trevn::ui {
namespace {

std::mutex g_mapped_lock;
std::vector<MappedFontFile> g_mapped;

void add_utf8_characters(const char* text, std::vector<std::uint32_t>& out) {
    const std::wstring wide = wide_from_utf8(text);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        std::uint32_t c = wide[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
            // The atlas holds only the basic multilingual plane.
            ++i;
            continue;
        }
        out.push_back(c);
    }
}

}  // namespace

MappedFontFile map_font_file(const std::wstring& path) {
    const std::lock_guard lock(g_mapped_lock);
    for (const MappedFontFile& entry : g_mapped) {
        if (entry.path == path) return entry;
    }
    MappedFontFile entry{path, nullptr, 0};
    const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (file && GetFileSizeEx(file.get(), &size) && size.QuadPart >= 1 &&
        size.QuadPart <= 0x7FFFFFFE) {
        const UniqueHandle mapping(
            CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
        if (mapping) {
            // The view outlives both handles and stays until the process ends.
            if (const void* view = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0)) {
                entry.data = view;
                entry.size = static_cast<std::uint32_t>(size.QuadPart);
            }
        }
    }
    g_mapped.push_back(entry);
    return entry;
}

std::vector<MappedFontFile> mapped_font_files() {
    const std::lock_guard lock(g_mapped_lock);
    return g_mapped;
}

std::vector<ImWchar> ranges_of(const std::vector<std::uint32_t>& characters) {
    std::vector<ImWchar> ranges;
    for (std::size_t i = 0; i < characters.size();) {
        std::size_t j = i;
        while (j + 1 < characters.size() && characters[j + 1] == characters[j] + 1) ++j;
        if (characters[i] >= 0x20 && characters[j] <= 0xFFFF) {
            ranges.push_back(static_cast<ImWchar>(characters[i]));
            ranges.push_back(static_cast<ImWchar>(characters[j]));
        }
        i = j + 1;
    }
    ranges.push_back(0);
    return ranges;
}

std::vector<ImWchar> glyph_ranges_for(i18n::Language language, const std::vector<ImWchar>& extra) {
    // This library version makes glyphs only for the ranges it is given, so the ranges are
    // the characters the language's texts use (its font subset is made from the same) and the
    // extra glyphs other texts asked for.
    std::vector<std::uint32_t> characters;
    for (std::uint32_t c = 0x20; c <= 0xFF; ++c) characters.push_back(c);
    // General punctuation (dashes, quotes, bullet, the ellipsis that ends a text cut to fit),
    // arrows and the replacement character: the loader's log and plugins' own texts use them
    // in every language.
    for (std::uint32_t c = 0x2010; c <= 0x2027; ++c) characters.push_back(c);
    for (std::uint32_t c = 0x2190; c <= 0x2193; ++c) characters.push_back(c);
    characters.push_back(0xFFFD);
    for (const i18n::TextPair& pair : i18n::texts_of(language)) {
        add_utf8_characters(pair.english, characters);
        add_utf8_characters(pair.translated, characters);
    }
    characters.insert(characters.end(), extra.begin(), extra.end());
    std::sort(characters.begin(), characters.end());
    characters.erase(std::unique(characters.begin(), characters.end()), characters.end());
    return ranges_of(characters);
}

}  // namespace trevn::ui
