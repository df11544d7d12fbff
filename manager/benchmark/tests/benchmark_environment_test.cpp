// The machine and setup of a series: the cleaning and rounding of facts, the drive-kind
// decision, the mods of a playset, the comparable plugins and their sources, and what
// changed between two environments. Queries of this machine are checked only for what
// Wine answers.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "core/base/text.h"
#include "core/tests/temp_folder.h"
#include "manager/benchmark/benchmark_environment.h"
#include "manager/environment/diagnosis.h"

namespace trevn::manager {
namespace {

namespace fs = std::filesystem;

// Runs of blanks and control bytes shrink to one space and the ends are trimmed, so "\x7F " gives
// a single space. The cut at 128 bytes must not split a UTF-8 character: in `long_name` the
// two-byte one starts at byte 128, so it goes whole and 127 bytes remain, while 129 plain letters
// keep 128.
TEST(FactText, ControlBytesSpacesAndTheCut) {
    // A character of two bytes at bytes 128 and 129.
    const std::string long_name = std::string(127, 'a') + "\xC3\xA9" + std::string(71, 'b');
    // 127 + 2 + 71 bytes; a slip in the escape sequence would move the character away from the cut
    // and the case would prove nothing.
    ASSERT_EQ(long_name.size(), 200u);
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {" Intel(R) Core\t i7 ", "Intel(R) Core i7"},
        {"AMD\x7F Ryzen\r\n", "AMD Ryzen"},
        {"  \t ", ""},
        {"\t Wide name \xE2\x80\x94 ok", "Wide name \xE2\x80\x94 ok"},
        {long_name, std::string(127, 'a')},
        {std::string(128, 'x') + "y", std::string(128, 'x')},
    };
    for (const Case& c : cases) EXPECT_EQ(clean_fact_text(c.text), c.expected) << c.text;
}

// Memory is given in KiB and rounded to the nearest GiB, then held between 1 and 4096; file counts
// and sizes go to the nearest hundred, halves upward.
TEST(FactRounding, MemoryFilesAndSizes) {
    // 16 GiB is 16777216 KiB, so this is 1000 KiB short and must not read as 15.
    EXPECT_EQ(ram_gb_of(16776216), 16);  // just below 16 GiB
    EXPECT_EQ(ram_gb_of(0), 1);
    // One KiB under half a GiB would round to 0; the lower bound lifts it to 1, as it does for a
    // plain 0.
    EXPECT_EQ(ram_gb_of(524287), 1);
    EXPECT_EQ(ram_gb_of(1572864), 2);  // 1.5 GiB rounds up
    // 2^50 KiB is 2^30 GiB, far over the upper bound.
    EXPECT_EQ(ram_gb_of(std::uint64_t{1} << 50), 4096);

    EXPECT_EQ(rounded_file_count(149), 100u);
    EXPECT_EQ(rounded_file_count(150), 200u);
    // Small counts do become 0, so a 0 in these facts does not prove an empty folder.
    EXPECT_EQ(rounded_file_count(1), 0u);
    constexpr std::uint64_t kMiB = 1048576;
    // Bytes are cut down to whole MiB before the hundreds are rounded: 149.9 becomes 149 and then
    // 100. Rounding to the nearest MiB first would give 150, and so 200.
    EXPECT_EQ(rounded_size_mb(149 * kMiB + 9 * kMiB / 10), 100u);  // 149.9 MiB
    EXPECT_EQ(rounded_size_mb(150 * kMiB), 200u);
    EXPECT_EQ(rounded_size_mb(kMiB - 1), 0u);
}

// Bus 17 settles the kind alone, even with no known penalty. Buses 7, 12 and 15 give "other"
// whatever the penalty says. For the rest a known penalty means "hdd", and a known lack of one
// means "sata_ssd" just for 3, 8, 10 and 11. "unknown" is left for bus 0 with no penalty answer;
// bus 11 without that answer is "other".
TEST(DriveKind, DecidedByBusTypeThenSeekPenalty) {
    struct Case {
        std::uint32_t bus;
        bool known;
        bool penalty;
        const char* kind;
    };
    const Case cases[] = {
        {17, true, true, "nvme"},     {17, false, false, "nvme"},    {7, true, false, "other"},
        {12, true, false, "other"},   {15, true, true, "other"},     {11, true, true, "hdd"},
        {0, true, true, "hdd"},       {11, true, false, "sata_ssd"}, {3, true, false, "sata_ssd"},
        {8, true, false, "sata_ssd"}, {10, true, false, "sata_ssd"}, {11, false, false, "other"},
        {9, true, false, "other"},    {0, true, false, "other"},     {0, false, false, "unknown"},
    };
    // `penalty` carries a meaning just where `known` is true, so the message prints all three
    // inputs to identify the failing row.
    for (const Case& c : cases) {
        EXPECT_EQ(drive_kind_of(c.bus, c.known, c.penalty), c.kind)
            << c.bus << " " << c.known << " " << c.penalty;
    }
}

// The live queries answer by volume: every path on one volume, a file that is not there
// included, has that volume's kind; a drive letter with no volume behind it has none.
TEST(DriveKind, PathsOfOneVolumeShareItsKindAndNoVolumeIsUnknown) {
    // The kind of the temp volume depends on the machine, so the test demands one of the five
    // words and then that the other paths agree with it.
    const std::string kinds[] = {"nvme", "sata_ssd", "hdd", "other", "unknown"};
    wchar_t temp[MAX_PATH + 1] = {};
    // The call returns 0 on failure, which would leave `temp` empty and turn the checks below into
    // checks of an empty path.
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
    const fs::path folder(temp);
    const std::string kind = drive_kind(folder);
    EXPECT_NE(std::find(std::begin(kinds), std::end(kinds), kind), std::end(kinds)) << kind;
    EXPECT_EQ(drive_kind(folder / L"not-there" / L"file.txt"), kind);
    EXPECT_EQ(drive_kind(folder.root_path()), kind);

    // Bit 0 stands for A, bit 1 for B and so on, hence the shift by the letter's distance from A.
    const DWORD drives = GetLogicalDrives();
    wchar_t unused = 0;
    // Searches from Z down to E and stops at the first free letter; `unused` stays 0 when none is
    // free, which the assertion below reports.
    for (wchar_t letter = L'Z'; letter > L'D' && unused == 0; --letter) {
        if ((drives & (1u << (letter - L'A'))) == 0) unused = letter;
    }
    ASSERT_NE(unused, 0) << "every drive letter is taken";
    EXPECT_EQ(drive_kind(fs::path(std::wstring(1, unused) + L":\\game")), "unknown");
    // An empty path has no volume to ask about and must give an answer, not fail.
    EXPECT_EQ(drive_kind({}), "unknown");
}

// The values belong to the machine that runs the test, so bounds are checked and not exact facts.
// The game folder passed in is never created, which the query has to cope with.
TEST(SystemFacts, EveryFactInItsRange) {
    test::TempFolder root;
    const SystemFacts facts = system_facts(root / L"steamapps" / L"common" / L"game", root.path());
    EXPECT_FALSE(facts.cpu.empty());
    EXPECT_LE(facts.cpu.size(), 128u);
    EXPECT_GE(facts.logical_cores, 1);
    EXPECT_GE(facts.ram_gb, 1);
    EXPECT_LE(facts.ram_gb, 4096);
    EXPECT_GT(facts.windows_build, 0);
    EXPECT_LE(facts.antivirus.size(), 8u);
    // Cleaning a clean name changes nothing, so equality shows that the names were already cleaned
    // when the facts were gathered.
    for (const std::string& name : facts.antivirus) EXPECT_EQ(clean_fact_text(name), name);
}

// A user folder whose playset enables the mods listed, each a descriptor in mod/ that points
// at its folder.
class Playset : public ::testing::Test {
protected:
    // Each call writes dlc_load.json anew, so the latest list replaces the earlier one;
    // descriptors of earlier calls stay on disk but are no longer enabled. The folders themselves
    // are not created: a test that needs files calls `fill`.
    void enable(const std::vector<std::pair<std::string, fs::path>>& mods) const {
        std::string list;
        for (const auto& [name, folder] : mods) {
            if (!list.empty()) list += ",";
            list += "\"mod/" + name + ".mod\"";
            // The generic form uses forward slashes, so the quoted path in the descriptor holds no
            // backslash that could be read as an escape.
            const std::string path = utf8_from_wide(folder.generic_wstring());
            root.write(fs::path(L"user") / L"mod" / (name + ".mod"),
                       "name=\"" + name + "\"\npath=\"" + path + "\"\n");
        }
        root.write(L"user\\dlc_load.json",
                   "{\"enabled_mods\":[" + list + "],\"disabled_dlcs\":[]}");
    }

