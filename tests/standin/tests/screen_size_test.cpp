// The game double's --size: the window and the back buffer take the screen sizes players have,
// 4K included, and a size outside them is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/text.h"
#include "loader/tests/test_support.h"

namespace trevn {
namespace {

using test::GameFolder;
using test::RunResult;

// The width and height a PNG file's header gives; 0 0 when it is no PNG.
std::pair<unsigned, unsigned> png_size(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char header[24] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header) || header[1] != 'P' ||
        header[2] != 'N' || header[3] != 'G') {
        return {0, 0};
    }
    const auto number = [&](int at) {
        return (unsigned{header[at]} << 24) | (unsigned{header[at + 1]} << 16) |
               (unsigned{header[at + 2]} << 8) | unsigned{header[at + 3]};
    };
    return {number(16), number(20)};
}

TEST(ScreenSize, TheDoubleTakesTheScreensPlayersHave) {
    struct Case {
        const char* size;
        unsigned width;
        unsigned height;
    };
    for (const Case& c : {Case{"2560x1440", 2560, 1440}, Case{"3440x1440", 3440, 1440},
                          Case{"3840x2160", 3840, 2160}}) {
        SCOPED_TRACE(c.size);
        GameFolder game;
        const std::filesystem::path shot = game.temp.path / L"shot.png";
        const RunResult run = game.run({}, L"--frames 3 --render --size " +
                                               wide_from_utf8(c.size) + L" --shot 2=\"" +
                                               shot.wstring() + L"\"");
        ASSERT_TRUE(run.finished) << run.output;
        EXPECT_EQ(run.exit_code, 0u) << run.output;
        EXPECT_NE(run.output.find("standin: window: " + std::to_string(c.width) + " x " +
                                  std::to_string(c.height)),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(png_size(shot), std::make_pair(c.width, c.height)) << run.output;
    }
    // Past 4K, or smaller than the game allows.
    for (const char* size : {"4096x2160", "3840x2400", "639x480"}) {
        SCOPED_TRACE(size);
        GameFolder game;
        const RunResult run =
            game.run({}, L"--frames 3 --render --size " + wide_from_utf8(size));
        ASSERT_TRUE(run.finished) << run.output;
        EXPECT_EQ(run.exit_code, 2u) << run.output;
        EXPECT_NE(run.output.find("not a size from 640x480 to 3840x2160"), std::string::npos)
            << run.output;
    }
}

}  // namespace
}  // namespace trevn
