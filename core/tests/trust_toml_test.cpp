/*
 * Checks the list of approved plugins in trust.toml through its whole cycle: parsing a text,
 * writing one, reading the file, saving it and updating it in place. The helpers table and
 * approval describe the same plugin as text and as a struct, so what one side produces can be
 * compared with the other. A text with any of the faults tried here yields no approvals at all,
 * only the error and its line. Saving depends on that parser twice, since the file on disk must
 * parse before it is replaced and the new text must read back. An update reads the file, lets a
 * callback change the approvals and saves the result only if the callback agrees.
 */
#include "core/plan/trust_toml.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/base/text.h"
#include "core/tests/temp_folder.h"

namespace {

using trevn::Approval;
using trevn::TrustToml;
using trevn::test::TempFolder;

// Well formed: 64 lower-case hex digits. Dropping the first one gives the 63-digit case.
const std::string kHash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// Has to equal, byte for byte, the header that trust_toml_text writes. The first literal is split
// after \xA7 because a hex escape takes in every hex digit that follows, and would swallow the 14.
const std::string kHeader =
    "# Plugins from mods that the player approved (design \xC2\xA7"
    "14). Trevn writes this\n"
    "# file when a plugin is approved or revoked in the overlay or TrevnManager.exe.\n"
    "# A plugin loads only while its folder hash matches, and only from its\n"
    "# approved copy in trevn/data/trevn/approved/<id>/<hash>/.\n";

// One [[plugin]] table of eight lines (nine with extra), its header on the table's first line.
std::string table(const std::string& id, const std::string& hash = kHash,
                  const std::string& approved = "2026-12-13T10:20:30Z",
                  const std::string& extra = "") {
    return "[[plugin]]\nid = \"" + id +
           "\"\nversion = \"1.2.0\"\nmod = \"mod/ugc_42.mod\"\nmod_name = \"Map Mod\"\n"
           "workshop_id = \"42\"\nhash = \"" +
           hash + "\"\napproved = " + approved + "\n" + extra;
}

// Holds the same values as table(id), so the written form of this approval can be compared with
// that text. The closing 0 is the line, which parsing fills in.
Approval approval(const std::string& id, const std::string& mod_name = "Map Mod") {
    return Approval{id,   "1.2.0", "mod/ugc_42.mod",       mod_name,
                    "42", kHash,   "2026-12-13T10:20:30Z", 0};
}

TEST(TrustToml, ParseRules) {
    struct Case {
        const char* name;
        std::string text;
        std::string error;  // "?" : any text (the parser's own wording)
        // 0 when there is no error.
        uint32_t line;
        // 0 whenever there is an error, even if valid tables stand before the fault.
        size_t count;
    };
    // Complete except for the id. A missing key has no line of its own, so the table's header line
    // is reported, here 1.
    const std::string missing_id =
        "[[plugin]]\nversion = \"1\"\nmod = \"m\"\nmod_name = \"n\"\nworkshop_id = \"\"\n"
        "hash = \"" +
        kHash + "\"\napproved = 2026-01-01T00:00:00Z\n";
    const std::string missing_approved =
        "\n[[plugin]]\nid = \"a\"\nversion = \"1\"\nmod = \"m\"\nmod_name = \"n\"\n"
        "workshop_id = \"\"\nhash = \"" +
        kHash + "\"\n";
    const Case cases[] = {
        {"an empty file", "", "", 0, 0},
        {"the header comment alone", kHeader, "", 0, 0},
        {"two approvals", kHeader + "\n" + table("b") + "\n" + table("a"), "", 0, 2},
        {"an offset of +00:00", table("a", kHash, "2026-12-13T10:20:30+00:00"), "", 0, 1},
        {"a fraction of a second", table("a", kHash, "2026-12-13T10:20:30.75Z"), "", 0, 1},
        {"another top-level key", "format = 1\n" + table("a"), "unknown key 'format'", 1, 0},
        {"another table header", table("a") + "[extra]\n", "unknown key 'extra'", 9, 0},
        {"plugin as a table", "[plugin]\nid = \"a\"\n",
         "plugin must be an array of [[plugin]] tables", 1, 0},
        {"plugin as an empty array", "plugin = []\n",
         "plugin must be an array of [[plugin]] tables", 1, 0},
        {"plugin as an array of numbers", "\nplugin = [1]\n",
         "plugin must be an array of [[plugin]] tables", 2, 0},
        {"a misspelled key", table("a", kHash, "2026-12-13T10:20:30Z", "mod_nam = \"x\"\n"),
         "unknown key 'mod_nam'", 9, 0},
        {"a missing id", missing_id, "missing key 'id'", 1, 0},
        {"an id that is not a string", "[[plugin]]\nid = 5\n", "id must be a string", 2, 0},
        {"an id that is not a plugin id", table("a") + table("Map"), "id 'Map' is not a plugin id",
         9, 0},
        {"the loader's id", table("trevn"), "id 'trevn' is reserved for the loader", 1, 0},
        {"an id approved twice", table("a") + "\n" + table("a"), "plugin 'a' is approved twice", 10,
         0},
        {"a version that is not a string", "[[plugin]]\nid = \"a\"\nversion = 1.0\n",
         "version must be a string", 3, 0},
        {"a missing mod", "[[plugin]]\nid = \"a\"\nversion = \"1\"\n", "missing key 'mod'", 1, 0},
        {"a hash with an upper-case digit", table("a", "A" + kHash.substr(1)),
         "hash of 'a' is not 64 lower-case hex digits", 1, 0},
        {"a hash of 63 digits", table("a", kHash.substr(1)),
         "hash of 'a' is not 64 lower-case hex digits", 1, 0},
        {"a missing time", missing_approved, "missing key 'approved'", 2, 0},
        {"a quoted time", table("a", kHash, "\"2026-12-13T10:20:30Z\""),
         "approved must be a date-time", 8, 0},
        {"a date alone", table("a", kHash, "2026-12-13"), "approved must be a date-time", 8, 0},
        {"a time alone", table("a", kHash, "10:20:30"), "approved must be a date-time", 8, 0},
        {"a local time", table("a", kHash, "2026-12-13T10:20:30"),
         "approved must be in UTC (ending in Z)", 8, 0},
        {"another offset", table("a", kHash, "2026-12-13T10:20:30+02:00"),
         "approved must be in UTC (ending in Z)", 8, 0},
        {"a syntax error", table("a") + "\nplugin = 1\n", "?", 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TrustToml trust = trevn::parse_trust_toml(c.text);
        // Any text handed in counts as a file that is there, even when it is empty or faulty.
        EXPECT_TRUE(trust.present);
        if (c.error == "?") {
            EXPECT_NE(trust.error, "");
        } else {
            EXPECT_EQ(trust.error, c.error);
        }
        EXPECT_EQ(trust.line, c.line);
        EXPECT_EQ(trust.approvals.size(), c.count);
    }
}

TEST(TrustToml, ReadsTheFields) {
    const TrustToml trust = trevn::parse_trust_toml(
        "\n" + table("b", kHash, "2026-12-13T10:20:30.5+00:00") +
        "\n[[plugin]]\nid = \"a\"\nversion = \"x\"\nmod = \"mod/local.mod\"\nmod_name = \"\"\n"
        "workshop_id = \"\"\nhash = \"" +
        kHash + "\"\napproved = 2001-02-03T04:05:06Z\n");
    // Assertions that stop the test, since the elements are indexed below.
    ASSERT_EQ(trust.error, "");
    ASSERT_EQ(trust.approvals.size(), 2u);
    // Parsing keeps the order of the text: b stays ahead of a.
    const Approval& b = trust.approvals[0];
    EXPECT_EQ(b.id, "b");
    EXPECT_EQ(b.version, "1.2.0");
    EXPECT_EQ(b.mod, "mod/ugc_42.mod");
    EXPECT_EQ(b.mod_name, "Map Mod");
    EXPECT_EQ(b.workshop_id, "42");
    EXPECT_EQ(b.hash, kHash);
    // Times are normalised on reading: the fraction .5 is dropped and +00:00 becomes Z, the one
    // form that saving accepts.
    EXPECT_EQ(b.approved, "2026-12-13T10:20:30Z");
    EXPECT_EQ(b.line, 2u);
    EXPECT_EQ(trust.approvals[1].approved, "2001-02-03T04:05:06Z");
    EXPECT_EQ(trust.approvals[1].line, 11u);
    // find points into the approvals vector instead of returning a copy, so a change to that
    // vector can leave the pointer dangling.
    EXPECT_EQ(trust.find("a"), &trust.approvals[1]);
    // Only the whole id in exact case matches; "b-" does not find b either.
    EXPECT_EQ(trust.find("A"), nullptr);
    EXPECT_EQ(trust.find("b-"), nullptr);
}

TEST(TrustToml, WriterSortsByIdAndKeepsTheCallersOrder) {
    const std::vector<Approval> approvals = {approval("map-b"), approval("map"), approval("map-a")};
    const std::string text = trevn::trust_toml_text(approvals);
    // A fixed byte count, with the section sign counting as two, so that an accidental edit of the
    // header shows up here.
    EXPECT_EQ(kHeader.size(), 288u);
    EXPECT_EQ(trevn::trust_toml_text({}), kHeader);
    // Each table gets a blank line before it. An id sorts ahead of longer ids that begin with it,
    // so map precedes map-a.
    EXPECT_EQ(text, kHeader + "\n" + table("map") + "\n" + table("map-a") + "\n" + table("map-b"));
    // The writer must sort a copy, not the caller's vector.
    EXPECT_EQ(approvals[0].id, "map-b");
}

TEST(TrustToml, TextsSurviveAWriteAndARead) {
    // Quotes, backslashes, line breaks and the control character \x01 cannot stand raw in a quoted
    // TOML string, so the writer has to escape them. The version set below holds characters that
    // mean something in TOML outside a string.
    std::vector<Approval> approvals = {
        approval("a", "Quote \" backslash \\ line\nbreak \x01 caf\xC3\xA9"), approval("b")};
    approvals[1].workshop_id = "";
    approvals[1].version = "'1.0' [beta]";
    const TrustToml trust = trevn::parse_trust_toml(trevn::trust_toml_text(approvals));
    ASSERT_EQ(trust.error, "");
    ASSERT_EQ(trust.approvals.size(), 2u);
    // Comparing by index works because the ids are already in the writer's order. The line is left
    // out, since parsing sets it.
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Approval& read = trust.approvals[i];
        EXPECT_EQ(read.id, approvals[i].id);
        EXPECT_EQ(read.version, approvals[i].version);
        EXPECT_EQ(read.mod, approvals[i].mod);
        EXPECT_EQ(read.mod_name, approvals[i].mod_name);
        EXPECT_EQ(read.workshop_id, approvals[i].workshop_id);
        EXPECT_EQ(read.hash, approvals[i].hash);
        EXPECT_EQ(read.approved, approvals[i].approved);
    }
}

TEST(TrustToml, ReadingTheFile) {
    TempFolder folder;
    // present is what tells a missing file from an empty one: both have no approvals and no error.
    const TrustToml missing = trevn::read_trust_toml(folder / "trust.toml");
    EXPECT_FALSE(missing.present);
    EXPECT_EQ(missing.error, "");

    // A folder in place of the file exists but cannot be opened as one, which gives error 5,
    // access denied.
    std::filesystem::create_directories(folder / "folder.toml");
    const TrustToml unreadable = trevn::read_trust_toml(folder / "folder.toml");
    EXPECT_TRUE(unreadable.present);
    EXPECT_EQ(
        unreadable.error,
        "cannot read " + trevn::utf8_from_wide((folder / "folder.toml").wstring()) + " (error 5)");

    // A UTF-8 byte order mark ahead of the header must not upset the parse.
    const auto path = folder.write("trust.toml", "\xEF\xBB\xBF" + kHeader + "\n" + table("a"));
    const TrustToml read = trevn::read_trust_toml(path);
    EXPECT_TRUE(read.present);
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.approvals.size(), 1u);
}