    // `count` files of `size` bytes in the folder.
    void fill(const fs::path& folder, int count, std::size_t size) const {
        // `folder` must lie under `root`, since the write takes a path relative to it. Names start
        // again at 0.txt, so a second call on one folder overwrites files instead of adding them.
        for (int i = 0; i < count; ++i) {
            root.write(fs::relative(folder, root.path()) / (std::to_wstring(i) + L".txt"),
                       std::string(size, 'x'));
        }
    }

    // Declared before the three paths because members are initialized in this order and each path
    // is built from it.
    test::TempFolder root;
    fs::path user = root / L"user";
    fs::path workshop = root / L"steamapps" / L"workshop" / L"content" / L"236850";
    fs::path game = root / L"steamapps" / L"common" / L"Europa Universalis IV";
};

TEST_F(Playset, ModsFactsCountWorkshopIdsOnceAndRoundFiles) {
    // The same Workshop item enabled twice is one mod, beside a local mod: 60 + 30 = 90 files.
    fill(workshop / L"1234567", 60, 10);
    // A folder in the user's own mod folder has no Workshop id and counts as local.
    fill(user / L"mod" / L"local", 30, 10);
    enable({{"first", workshop / L"1234567"},
            {"again", workshop / L"1234567"},
            {"local", user / L"mod" / L"local"},
            {"missing", user / L"mod" / L"missing"}});
    // Three mods count as enabled: the Workshop item, "local" and "missing", which still counts
    // though its folder does not exist. Listing the item twice would give 150 files and round to
    // 200 instead of 100, so the file check catches that too. The 900 bytes in all are under one
    // MiB.
    const ModsFacts facts = mods_facts(user);
    EXPECT_EQ(facts.enabled, 3);
    EXPECT_EQ(facts.workshop_ids, std::vector<std::string>{"1234567"});
    EXPECT_EQ(facts.local, 2);
    EXPECT_EQ(facts.files, 100u);
    EXPECT_EQ(facts.size_mb, 0u);

    // A user folder without dlc_load.json yields zero mods, not an error.
    EXPECT_EQ(mods_facts(root / L"nobody").enabled, 0);
}

// A NUL character in a descriptor's path names no folder: the loader and the diagnosis
// refuse it, and so do the mod facts. Windows would read the path only up to the NUL, and
// every folder below as that folder again: its listing would never end.
TEST_F(Playset, ModsFactsListNoFolderOfAPathWithANulCharacter) {
    fill(user / L"mod" / L"local", 3, 10);
    static constexpr char kDescriptor[] = "name=\"Nul\"\npath=\"mod/\0local\"\n";
    // The length is passed explicitly because a view made from the bare pointer would stop at the
    // NUL and drop the rest of the path; the 1 taken off is the closing NUL of the literal.
    root.write(L"user\\mod\\zero.mod", std::string_view(kDescriptor, sizeof kDescriptor - 1));
    root.write(L"user\\dlc_load.json", R"({"enabled_mods":["mod/zero.mod"]})");
    const ModsFacts facts = mods_facts(user);
    // Refusing the path affects the listing of files, not the count: the mod is still enabled and
    // counts as local.
    EXPECT_EQ(facts.enabled, 1);
    EXPECT_EQ(facts.local, 1);
    EXPECT_EQ(facts.files, 0u);
}

// An enabled Workshop mod decides by the parent of its folder. With local mods alone the answer is
// worked out from the game folder, going from steamapps\common to steamapps\workshop\content.
TEST_F(Playset, WorkshopFolderFromTheModsOrFromTheGameFolder) {
    enable({{"local", user / L"mod" / L"local"}});
    EXPECT_EQ(workshop_content_folder(game, user), workshop);
    enable({{"local", user / L"mod" / L"local"}, {"item", workshop / L"99"}});
    EXPECT_EQ(workshop_content_folder(game, user), workshop);
    // Here the two ways disagree, which shows that the mod's own location wins over the game
    // folder.
    enable({{"item", root / L"elsewhere" / L"content" / L"236850" / L"77"}});
    EXPECT_EQ(workshop_content_folder(game, user), root / L"elsewhere" / L"content" / L"236850");
}

// A plan of loading plugins with entry DLLs in a temporary folder.
class PlanPlugins : public ::testing::Test {
protected:
    // Appends to the load plan, so the order of calls is the plan's order. A `mod_index` of -1
    // marks a plugin that comes from no mod; any other value indexes `diagnosis.mod_plugins`,
    // which the test must size itself.
    void add(std::string id, std::string version, std::int32_t mod_index = -1,
             bool with_dll = true) {
        PlannedPlugin planned;
        planned.id = id;
        planned.folder = root / fs::path(id);
        planned.mod_index = mod_index;
        Manifest manifest;
        manifest.id = id;
        // Dereferenced without a check, so tests must pass a version that parses.
        manifest.version = *Version::parse(version);
        manifest.entry = id + ".dll";
        planned.manifest = manifest;
        // The content contains the id, so different plugins have different DLL bytes.
        if (with_dll) root.write(fs::path(id) / (id + ".dll"), "dll of " + id);
        diagnosis.plan.load.push_back(std::move(planned));
    }

