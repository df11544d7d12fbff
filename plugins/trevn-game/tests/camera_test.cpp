/*
 * Exercises the camera API's pan and read against a fake game: blocks of plain memory hold the
 * session, camera and settings values, and the plugin's layout table is filled with the offsets
 * where the fixture put them. A test opens an OpenGate, calls through the API and looks at what
 * fake_pan appended to g_pans. The plugin object and g_pans are global, so SetUp resets both
 * before it fills the layout. Refusals, a faulting pan function and short read records are covered
 * too.
 */
#include "camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fake_game_host.h"
#include "game_plugin.h"
#include "synthetic_game.h"
#include "synthetic_world.h"

namespace trevn_game {
namespace {

using testing::Block;
using testing::FakeGameHost;
using testing::OpenGate;
using testing::SyntheticGame;

// One recorded pan call. The two floats are copied out because the array behind the pointer need
// not outlive the call.
struct Pan {
    float x, y, frame_time;
    bool keys;
};
std::vector<Pan> g_pans;

void fake_pan(void*, const float* pan, float frame_time, bool keys) {
    g_pans.push_back({pan[0], pan[1], frame_time, keys});
}

// Raises a real access violation, which the plugin's guard has to catch; volatile keeps the
// compiler from dropping the write.
void faulting_pan(void*, const float*, float, bool) {
    *static_cast<volatile int*>(nullptr) = 1;
}

class Camera : public ::testing::Test {
protected:
    FakeGameHost host;
    SyntheticGame game;
    Block camera{0x40};
    Block settings{0x20};
    // The layout holds the address of this variable, not of the settings block, so a test can
    // write 0 here to take the settings away.
    uintptr_t settings_global = 0;
    const TrevnGameCameraApi& api = camera_api();

