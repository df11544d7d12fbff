// The readers of files that mods and players write, fed mutated copies of real files and
// extreme inputs: none may crash, hang or break its own promises.
#include <gtest/gtest.h>

#include <random>

#include "core/base/text.h"
#include "mod_fixture.h"
#include "pdxmesh_reader.h"
#include "watched_mods.h"

namespace model_reload {
namespace {

// Seed text for the mutations. It puts one entry directly in a block and one a level deeper,
// comments out a third, and mixes quoted words, backslashes, numbers and nested blocks, so a small
// edit can land in many kinds of syntax.
const std::string kGfx = R"(objectTypes = {
	pdxmesh = {
		name = "sample_ship_mesh"
		file = "gfx\models\ships\sample_ship.mesh"
		scale = 1.5
		cull_distance = 500
		animation = { id = "idle" type = "sample_ship_idle" }
		meshsettings = { name = "hull" index = 0 texture_diffuse = "hull.dds" }
	}
	# pdxmesh = { name = "commented" }
	group = { pdxmesh = { name = "inner" } }
}
)";
// A raw string, so the backslashes reach the JSON reader as escapes: `mod\\b.mod` decodes to
// `mod\b.mod` and `mod\/c.mod` to `mod/c.mod`.
const std::string kPlayset =
    R"({"enabled_mods":["mod/a.mod","mod\\b.mod","mod\/c.mod"],"disabled_dlcs":["x"]})";
const std::string kDescriptor =
    "name=\"Ships\"\ntags={\n\t\"Graphics\"\n}\npath=\"mod/a\"\nsupported_version=\"1.37.*\"\n";

// Makes repeatable damage: the seed fixes the sequence, and each call carries on from the
// generator state the last one left. To replay round i of a failed test, run the rounds before it
// as well.
class Mutator {
public:
    explicit Mutator(unsigned seed) : random_(seed) {}

    std::string mutate(std::string text) {
        // Bytes that mean something to the readers: braces, quotes, comment and escape characters,
        // line ends, the UTF-8 byte order mark and bytes that are invalid in UTF-8 on their own.
        // The draw below uses sizeof minus 1 to leave out the closing null.
        static constexpr char kTelling[] = "{}=\"#\\[]\n\r\t \xEF\xBB\xBF\xFF\x80";
        const int edits = 1 + pick(8);
        for (int i = 0; i < edits; ++i) {
            // An empty text must not reach pick, as its size of 0 would wrap to a huge range.
            // Position 0 is still valid there for the insert, erase and resize below.
            const std::size_t at = text.empty() ? 0 : static_cast<std::size_t>(pick(text.size()));
            switch (pick(5)) {
                case 0:
                    if (!text.empty()) text[at] = static_cast<char>(pick(256));
                    break;
                case 1:
                    text.insert(at, 1, kTelling[pick(sizeof kTelling - 1)]);
                    break;
                case 2:
                    text.erase(at, static_cast<std::size_t>(pick(16)));
                    break;
                case 3:
                    // substr returns a separate copy, so inserting into the same string is well
                    // defined; near the end it is simply shorter.
                    text.insert(at, text.substr(at, static_cast<std::size_t>(pick(64))));
                    break;
                default:
                    // Cuts the tail off. With at = 0 nothing is left, and later edits in the same
                    // call start from an empty text.
                    text.resize(at);
                    break;
            }
        }
        return text;
    }

private:
    // The distribution includes both ends, hence below - 1: pick(5) gives 0 to 4. below must be at
    // least 1.
    int pick(std::size_t below) {
        return static_cast<int>(std::uniform_int_distribution<std::size_t>(0, below - 1)(random_));
    }
    std::mt19937 random_;
};

// Three promises hold for damaged text too: a malformed text yields no entries, file paths carry
// no backslash, and the other keys have no ASCII capitals.
TEST(MutatedInput, ThePdxmeshReaderKeepsItsPromises) {
    Mutator mutator(66);
    for (int i = 0; i < 3000; ++i) {
        const std::string text = mutator.mutate(kGfx);
        const MeshEntries read = read_pdxmesh_entries(text);
        if (read.malformed) {
            ASSERT_TRUE(read.entries.empty()) << i;
        }
        for (const MeshEntry& entry : read.entries) {
            ASSERT_EQ(entry.file.find('\\'), std::string::npos) << i;
            for (const std::string& key : entry.other_keys) {
                for (const char c : key) ASSERT_FALSE(c >= 'A' && c <= 'Z') << i;
            }
        }
    }
}