// A trust.toml that is there but cannot be read approves nothing and is never overwritten;
// taken for missing, every approved copy would look stale and a save would drop every
// approval in it.
TEST(TrustToml, AFileThatIsThereButUnreadableIsNotMissing) {
    TempFolder folder;
    const auto path = folder.write("trust.toml", table("a"));
    // With share mode 0 no one else can open the file while this handle lives; attempts fail with
    // error 32.
    const HANDLE exclusive =
        CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    {
        // Closes the handle at the end of the inner block, which the read after that block needs
        // to succeed.
        struct Closer {
            HANDLE handle;
            ~Closer() { CloseHandle(handle); }
        } closer{exclusive};
        const TrustToml held = trevn::read_trust_toml(path);
        EXPECT_TRUE(held.present);
        EXPECT_EQ(held.error,
                  "cannot read " + trevn::utf8_from_wide(path.wstring()) + " (error 32)");
        EXPECT_TRUE(held.approvals.empty());
        // Holds no approvals, so a save that went through would erase the one for a. It is refused
        // because the existing file must be read and parsed first.
        TrustToml replacement;
        std::string error;
        EXPECT_FALSE(trevn::save_trust_toml(path, replacement, error));
        EXPECT_NE(error.find(" does not parse (cannot read "), std::string::npos) << error;
    }
    // Once released, the file still has its approval.
    EXPECT_EQ(trevn::read_trust_toml(path).approvals.size(), 1u);

    // The '<' is not allowed in a Windows name, so the answer is error 123 and not "not found";
    // the file is then treated as present.
    const auto unknown = folder / "a<b" / "trust.toml";
    const TrustToml unsure = trevn::read_trust_toml(unknown);
    EXPECT_TRUE(unsure.present);
    EXPECT_EQ(unsure.error,
              "cannot read " + trevn::utf8_from_wide(unknown.wstring()) + " (error 123)");
}