    void SetUp() override {
        // A fault remembered from an earlier test would otherwise make pan refuse in this one.
        reset_game_plugin();
        g_pans.clear();
        game.enter_session(43808760);
        game.session.put(0x5F0, camera.address());
        // 0.05 lies above the cap of 0.03 set below, so the pan function must receive 0.03.
        game.session.put(0x5F8, 0.05f);
        camera.put(0x10, 1.0f);
        camera.put(0x14, 2.0f);
        camera.put(0x18, 3.0f);
        camera.put(0x20, 4.0f);
        camera.put(0x34, 2400.0f);  // twice the divisor: zoom factor 2
        settings.put(0x10, 1.5f);
        settings_global = settings.address();
        GamePlugin& plugin = game_plugin();
        plugin.layout = game.layout;
        CameraLayout& layout = plugin.camera;
        layout.camera = 0x5F0;
        layout.frame_time = 0x5F8;
        layout.position = 0x10;
        layout.look_at = 0x20;
        layout.locked = 0x30;
        layout.height = 0x34;
        layout.settings = reinterpret_cast<uintptr_t>(&settings_global);
        layout.scroll_speed = 0x10;
        layout.divisor = 1200;
        layout.lower = 0.25f;
        layout.upper = 3;
        layout.factor = 100;
        layout.cap = 0.03f;
        layout.pan = fake_pan;
    }
};

TEST_F(Camera, PanSpeedFollowsZoomScrollSpeedAndTheCappedFrameTime) {
    OpenGate gate;
    ASSERT_EQ(api.pan(1, 0), TREVN_OK);
    ASSERT_EQ(api.pan(2, 0), TREVN_OK);     // a direction longer than 1 is cut to 1
    ASSERT_EQ(api.pan(0.5f, 0), TREVN_OK);  // a shorter one is slower
    ASSERT_EQ(api.pan(0, 0), TREVN_OK);     // nothing to do
    // Four calls leave three records, as the zero direction is not passed on. A full-length
    // direction gives 100 * 1.5 * 2 = 300, half a length gives 150.
    ASSERT_EQ(g_pans.size(), 3u);
    EXPECT_FLOAT_EQ(g_pans[0].x, 100 * 1.5f * 2);
    EXPECT_FLOAT_EQ(g_pans[0].y, 0);
    EXPECT_FLOAT_EQ(g_pans[0].frame_time, 0.03f);
    EXPECT_TRUE(g_pans[0].keys);
    EXPECT_FLOAT_EQ(g_pans[1].x, g_pans[0].x);
    EXPECT_FLOAT_EQ(g_pans[2].x, g_pans[0].x / 2);

    // The zoom factor stays within its bounds.
    camera.put(0x34, 12000.0f);
    // 12000 / 1200 is 10, held to the upper bound 3, so y is -450. Further down 1 / 1200 is raised
    // to 0.25, which gives 37.5.
    ASSERT_EQ(api.pan(0, -1), TREVN_OK);
    EXPECT_FLOAT_EQ(g_pans.back().y, -100 * 1.5f * 3);
    camera.put(0x34, 1.0f);
    ASSERT_EQ(api.pan(0, 1), TREVN_OK);
    EXPECT_FLOAT_EQ(g_pans.back().y, 100 * 1.5f * 0.25f);
}

// Directions far beyond 1, up to the largest finite float, are cut to length 1 and keep
// where they point.
TEST_F(Camera, AVeryLargeDirectionKeepsItsWay) {
    OpenGate gate;
    const float full = 100 * 1.5f * 2;
    const float most = std::numeric_limits<float>::max();
    struct Case {
        float x, y;
        float expected_x, expected_y;
    };
    // Squaring these values overflows a float (1e20 squared is 1e40, the limit is about 3.4e38),
    // so a plain float length would be infinite. The last case is a 3-4-5 triangle: its length is
    // 5e30, hence -0.6 and 0.8 of 300.
    const Case cases[] = {
        {1e20f, 0, full, 0},
        {0, -most, 0, -full},
        {most, most, full * std::sqrt(0.5f), full * std::sqrt(0.5f)},
        {-3e30f, 4e30f, -full * 0.6f, full * 0.8f},
    };
    for (const Case& c : cases) {
        g_pans.clear();
        ASSERT_EQ(api.pan(c.x, c.y), TREVN_OK) << c.x << ", " << c.y;
        ASSERT_EQ(g_pans.size(), 1u);
        EXPECT_NEAR(g_pans[0].x, c.expected_x, 1e-3f) << c.x << ", " << c.y;
        EXPECT_NEAR(g_pans[0].y, c.expected_y, 1e-3f) << c.x << ", " << c.y;
    }
}

TEST_F(Camera, PanAnswersItsRefusals) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(api.pan(1, 0), TREVN_ERROR_WRONG_PHASE);  // outside the frame work
    OpenGate gate;
    EXPECT_EQ(api.pan(nan, 0), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(api.pan(0, inf), TREVN_ERROR_INVALID_ARGUMENT);
    // A set locked byte refuses the pan even though the gate is open.
    camera.put<uint8_t>(0x30, 1);
    EXPECT_EQ(api.pan(1, 0), TREVN_ERROR_WRONG_PHASE);
    camera.put<uint8_t>(0x30, 0);
    settings_global = 0;  // no settings object: the speed is not a number
    EXPECT_EQ(api.pan(1, 0), TREVN_ERROR_INTERNAL);
    settings_global = settings.address();
    game.session.put<uintptr_t>(0x5F0, 0);
    EXPECT_EQ(api.pan(1, 0), TREVN_ERROR_WRONG_PHASE);
    EXPECT_TRUE(g_pans.empty());
}

TEST_F(Camera, AFaultingPanFunctionIsLoggedOnceAndNotCalledAgain) {
    OpenGate gate;
    game_plugin().camera.pan = faulting_pan;
    EXPECT_EQ(api.pan(1, 0), TREVN_ERROR_INTERNAL);
    // Putting a working function back changes nothing: the fault is remembered apart from the
    // pointer, so the second call answers the same and adds no log line.
    game_plugin().camera.pan = fake_pan;
    EXPECT_EQ(api.pan(1, 0), TREVN_ERROR_INTERNAL);
    EXPECT_TRUE(g_pans.empty());
    EXPECT_EQ(host.lines(), (std::vector<std::string>{
                                "WARN  the game's camera pan function raised an access violation; "
                                "trevn-game.camera's pan answers 10 from now on (logged once)"}));
}

TEST_F(Camera, ReadCopiesAtMostTheCallersSize) {
    TrevnGameCamera record{};
    record.size = 16;
    EXPECT_EQ(api.read(&record), TREVN_ERROR_WRONG_PHASE);
    OpenGate gate;
    EXPECT_EQ(api.read(nullptr), TREVN_ERROR_INVALID_ARGUMENT);
    // 16 bytes hold size (4) and the three position floats (12), the least that read accepts. 29
    // adds the 12 bytes of look_at and the single locked byte.
    record.size = 15;
    EXPECT_EQ(api.read(&record), TREVN_ERROR_INVALID_ARGUMENT);
    camera.put<uint8_t>(0x30, 1);
    std::memset(&record, 0x7F, sizeof record);
    // The fill overwrote size as well, so it has to be set again.
    record.size = 16;
    ASSERT_EQ(api.read(&record), TREVN_OK);
    EXPECT_EQ(record.size, 16u);
    EXPECT_FLOAT_EQ(record.position[2], 3.0f);
    EXPECT_EQ(record.locked, 0x7F);  // past the caller's 16 bytes
    record.size = 29;
    ASSERT_EQ(api.read(&record), TREVN_OK);
    EXPECT_FLOAT_EQ(record.look_at[0], 4.0f);
    EXPECT_EQ(record.locked, 1);
}

}  // namespace
}  // namespace trevn_game