    test::TempFolder root;
    Diagnosis diagnosis;
};

TEST_F(PlanPlugins, ComparablePluginsLeaveOutTheBaseAndTheUnread) {
    // Entry 0 has a Workshop id and entry 1 has none; the `mod_index` given to `add` picks between
    // them, and an empty id makes the plugin's source "local".
    diagnosis.mod_plugins.resize(2);
    diagnosis.mod_plugins[0].workshop_id = "2890001";
    diagnosis.mod_plugins[0].state = ApprovalState::update_pending;
    diagnosis.mod_plugins[1].state = ApprovalState::approved;  // a local mod
    add("trevn-game", "1.27.0");
    add("fast-map", "2.1.0");
    add("from-workshop", "1.0.0-beta", 0);
    add("from-local-mod", "0.3.0", 1);
    add("trevn-overlay", "1.27.0");
    PlannedPlugin no_manifest;
    no_manifest.id = "no-manifest";
    diagnosis.plan.load.push_back(no_manifest);
    // A plugin that does not load is never compared.
    PlannedPlugin off = diagnosis.plan.load[1];
    off.id = "turned-off";
    diagnosis.plan.skipped.push_back(off);

    const std::vector<BenchmarkPlugin> plugins = benchmark_plugins(diagnosis);
    // Six entries are in the load plan: the two base plugins and the one without a manifest drop
    // out, and the remaining three keep their order.
    ASSERT_EQ(plugins.size(), 3u);
    EXPECT_EQ(plugins[0].id, "fast-map");
    EXPECT_EQ(plugins[0].version, "2.1.0");
    EXPECT_EQ(plugins[0].source, "local");
    EXPECT_EQ(plugins[0].workshop_item, "");
    EXPECT_EQ(plugins[0].entry_dll, root / L"fast-map" / L"fast-map.dll");
    EXPECT_FALSE(plugins[0].update_waits);
    EXPECT_EQ(plugins[1].id, "from-workshop");
    EXPECT_EQ(plugins[1].version, "1.0.0-beta");
    EXPECT_EQ(plugins[1].source, "workshop");
    EXPECT_EQ(plugins[1].workshop_item, "2890001");
    // Follows from the `update_pending` state of mod entry 0; an approved mod, or no mod, has no
    // update waiting.
    EXPECT_TRUE(plugins[1].update_waits);
    EXPECT_EQ(plugins[2].source, "local");
    EXPECT_FALSE(plugins[2].update_waits);

    // Only the base plugins: nothing to compare.
    Diagnosis base_only;
    base_only.plan.load = {diagnosis.plan.load[0], diagnosis.plan.load[4]};
    EXPECT_TRUE(benchmark_plugins(base_only).empty());
}

// Base plugins move to the front but keep their order among themselves, so the overlay, added
// earlier, precedes the game plugin. The others follow in plan order.
TEST_F(PlanPlugins, SourcesPutTheBasePluginsFirstAndDropWhatCannotBeHashed) {
    diagnosis.mod_plugins.resize(1);
    diagnosis.mod_plugins[0].workshop_id = "2890001";
    add("fast-map", "2.1.0");
    add("trevn-overlay", "1.27.0");
    add("from-workshop", "1.0.0", 0);
    add("deleted", "1.0.0", -1, false);  // its DLL went after the plan was made
    add("trevn-game", "1.27.0");

    const std::vector<PluginSource> sources = plugin_sources(diagnosis);
    std::vector<std::string> ids;
    for (const PluginSource& source : sources) ids.push_back(source.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"trevn-overlay", "trevn-game", "fast-map",
                                             "from-workshop"}));
    // Index 2 is fast-map, the first after the base plugins. A SHA-256 in hex has 64 digits, and
    // lower case is required here.
    const std::string hash = sources[2].sha256;
    EXPECT_EQ(hash.size(), 64u);
    EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos) << hash;
    EXPECT_EQ(sources[0].source, "local");
    EXPECT_EQ(sources[3].source, "workshop");
    EXPECT_EQ(sources[3].workshop_item, "2890001");
    // Still comparable, though it cannot be hashed.
    const std::vector<BenchmarkPlugin> comparable = benchmark_plugins(diagnosis);
    EXPECT_TRUE(std::any_of(comparable.begin(), comparable.end(),
                            [](const BenchmarkPlugin& p) { return p.id == "deleted"; }));
}

