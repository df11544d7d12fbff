/*
 * Checks the reading of the plugin catalog, from its size and top level down to each field of an
 * entry, then the texts, links and matching built on what was read, and last the catalog carried
 * by the program itself. The reader's tests start from an entry that is valid, change one thing
 * and compare the exact reason for the refusal. Since the first broken rule decides the reason,
 * each row has to leave the rest of its entry valid.
 */
#include "manager/install/catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "core/formats/version.h"
#include "core/image/build_identity.h"
#include "manager/install/package.h"
#include "manager/json/json_reader.h"
#include "manager/json/json_writer.h"

namespace trevn::manager {
namespace {

// Has only the form of a SHA-256, 64 lower-case hex digits; nothing here is hashed against it.
const std::string kSha(64, 'a');

// One entry that reads, as the catalog writes them.
JsonValue valid_entry(const char* id = "x") {
    std::string error;
    // The raw string is closed inside the quotes of "sha256" so that kSha can be put in. The
    // parsed value is dereferenced without a test, so the text has to remain valid JSON.
    JsonValue entry = *parse_json(R"({
        "id": "x", "name": "X", "summary": "Does x.",
        "page": "https://brinmoor.github.io/trevn/plugins/x/",
        "version": "1.0.0",
        "zip": {"url": "https://github.com/brinmoor/x/releases/download/v1.0.0/x-windows-x64.zip",
                "size": 1000, "sha256": ")" +
                                      kSha + R"("}})",
                                  error);
    // Replaces the id from the text above, which lets a list hold several entries that differ in
    // nothing else.
    entry.set("id", JsonValue(id));
    return entry;
}

// Wraps the entries in a valid top level, so a refusal can only come from the entries themselves.
std::string catalog_text(std::vector<JsonValue> plugins) {
    JsonValue root = JsonValue::object();
    root.set("schema", JsonValue(1));
    JsonValue list = JsonValue::array();
    for (JsonValue& plugin : plugins) list.push_back(std::move(plugin));
    root.set("plugins", std::move(list));
    return dump_json(root, false);
}

// Returns the reason for a list that must be refused. A list that reads is reported here with its
// text and the test goes on; an ASSERT could not be used in a function that returns a value.
std::string refusal_of(const std::string& text) {
    std::string error;
    EXPECT_FALSE(parse_catalog(text, error)) << text;
    return error;
}

TEST(ParseCatalog, Size) {
    const std::string list = R"({"schema": 1, "plugins": []})";
    // The limit is written as a number, so changing the constant in the code makes this test fail.
    std::string text = list + std::string(262144 - list.size(), ' ');
    std::string error;
    EXPECT_TRUE(parse_catalog(text, error)) << error;
    // One byte more is refused before it is read: this byte would not even be JSON.
    EXPECT_EQ(refusal_of(text + "?"), "the list is too long");
}

TEST(ParseCatalog, TopLevel) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Only a whole number above 1 is taken for a newer list; 0, -1, "1" and 1.0 mean that this is
    // no catalog at all. In the last row 26 bytes come before the closing brace, which stands
    // where a value or the end of the list was expected.
    const Case cases[] = {
        {R"({"schema": 2, "plugins": []})", "the list needs a newer Manager"},
        {R"({"schema": 0, "plugins": []})", "not a plugin catalog"},
        {R"({"schema": -1, "plugins": []})", "not a plugin catalog"},
        {R"({"schema": "1", "plugins": []})", "not a plugin catalog"},
        {R"({"schema": 1.0, "plugins": []})", "not a plugin catalog"},
        {R"({"plugins": []})", "not a plugin catalog"},
        {R"([{"schema": 1}])", "not a plugin catalog"},
        {R"({"schema": 1})", "plugins is not a list"},
        {R"({"schema": 1, "plugins": {}})", "plugins is not a list"},
        {R"({"schema": 1, "plugins": [5]})", "a plugin: not an object"},
        {R"({"schema": 1, "plugins": [})", "expected a value at byte 26"},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal_of(c.text), c.error) << c.text;

    std::string error;
    // An unknown key at the top level is passed over, so a list may gain keys without a new schema
    // number.
    const auto empty = parse_catalog(R"({"schema": 1, "plugins": [], "other": {"x": 1}})", error);
    ASSERT_TRUE(empty) << error;
    EXPECT_TRUE(empty->empty());
}