TEST(MutatedInput, ExtremeGfxTextsAreReadInTime) {
    // Many keys in one entry, many entries, one enormous word, deep nesting, random bytes.
    std::string keys = "pdxmesh = { name = many ";
    // All keys differ. A reader that compared each new key with those before it would make about
    // five billion comparisons here.
    for (int i = 0; i < 100000; ++i) keys += "k" + std::to_string(i) + " = v ";
    keys += "}";
    const MeshEntries many_keys = read_pdxmesh_entries(keys);
    ASSERT_EQ(many_keys.entries.size(), 1u);
    EXPECT_EQ(many_keys.entries[0].other_keys.size(), 100000u);

    std::string entries;
    for (int i = 0; i < 50000; ++i) entries += "pdxmesh = { name = m" + std::to_string(i) + " }\n";
    EXPECT_EQ(read_pdxmesh_entries(entries).entries.size(), 50000u);

    // The quote never closes, so the 8 MiB form one word and no entry comes of it. The next two
    // texts have a million braces of one kind, which must be reported as malformed without
    // exhausting the stack.
    EXPECT_TRUE(read_pdxmesh_entries("\"" + std::string(8 << 20, 'x')).entries.empty());
    EXPECT_TRUE(read_pdxmesh_entries(std::string(1 << 20, '{')).malformed);
    EXPECT_TRUE(read_pdxmesh_entries(std::string(1 << 20, '}')).malformed);

    std::mt19937 random(7);
    std::string noise(4 << 20, '\0');
    // Keeps the low byte of each 32-bit draw. The result is ignored, as returning at all is what
    // counts here.
    for (char& c : noise) c = static_cast<char>(random());
    (void)read_pdxmesh_entries(noise);
}

// The playset itself is read by the JSON reader every reader shares (mutated on disk below).
TEST(MutatedInput, TheDescriptorScanKeepsItsPromises) {
    Mutator mutator(67);
    for (int i = 0; i < 3000; ++i) {
        const std::string descriptor = mutator.mutate(kDescriptor);
        for (const char* key : {"name", "path", "archive"}) {
            // The value must stay within one line and one pair of quotes even when a mutation
            // removed the closing quote.
            const std::string value = descriptor_value(descriptor, key);
            ASSERT_EQ(value.find('\n'), std::string::npos) << i;
            ASSERT_EQ(value.find('"'), std::string::npos) << i;
        }
    }
    // The name stands on its own line but after braces that never close, so it still counts as
    // nested and is not found.
    EXPECT_EQ(descriptor_value(std::string(1 << 20, '{') + "\nname=\"x\"", "name"), "");
}

TEST(MutatedInput, WatchedModsSurviveMutatedFilesOnDisk) {
    test::Playset playset;
    const auto user = playset.user();
    // The unmutated descriptor's path is mod/a, so this folder lets rounds that leave the path
    // whole find a real directory.
    std::filesystem::create_directories(user / L"mod" / L"a");
    Mutator mutator(68);
    for (int i = 0; i < 60; ++i) {
        const std::string json = mutator.mutate(kPlayset);
        test::write_file(user / L"dlc_load.json", json);
        test::write_file(user / L"mod" / L"a.mod", mutator.mutate(kDescriptor));
        const WatchedMods watched = watched_mods(user);
        // Every entry is watched, noted or a repeat of an earlier one, once.
        ASSERT_EQ(watched.mods.size() + watched.note_count + watched.repeated,
                  read_playset_file(user).entries.size())
            << i;
        for (const WatchedMod& mod : watched.mods) {
            ASSERT_TRUE(std::filesystem::is_directory(mod.folder)) << i;
        }
    }
}

}  // namespace
}  // namespace model_reload