TEST_F(PlanPlugins, SeriesEnvironmentFollowsThePlaysetAndThePluginFiles) {
    // The lambda puts the plugin's files on disk before `plugin` is initialized, so the variable
    // can be const.
    const BenchmarkPlugin plugin = [&] {
        add("fast-map", "2.1.0");
        root.write(L"fast-map\\plugin.toml",
                   "id = \"fast-map\"\nname = \"Fast map\"\nversion = \"2.1.0\"\napi = 2\n"
                   "entry = \"fast-map.dll\"\naffects_gameplay = false\n");
        return benchmark_plugins(diagnosis).front();
    }();
    const fs::path user = root / L"user";
    root.write(L"user\\dlc_load.json", "{\"enabled_mods\":[]}");

    // The last argument is passed through as the Steam state, which keeps this test independent of
    // whether Steam runs.
    const SeriesEnvironment first = read_series_environment(user, plugin, false);
    EXPECT_FALSE(first.steam_running);
    EXPECT_EQ(first.mods.size(), 64u);
    EXPECT_EQ(first.plugin_version, "2.1.0");
    EXPECT_EQ(first.plugin_files.size(), 64u);
    // Two readings of unchanged files must agree, otherwise each later comparison would report a
    // change that did not happen.
    EXPECT_EQ(what_changed(first, read_series_environment(user, plugin, false)), "");

    root.write(L"user\\dlc_load.json", "{\"enabled_mods\":[\"mod/x.mod\"]}");
    EXPECT_EQ(what_changed(first, read_series_environment(user, plugin, false)),
              "the enabled mods changed");
    // The mod list goes back to its first content because a mod change is named before a file
    // change and would hide it.
    root.write(L"user\\dlc_load.json", "{\"enabled_mods\":[]}");
    // plugin.toml is untouched, so the version stays equal and the difference is found in the
    // files alone.
    root.write(L"fast-map\\fast-map.dll", "rebuilt");
    EXPECT_EQ(what_changed(first, read_series_environment(user, plugin, false)),
              "the compared plugin's files changed");

    // No playset and no plugin files: empty texts.
    BenchmarkPlugin gone = plugin;
    gone.entry_dll = root / L"gone" / L"gone.dll";
    // `gone` still carries version 2.1.0 as a value, yet the result is empty: the version is read
    // from the files and not copied from the argument.
    const SeriesEnvironment empty = read_series_environment(root / L"nobody", gone, false);
    EXPECT_EQ(empty.mods, "");
    EXPECT_EQ(empty.plugin_version, "");
    EXPECT_EQ(empty.plugin_files, "");
}

