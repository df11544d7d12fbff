/*
 * Pins down which plugins resolve_plugins lets load, in what order, and in what words it refuses
 * the rest. Manifests are chained together in memory with P, so the folders they name need not
 * exist. The main test feeds a table of such inputs through one loop and compares the ids to load
 * and the refusals, flattened to text by describe, as ordered lists. The smaller tests look at
 * what that text hides: the folder, the reason code and its arguments, the added trevn-game
 * dependency, and class numbers beyond the named ones.
 */
#include "core/plan/resolve.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/text.h"

namespace {

using trevn::Manifest;

// A candidate manifest built in code: a main-phase plugin at version 1.0.0 in its own folder.
struct P {
    Manifest m;

    // The version text must parse, because the result is dereferenced unchecked; needs and
    // conflicts ask the same of their requirement text. api 2 equals the plugin_api of the table
    // test, so a plain P is accepted until a case changes something. The folder follows the id:
    // P("b") sits in C:\plugins\b.
    explicit P(std::string id, const std::string& version = "1.0.0") {
        m.id = std::move(id);
        m.name = m.id;
        m.version = *trevn::Version::parse(version);
        m.api = 2;
        m.entry = "plugin.dll";
        m.folder = L"C:\\plugins\\" + trevn::wide_from_utf8(m.id);
    }
    // Like the other builder methods it returns *this, so that a whole manifest can be written as
    // one chained expression inside a table row.
    P& early() {
        m.phase = trevn::kPhaseEarly;
        return *this;
    }
    P& gameplay() {
        m.affects_gameplay = true;
        return *this;
    }
    // Leaves the plugin's own affects_gameplay untouched, so a case can show that one gameplay
    // module alone makes trevn-game necessary.
    P& gameplay_module() {
        trevn::ModuleDecl module;
        module.id = "part";
        module.name = "Part";
        module.affects_gameplay = true;
        m.modules.push_back(module);
        return *this;
    }
    // The requirement text comes back in refusals, so the default shows up as "requires plugin 'x'
    // (*)". Repeated calls append, and their order counts: with needs("b", "^2") before
    // needs("gone"), the refusal speaks of b only.
    P& needs(std::string id, const std::string& requirement = "*", bool optional = false) {
        trevn::Dependency dependency;
        dependency.id = std::move(id);
        dependency.version = *trevn::VersionReq::parse(requirement);
        dependency.optional = optional;
        m.dependencies.push_back(dependency);
        return *this;
    }
    // An optional dependency still puts the wanted plugin first within the same phase, but its
    // absence or wrong version refuses nothing.
    P& wants(std::string id, const std::string& requirement = "*") {
        return needs(std::move(id), requirement, true);
    }
    // Declares the conflict on this side only; a mutual one needs the call on both manifests. The
    // difference decides who gives way while both are still candidates: the declaring plugin if
    // one-sided, the smaller id if mutual.
    P& conflicts(std::string id, const std::string& requirement = "*") {
        trevn::Conflict conflict;
        conflict.id = std::move(id);
        conflict.version = *trevn::VersionReq::parse(requirement);
        m.conflicts.push_back(conflict);
        return *this;
    }
    P& after(std::string id) {
        m.load_after.push_back(std::move(id));
        return *this;
    }
    P& folder(const std::wstring& path) {
        m.folder = path;
        return *this;
    }
    P& api(std::int64_t value) {
        m.api = value;
        return *this;
    }
    // The method shares its name with the namespace, yet trevn::VersionReq still resolves, because
    // name lookup in front of :: ignores functions. The parse result is stored without being
    // dereferenced, unlike in needs.
    P& trevn(const std::string& requirement) {
        m.trevn = trevn::VersionReq::parse(requirement);
        return *this;
    }
    // Being implicit, this lets a chain such as P("a").early() stand directly in a
    // std::vector<Manifest> list. The manifest is copied out, so the temporary P may end with the
    // expression.
    operator Manifest() const { return m; }
};

// "id: English reason [class, flags]", so that a case states a refusal in one line.
std::string describe(const trevn::Refusal& refusal) {
    // A disabled plugin a gives "a: disabled in trevn.toml [other, off]". The flags follow the
    // class name in a fixed order, off before benchmark, and expected strings must keep to it.
    std::string text = refusal.id + ": " + refusal.reason_text + " [" +
                       trevn::reason_class_name(refusal.reason_class);
    if (refusal.off) text += ", off";
    if (refusal.benchmark_left_out) text += ", benchmark";
    return text + "]";
}

struct PlanCase {
    const char* what;
    // The order is part of the input: of several copies of one id, the first that is not refused
    // keeps it.
    std::vector<Manifest> manifests;
    // Ids in the expected load order. Whole lists are compared, so the right set in the wrong
    // order fails too.
    std::vector<std::string> load;
    std::vector<std::string> refusals;
    // The members from here on have empty initialisers, so a case may leave them out; one that
    // needs only notes still writes {} for the two before it.
    std::vector<std::string> disabled = {};
    std::string benchmark_left_out = {};
    // Matched to manifests by position. The list may be shorter: one note for three copies of a
    // refuses just the first. A message with empty text is no problem, which is how b still loads
    // in the folder case.
    std::vector<trevn::i18n::Message> notes = {};
};

// Holds everything that follows the "id: " of describe, the class in brackets included, so a case
// builds its line as std::string("g: ") + kNeedsGame.
const char* const kNeedsGame =
    "affects gameplay, so it needs plugin 'trevn-game', which is not loaded (Trevn suspends "
    "gameplay plugins in ironman and multiplayer through it) [dependency]";

// A conflict counts only while the rival is still in. In the ring, a declares against b, b against
// c and c against a: a and b are refused, and c stays because a is already out. In the chain z, a,
// b, c, it is b that gives way to c, so a stays and z is refused for a.
TEST(Resolve, Plans) {
    // Within a phase the order goes in waves, each sorted by id: x and z wait for nothing and come
    // first, then w (after z) and y (needs x), all behind the early e2 and e1. A cycle takes out
    // its members and then whoever needs them: a and b go as the cycle, c goes for the missing a,
    // while d, which merely loads after c, stays.
    const PlanCase cases[] = {
        {"the first of two folders keeps the id",
         {P("a").folder(L"C:\\plugins\\first"), P("a").folder(L"C:\\plugins\\second")},
         {"a"},
         {"a: duplicate id; already provided by C:\\plugins\\first [conflict]"}},
        {"a refused first copy leaves the id to the second",
         {P("a").folder(L"C:\\plugins\\first"), P("a").folder(L"C:\\plugins\\second"),
          P("a").folder(L"C:\\plugins\\third")},
         {"a"},
         {"a: entry plugin.dll not found [verification]",
          "a: duplicate id; already provided by C:\\plugins\\second [conflict]"},
         {},
         {},
         {trevn::i18n::literal_message("entry plugin.dll not found")}},
        {"disabling an id disables every copy",
         {P("a").folder(L"C:\\plugins\\first"), P("a").folder(L"C:\\plugins\\second")},
         {},
         {"a: disabled in trevn.toml [other, off]", "a: disabled in trevn.toml [other, off]"},
         {"a"}},
        {"the benchmark leaves one out and its dependants miss it",
         {P("x"), P("y").needs("x")},
         {},
         {"x: left out by the start-up benchmark (TREVN_BENCHMARK=without:x) [other, off, "
          "benchmark]",
          "y: requires plugin 'x' (*), which is not loaded [dependency]"},
         {},
         "x"},
        {"another interface version",
         {P("a").api(3), P("b")},
         {"b"},
         {"a: built for plugin API 3, Trevn provides API 2 [other]"}},
        {"a loader version outside the plugin's range",
         {P("a").trevn(">=2"), P("b").trevn("^1.20")},
         {"b"},
         {"a: requires Trevn >=2, this is Trevn 1.27.0 [other]"}},
        {"a problem of the folder",
         {P("a"), P("b")},
         {"b"},
         {"a: entry plugin.dll not found [verification]"},
         {},
         {},
         {trevn::i18n::literal_message("entry plugin.dll not found"),
          trevn::i18n::literal_message("")}},
        {"one-sided conflicts refuse the declaring plugin whatever the ids",
         {P("p").conflicts("q"), P("q"), P("z").conflicts("a"), P("a", "2.5.0")},
         {"a", "q"},
         {"p: conflicts with q 1.0.0; disable one of them [conflict]",
          "z: conflicts with a 2.5.0; disable one of them [conflict]"}},
        {"a conflict with another version is no conflict",
         {P("p").conflicts("q", "<1"), P("q")},
         {"p", "q"},
         {}},
        {"mutual conflicts: the smaller id gives way",
         {P("q").conflicts("p"), P("p").conflicts("q")},
         {"q"},
         {"p: conflicts with q 1.0.0; disable one of them [conflict]"}},
        {"a ring of conflicts breaks at the smallest id",
         {P("a").conflicts("b"), P("b").conflicts("c"), P("c").conflicts("a")},
         {"c"},
         {"a: conflicts with b 1.0.0; disable one of them [conflict]",
          "b: conflicts with c 1.0.0; disable one of them [conflict]"}},
        {"a plugin whose rival gave way stays",
         {P("z").conflicts("a"), P("a").conflicts("b"), P("b").conflicts("c"), P("c")},
         {"a", "c"},
         {"b: conflicts with c 1.0.0; disable one of them [conflict]",
          "z: conflicts with a 1.0.0; disable one of them [conflict]"}},
        {"a conflict with a refused plugin is no conflict",
         {P("p").conflicts("q"), P("q")},
         {"p"},
         {"q: disabled in trevn.toml [other, off]"},
         {"q"}},
        {"missing dependencies refuse in a chain",
         {P("a").needs("b"), P("b").needs("e"), P("c")},
         {"c"},
         {"b: requires plugin 'e' (*), which is not loaded [dependency]",
          "a: requires plugin 'b' (*), which is not loaded [dependency]"}},
        {"a dependency of another version",
         {P("a").needs("b", "^2"), P("b", "1.4.0")},
         {"b"},
         {"a: requires 'b' ^2, found 1.4.0 [dependency]"}},
        {"only the first problem of a plugin counts",
         {P("a").needs("b", "^2").needs("gone"), P("b", "1.4.0")},
         {"b"},
         {"a: requires 'b' ^2, found 1.4.0 [dependency]"}},
        {"optional dependencies missing or of another version refuse nothing",
         {P("a").wants("gone").wants("b", "^2"), P("b", "1.4.0")},
         {"a", "b"},
         {}},
        {"an optional dependency in the same phase loads first",
         {P("a").wants("b"), P("b")},
         {"b", "a"},
         {}},
        {"an early plugin cannot need a main-phase one",
         {P("a").early().needs("b"), P("b")},
         {"b"},
         {"a: early plugin cannot depend on main-phase plugin 'b' [dependency]"}},
        {"an early plugin may want a main-phase one",
         {P("a").early().wants("b"), P("b")},
         {"a", "b"},
         {}},
        {"a gameplay plugin needs trevn-game",
         {P("g").gameplay(), P("h").gameplay_module(), P("n")},
         {"n"},
         {std::string("g: ") + kNeedsGame, std::string("h: ") + kNeedsGame}},
        {"a disabled trevn-game leaves gameplay plugins out",
         {P("trevn-game").early().gameplay(), P("g").gameplay()},
         {},
         {"trevn-game: disabled in trevn.toml [other, off]", std::string("g: ") + kNeedsGame},
         {"trevn-game"}},
        {"with trevn-game gameplay plugins load after it",
         {P("g").gameplay(), P("trevn-game").gameplay()},
         {"trevn-game", "g"},
         {}},
        {"early plugins first, each phase in waves by id",
         {P("y").needs("x"), P("z"), P("x"), P("w").after("z"), P("e2").early(),
          P("e1").early().after("e2")},
         {"e2", "e1", "x", "z", "w", "y"},
         {}},
        {"load_after a plugin that is not there orders and refuses nothing",
         {P("a").after("gone").after("b"), P("b")},
         {"a"},
         {"b: disabled in trevn.toml [other, off]"},
         {"b"}},
        {"ordering ignores the other phase",
         {P("a").after("b"), P("b").early().wants("a")},
         {"b", "a"},
         {}},
        {"a main-phase cycle is refused and the rest recomputed",
         {P("a").needs("b"), P("b").after("a"), P("c").needs("a"), P("d").after("c"),
          P("e1").early(), P("e2").early().after("e1")},
         {"e1", "e2", "d"},
         {"a: dependency/load_after cycle in main phase [dependency]",
          "b: dependency/load_after cycle in main phase [dependency]",
          "c: requires plugin 'a' (*), which is not loaded [dependency]"}},
        {"an early cycle is refused before the main phase is ordered",
         {P("a").early().after("b"), P("b").early().after("a"), P("m")},
         {"m"},
         {"a: dependency/load_after cycle in early phase [dependency]",
          "b: dependency/load_after cycle in early phase [dependency]"}},
    };
    for (const PlanCase& c : cases) {
        // The checks in this loop are EXPECT, so the run goes on past a failing case, and the
        // trace tells which row it was.
        SCOPED_TRACE(c.what);
        trevn::ResolutionInput input;
        input.manifests = c.manifests;
        input.plugin_api = 2;
        // The refusal of a loader range quotes this version: >=2 is refused with "this is Trevn
        // 1.27.0", while ^1.20 takes it in.
        input.loader_version = trevn::Version::parse("1.27.0");
        input.disabled = c.disabled;
        input.benchmark_left_out = c.benchmark_left_out;
        input.notes = c.notes;
        const trevn::Resolution resolution = trevn::resolve_plugins(input);
        std::vector<std::string> load;
        for (const Manifest& m : resolution.load) load.push_back(m.id);
        std::vector<std::string> refusals;
        for (const trevn::Refusal& r : resolution.refusals) refusals.push_back(describe(r));
        EXPECT_EQ(load, c.load);
        EXPECT_EQ(refusals, c.refusals);
    }
}

// Checks the parts of a refusal that describe leaves out: the folder, and the reason as a code
// with arguments beside its English text.
TEST(Resolve, RefusalCarriesFolderAndReason) {
    trevn::ResolutionInput input;
    // a gets a folder that does not follow the builder's pattern, so mixing up the folders of the
    // two plugins would show. b asks for ^3 and finds 1.0.0.
    input.manifests = {P("a").folder(L"C:\\one\\a"), P("b").needs("a", "^3")};
    input.loader_version = trevn::Version::parse("1.27.0");
    const trevn::Resolution resolution = trevn::resolve_plugins(input);
    // ASSERT rather than EXPECT, because element 0 is taken by reference next and must exist.
    ASSERT_EQ(resolution.refusals.size(), 1u);
    const trevn::Refusal& refusal = resolution.refusals[0];
    EXPECT_EQ(refusal.folder, std::filesystem::path(L"C:\\plugins\\b"));
    EXPECT_EQ(refusal.reason.code, "requires_version");
    // The arguments come in the order of the English sentence: the id, the range asked for, the
    // version found.
    ASSERT_EQ(refusal.reason.args.size(), 3u);
    EXPECT_EQ(refusal.reason.args[0].text, "a");
    EXPECT_EQ(refusal.reason.args[1].text, "^3");
    EXPECT_EQ(refusal.reason.args[2].text, "1.0.0");
    ASSERT_EQ(resolution.load.size(), 1u);
    EXPECT_EQ(resolution.load[0].folder, std::filesystem::path(L"C:\\one\\a"));
}

// loader_version stays unset, so there is nothing to hold against >=9 and the plugin loads instead
// of being refused.
TEST(Resolve, NoLoaderVersionAcceptsEveryRange) {
    trevn::ResolutionInput input;
    input.manifests = {P("a").trevn(">=9")};
    const trevn::Resolution resolution = trevn::resolve_plugins(input);
    ASSERT_EQ(resolution.load.size(), 1u);
    EXPECT_TRUE(resolution.refusals.empty());
}

// The dependency is added for a gameplay plugin or one with a gameplay module. Two cases are
// exempt: trevn-game, which would otherwise need itself, and a plugin that already names it, whose
// own optional choice stands.
TEST(Resolve, ImpliedDependencyOnTrevnGame) {
    struct Case {
        const char* what;
        Manifest manifest;
        bool implied;
    };
    const Case cases[] = {
        {"gameplay plugin", P("g").gameplay(), true},
        {"gameplay module", P("g").gameplay_module(), true},
        {"no gameplay", P("g"), false},
        {"trevn-game itself", P("trevn-game").gameplay(), false},
        {"already declared, even optional", P("g").gameplay().wants("trevn-game"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Works on a copy, because the call adds to the manifest it is given and the table is
        // const.
        Manifest manifest = c.manifest;
        const std::size_t before = manifest.dependencies.size();
        trevn::imply_trevn_game_dependency(manifest);
        ASSERT_EQ(manifest.dependencies.size(), before + (c.implied ? 1 : 0));
        // Where nothing was added there may be no last element: the plain g has no dependencies,
        // and back() on an empty vector is undefined.
        if (!c.implied) continue;
        const trevn::Dependency& added = manifest.dependencies.back();
        EXPECT_EQ(added.id, "trevn-game");
        EXPECT_EQ(added.version.text, "*");
        EXPECT_FALSE(added.optional);
        EXPECT_TRUE(added.implied);
    }

    // The resolved manifest carries it; the input stays as it was.
    trevn::ResolutionInput input;
    // g stands first here and would also come first by id, so finding it at index 1 shows that the
    // implied dependency orders the load as a declared one does.
    input.manifests = {P("g").gameplay(), P("trevn-game")};
    const trevn::Resolution resolution = trevn::resolve_plugins(input);
    ASSERT_EQ(resolution.load.size(), 2u);
    EXPECT_EQ(resolution.load[1].id, "g");
    ASSERT_EQ(resolution.load[1].dependencies.size(), 1u);
    EXPECT_TRUE(resolution.load[1].dependencies[0].implied);
    EXPECT_TRUE(input.manifests[0].dependencies.empty());
}

// Numbers past the last named class must still give a name: 6 and 0xFFFFFFFF both fall back to
// "other", the same as 0.
TEST(Resolve, ReasonClassNames) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "other"},        {1, "safe_mode"}, {2, "conflict"}, {3, "dependency"},
        {4, "verification"}, {5, "approval"},  {6, "other"},    {0xFFFFFFFF, "other"},
    };
    for (const auto& [value, name] : cases) {
        EXPECT_STREQ(trevn::reason_class_name(static_cast<trevn::ReasonClass>(value)), name);
    }
}

}  // namespace
