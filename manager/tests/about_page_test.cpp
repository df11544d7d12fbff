/*
 * Draws the About page of a ManagerApp whose outside calls are faked, and checks the text that
 * each release check state puts on screen. The tests set release, release_task and catalog_task
 * directly, then call a method or capture a frame and search its text. A promise held by the test
 * stands for a running task.
 */
#include <gtest/gtest.h>

#include <future>

#include "core/formats/files.h"
#include "manager/tests/app_fixture.h"
#include "ui/tests/imgui_harness.h"
#include "ui/tests/page_capture.h"

namespace trevn::manager {
namespace {

using test::captured_frame;
using test::has;

class AboutPage : public test::AppTest {
protected:
    std::unique_ptr<ManagerApp> page_app() { return app_on_page(game_folder(L"game"), "About"); }
    test::ImGuiHarness gui{1040.0f, 1200.0f};
};

TEST_F(AboutPage, TickingWhileAFetchRunsSavesTheAnswerAndStartsNoSecondCheck) {
    const auto app = page_app();
    std::promise<CatalogFetch> never;
    // The promise has no value yet, so the fetch counts as running when the answer arrives; the
    // answer must still be saved.
    app->catalog_task = never.get_future();
    app->answer_release_question(true);
    EXPECT_FALSE(app->release_task.valid());
    std::string saved;
    ASSERT_TRUE(read_text_file(settings_file(), saved));
    const ManagerSettings read = load_manager_settings(settings_file());
    EXPECT_TRUE(read.check_releases) << saved;
    EXPECT_TRUE(read.asked_releases) << saved;
    // Answered and emptied by hand, so that app holds no future of this promise when the test
    // ends.
    never.set_value({});
    app->catalog_task = {};
}

TEST_F(AboutPage, ReleaseCheckStates) {
    const auto app = page_app();
    struct Case {
        std::optional<net::ReleaseCheck> release;
        std::vector<std::string> shown;
    };
    const std::string page = "https://github.com/brinmoor/trevn/releases/tag/";
    const Case cases[] = {
        {std::nullopt, {}},
        {net::ReleaseCheck{net::Release{"v1.28.0", page + "v1.28.0"}, "", ""},
         {"Trevn v1.28.0 is available.", "Open its page"}},
        {net::ReleaseCheck{net::Release{"1.27.0", page + "1.27.0"}, "", ""},
         {"You have the latest release (1.27.0)."}},
        {net::ReleaseCheck{net::Release{"v1.26.0", page + "v1.26.0"}, "", ""},
         {"You have the latest release (v1.26.0)."}},
        {net::ReleaseCheck{std::nullopt, "cannot reach api.github.com (error 12029)", ""},
         {"cannot reach api.github.com (error 12029)"}},
    };
    for (const Case& c : cases) {
        app->release = c.release;
        const std::string drawn = captured_frame(gui, [&] { app->draw_frame(); });
        for (const std::string& part : c.shown) EXPECT_TRUE(has(drawn, part)) << drawn;
        if (c.shown.empty()) {
            for (const char* part : {"is available", "latest release", "cannot reach"}) {
                EXPECT_FALSE(has(drawn, part)) << drawn;
            }
        }
        // Two strings are expected just for v1.28.0, which is newer than 1.27.0. The other cases
        // have one or none and must not raise the notice.
        EXPECT_EQ(!test::ImGuiHarness::notices("release").empty(), c.shown.size() == 2) << drawn;
        EXPECT_TRUE(has(drawn, "Trevn Manager 1.27.0 installs Trevn 1.27.0")) << drawn;
        EXPECT_TRUE(has(drawn, "Noto Sans CJK")) << drawn;
    }

    std::promise<net::ReleaseCheck> running;
    app->release_task = running.get_future();
    // The waiting text must appear even though the loop left the error of its last case in
    // release.
    EXPECT_TRUE(has(captured_frame(gui, [&] { app->draw_frame(); }), "asking GitHub..."));
    running.set_value({});
    app->release_task = {};
}

}  // namespace
}  // namespace trevn::manager