TEST(TrustToml, SizeLimit) {
    TempFolder folder;
    // The trailing '#' turns the padding into a comment, so the text stays valid at exactly 16 *
    // 1024 * 1024 bytes.
    const std::string start = table("a") + "#";
    std::string text = start + std::string(16777216 - start.size(), ' ');
    const auto path = folder.write("trust.toml", text);
    const TrustToml at_limit = trevn::read_trust_toml(path);
    EXPECT_EQ(at_limit.error, "");
    EXPECT_EQ(at_limit.approvals.size(), 1u);

    folder.write("trust.toml", text + " ");
    const TrustToml over = trevn::read_trust_toml(path);
    EXPECT_TRUE(over.present);
    EXPECT_EQ(over.error, trevn::utf8_from_wide(path.wstring()) + " is larger than 16 MB");
    EXPECT_EQ(over.line, 0u);
    EXPECT_TRUE(over.approvals.empty());
}

TEST(TrustToml, SaveCreatesTheFile) {
    TempFolder folder;
    // The trevn folder does not exist yet, so saving has to create it as well.
    const auto path = folder / "trevn" / "trust.toml";
    TrustToml trust;
    trust.approvals = {approval("zed"), approval("abc")};
    std::string error;
    ASSERT_TRUE(trevn::save_trust_toml(path, trust, error)) << error;
    EXPECT_EQ(TempFolder::read(path), kHeader + "\n" + table("abc") + "\n" + table("zed"));
    const TrustToml read = trevn::read_trust_toml(path);
    EXPECT_TRUE(read.present);
    EXPECT_EQ(read.approvals.size(), 2u);

    trust.approvals.clear();
    ASSERT_TRUE(trevn::save_trust_toml(path, trust, error)) << error;
    // Saving an empty list writes the header alone and keeps the file.
    EXPECT_EQ(TempFolder::read(path), kHeader);
}

