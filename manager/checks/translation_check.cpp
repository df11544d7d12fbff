/*
 * Gathers the English texts a plugin can show and compares them with the files in its translations
 * folder. The two public functions are independent: the caller passes the collected texts on to
 * the check. The check walks the sorted folder entries once, marks each language that has a file,
 * and afterwards reports the unmarked ones. Findings are appended as they are met, so the order of
 * these steps is the order of the result.
 */
#include "manager/checks/translation_check.h"

#include <windows.h>

#include <algorithm>
#include <span>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/base/text.h"
#include "core/formats/files.h"
#include "core/formats/translations.h"

namespace trevn::i18n {
namespace {

// The name is the last path part only and has to be joined to the folder before use. The
// attributes come from the listing itself, which saves a second query.
struct FolderEntry {
    std::filesystem::path name;
    DWORD attributes = 0;
};

// Owns a search handle from FindFirstFileW.
class FindHandle {
public:
    explicit FindHandle(HANDLE handle) : handle_(handle) {}
    // A copy would close the same search handle twice.
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    ~FindHandle() {
        // A search that failed to start has nothing to close.
        if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
    }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// The folder's entries, not recursively, sorted by name; what could be listed when the
// listing breaks off.
std::vector<FolderEntry> list_entries(const std::filesystem::path& folder) {
    std::vector<FolderEntry> entries;
    WIN32_FIND_DATAW found;
    const FindHandle find(FindFirstFileW((folder / L"*").c_str(), &found));
    // A listing that cannot start looks like an empty folder, so the check then reports the
    // languages as missing.
    if (find.get() == INVALID_HANDLE_VALUE) return entries;
    // FindFirstFileW has already filled in the first entry, so it is handled before asking for the
    // next. A continue jumps to the loop condition and still advances.
    do {
        const std::wstring_view name(found.cFileName);
        if (name == L"." || name == L"..") continue;
        // The name is copied into a path, because the next FindNextFileW overwrites the buffer the
        // view points into.
        entries.push_back(FolderEntry{std::filesystem::path(name), found.dwFileAttributes});
    } while (FindNextFileW(find.get(), &found));
    // The file system decides the order of a listing; sorting makes the findings repeatable.
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

std::string codes_text(std::span<const std::string_view> codes) {
    std::string text;
    for (const std::string_view code : codes) {
        if (!text.empty()) text += ", ";
        text += code;
    }
    return text;
}

void add_text(std::vector<std::string>& texts, std::unordered_set<std::string>& seen,
              const std::string& text) {
    // The empty test comes first, so an empty text never enters the set. insert().second is true
    // only for a text not seen before.
    if (!text.empty() && seen.insert(text).second) texts.push_back(text);
}

}  // namespace

std::vector<std::string> collect_plugin_texts(const Manifest& manifest,
                                              const SettingsSchema* schema) {
    std::vector<std::string> texts;
    // Shared by the manifest and the schema, so a setting label equal to a module name is kept
    // once, at its first place.
    std::unordered_set<std::string> seen;
    add_text(texts, seen, manifest.description);
    for (const ModuleDecl& module : manifest.modules) {
        add_text(texts, seen, module.name);
        add_text(texts, seen, module.description);
        add_text(texts, seen, module.group);
    }
    if (schema != nullptr) {
        for (const SettingDecl& setting : schema->settings) {
            add_text(texts, seen, setting.label);
            add_text(texts, seen, setting.description);
            add_text(texts, seen, setting.group);
            for (const EnumOption& option : setting.values) add_text(texts, seen, option.label);
        }
    }
    return texts;
}

std::vector<TranslationProblem> check_plugin_translations(
    const std::filesystem::path& plugin_folder, const std::vector<std::string>& texts,
    bool missing_counts) {
    std::vector<TranslationProblem> problems;
    // Callers pass true for faults in what is there, and missing_counts for what is absent.
    const auto add = [&problems](std::string file, std::uint32_t line, std::string text,
                                 bool counts) {
        problems.push_back(TranslationProblem{std::move(file), line, std::move(text), counts});
    };

    const std::filesystem::path folder = plugin_folder / L"translations";
    const DWORD folder_attributes = GetFileAttributesW(folder.c_str());
    // The invalid value has all bits set, the directory bit included, so it must be tested
    // separately.
    if (folder_attributes == INVALID_FILE_ATTRIBUTES ||
        (folder_attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        if (!texts.empty()) {
            add("translations", 0,
                "no translations/<code>.toml: the overlay and the Manager show this plugin's "
                "texts in English in every language",
                missing_counts);
        }
        return problems;
    }

    const std::span<const std::string_view> codes = translation_codes();
    // Holds views into texts, which stays unchanged for the whole call. It only answers whether a
    // text is known; order comes from texts.
    const std::unordered_set<std::string_view> known_texts(texts.begin(), texts.end());
    // Runs parallel to codes: present[i] belongs to codes[i].
    std::vector<bool> present(codes.size(), false);

    for (const FolderEntry& entry : list_entries(folder)) {
        const std::string name = utf8_from_wide(entry.name.native());
        const std::string file = "translations/" + name;
        // The plugin's translations are read only from plain files: a folder, a link or a
        // junction there is never read, whatever it is named.
        if ((entry.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
            add(file, 0, "not a translation file (translations/ holds <code>.toml files only)",
                true);
            continue;
        }
        // "pl.toml" has seven characters and leaves "pl"; ".toml" and names with another ending
        // leave an empty code. The view points into name, so it is good for this pass of the loop
        // only.
        const std::string_view code =
            name.ends_with(".toml") ? std::string_view(name).substr(0, name.size() - 5) : "";
        const auto known = std::find(codes.begin(), codes.end(), code);
        if (known == codes.end()) {
            add(file, 0,
                "not a language Trevn shows: name the file <code>.toml, with a code of " +
                    codes_text(codes),
                true);
            continue;
        }
        // An unreadable file still stands for its language: it is reported once, here.
        present[static_cast<std::size_t>(known - codes.begin())] = true;

        std::string text;
        bool too_large = false;
        if (!read_text_file_checked(folder / entry.name, text, too_large)) {
            add(file, 0, too_large ? "larger than 16 MB" : "cannot be read", true);
            continue;
        }
        const TranslationsResult read = parse_plugin_translations(text);
        // A file that does not parse gives this one finding; its entries are not compared with the
        // texts.
        if (!read.translations) {
            add(file, read.line, read.error, true);
            continue;
        }
        const PluginTranslations& translations = *read.translations;
        // Walks the file's own entries to find those the plugin no longer has. They count as
        // problems even when missing translations are just notes.
        for (const auto& [english, line] : translations.lines) {
            if (known_texts.contains(english)) continue;
            add(file, line,
                short_quote(english) +
                    " is not a text of this plugin (any more): its English words changed or it "
                    "was removed",
                true);
        }
        // The opposite direction: walks texts rather than the set, so the findings follow the
        // caller's order. The line is 0, since an absent entry has none.
        for (const std::string& wanted : texts) {
            if (translations.texts.contains(wanted)) continue;
            add(file, 0, "no translation of " + short_quote(wanted), missing_counts);
        }
    }

    // With no texts there is nothing to translate, so no language can be missing.
    if (!texts.empty()) {
        for (std::size_t i = 0; i < codes.size(); ++i) {
            if (present[i]) continue;
            add("translations/" + std::string(codes[i]) + ".toml", 0,
                "missing: the plugin's texts stay English in this language", missing_counts);
        }
    }
    return problems;
}

}  // namespace trevn::i18n
