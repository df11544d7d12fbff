/*
 * Turns hand-built reload results and window states into text and checks the wording, without
 * running a reload. Results go through report_lines, which gives one line per step, and through
 * build_rows, which lays out the window in the language whose column it is given. Two tests join
 * everything they produce and compare it with a golden file, so a change of wording, order or
 * language shows up there. The others pin single rules: how lists and console answers are joined,
 * when a row is present, and where long texts and lists are cut.
 */
#include "reload_report.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/base/utf8.h"
#include "mod_fixture.h"
#include "plugins/common/plugin_texts.h"

namespace model_reload {
namespace {

using test::expect_golden;
using test::rows_text;

const char* const kLanguages[] = {"en", "fr", "de", "es", "zh-Hans", "zh-Hant", "ja", "ko", "pl"};

// Fields not set here keep the defaults of StepResult, so a test adds just the parts it wants to
// see printed. The step is taken by value and moved in, which lets callers pass a braced list.
StepResult step_result(Step step, std::int32_t status) {
    StepResult result;
    result.step = std::move(step);
    result.status = status;
    return result;
}

// A result with every status, every problem word and every optional part of a line.
ReloadResult every_status() {
    ReloadResult run;
    StepResult texture = step_result({0, "gfx/models/ships/hull.dds", 0, {}}, kStepOk);
    // The argument differs from the step's path in the case of its folders, so the golden text
    // shows which of the two is printed.
    texture.texture_argument = "GFX/Models/Ships/hull.dds";
    run.results.push_back(texture);
    StepResult mesh = step_result({1, "gfx/models/ships/hull.mesh", 0, {}}, kStepOk);
    mesh.count = 2;
    run.results.push_back(mesh);
    StepResult anim = step_result({2, "", 0, {{0, "gfx/models/walk.anim"}}}, kStepFailed);
    anim.console_answer = "Unknown command";
    run.results.push_back(anim);
    // A list step with no files and no console: neither a path nor an answer is there to print.
    run.results.push_back(step_result({3, "", 0, {}}, kStepNoConsole));
    StepResult assets = step_result({4, "", 0, {}}, kStepOk);
    assets.console_answer = "Assets reloaded";
    run.results.push_back(assets);
    StepResult gfx = step_result({5, "interface/ships.gfx", 1, {}}, kStepOk);
    gfx.count = 1;
    gfx.unchanged = 3;
    // One entry for each problem word an .gfx step can finish with; the remaining word, for a
    // faulted update, is on the faulted step below.
    gfx.problems = {{"new_ship", kNotInGame},
                    {"walker", kAnimationsChanged},
                    {"lost", kFileNotFound},
                    {"odd", kValueUnreadable}};
    gfx.keys_not_reloaded = {"meshsettings", "shader"};
    run.results.push_back(gfx);
    run.results.push_back(step_result({1, "gfx/models/unused.mesh", 0, {}}, kStepNoMeshTypeUses));
    run.results.push_back(step_result({1, "gfx/models/any.mesh", 0, {}}, kStepNoMeshTypes));
    run.results.push_back(step_result({5, "interface/broken.gfx", 0, {}}, kStepUnreadable));
    StepResult unusable = step_result({0, "gfx/models/empty.dds", 0, {}}, kStepUnusableFile);
    unusable.unusable_file = "gfx/models/empty.dds";
    run.results.push_back(unusable);
    StepResult faulted = step_result({5, "interface/last.gfx", 0, {}}, kStepFaulted);
    faulted.problems = {{"crashing", kUpdateFaulted}};
    run.results.push_back(faulted);
    run.results.push_back(step_result({5, "interface/huge.gfx", 0, {}}, kStepTooLarge));
    // Same status as the step before it; budget_spent alone turns "too large" into "left for the
    // next reload".
    StepResult later = step_result({5, "interface/later.gfx", 0, {}}, kStepTooLarge);
    later.budget_spent = true;
    run.results.push_back(later);
    run.results.push_back(step_result({0, "gfx/models/late.dds", 0, {}}, kStepNotRun));
    run.faulted = true;
    // The flags and counts of the whole run are filled in although the run faulted: this result is
    // made to show every text at once, not to be one that a single run would return.
    run.map_objects_recreated = true;
    run.provinces = 30;
    run.unit_instances = 12;
    run.envoys = 2;
    run.trade_goods = 3;
    run.ambient_objects = 4;
    run.old_entities_note = true;
    return run;
}

// The number in each path keeps the files distinct, so none can be taken for a repeat of another.
// All are textures of mod 0, and a count of 0 gives an empty list.
std::vector<ChangedFile> changed_count(std::size_t count) {
    std::vector<ChangedFile> changed;
    for (std::size_t i = 0; i < count; ++i) {
        changed.push_back(
            {0, "gfx/models/t" + std::to_string(i) + ".dds", FileKind::model_texture});
    }
    return changed;
}

TEST(ReportLines, EveryStatusAndProblemHasItsWords) {
    std::string text;
    for (const std::string& line : report_lines(every_status())) text += line + "\n";
    expect_golden("report_every_status.txt", text);
}

TEST(ReportLines, AGfxStepCarriesItsCountsThenEachProblem) {
    ReloadResult run;
    // The counts are joined by a comma and each problem follows after a semicolon, in the order it
    // was stored. The texture step after it has no counts, so its line ends at "ok".
    StepResult gfx = step_result({5, "interface/a.gfx", 0, {}}, kStepOk);
    gfx.count = 1;
    gfx.unchanged = 2;
    gfx.problems = {{"x", kNotInGame}, {"y", kFileNotFound}};
    run.results.push_back(gfx);
    StepResult texture = step_result({0, "gfx/models/a.dds", 0, {}}, kStepOk);
    texture.texture_argument = "gfx/models/a.dds";
    run.results.push_back(texture);
    EXPECT_EQ(report_lines(run),
              (std::vector<std::string>{"pdxmesh interface/a.gfx: ok, 1 updated, 2 unchanged; x "
                                        "not in the game (restart); y file not found",
                                        "reloadtexture gfx/models/a.dds: ok"}));
}

// A console answer of several lines keeps the step on one line of the report.
TEST(ReportLines, AConsoleAnswerOfSeveralLinesIsJoined) {
    ReloadResult run;
    StepResult texture = step_result({0, "gfx/models/a.dds", 0, {}}, kStepFailed);
    texture.texture_argument = "gfx/models/a.dds";
    // Both kinds of line end are covered, with an empty line in the middle and a newline at the
    // end. Neither may leave an empty piece: the three lines with text are joined by "; " and
    // nothing follows the last one.
    texture.console_answer = "Texture not found\r\n\r\ngfx/models/a.dds\nTry again\n";
    run.results.push_back(texture);
    EXPECT_EQ(report_lines(run),
              std::vector<std::string>{"reloadtexture gfx/models/a.dds: failed (console: Texture "
                                       "not found; gfx/models/a.dds; Try again)"});
}

// A .gfx file that fits alone but found the reload's budget spent by the files before it is
// said to wait for the next reload, in every language, and never to be too large.
TEST(ReportLines, AGfxFileLeftByTheSpentBudgetWaitsAndIsNotTooLarge) {
    StepResult huge = step_result({5, "interface/huge.gfx", 0, {}}, kStepTooLarge);
    StepResult later = step_result({5, "interface/later.gfx", 0, {}}, kStepTooLarge);
    later.budget_spent = true;
    ReloadResult run;
    // Lines come in the order of the results, so index 1 is the step that waits.
    run.results = {huge, later};
    EXPECT_EQ(report_lines(run)[1],
              "pdxmesh interface/later.gfx: not reloaded, left for the next reload: the .gfx "
              "files before it reached the 4 MiB or 5000 pdxmesh entries one reload takes");
    // The report says "pdxmesh entries" where this text says "mesh entries", so the two wordings
    // are checked separately.
    EXPECT_EQ(result_text(later, 0),
              "Left for the next reload: the .gfx files before it reached the 4 MiB or 5000 mesh "
              "entries one reload takes.");
    for (const char* language : kLanguages) {
        const int column = trevn::i18n::language_index(language);
        const std::string text = result_text(later, column);
        // The words can't be checked language by language here, so three things are: the text is
        // not the one for a file that is too large, and it still names both limits, 4 and 5000.
        EXPECT_NE(text, result_text(huge, column)) << language;
        EXPECT_NE(text.find('4'), std::string::npos) << language << ": " << text;
        EXPECT_NE(text.find("5000"), std::string::npos) << language << ": " << text;
        // A text missing from a language's column would fall back to English.
        if (column != 0) EXPECT_NE(text, result_text(later, 0)) << language;
    }
}

// Without the game's addresses a reload could only be refused: the window says so where the
// button would be.
TEST(WindowRows, WithoutGameAccessTheRefusalStandsInPlaceOfTheButton) {
    WindowState state;
    // Session, scan and changed files are all as a reload needs them, so only the lack of game
    // access can take the button away.
    state.session = SessionState::single_player;
    state.scan_finished = true;
    state.changed = changed_count(2);
    state.game_access = false;
    const std::vector<WindowRow> rows = build_rows(state, 0);
    EXPECT_TRUE(std::none_of(rows.begin(), rows.end(),
                             [](const WindowRow& row) { return row.kind == kButtonRow; }));
    // The refusal has to be the last row, where it takes the place of the button.
    EXPECT_EQ(rows.back().text,
              "Not available on this game build: Trevn does not know where the game keeps its "
              "models.");
}

// Every text of the window in every language: the window states a player meets, one after
// another, each in the nine languages.
TEST(WindowRows, EveryStateInEveryLanguage) {
    std::vector<std::pair<std::string, WindowState>> states;
    // The scan is left unfinished and no mod is named, so this state shows the texts of a window
    // that is still looking.
    WindowState looking;
    looking.mod_names = {};
    looking.unwatched_mods = 2;
    looking.over_limit = true;
    states.emplace_back("main menu, first scan running", looking);
    WindowState quiet;
    quiet.session = SessionState::ironman;
    quiet.scan_finished = true;
    quiet.mod_names = {"Ships", "Boats"};
    states.emplace_back("ironman, nothing changed", quiet);
    // The states build on each other: this one keeps the mod names and the finished scan of the
    // quiet one, and the later ones copy it in turn. A field changed here therefore changes their
    // golden text too.
    WindowState ready = quiet;
    ready.session = SessionState::single_player;
    ready.changed = changed_count(42);
    states.emplace_back("single player, 42 changed", ready);
    WindowState no_access = ready;
    no_access.game_access = false;
    states.emplace_back("single player, no game access", no_access);
    WindowState reloading = ready;
    reloading.reloading = true;
    // One file in place of the 42 it copied, so the golden text also holds the wording for a
    // single changed file.
    reloading.changed = changed_count(1);
    states.emplace_back("reloading", reloading);
    WindowState done = ready;
    done.session = SessionState::multiplayer;
    done.changed = changed_count(1);
    done.has_result = true;
    done.result = every_status();
    done.last_reload_time = "14:03:59";
    states.emplace_back("multiplayer, after a reload", done);

    std::string text;
    // Language is the outer loop, so the golden file keeps all states of one language together.
    for (const char* language : kLanguages) {
        for (const auto& [title, state] : states) {
            text += "== " + std::string(language) + ": " + title + "\n";
            text += rows_text(build_rows(state, trevn::i18n::language_index(language)));
        }
    }
    // What kept the playset from giving mods: the one row that says it, for every reason.
    const auto playset_rows = [](PlaysetProblem problem, int column) {
        WindowState state;
        state.playset = problem;
        state.playset_error = 1117;
        std::vector<std::string> said;
        for (const WindowRow& row : build_rows(state, column)) {
            if (row.text.find("dlc_load.json") != std::string::npos) said.push_back(row.text);
        }
        return said;
    };
    for (const char* language : kLanguages) {
        text += "== " + std::string(language) + ": a playset that gave no mods\n";
        const int column = trevn::i18n::language_index(language);
        for (const PlaysetProblem problem :
             {PlaysetProblem::absent, PlaysetProblem::folder, PlaysetProblem::held_open,
              PlaysetProblem::denied, PlaysetProblem::too_large, PlaysetProblem::not_json,
              PlaysetProblem::failed}) {
            const std::vector<std::string> said = playset_rows(problem, column);
            // An assertion that ends the test, because the next line reads said[0].
            ASSERT_EQ(said.size(), 1u) << language << " " << static_cast<int>(problem);
            text += said[0] + "\n";
            // A text missing from a language's column would stay English.
            if (column != 0) {
                EXPECT_NE(said, playset_rows(problem, 0))
                    << language << " " << static_cast<int>(problem);
            }
        }
    }
    expect_golden("window_every_state.txt", text);
}

// The watched mods and the keys not reloaded are lists in the window's language: Chinese and
// Japanese enumerate them with "、", not with ", ".
TEST(WindowRows, ListsAreJoinedAsTheWindowsLanguageJoinsThem) {
    WindowState state;
    // Two names are enough to show the separator. The mods come from the state and the keys from a
    // step's result, so both places that join a list are covered.
    state.mod_names = {"Ships", "Boats"};
    state.has_result = true;
    StepResult gfx = step_result({5, "interface/ships.gfx", 1, {}}, kStepOk);
    gfx.keys_not_reloaded = {"meshsettings", "shader"};
    state.result.results = {gfx};
    struct Case {
        const char* language;
        const char* mods;
        const char* keys;
    };
    const Case cases[] = {
        {"en", "Ships, Boats", "meshsettings, shader"},
        {"pl", "Ships, Boats", "meshsettings, shader"},
        {"zh-Hans", "Ships\u3001Boats", "meshsettings\u3001shader"},
        {"zh-Hant", "Ships\u3001Boats", "meshsettings\u3001shader"},
        {"ja", "Ships\u3001Boats", "meshsettings\u3001shader"},
    };
    for (const Case& c : cases) {
        const std::string rows =
            rows_text(build_rows(state, trevn::i18n::language_index(c.language)));
        EXPECT_NE(rows.find(c.mods), std::string::npos) << c.language << "\n" << rows;
        EXPECT_NE(rows.find(c.keys), std::string::npos) << c.language << "\n" << rows;
    }
}

TEST(WindowRows, FortyChangedFilesAreListedAndTheRestCounted) {
    WindowState state;
    state.scan_finished = true;
    // The counts sit on both sides of the limit: 40 files are all listed with no extra row, while
    // 41 files list 40 and add "1 more".
    for (const std::size_t count : {40u, 41u}) {
        state.changed = changed_count(count);
        const std::vector<WindowRow> rows = build_rows(state, 0);
        std::size_t listed = 0;
        bool more = false;
        for (const WindowRow& row : rows) {
            // Every changed file here is a texture, so this value marks the rows that list a file.
            if (row.has_value && row.value == "reloadtexture") ++listed;
            if (row.text == "1 more") more = true;
        }
        EXPECT_EQ(listed, 40u) << count;
        EXPECT_EQ(more, count == 41) << count;
    }
}

TEST(WindowRows, NotRunOnlyAfterAFaultAndDoneForAnEmptyAnswer) {
    WindowState state;
    state.has_result = true;
    StepResult texture = step_result({0, "gfx/models/a.dds", 0, {}}, kStepOk);
    texture.texture_argument = "gfx/models/a.dds";
    state.result.results = {texture, step_result({2, "", 0, {}}, kStepOk)};
    std::string rows = rows_text(build_rows(state, 0));
    // The two rows are matched as one string, so they must also be neighbours and in the order of
    // the steps. With no console answer to show, a good step says "Done".
    EXPECT_NE(rows.find("gfx/models/a.dds | Done\nreload anim | Done\n"), std::string::npos)
        << rows;
    EXPECT_EQ(rows.find("Not run"), std::string::npos);
    EXPECT_EQ(report_lines(state.result)[0], "reloadtexture gfx/models/a.dds: ok");

    // Only the statuses of the steps change. The faulted flag of the run is not set, so "Not run"
    // has to come from the step's own status.
    state.result.results[0].status = kStepFaulted;
    state.result.results[1].status = kStepNotRun;
    rows = rows_text(build_rows(state, 0));
    EXPECT_NE(rows.find("reload anim | Not run\n"), std::string::npos) << rows;
}

TEST(WindowRows, TheButtonInPolishAndAnUnknownLanguageInEnglish) {
    WindowState state;
    state.session = SessionState::single_player;
    state.scan_finished = true;
    state.changed = changed_count(1);
    // Without a button the result is an empty row, so the comparisons below fail with a readable
    // message.
    const auto button = [&](const char* language) {
        for (const WindowRow& row : build_rows(state, trevn::i18n::language_index(language))) {
            if (row.kind == kButtonRow) return row;
        }
        return WindowRow{};
    };
    EXPECT_EQ(button("pl").text, "Przeładuj zmienione pliki");
    EXPECT_EQ(button("pl").id, kReloadButton);
    // This language has no column of its own. Its button is in English, and all its rows must
    // equal those of column 0.
    EXPECT_EQ(button("pt-BR").text, "Reload the changed files");
    EXPECT_EQ(rows_text(build_rows(state, trevn::i18n::language_index("pt-BR"))),
              rows_text(build_rows(state, 0)));
}

TEST(WindowRows, LongTextsAndLongListsStayWithinThePanelsLimits) {
    WindowState state;
    state.has_result = true;
    StepResult answer = step_result({4, "", 0, {}}, kStepOk);
    // The sign is three bytes long, so the 4095 bytes expected below are exactly 1365 whole
    // characters.
    for (int i = 0; i < 1667; ++i) answer.console_answer += "\xE2\x82\xAC";  // 5001 bytes
    state.result.results = {answer};
    const std::vector<WindowRow> rows = build_rows(state, 0);
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [](const WindowRow& r) { return r.text == "reload assets"; });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(row->value.size(), 4095u);
    EXPECT_TRUE(trevn::is_valid_utf8(row->value));

    // With 1100 steps there are more rows than the panel takes, and the list must stop at exactly
    // kMaxRows.
    state.result.results.assign(1100, step_result({3, "", 0, {}}, kStepOk));
    EXPECT_EQ(build_rows(state, 0).size(), kMaxRows);
}

TEST(WindowRows, CutUtf8KeepsWholeCharacters) {
    EXPECT_EQ(cut_utf8("abc", 3), "abc");
    EXPECT_EQ(cut_utf8("abcd", 3), "abc");
    // The second character takes bytes 2 and 3, so a limit of 2 would split it and it is dropped
    // whole. The four-byte character below likewise leaves nothing at a limit of 3, and stays
    // whole at 4.
    EXPECT_EQ(cut_utf8("a\xC3\xA9", 2), "a");
    EXPECT_EQ(cut_utf8("\xF0\x9F\x98\x80z", 3), "");
    EXPECT_EQ(cut_utf8("\xF0\x9F\x98\x80z", 4), "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace model_reload