TEST(ParseCatalog, NestingStopsAtTheJsonReadersLimit) {
    // The text before the first bracket has 34 bytes. With 65 brackets the one too many is at byte
    // 34 + 64 = 98, the position in the error below; a change to this text moves that number.
    const auto nested = [](int depth) {
        return R"({"schema": 1, "plugins": [], "x": )" + std::string(depth, '[') +
               std::string(depth, ']') + "}";
    };
    std::string error;
    EXPECT_TRUE(parse_catalog(nested(64), error)) << error;
    EXPECT_FALSE(parse_catalog(nested(65), error));
    EXPECT_EQ(error, "nested too deeply at byte 98");
    // However deep: refused, never a crash.
    EXPECT_FALSE(parse_catalog(nested(100000), error));
}

// Each row breaks one rule of an otherwise valid entry.
TEST(ParseCatalog, EntryReasons) {
    struct Case {
        const char* key;  // set to `value`, or removed when `value` is null
        const char* value;
        std::string error;
    };
    const std::string page = "x: page is not a link to brinmoor.github.io";
    const std::string workshop = "x: workshop is not a link to a Workshop item";
    const Case cases[] = {
        {"id", nullptr, "a plugin: id is not a plugin id"},
        {"id", "5", "a plugin: id is not a plugin id"},
        {"id", R"("")", "a plugin: id is not a plugin id"},
        {"id", R"("Bad_Id")", "Bad_Id: id is not a plugin id"},
        {"name", nullptr, "x: name is missing"},
        {"name", R"("")", "x: name is missing"},
        {"summary", "5", "x: summary or note is not a string"},
        {"note", "true", "x: summary or note is not a string"},
        {"page", nullptr, page},
        {"page", R"("https://brinmoor.github.io/")", page},
        {"page", R"("http://brinmoor.github.io/x")", page},
        {"page", R"("https://brinmoor.github.io.evil/x")", page},
        {"page", R"("https://brinmoor.github.io/a b")", page},
        {"page", R"("https://brinmoor.github.io/caf\u00e9")", page},
        {"page", R"("https://brinmoor.github.io/{x}")", page},
        {"workshop", "5", workshop},
        {"workshop", R"("https://steamcommunity.com/sharedfiles/filedetails/?id=")", workshop},
        {"workshop", R"("https://steamcommunity.com/sharedfiles/filedetails/?id=12a3")", workshop},
        {"workshop", R"("https://example.com/sharedfiles/filedetails/?id=123")", workshop},
        {"version", nullptr, "x: version is not a version"},
        {"version", R"("")", "x: version is not a version"},
        {"version", R"("1.x")", "x: version is not a version"},
        {"trevn", "1", "x: trevn is not a version range"},
        {"trevn", R"("banana")", "x: trevn is not a version range"},
        {"affects_gameplay", R"("yes")", "x: affects_gameplay is not true or false"},
        {"builds", R"("eu4-1.37.5-steam-win64")", "x: builds is not a list"},
        {"builds", R"(["a", ""])", "x: builds holds something that is not a build id"},
        {"builds", "[5]", "x: builds holds something that is not a build id"},
        {"translations", "[]", "x: translations is not an object of languages"},
        {"translations", R"({"fr": "texte"})", "x: translations.fr is not an object"},
        {"translations", R"({"": {}})", "x: translations. is not an object"},
        {"translations", R"({"fr": {"summary": 5}})", "x: translations.fr.summary is not a string"},
        {"translations", R"({"de": {"summary": "s", "note": []}})",
         "x: translations.de.note is not a string"},
        {"zip", nullptr, "x: zip is missing"},
        {"zip", R"("x.zip")", "x: zip is not an object"},
    };
    for (const Case& c : cases) {
        // Built anew for each row, so that one row's broken field cannot reach the next.
        JsonValue entry = valid_entry();
        if (c.value == nullptr) {
            // A missing key is a case of its own: it has to be taken out, because a null value
            // would still be a member.
            std::erase_if(entry.members, [&](const JsonMember& m) { return m.key == c.key; });
        } else {
            std::string error;
            // The value is JSON text, so a row can give a field any type. It has to parse, since
            // the result is dereferenced at once.
            entry.set(c.key, *parse_json(c.value, error));
        }
        EXPECT_EQ(refusal_of(catalog_text({entry})), c.error)
            << c.key << " = " << (c.value ? c.value : "(none)");
    }
    // The entry that is not an object at all.
    EXPECT_EQ(refusal_of(catalog_text({JsonValue(5)})), "a plugin: not an object");
}

TEST(ParseCatalog, ZipReasons) {
    struct Case {
        const char* key;
        std::string value;  // JSON text
        std::string error;  // empty: the entry reads
    };
    const std::string url = "x: zip.url is not a link to github.com/brinmoor/";
    const std::string asset = "x: zip.url is not a release asset";
    const std::string size = "x: zip.size is not a size up to 256 MB";
    const std::string sha = "x: zip.sha256 is not a SHA-256 in lower-case hex";
    const std::string base = "https://github.com/brinmoor/";
    // Adds the quotes of a JSON string and escapes nothing, so the rows' texts must not contain
    // quotes or backslashes.
    const auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
    // The start of the link and its characters are tested before its shape: a space gives the
    // first reason, a wrong folder, ending, query or ".." the second. The tag is not required, as
    // the second row shows. Sizes run from 1 to 268435456, which is 256 * 1024 * 1024; one more is
    // refused. 1e6 and 1000.0 are refused too, although their values are whole, because the size
    // has to be written as an integer.
    const Case cases[] = {
        {"url", quoted(base + "x/releases/download/v1.0.0/x.zip"), ""},
        {"url", quoted(base + "x/releases/download/x.zip"), ""},
        {"url", quoted("https://github.com/other/x/releases/download/v1/x.zip"), url},
        {"url", quoted(base), url},
        {"url", quoted(base + "x/releases/download/v1/x y.zip"), url},
        {"url", "5", url},
        {"url", quoted(base + "/releases/download/v1/x.zip"), asset},
        {"url", quoted(base + "x"), asset},
        {"url", quoted(base + "x/archive/v1/x.zip"), asset},
        {"url", quoted(base + "x/releases/download/v1/x.ZIP"), asset},
        {"url", quoted(base + "x/releases/download/v1/x.zip?raw=1"), asset},
        {"url", quoted(base + "x/releases/download/v1?/x.zip"), asset},
        {"url", quoted(base + "x/releases/download/v1#/x.zip"), asset},
        {"url", quoted(base + "x/releases/download/../../y/x.zip"), asset},
        {"size", "268435456", ""},
        {"size", "1", ""},
        {"size", "0", size},
        {"size", "-5", size},
        {"size", "268435457", size},
        {"size", "1e6", size},
        {"size", "1000.0", size},
        {"size", "\"1000\"", size},
        {"sha256", quoted(std::string(64, 'f')), ""},
        {"sha256", quoted(std::string(64, 'F')), sha},
        {"sha256", quoted(std::string(63, 'a')), sha},
        {"sha256", quoted(std::string(65, 'a')), sha},
        {"sha256", quoted(std::string(63, 'a') + "g"), sha},
    };
    for (const Case& c : cases) {
        // Written out by hand: numbers reach the reader exactly as the case spells them.
        std::string zip = R"({"url": URL, "size": SIZE, "sha256": SHA})";
        // Each mark is replaced by its default unless the row is about that key, so exactly one
        // field differs from a valid zip.
        const std::string defaults[][2] = {
            {"URL", quoted(base + "x/releases/download/v1.0.0/x-windows-x64.zip")},
            {"SIZE", "1000"},
            {"SHA", quoted(kSha)}};
        for (const auto& [mark, value] : defaults) {
            const std::string key = mark == std::string("URL")    ? "url"
                                    : mark == std::string("SIZE") ? "size"
                                                                  : "sha256";
            // find takes the first match, so a value put in earlier must not contain a later mark.
            // The marks are in capitals to keep them apart from the keys "url", "size" and
            // "sha256".
            zip.replace(zip.find(mark), mark.size(), key == c.key ? c.value : value);
        }
        const std::string text =
            R"({"schema": 1, "plugins": [{"id": "x", "name": "X", "version": "1.0.0",
                "page": "https://brinmoor.github.io/x", "zip": )" +
            zip + "}]}";
        std::string error;
        const auto catalog = parse_catalog(text, error);
        // A list that reads counts as an empty text whatever `error` holds, so one comparison
        // serves both the accepted and the refused rows.
        EXPECT_EQ(catalog ? std::string() : error, c.error) << c.key << " = " << c.value;
    }
}

TEST(ParseCatalog, WhatAnEntryReads) {
    JsonValue entry = valid_entry();
    std::string error;
    // Optional texts may be present but empty, which reads the same as leaving them out.
    entry.set("workshop", JsonValue(""));
    entry.set("trevn", JsonValue(""));
    // A query with '?', '&' and '=' is allowed in a page link, unlike in the link to a zip.
    entry.set("page", JsonValue("https://brinmoor.github.io/x?lang=de&v=1"));
    entry.set("affects_gameplay", JsonValue(true));
    entry.set("builds", *parse_json(R"(["eu4-1.37.5-steam-win64", "custom"])", error));
    // "de" holds only an unknown key: the language is still entered, with an empty summary,
    // instead of the entry being refused.
    entry.set("translations",
              *parse_json(R"({"fr": {"summary": "Fait x."}, "de": {"other": 1}})", error));
    entry.set("repo", JsonValue("ignored"));
    const auto catalog = parse_catalog(catalog_text({entry, valid_entry("y")}), error);
    ASSERT_TRUE(catalog) << error;
    // The elements are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(catalog->size(), 2u);
    const CatalogPlugin& x = (*catalog)[0];
    EXPECT_EQ(x.id, "x");
    EXPECT_EQ(x.name, "X");
    EXPECT_EQ(x.summary, "Does x.");
    EXPECT_EQ(x.workshop, "");
    EXPECT_EQ(x.trevn, "");
    EXPECT_TRUE(x.affects_gameplay);
    EXPECT_EQ(x.builds, (std::vector<std::string>{"eu4-1.37.5-steam-win64", "custom"}));
    EXPECT_EQ(x.zip.size, 1000);
    EXPECT_EQ(x.zip.sha256, kSha);
    ASSERT_EQ(x.translations.size(), 2u);
    EXPECT_EQ(x.translations.at("fr").summary, "Fait x.");
    EXPECT_EQ(x.translations.at("de").summary, "");
    EXPECT_EQ((*catalog)[1].id, "y");
}

TEST(ParseCatalog, DuplicateIdsByExactBytes) {
    // Another entry stands between the two, so comparing neighbours only would not find the
    // repetition.
    EXPECT_EQ(refusal_of(catalog_text({valid_entry("x"), valid_entry("y"), valid_entry("x")})),
              "x: listed twice");
}

TEST(CatalogTexts, SummaryAndNoteInALanguage) {
    CatalogPlugin plugin;
    plugin.summary = "English summary";
    // The two texts are the summary and the note, in that order. "de" is present with empty texts
    // and "pl" is absent; both have to fall back to English.
    plugin.translations["fr"] = {"Résumé", "Remarque"};
    plugin.translations["de"] = {"", ""};
    EXPECT_EQ(plugin.summary_in("fr"), "Résumé");
    EXPECT_EQ(plugin.summary_in("de"), "English summary");
    EXPECT_EQ(plugin.summary_in("pl"), "English summary");
    // Without an English note no translated note is shown.
    EXPECT_EQ(plugin.note_in("fr"), "");
    plugin.note = "English note";
    EXPECT_EQ(plugin.note_in("fr"), "Remarque");
    EXPECT_EQ(plugin.note_in("de"), "English note");
}

TEST(CatalogLinks, Normalize) {
    struct Case {
        const char* text;
        const char* normal;
    };
    // Capitals become small letters, then slashes at the end go, then one ".git". The order shows
    // in the first two rows: ".git/" loses both, while "x/.git" keeps the slash that only the last
    // step uncovers. Plain names pass through the same function, so "Map Labels" changes only in
    // case.
    const Case cases[] = {
        {"https://GitHub.com/Brinmoor/Trevn-Map.git/", "https://github.com/brinmoor/trevn-map"},
        {"https://github.com/brinmoor/x/.git", "https://github.com/brinmoor/x/"},
        {"https://github.com/brinmoor/x///", "https://github.com/brinmoor/x"},
        {"Map Labels", "map labels"},
        {".git", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(normalize_link(c.text), c.normal) << c.text;

    CatalogPlugin plugin;
    plugin.zip.url = "https://github.com/brinmoor/trevn-map/releases/download/v1/x.zip";
    EXPECT_EQ(zip_repository(plugin), "https://github.com/brinmoor/trevn-map");
    // Nothing stands before the release part here, and the next link has no such part; both give
    // an empty repository.
    plugin.zip.url = "/releases/";
    EXPECT_EQ(zip_repository(plugin), "");
    plugin.zip.url = "https://example.com/x.zip";
    EXPECT_EQ(zip_repository(plugin), "");
}

TEST(FindCatalogPlugin, WhatAModPluginPresentsItselfAs) {
    const std::string workshop = "https://steamcommunity.com/sharedfiles/filedetails/?id=";
    // Entries 0 and 2 share a name but not an id, so a search by name can pass on from one to the
    // other. Entry 1 has neither a Workshop link nor a zip link.
    std::vector<CatalogPlugin> catalog(3);
    catalog[0].id = "map-labels";
    catalog[0].name = "Map Labels";
    catalog[0].workshop = workshop + "111";
    catalog[0].zip.url = "https://github.com/brinmoor/trevn-map-labels/releases/download/v1/a.zip";
    catalog[1].id = "save-guard";
    catalog[1].name = "Save Guard";
    catalog[2].id = "map-labels-2";
    catalog[2].name = "Map Labels";

    struct Case {
        const char* what;
        const char* id;
        const char* name;
        const char* repository;
        const char* workshop_id;
        // Compared by address, so the result must be the element of `catalog` itself and not an
        // equal copy; null means that no entry matches.
        const CatalogPlugin* found;
    };
    // An entry is claimed by id, by name in any letter case, or by repository, but is passed over
    // when its Workshop item is the very mod asking. With item 111 the id "map-labels" claims
    // entry 0, which is passed over, and "Other" claims nothing else, so the result is null. The
    // name "Map Labels" with the same item goes on to entry 2. An empty repository must not match
    // entry 1, whose own repository is empty as well.
    const Case cases[] = {
        {"its id in a local mod", "map-labels", "Anything", "", "", &catalog[0]},
        {"its id in its own Workshop item: the next claim", "map-labels", "Other", "", "111",
         nullptr},
        {"its id in another Workshop item", "map-labels", "Other", "", "222", &catalog[0]},
        {"the same name in other letter case", "mine", "SAVE GUARD", "", "", &catalog[1]},
        {"its repository, spelled otherwise", "mine", "Mine",
         "https://GitHub.com/brinmoor/trevn-map-labels.git/", "", &catalog[0]},
        {"its own Workshop item passes on to the next entry claimed", "mine", "Map Labels", "",
         "111", &catalog[2]},
        {"nothing claimed", "mine", "Mine", "", "", nullptr},
        {"an empty repository claims nothing", "mine", "Mine", "", "", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(find_catalog_plugin(catalog, c.id, c.name, c.repository, c.workshop_id), c.found)
            << c.what;
    }
}

TEST(LoadPackage, WithoutTheResource) {
    // This test program carries the catalog but no package.
    std::string error;
    // The missing resource has to be reported as an error with a text.
    EXPECT_FALSE(load_package(error));
    EXPECT_EQ(error, "TrevnManager.exe carries no Trevn package");
}

// The list the manager carries: our own plugins, translated into every language.
TEST(BuiltInCatalog, ReadsWithEveryTranslation) {
    std::string error;
    const auto catalog = load_builtin_catalog(error);
    ASSERT_TRUE(catalog) << error;
    // The number of carried plugins is fixed here and has to change together with the list.
    ASSERT_EQ(catalog->size(), 4u);

    // The game's own builds (the known builds table also holds the tests' game double).
    const std::set<std::string> build_ids = {"eu4-1.37.5-steam-win64", "eu4-1.37.5.0-gog-win64",
                                             "eu4-1.37.5.2-gog-win64"};
    // Ties the ids above to the builds the program knows; otherwise the same misspelling here and
    // in the catalog would go unnoticed.
    for (const std::string& id : build_ids) {
        EXPECT_TRUE(std::any_of(known_builds().begin(), known_builds().end(),
                                [&](const KnownBuild& build) { return id == build.id; }))
            << id;
    }
    int with_note = 0;
    int gameplay = 0;
    for (const CatalogPlugin& plugin : *catalog) {
        SCOPED_TRACE(plugin.id);
        EXPECT_FALSE(plugin.summary.empty());
        with_note += plugin.note.empty() ? 0 : 1;
        gameplay += plugin.affects_gameplay ? 1 : 0;
        for (const char* code : {"fr", "de", "es", "zh-Hans", "zh-Hant", "ja", "ko", "pl"}) {
            // Has to be an ASSERT: the next line dereferences what find returns, which is invalid
            // for a missing language.
            ASSERT_EQ(plugin.translations.count(code), 1u) << code;
            const CatalogTranslation& translation = plugin.translations.find(code)->second;
            EXPECT_FALSE(translation.summary.empty()) << code;
            // A translation equal to the English summary is taken for one that was copied and not
            // translated.
            EXPECT_NE(translation.summary, plugin.summary) << code;
            // A note has to exist in all of these languages or in none, matching the English one.
            EXPECT_EQ(translation.note.empty(), plugin.note.empty()) << code;
        }
        // Compared as sets, so the order of the builds in an entry does not matter, but a missing
        // or additional one fails.
        EXPECT_EQ(std::set<std::string>(plugin.builds.begin(), plugin.builds.end()), build_ids);
        const auto requirement = VersionReq::parse(plugin.trevn);
        ASSERT_TRUE(requirement);
        EXPECT_TRUE(requirement->matches(*Version::parse("1.27.0")));
        // The release of its version, a file named after its repository.
        const std::string repository = zip_repository(plugin);
        // The part after the last slash: ".../trevn-map" gives "trevn-map". For an empty
        // repository rfind gives npos, and npos + 1 wraps to 0, so the name is empty and the
        // comparison below fails without an exception.
        const std::string name = repository.substr(repository.rfind('/') + 1);
        // For the repository trevn-map at version 1.0.0 the link must end in
        // "/releases/download/v1.0.0/trevn-map-windows-x64.zip", so a version raised without its
        // link is caught.
        EXPECT_EQ(plugin.zip.url, repository + "/releases/download/v" + plugin.version + "/" +
                                      name + "-windows-x64.zip");
    }
    // Exactly one plugin has a note and exactly one affects gameplay; the two counts do not say
    // whether it is the same one.
    EXPECT_EQ(with_note, 1);
    EXPECT_EQ(gameplay, 1);
}

}  // namespace
}  // namespace trevn::manager
