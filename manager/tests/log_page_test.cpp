#include <windows.h>

#include <gtest/gtest.h>

#include "core/base/text.h"
#include "manager/tests/app_fixture.h"
#include "ui/tests/imgui_harness.h"
#include "ui/tests/page_capture.h"
#include "ui/log_view.h"

namespace trevn::manager {
namespace {

using test::captured_frame;
using test::has;

constexpr const char* kLog =
    "[      1.0 ms] info  [trevn] started\n"
    "[      2.0 ms] WARN  [trevn] first warning\n"
    "[      3.0 ms] ERROR [trevn] an error\n"
    "[      4.0 ms] WARN  [sample] second warning\n"
    "a line without a level\n";

TEST(LogView, FiltersKeepLogOrder) {
    const std::vector<ui::LogLine> lines = ui::split_log_lines(kLog);
    struct Case {
        bool warnings, errors;
        std::vector<std::size_t> shown;
    };
    const Case cases[] = {
        {false, false, {0, 1, 2, 3, 4}},
        {true, false, {1, 3}},
        {false, true, {2}},
        {true, true, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui::visible_log_lines(lines, {c.warnings, c.errors}), c.shown)
            << c.warnings << c.errors;
    }
}

// A warning or an error brings the buttons up, info alone does not. A filter that is on keeps them
// in view even over an empty log, so that it can still be switched off.
TEST(LogView, FilterButtonsShowWhileThereIsSomethingToFilterOrAFilterIsOn) {
    const std::vector<ui::LogLine> levelled = ui::split_log_lines(kLog);
    const std::vector<ui::LogLine> plain = ui::split_log_lines("(trevn.log is empty or missing)\n");
    const std::vector<ui::LogLine> info = ui::split_log_lines("[      1.0 ms] info  [trevn] x\n");
    EXPECT_TRUE(ui::log_filters_shown(levelled, {}));
    EXPECT_FALSE(ui::log_filters_shown(plain, {}));
    EXPECT_FALSE(ui::log_filters_shown(info, {}));
    EXPECT_FALSE(ui::log_filters_shown({}, {}));
    EXPECT_TRUE(ui::log_filters_shown(info, {true, false}));
    EXPECT_TRUE(ui::log_filters_shown({}, {false, true}));
}

TEST(LogView, AWarningFilterDrawsOnlyTheWarningWithItsTriangle) {
    const std::string text =
        "[      2.0 ms] WARN  [trevn] the warning\n[      3.0 ms] ERROR [trevn] the error\n";
    const std::vector<ui::LogLine> lines = ui::split_log_lines(text);
    test::ImGuiHarness gui;
    ui::LogFilters filters{true, false};
    const auto draw = [&] {
        ImGui::Begin("log");
        ui::log_filter_buttons(lines, filters);
        ui::log_view("lines", lines, filters, false);
        ImGui::End();
    };
    gui.frame(draw);
    const std::string drawn = captured_frame(gui, draw);
    EXPECT_TRUE(has(drawn, "the warning")) << drawn;
    EXPECT_FALSE(has(drawn, "the error")) << drawn;
    // The counts are of the whole log, so the error is counted although the filter hides it.
    EXPECT_TRUE(has(drawn, "Warnings (1)")) << drawn;
    EXPECT_TRUE(has(drawn, "Errors (1)")) << drawn;
    const auto views = test::ImGuiHarness::children("lines");
    ASSERT_EQ(views.size(), 1u);
    // Only the list's child window is searched, so colours drawn by the filter buttons in the
    // parent window cannot affect the result.
    EXPECT_TRUE(test::ImGuiHarness::draws_colour(views[0], test::status_icon_colour(2)));
    EXPECT_FALSE(test::ImGuiHarness::draws_colour(views[0], test::status_icon_colour(3)));
}

class LogPage : public test::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        folder = game_folder(L"game");
        neighbours().copy_to_clipboard = [this](HWND, std::string_view text) {
            copied.emplace_back(text);
            return clipboard_works;
        };
        neighbours().explore_folder = [](const std::filesystem::path&) {};
        neighbours().open_https_link = [](std::string_view) {};
    }