// A refused save leaves the file on disk exactly as it was.
TEST(TrustToml, RefusedSavesLeaveTheDiskUnchanged) {
    struct Case {
        const char* name;
        std::string on_disk;
        std::vector<Approval> approvals;
        std::string error;  // after the path when it starts with a blank
    };
    // Saving is stricter than parsing: a time has to end in Z, so even +00:00 is refused here,
    // though the parser accepts it.
    Approval no_z = approval("b");
    no_z.approved = "2026-12-13T10:20:30";
    Approval offset = approval("b");
    offset.approved = "2026-12-13T10:20:30+00:00";
    const Case cases[] = {
        {"a file with a syntax error",
         kHeader + "[[plugin]\n",
         {approval("a")},
         " does not parse (?, line 5); fix or remove it first"},
        {"a file that breaks a rule",
         table("a", "A"),
         {approval("a")},
         " does not parse (hash of 'a' is not 64 lower-case hex digits, line 1); fix or remove "
         "it first"},
        {"a file with an unknown key",
         "x = 1\n",
         {},
         " does not parse (unknown key 'x', line 1); fix or remove it first"},
        {"a time without Z",
         table("a"),
         {approval("a"), no_z},
         "approved of 'b' is not a UTC date-time"},
        {"a time with an offset", table("a"), {offset}, "approved of 'b' is not a UTC date-time"},
        {"an id that is not a plugin id",
         table("a"),
         {approval("a"), approval("B")},
         "the new trust.toml would not read back (id 'B' is not a plugin id)"},
        {"an id twice",
         table("a"),
         {approval("a"), approval("a")},
         "the new trust.toml would not read back (plugin 'a' is approved twice)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto path = folder.write("trust.toml", c.on_disk);
        TrustToml trust;
        trust.approvals = c.approvals;
        std::string error;
        EXPECT_FALSE(trevn::save_trust_toml(path, trust, error));
        std::string expected = c.error;
        if (expected.front() == ' ') expected = trevn::utf8_from_wide(path.wstring()) + expected;
        // The '?' stands for the parser's own wording, so only the parts before and after it are
        // compared.
        const size_t unknown = expected.find('?');
        if (unknown == std::string::npos) {
            EXPECT_EQ(error, expected);
        } else {
            EXPECT_EQ(error.substr(0, unknown), expected.substr(0, unknown));
            const std::string tail = expected.substr(unknown + 1);
            EXPECT_TRUE(error.ends_with(tail)) << error;
            // Since '?' is one character, a longer error proves that the parser put real wording
            // in its place.
            EXPECT_GT(error.size(), expected.size());
        }
        EXPECT_EQ(TempFolder::read(path), c.on_disk);
        // No file of this name may be left beside trust.toml after a refusal.
        EXPECT_FALSE(TempFolder::exists(folder / "trust.toml.trevn-new"));
    }
}

TEST(TrustToml, UpdateReadsChangesAndSaves) {
    TempFolder folder;
    const auto path = folder.write("trust.toml", trevn::trust_toml_text({approval("a")}));
    std::string error;
    // The callback receives the approvals just read from disk and returns true to have its changes
    // saved.
    ASSERT_TRUE(trevn::update_trust_toml(
        path,
        [](TrustToml& trust, std::string&) {
            EXPECT_EQ(trust.approvals.size(), 1u);
            trust.approvals.push_back(approval("b"));
            return true;
        },
        error))
        << error;
    EXPECT_EQ(trevn::read_trust_toml(path).approvals.size(), 2u);

    const std::string before = *TempFolder::read(path);
    // Returning false drops the changes, here the cleared list, and hands the callback's own text
    // on as the error.
    EXPECT_FALSE(trevn::update_trust_toml(
        path,
        [](TrustToml& trust, std::string& why) {
            trust.approvals.clear();
            why = "not approved";
            return false;
        },
        error));
    EXPECT_EQ(error, "not approved");
    EXPECT_EQ(TempFolder::read(path), before);

    // The file no longer parses, so the update must fail before it reaches the callback. The
    // assignment in the lambda also returns true, so a callback run by mistake would have agreed
    // to the save.
    folder.write("trust.toml", "plugin = 1\n");
    bool called = false;
    EXPECT_FALSE(trevn::update_trust_toml(
        path, [&](TrustToml&, std::string&) { return called = true; }, error));
    EXPECT_FALSE(called);
    EXPECT_EQ(error, trevn::utf8_from_wide(path.wstring()) +
                         " does not parse (plugin must be an array of [[plugin]] tables, line 1); "
                         "fix or remove it first");
}

// Approvals made at the same time by several editors, each with its own lock: none is lost.
TEST(TrustToml, ConcurrentUpdatesAllLand) {
    TempFolder folder;
    // Not created beforehand, so the updates also have to cope with a file that is missing at
    // first.
    const auto path = folder / "trust.toml";
    constexpr int kThreads = 4;
    constexpr int kUpdates = 8;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it; path can be a reference,
        // since it outlives the joined threads.
        threads.emplace_back([&path, t] {
            for (int i = 0; i < kUpdates; ++i) {
                std::string error;
                // Ids run from t0-0 to t3-7 without repeats, because a repeated id would have its
                // save refused.
                const std::string id = "t" + std::to_string(t) + "-" + std::to_string(i);
                EXPECT_TRUE(trevn::update_trust_toml(
                    path,
                    [&id](TrustToml& trust, std::string&) {
                        trust.approvals.push_back(approval(id));
                        return true;
                    },
                    error))
                    << error;
            }
        });
    }
    // All threads must finish before the file is counted.
    for (std::thread& thread : threads) thread.join();
    const TrustToml trust = trevn::read_trust_toml(path);
    EXPECT_EQ(trust.error, "");
    // 4 * 8 = 32 approvals. An update that read the file before another one saved, and saved after
    // it, would leave fewer.
    EXPECT_EQ(trust.approvals.size(), size_t{kThreads * kUpdates});
}

TEST(TrustToml, UtcNowIsAnApprovalTime) {
    const std::string now = trevn::utc_now_text();
    // The form is 2026-12-13T10:20:30Z, 20 characters with no fraction. The assertion also makes
    // the index 19 below valid.
    ASSERT_EQ(now.size(), 20u);
    EXPECT_EQ(now[10], 'T');
    EXPECT_EQ(now[19], 'Z');
    const TrustToml trust = trevn::parse_trust_toml(table("a", kHash, now));
    EXPECT_EQ(trust.error, "");
    ASSERT_EQ(trust.approvals.size(), 1u);
    // Comes back unchanged, as there is no fraction or offset for the parser to normalise.
    EXPECT_EQ(trust.approvals[0].approved, now);
}

}  // namespace