// The order is Steam stopping, mods, version, files and last Steam starting. The two directions of
// the Steam flag thus rank differently: a stop hides every other difference, while a start is
// named just when nothing else changed, as the last two rows show.
TEST(WhatChanged, TheFirstRuleThatHoldsNamesTheChange) {
    // The values are, in order, the Steam flag, the mods text, the plugin version and the files
    // text; the rows below depend on that order.
    const SeriesEnvironment base{true, "mods", "1.0.0", "files"};
    struct Case {
        SeriesEnvironment before;
        SeriesEnvironment after;
        const char* text;
    };
    const Case cases[] = {
        {base, base, ""},
        {{}, {}, ""},
        {base, {false, "other", "2.0.0", "other"}, "Steam is no longer running"},
        {base, {true, "other", "2.0.0", "other"}, "the enabled mods changed"},
        {base, {true, "mods", "2.0.0", "other"}, "the compared plugin's version changed"},
        {base, {true, "mods", "1.0.0", "other"}, "the compared plugin's files changed"},
        {{false, "mods", "1.0.0", "files"}, base, "Steam started"},
        {{false, "mods", "1.0.0", "files"},
         {true, "other", "1.0.0", "files"},
         "the enabled mods changed"},
    };
    for (const Case& c : cases) EXPECT_EQ(what_changed(c.before, c.after), c.text) << c.text;
}

}  // namespace
}  // namespace trevn::manager