    std::unique_ptr<ManagerApp> page_app() { return app_on_page(folder, "Log"); }

    std::wstring folder;
    std::vector<std::string> copied;
    bool clipboard_works = true;
    test::ImGuiHarness gui{1040.0f, 1400.0f};
};

// log_source_selected and press_log_source take true for the previous log and false for the
// current one.
TEST_F(LogPage, ReadsEitherStartAndSaysWhenALogIsMissing) {
    temp.write(L"game/trevn/trevn.log", kLog);
    const auto app = page_app();
    std::string drawn = captured_frame(gui, [&] { app->draw_frame(); });
    EXPECT_EQ(app->log_text, kLog);
    EXPECT_TRUE(has(drawn, "first warning")) << drawn;
    EXPECT_TRUE(has(drawn, "Warnings (2)")) << drawn;
    EXPECT_TRUE(app->log_source_selected(false));

    app->press_log_source(true);
    // The placeholder takes the place of the log in log_text and is split and filtered like one.
    // It has no level, so the filter buttons go away with it.
    EXPECT_EQ(app->log_text,
              "(trevn.prev.log is empty or missing: Trevn writes it when the game starts)");
    drawn = captured_frame(gui, [&] { app->draw_frame(); });
    EXPECT_FALSE(has(drawn, "Warnings (")) << drawn;
    EXPECT_TRUE(has(drawn, "trevn.prev.log is empty or missing")) << drawn;

    // With a filter on, the placeholder has no level and is not shown; the buttons stay.
    app->log_filters.warnings_only = true;
    drawn = captured_frame(gui, [&] { app->draw_frame(); });
    EXPECT_FALSE(has(drawn, "trevn.prev.log is empty or missing")) << drawn;
    EXPECT_TRUE(has(drawn, "Warnings (0)")) << drawn;
}

// Runs once with a clipboard that takes the text and once with one that refuses it. The report is
// shown in both cases, and neither source counts as selected until press_log_source reads a file
// again.
TEST_F(LogPage, AReportReplacesTheViewUntilALogIsReadAgain) {
    temp.write(L"game/trevn/trevn.log", kLog);
    for (const bool works : {true, false}) {
        clipboard_works = works;
        const auto app = page_app();
        gui.frame([&] { app->draw_frame(); });
        app->copy_problem_report();
        EXPECT_TRUE(app->log_shows_report);
        EXPECT_EQ(app->report_copied, works);
        EXPECT_EQ(app->log_text.rfind("### Trevn problem report", 0), 0u);
        ASSERT_FALSE(copied.empty());
        EXPECT_EQ(copied.back(), app->log_text);
        EXPECT_FALSE(app->log_source_selected(false));
        EXPECT_FALSE(app->log_source_selected(true));
        const std::string drawn = captured_frame(gui, [&] { app->draw_frame(); });
        EXPECT_EQ(has(drawn, "The report is in the clipboard. Nothing is uploaded."), works);
        EXPECT_EQ(has(drawn, "The clipboard could not be opened."), !works);
        EXPECT_TRUE(has(drawn, "Open a Trevn issue")) << drawn;

        app->press_log_source(false);
        EXPECT_FALSE(app->log_shows_report);
        EXPECT_EQ(app->log_text, kLog);
        EXPECT_TRUE(app->log_source_selected(false));
    }
}

