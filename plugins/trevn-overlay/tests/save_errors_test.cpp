// Why the loader could not save an edit (a plugin's values file, trevn.toml, trust.toml), as
// it words it, in the player's language: the values files' texts come from the configuration
// code the loader writes them with, so a change of its words shows here (trevn.toml's, made by
// its own editing code, are in the host's tests).
#include "save_errors.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/base/unique_handle.h"
#include "core/formats/files.h"
#include "core/formats/player_settings.h"
#include "core/formats/settings_schema.h"
#include "core/tests/temp_folder.h"
#include "snapshot_records.h"
#include "ui/i18n/texts.h"

namespace overlay::testing {
namespace {

using trevn::i18n::Language;

constexpr std::string_view kKeptEnglish =
    "; not rewritten, so the values in it are kept (fix or delete it while the game is closed)";
constexpr std::string_view kKeptPolish =
    "; plik nie został nadpisany, więc zapisane w nim wartości zostają zachowane (popraw go lub "
    "usuń, gdy gra jest zamknięta)";

class InLanguage {
public:
    explicit InLanguage(Language language) { trevn::i18n::set_current_language(language); }
    ~InLanguage() { trevn::i18n::set_current_language(Language::english); }
    InLanguage(const InLanguage&) = delete;
    InLanguage& operator=(const InLanguage&) = delete;
};

// No pause between the tries of a replace: a held file fails at once.
class NoPauses {
public:
    NoPauses() : previous_(trevn::set_replace_pause(&none)) {}
    ~NoPauses() { trevn::set_replace_pause(previous_); }
    NoPauses(const NoPauses&) = delete;
    NoPauses& operator=(const NoPauses&) = delete;

private:
    static void none(std::uint32_t) {}
    trevn::ReplacePause previous_;
};

const trevn::SettingsSchema& schema() {
    static const trevn::SettingsSchema parsed = trevn::parse_settings_schema(
        "[setting.level]\ntype = \"int\"\ndefault = 1\nlabel = \"Level\"\n");
    return parsed;
}

// What the loader answers when it stores level = 2 into the values file at `path`.
std::string save_error(const std::filesystem::path& path) {
    trevn::SettingValue two;
    two.integer = 2;
    std::string error;
    EXPECT_FALSE(trevn::save_setting_value(schema(), {two}, path, error));
    return error;
}

// The Windows error of "<what> (error <code>)", or "?" for a text of another shape.
std::string error_code(const std::string& text, const std::string& what) {
    const std::string prefix = what + " (error ";
    if (!text.starts_with(prefix) || !text.ends_with(")")) return "?";
    return text.substr(prefix.size(), text.size() - prefix.size() - 1);
}

struct Case {
    const char* what;
    std::string english;
    std::string polish;
};

// Each of the loader's reasons, as `words` puts it: unchanged in English, the loader's own
// text, and the Polish of the case in Polish.
void expect_words(const std::vector<Case>& cases, std::string (*words)(std::string_view)) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(words(c.english), c.english) << "English is the loader's own text";
        const InLanguage polish(Language::polish);
        EXPECT_EQ(words(c.english), c.polish);
    }
}

