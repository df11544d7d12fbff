// The game double's options: the window and the back buffer take the screen sizes players have,
// 4K included, and a value an option cannot use (a size outside them, a number that is none) is
// refused before any frame, with why.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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
}

TEST(DoubleOptions, AValueThatIsNoneEndsTheStartWithWhy) {
    // A word, a sign, a unit, a fraction or trailing text is refused (read as atoi reads it,
    // "2min" would be 2 and "soon" 0): a mistyped bound must not silently shorten a wait.
    struct Case {
        const wchar_t* arguments;
        const char* said;
    };
    const std::vector<Case> cases = {
        // Past 4K, or smaller than the game allows.
        {L"--render --size 4096x2160", "--size 4096x2160: not a size from 640x480 to 3840x2160"},
        {L"--render --size 3840x2400", "--size 3840x2400: not a size from 640x480 to 3840x2160"},
        {L"--render --size 639x480", "--size 639x480: not a size from 640x480 to 3840x2160"},
        {L"--render --size 1280x800x2", "--size 1280x800x2: not a size from 640x480 to 3840x2160"},
        {L"--give-up-after soon",
         "--give-up-after soon: not a whole number of seconds from 0 to 86400"},
        {L"--give-up-after -5", "--give-up-after -5: not a whole number of seconds from 0 to 86400"},
        {L"--give-up-after 2min",
         "--give-up-after 2min: not a whole number of seconds from 0 to 86400"},
        {L"--give-up-after 1.5",
         "--give-up-after 1.5: not a whole number of seconds from 0 to 86400"},
        {L"--give-up-after 99999999999999999999",
         "--give-up-after 99999999999999999999: not a whole number of seconds from 0 to 86400"},
        {L"--give-up-after", "--give-up-after: no value (a whole number of seconds from 0 to 86400)"},
        {L"--frames 4O", "--frames 4O: not a number of frames from 0 to 1000000"},
        {L"--frames -1", "--frames -1: not a number of frames from 0 to 1000000"},
        {L"--frame-pause 5000", "--frame-pause 5000: not a pause in ms from 0 to 1000"},
        {L"--data-files 1e3", "--data-files 1e3: not a number of files from 0 to 100000"},
        {L"--bench 10k", "--bench 10k: not a number of frames from 1 to 1000000"},
        {L"--click 30=630,16O", "--click 30=630,16O: not a frame and a point"},
        {L"--click 3O=630,160", "--click 3O=630,160: not a frame and a point"},
        {L"--click 30=-5,160", "--click 30=-5,160: not a frame and a point"},
        {L"--keys 2.5=F12", "--keys 2.5=F12: not a frame and a chord"},
        {L"--keys 2=F12x", "--keys 2=F12x: not a frame and a chord"},
        {L"--shot 2s=shot.png", "--shot 2s=shot.png: not a frame and a file"},
        {L"--reset-at soon", "--reset-at soon: not a frame number from 1 to 1000000"},
        // Given last, with no value: the start ends as for a value that is none, not as if
        // the option had not been given.
        {L"--render --size", "--size: no value (a size from 640x480 to 3840x2160)"},
        {L"--keys", "--keys: no value (a frame and a chord)"},
        {L"--click", "--click: no value (a frame and a point)"},
        {L"--shot", "--shot: no value (a frame and a file)"},
        {L"--shot-when", "--shot-when: no value (a file to wait for and a file)"},
        {L"--mouse-when", "--mouse-when: no value (a file that asks for presses)"},
        {L"--script", "--script: no value (the name of a script)"},
        {L"--until", "--until: no value (a text of the loader's log to wait for)"},
        {L"--until-loaded", "--until-loaded: no value (a text of the loader's log to wait for)"},
        {L"--until-file", "--until-file: no value (a file to wait for)"},
    };
    // A few starts side by side: a refused start ends at once, one that takes the value plays
    // its frames. More at once only slow each other's Wine start on a busy machine.
    // The folders are made before any start, whose child could inherit a file being copied.
    constexpr size_t kAtOnce = 4;
    std::vector<std::unique_ptr<GameFolder>> games;
    for (size_t i = 0; i < cases.size(); ++i) {
        games.push_back(std::make_unique<GameFolder>(L"eu4.exe", false));
    }
    std::vector<RunResult> runs(cases.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> running;
    for (size_t worker = 0; worker < kAtOnce; ++worker) {
        running.emplace_back([&] {
            for (size_t i = next++; i < cases.size(); i = next++) {
                runs[i] = games[i]->run({}, std::wstring(L"--frames 3 ") + cases[i].arguments);
            }
        });
    }
    for (std::thread& thread : running) thread.join();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].said);
        const RunResult& run = runs[i];
        ASSERT_TRUE(run.finished) << run.output;
        EXPECT_EQ(run.exit_code, 2u) << run.output;
        EXPECT_NE(run.output.find(std::string("standin: ") + cases[i].said), std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("standin: frame 1 "), std::string::npos) << run.output;
    }
}

}  // namespace
}  // namespace trevn