// The log is the loader's, but any bytes may stand in the file: they are read and drawn.
TEST_F(LogPage, AnyBytesInTheLog) {
    // A fixed seed and wrapping unsigned arithmetic give the same bytes in every run, so a failure
    // can be repeated.
    std::uint32_t seed = 99;
    std::string bytes;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const char c = static_cast<char>(seed >> 24);
        // About one step in 17 starts a new warning line, some 1,200 of the 20,000; the others add
        // a single byte of any value.
        bytes += (seed >> 8) % 17 == 0 ? std::string("\n[ 1.0 ms] WARN  ") : std::string(1, c);
    }
    temp.write(L"game/trevn/trevn.log", bytes);
    const auto app = page_app();
    app->log_filters = {true, true};
    gui.frames(2, [&] { app->draw_frame(); });
    app->log_filters = {};
    gui.frames(2, [&] { app->draw_frame(); });
    EXPECT_EQ(app->log_text, bytes);
    EXPECT_FALSE(app->log_lines.empty());
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // old_ stays empty when there was no value to keep, and the destructor then removes the
    // variable. An empty new value also removes it instead of setting an empty text.
    ScopedEnv(const wchar_t* name, const std::wstring& value) : name_(name) {
        wchar_t old[1024];
        const DWORD length = GetEnvironmentVariableW(name, old, 1024);
        if (length > 0 && length < 1024) old_ = std::wstring(old, length);
        SetEnvironmentVariableW(name, value.empty() ? nullptr : value.c_str());
    }
    ~ScopedEnv() { SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name has to outlive the object; the tests pass literals.
    const wchar_t* name_;
    std::optional<std::wstring> old_;
};

TEST_F(LogPage, ReportFacts) {
    const std::filesystem::path user = temp / L"Documents Of The Player";
    const std::filesystem::path profile = temp / L"Profile Folder Long Name";
    std::filesystem::create_directories(user);
    std::filesystem::create_directories(profile);
    ScopedEnv profile_env(L"USERPROFILE", profile.wstring());
    ScopedEnv name_env(L"USERNAME", L"Ferdinand");
    neighbours().diagnose_installation = [user](const std::filesystem::path&,
                                                const std::filesystem::path&,
                                                const std::optional<BuildLookup>&) {
        Diagnosis diagnosis;
        diagnosis.user_folder_text = utf8_from_wide(user.wstring());
        return diagnosis;
    };
    temp.write(L"game/trevn/trevn.log", kLog);
    temp.write(L"game/trevn/crashes/2026-06-01_10-00-00.json", "{\n  \"time\": \"old\"\n}\n");
    temp.write(L"game/trevn/crashes/2026-06-02_10-00-00.json", "{\n  \"time\": \"new\"\n}\n");
    // The game folder stands twice among the four, which shows that repeated entries are counted:
    // steam_folder_count is 4, not 3.
    steam_folders = {temp / L"elsewhere", std::filesystem::path(folder),
                     std::filesystem::path(folder), temp / L"other"};
    gog_folder = std::filesystem::path(folder);
    const auto app = page_app();
    app->running_elsewhere = {L"D:\\x", L"D:\\y"};
    app->trevn_missed = true;

    const ProblemReportFacts facts = app->problem_report_facts();
    EXPECT_EQ(facts.manager_version, "1.27.0");
    ASSERT_TRUE(facts.install_state);
    EXPECT_EQ(facts.exe_sha256, "00FF");
    EXPECT_EQ(facts.build, "eu4-1.37.5-steam-win64");
    // The facts hold a pointer into the app's snapshot and no copy, so it may be used only while
    // that snapshot lives.
    EXPECT_EQ(facts.diagnosis, &*app->snapshot->diagnosis);
    ASSERT_TRUE(facts.newest_crash);
    EXPECT_EQ(facts.newest_crash->name, app->snapshot->crash_reports.front());
    EXPECT_EQ(facts.log_name, "trevn.log");
    EXPECT_EQ(facts.log_tail, kLog);
    EXPECT_EQ(facts.steam_folder_count, 4u);
    EXPECT_TRUE(facts.gog_found);
    EXPECT_TRUE(facts.steam_index_known);
    EXPECT_EQ(facts.steam_index, 2u);
    EXPECT_TRUE(facts.gog_is_this);
    EXPECT_EQ(facts.running_elsewhere, 2u);
    EXPECT_TRUE(facts.ran_without_log);
    EXPECT_EQ(facts.user_name, "Ferdinand");

    // Each folder gives one entry per spelling, two where Windows has a separate short form, so
    // the expected list is built with folder_spellings. The order counts too: game folder, EU4
    // user folder, then profile folder.
    std::vector<std::pair<std::filesystem::path, std::string>> expected;
    for (const auto& [path, placeholder] :
         {std::pair<std::filesystem::path, std::string>{folder, "<game>"},
          {user, "<eu4 user folder>"},
          {profile, "<user folder>"}}) {
        for (const auto& form : folder_spellings(path)) expected.emplace_back(form, placeholder);
    }
    std::vector<std::pair<std::filesystem::path, std::string>> given;
    for (const PathPlaceholder& entry : facts.path_placeholders) {
        given.emplace_back(entry.path, entry.placeholder);
    }
    EXPECT_EQ(given, expected);
}