// The loader's reasons as the configuration code gives them for a values file it cannot
// write, and the same sentence in Polish around the path and the error.
std::vector<Case> written_reasons(const trevn::test::TempFolder& folder) {
    std::vector<Case> cases;
    {
        // Held by another program that shares nothing: read, it cannot be.
        const std::filesystem::path path = folder.write(L"held/settings.toml", "level = 3\n");
        const trevn::UniqueHandle holder(CreateFileW(
            path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        EXPECT_TRUE(holder.valid());
        const std::string name = trevn::generic_path_text(path);
        cases.push_back({"held", save_error(path),
                         "nie można odczytać " + name + " (błąd 32)" + std::string(kKeptPolish)});
    }
    {
        // Read shared but not its deletion: it cannot be replaced.
        const std::filesystem::path path = folder.write(L"shared/settings.toml", "level = 3\n");
        const trevn::UniqueHandle holder(
            CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        EXPECT_TRUE(holder.valid());
        const NoPauses pauses;
        const std::string english = save_error(path);
        const std::string native = trevn::utf8_from_wide(path.native());
        const std::string code = error_code(english, "cannot replace " + native);
        cases.push_back(
            {"replace held", english, "nie można zastąpić " + native + " (błąd " + code + ")"});
    }
    {
        // A file where the folder of the values file should be.
        folder.write(L"blocked", "not a folder");
        const std::filesystem::path path = folder / L"blocked/data/settings.toml";
        const std::string english = save_error(path);
        const std::string native = trevn::utf8_from_wide(path.parent_path().native());
        const std::string code = error_code(english, "cannot create " + native);
        cases.push_back(
            {"no folder", english, "nie można utworzyć " + native + " (błąd " + code + ")"});
    }
    return cases;
}

TEST(SaveErrors, TheLoadersReasonInThePlayersLanguage) {
    const trevn::test::TempFolder folder;
    std::vector<Case> cases = written_reasons(folder);
    const std::string path = "C:/Games/EU4/trevn/data/sample/settings.toml";
    const std::string native = "C:\\Games\\EU4\\trevn\\data\\sample\\settings.toml";
    const std::vector<Case> worded = {
        {"too large", path + " is larger than 16 MB" + std::string(kKeptEnglish),
         path + " ma więcej niż 16 MB" + std::string(kKeptPolish)},
        // The TOML reader's own words are its own: they stay.
        {"syntax", path + " line 2: expected a value" + std::string(kKeptEnglish),
         path + ", wiersz 2: expected a value" + std::string(kKeptPolish)},
        {"retired",
         path + ": line 2: 'old_mode' is a table, not a value" + std::string(kKeptEnglish),
         path + ": line 2: 'old_mode' is a table, not a value" + std::string(kKeptPolish)},
        {"lock", "cannot lock " + native + " (error 5)",
         "nie można zablokować " + native + " (błąd 5)"},
        {"lock waited",
         "cannot lock " + native + ": another program has been editing it for 10 s; try again",
         "nie można zablokować " + native +
             ": inny program edytuje ten plik od 10 s; spróbuj ponownie"},
        {"write", "cannot write " + native + ".trevn-new (error 112)",
         "nie można zapisać " + native + ".trevn-new (błąd 112)"},
        {"remove", "cannot remove " + path + ": Access is denied.",
         "nie można usunąć " + path + ": Access is denied."},
        // Another shape is left as the loader said it.
        {"other", "disk full", "disk full"},
        {"other kept", "the file is odd" + std::string(kKeptEnglish),
         "the file is odd" + std::string(kKeptEnglish)},
        {"no number", "cannot write " + native + " (error x)",
         "cannot write " + native + " (error x)"},
    };
    cases.insert(cases.end(), worded.begin(), worded.end());
    expect_words(cases, settings_save_error);
}

// What the loader answers when it cannot save an edit of trevn.toml or trust.toml, by the
// shapes of its words: the sentence around a whole path and the Windows error is the player's;
// the same verbs before anything else are another reason, left as the loader said it.
TEST(SaveErrors, AFileOfAnEditInThePlayersLanguage) {
    const std::string toml = "C:\\Games\\EU4\\trevn\\trevn.toml";
    const std::string trust = "\\\\server\\EU4\\trevn\\trust.toml";
    const std::vector<Case> cases = {
        {"open", "cannot open " + toml + " (error 32)",
         "nie można otworzyć " + toml + " (błąd 32)"},
        {"read", "cannot read " + toml, "nie można odczytać " + toml},
        {"replace", "cannot replace " + toml + " (error 5)",
         "nie można zastąpić " + toml + " (błąd 5)"},
        {"write", "cannot write " + toml + ".tmp (error 112)",
         "nie można zapisać " + toml + ".tmp (błąd 112)"},
        {"lock", "cannot lock " + trust + " (error 5)",
         "nie można zablokować " + trust + " (błąd 5)"},
        {"forward slashes", "cannot open C:/Games/EU4/trevn/trevn.toml (error 32)",
         "nie można otworzyć C:/Games/EU4/trevn/trevn.toml (błąd 32)"},
        // Not a path the loader names, or no Windows error where one belongs: another reason.
        {"not a path", "cannot replace the damaged copy " + toml + " (error 5)",
         "cannot replace the damaged copy " + toml + " (error 5)"},
        {"relative", "cannot open trevn.toml (error 32)", "cannot open trevn.toml (error 32)"},
        {"read with an error", "cannot read " + toml + " (error 5)",
         "cannot read " + toml + " (error 5)"},
        {"open without an error", "cannot open " + toml, "cannot open " + toml},
        {"another reason", "trevn.toml does not parse (line 2): expected a value",
         "trevn.toml does not parse (line 2): expected a value"},
    };
    expect_words(cases, shown_refusal);
}

// The message line of a setting whose values file was not written: one sentence in the
// player's language.
TEST(SaveErrors, TheRefusalReadsInThePlayersLanguage) {
    const trevn::test::TempFolder folder;
    const Case held = written_reasons(folder).front();
    TrevnControlAnswer answer{};
    answer.size = sizeof answer;
    answer.ok = 0;
    ASSERT_LT(held.english.size(), sizeof answer.message);
    held.english.copy(answer.message, held.english.size());
    const std::string refusal = refusal_text(TREVN_OK, answer);
    EXPECT_EQ(refusal, "The settings were not saved: " + held.english) << "the log's English";
    const InLanguage polish(Language::polish);
    EXPECT_EQ(shown_refusal(refusal), "Ustawienia nie zostały zapisane: " + held.polish);
}

}  // namespace
}  // namespace overlay::testing