TEST_F(LogPage, ReportFactsWithoutAUserFolderOrProfileVariable) {
    ScopedEnv profile_env(L"USERPROFILE", L"");
    ScopedEnv name_env(L"USERNAME", L"");
    const auto app = page_app();
    const ProblemReportFacts facts = app->problem_report_facts();
    EXPECT_EQ(facts.diagnosis, nullptr);
    EXPECT_FALSE(facts.newest_crash);
    EXPECT_FALSE(facts.steam_index_known);
    EXPECT_FALSE(facts.gog_is_this);
    EXPECT_EQ(facts.user_name, "");
    std::vector<std::string> placeholders;
    for (const auto& [path, placeholder] : facts.path_placeholders) {
        // A folder may have one or two spellings depending on the volume, so neighbouring repeats
        // are merged: game, game, user folder becomes game, user folder.
        if (placeholders.empty() || placeholders.back() != placeholder) {
            placeholders.push_back(placeholder);
        }
        EXPECT_FALSE(path.empty());
    }
    // The profile folder comes from Windows when the variable is empty.
    EXPECT_EQ(placeholders, (std::vector<std::string>{"<game>", "<user folder>"}));
}

TEST(FolderSpellings, LongAndShortForms) {
    test::TempFolder temp;
    const std::filesystem::path folder = temp / L"A Folder With A Long Name";
    std::filesystem::create_directories(folder);
    const std::vector<std::filesystem::path> forms = folder_spellings(folder);
    ASSERT_FALSE(forms.empty());
    EXPECT_EQ(forms.front(), folder);
    wchar_t short_form[MAX_PATH];
    // On success the length leaves out the terminator; 0 means failure. On a volume without short
    // names the path can come back unchanged, and then one form is expected.
    const DWORD length = GetShortPathNameW(folder.c_str(), short_form, MAX_PATH);
    if (length == 0 || std::wstring(short_form, length) == folder.wstring()) {
        EXPECT_EQ(forms.size(), 1u);
    } else {
        ASSERT_EQ(forms.size(), 2u);
        EXPECT_EQ(forms[1].wstring(), std::wstring(short_form, length));
        // Given with its own name in the short form, the folder still comes back in both. The
        // folders above it stay long: a short name under Wine is the name's first 4 letters and
        // a 3-character hash, so that of this test's temporary folder may also be that of
        // another test's folder beside it in the shared temporary folder, which Wine may find
        // first (a short form of the whole path would then lead into that other folder).
        EXPECT_EQ(folder_spellings(temp / forms[1].filename()), forms);
    }
    // A folder that does not exist is kept as given; nothing is made of an empty path.
    EXPECT_EQ(folder_spellings(temp / L"missing"),
              std::vector<std::filesystem::path>{temp / L"missing"});
    EXPECT_TRUE(folder_spellings({}).empty());
}

}  // namespace
}  // namespace trevn::manager
