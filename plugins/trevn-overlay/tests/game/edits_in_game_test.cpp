// The player's edits in the overlay's panel, in the game double under Wine, while another program
// holds the file a save writes: clicks go to the double's window where the edits probe (a copy of
// the overlay that writes, frame by frame, where its texts stand and what the detail's switch
// shows) says the controls are, and the test reads back the probe's frames, the loader's log and
// the player's files.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/base/unique_handle.h"
#include "driven_start.h"
#include "loader/tests/test_support.h"

namespace trevn {
namespace {

using namespace in_game;

// A place the probe found a text at.
struct Place {
    float x = 0, y = 0, w = 0, h = 0;
    float middle_x() const { return x + w / 2.0f; }
    float middle_y() const { return y + h / 2.0f; }
};

// One frame as the probe wrote it.
struct ProbeFrame {
    int frame = 0;
    float mouse_x = 0, mouse_y = 0;
    bool down = false;
    std::string hovered;
    float fh = 0, inner = 0;
    std::size_t saves = 0;     // the player's saves asked for and not reported yet
    std::string switch_shows;  // "on", "off" or "-"
    float switch_x = 0, switch_y = 0;
    std::vector<std::optional<Place>> texts;
    std::string message;  // "-", "2 whole", "1 cut"
};

std::optional<ProbeFrame> parse_frame(const std::string& line) {
    std::istringstream in(line);
    ProbeFrame f;
    std::string word;
    int down = 0;
    in >> word >> f.frame >> word >> f.mouse_x >> f.mouse_y >> down >> word >> f.hovered >> word >>
        f.fh >> word >> f.inner >> word >> f.saves >> word >> f.switch_shows;
    if (!in || word != "switch") return std::nullopt;
    f.down = down != 0;
    if (f.switch_shows != "-") in >> f.switch_x >> f.switch_y;
    for (;;) {
        if (!(in >> word) || word != "|") return std::nullopt;
        std::string first;
        in >> first;
        if (first == "message") {
            std::getline(in, f.message);
            f.message.erase(0, f.message.find_first_not_of(' '));
            return f;
        }
        if (first == "-") {
            f.texts.emplace_back();
            continue;
        }
        Place place;
        place.x = std::stof(first);
        in >> place.y >> place.w >> place.h;
        f.texts.push_back(place);
    }
}

// The frames the probe has written whole so far.
std::vector<ProbeFrame> probe_frames(const std::filesystem::path& file) {
    std::vector<ProbeFrame> frames;
    std::string text;
    if (!test::read_written_file(file, text)) return frames;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) break;
        if (auto frame = parse_frame(text.substr(start, end - start))) frames.push_back(*frame);
        start = end + 1;
    }
    return frames;
}

// Where the mouse is in a frame: at a point the test pressed (the press rounds it).
bool mouse_at(const ProbeFrame& frame, float x, float y) {
    return std::abs(frame.mouse_x - std::round(x)) < 1.5f &&
           std::abs(frame.mouse_y - std::round(y)) < 1.5f;
}

// The frames from index `from` on in which the left button went up (`down` false) or down
// (true) with the mouse at a point: their indices.
std::vector<std::size_t> button_at(const std::vector<ProbeFrame>& frames, std::size_t from, float x,
                                   float y, bool down) {
    std::vector<std::size_t> found;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < frames.size(); ++i) {
        if (frames[i - 1].down != down && frames[i].down == down && mouse_at(frames[i], x, y)) {
            found.push_back(i);
        }
    }
    return found;
}

// Whether the text stands where it stood in the three frames before this one.
bool steady_text(const std::vector<ProbeFrame>& frames, const ProbeFrame& frame, std::size_t text) {
    const auto at = std::find_if(frames.begin(), frames.end(),
                                 [&](const ProbeFrame& f) { return f.frame == frame.frame; });
    if (at == frames.end() || at - frames.begin() < 3) return false;
    for (auto f = at - 3; f <= at; ++f) {
        if (f->texts.size() <= text || !f->texts[text]) return false;
        if (f->texts[text]->x != at->texts[text]->x || f->texts[text]->y != at->texts[text]->y) {
            return false;
        }
    }
    return true;
}

// The frames [from, to) as lines, for a failure's message.
std::string frames_text(const std::vector<ProbeFrame>& frames, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to && i < frames.size(); ++i) {
        const ProbeFrame& f = frames[i];
        text += "frame " + std::to_string(f.frame) + " mouse " + std::to_string(f.mouse_x) + "," +
                std::to_string(f.mouse_y) + (f.down ? " down" : " up") + " hovered " + f.hovered +
                " switch " + f.switch_shows + " message " + f.message + "\n";
    }
    return text;
}

std::string press_at(float x, float y) {
    return "press " + std::to_string(std::lround(x)) + "," + std::to_string(std::lround(y)) +
           " 1\n";
}

// A file another program holds open without letting others read it: a reader of the file
// fails with a sharing violation (error 32), as it does beside an editor that locks its files.
class HeldExclusively {
public:
    explicit HeldExclusively(const std::filesystem::path& path)
        : handle_(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    bool held() const { return handle_.valid(); }

private:
    UniqueHandle handle_;
};

// Every file below a folder whose name ends in ".trevn-new": a write the process's end cut off.
std::vector<std::string> new_copies_left(const std::filesystem::path& folder) {
    std::vector<std::string> left;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::wstring name = it->path().filename().wstring();
        if (name.size() >= 10 && name.ends_with(L".trevn-new")) {
            left.push_back(utf8_from_wide(it->path().wstring()));
        }
    }
    return left;
}

class EditsInGame : public ::testing::Test {
protected:
    EditsInGame() {
        test::add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_OVERLAY_EDITS_PLUGIN)));
        overlay_settings("");
    }

    // The overlay's own values: no release check (it would ask GitHub or the player), and more.
    void overlay_settings(const std::string& more) const {
        test::write_file(game.trevn() / L"data" / L"trevn-overlay" / L"settings.toml",
                         "release_check = \"off\"\n" + more);
    }

    // The environment of a start whose probe reports these texts.
    std::vector<std::wstring> probe_environment(const std::vector<std::string>& texts) const {
        std::string joined;
        for (const std::string& text : texts) joined += (joined.empty() ? "" : "|") + text;
        return {L"TREVN_EDITS_PROBE_FILE=" + probe_file.wstring(),
                L"TREVN_EDITS_PROBE_TEXTS=" + wide_from_utf8(joined)};
    }

    // Waits for a frame, among those from index `from` on, that `shows` accepts; its index.
    std::optional<std::size_t> frame_when(const DrivenStart& driven, const char* what,
                                          const std::function<bool(const ProbeFrame&)>& shows,
                                          std::size_t from = 0) {
        std::optional<std::size_t> found;
        const auto look = [&] {
            const std::vector<ProbeFrame> frames = probe_frames(probe_file);
            for (std::size_t i = from; i < frames.size(); ++i) {
                if (shows(frames[i])) {
                    found = i;
                    return true;
                }
            }
            return false;
        };
        test::wait_until([&] { return look() || driven.ended(); });
        if (!found) look();
        if (!found) ADD_FAILURE() << "no frame of the probe showed " << what;
        return found;
    }

    std::size_t frames_so_far() const { return probe_frames(probe_file).size(); }

    // The panel open and the row of this name selected, its detail's switch showing.
    std::optional<ProbeFrame> open_and_select(DrivenStart& driven, std::size_t name_text) {
        driven.send("keys Ctrl+Shift+F12\n");
        const auto listed = frame_when(driven, "the plugin's row in the list",
                                       [&](const ProbeFrame& f) {
                                           return f.texts.size() > name_text &&
                                                  f.texts[name_text].has_value();
                                       });
        if (!listed) return std::nullopt;
        const Place row = *probe_frames(probe_file)[*listed].texts[name_text];
        const std::size_t before = frames_so_far();
        driven.send(press_at(row.middle_x(), row.middle_y()));
        // The frames after the click until the detail's switch shows.
        const auto selected = frame_when(
            driven, "the detail's switch after the click",
            [&](const ProbeFrame& f) {
                const std::vector<ProbeFrame> frames = probe_frames(probe_file);
                const auto ups = button_at(frames, before, row.middle_x(), row.middle_y(), false);
                return !ups.empty() && f.frame > frames[ups[0]].frame && f.switch_shows != "-";
            },
            before);
        if (!selected) return std::nullopt;
        return probe_frames(probe_file)[*selected];
    }

    bool logged(const std::string& part) const {
        return count_with(test::source_lines(game.log(), "trevn"), part) > 0;
    }

    GameFolder game;
    const std::filesystem::path probe_file = game.temp.path / L"edits-probe.txt";
};

// trevn.toml held (read shared, delete not) while the player clicks a plugin's switch twice, a
// few frames apart: the frame after each click shows what it asked, and trevn.toml ends with the
// later choice once the file is let go. The second click's save takes the place of the first's
// when that one has not begun yet (on a busy machine the saving thread starts late), and then
// nothing is written: the switch was on and stays on.
TEST_F(EditsInGame, ASwitchClickedTwiceWhileTrevnTomlIsHeldShowsEachClickAndKeepsTheLater) {
    test::add_fixture(game, "fixture-early");
    const std::filesystem::path toml = game.trevn() / L"trevn.toml";
    test::write_file(toml, "enabled = true\n");
    DrivenStart driven(game, "switch-twice");
    driven.start(L"--render", probe_environment({"Fixture early"}));
    ASSERT_TRUE(driven.log_shows("trevn-overlay", "Direct3D 9 device found (window 0x"));
    const std::optional<ProbeFrame> shown = open_and_select(driven, 0);
    ASSERT_TRUE(shown.has_value());
    ASSERT_EQ(shown->switch_shows, "on");

    std::size_t before_clicks = 0;
    {
        test::HeldOpen held(toml);
        before_clicks = frames_so_far();
        driven.send(press_at(shown->switch_x, shown->switch_y) +
                    press_at(shown->switch_x, shown->switch_y));
        ASSERT_TRUE(frame_when(
            driven, "the second click let go and a frame after it",
            [&](const ProbeFrame&) {
                const auto ups = button_at(probe_frames(probe_file), before_clicks,
                                           shown->switch_x, shown->switch_y, false);
                return ups.size() >= 2 && ups[1] + 1 < frames_so_far();
            },
            before_clicks));
        keep_picture(driven.picture_when("a frame after the clicks", any_picture),
                     "edits-switch-after-clicks.png");
    }
    // Every save of the clicks made and reported: the log holds what each one that ran did. A
    // first save that ran ended with its write or with the held file's refusal; when it wrote,
    // the second wrote the switch back on.
    ASSERT_TRUE(frame_when(
        driven, "every save of the clicks reported",
        [&](const ProbeFrame& f) {
            const std::vector<ProbeFrame> frames = probe_frames(probe_file);
            const auto ups =
                button_at(frames, before_clicks, shown->switch_x, shown->switch_y, false);
            return ups.size() >= 2 && f.frame > frames[ups[1]].frame && f.saves == 0;
        },
        before_clicks))
        << game.log();
    if (logged("fixture-early is turned off from the next start")) {
        EXPECT_TRUE(logged("fixture-early is turned on from the next start")) << game.log();
    }
    const RunResult result = driven.finish();
    EXPECT_TRUE(result.finished) << result.output;
    EXPECT_EQ(result.exit_code, 0u) << result.output;

    const std::vector<ProbeFrame> frames = probe_frames(probe_file);
    const std::vector<std::size_t> ups =
        button_at(frames, before_clicks, shown->switch_x, shown->switch_y, false);
    ASSERT_GE(ups.size(), 2u);
    std::vector<std::string> after_each;
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_LT(ups[i] + 1, frames.size());
        after_each.push_back(frames[ups[i] + 1].switch_shows);
    }
    EXPECT_EQ(after_each, (std::vector<std::string>{"off", "on"}))
        << "what the frame after each click showed; the frames from the clicks on:\n"
        << frames_text(frames, before_clicks, ups[1] + 2);
    EXPECT_EQ(test::read_file(toml).find("fixture-early"), std::string::npos)
        << test::read_file(toml);
    EXPECT_TRUE(new_copies_left(game.trevn()).empty());
}

// The overlay's own values file held so that it cannot even be read: a click on a switch of its
// settings is refused with a text longer than the panel's line. At a player's size, in Polish,
// the refusal is wrapped whole below the tabs; the rows under the mouse stay where they were,
// and a click a few frames after the answer lands on the control the player aimed at.
class EditsAtAPlayersSize : public EditsInGame,
                            public ::testing::WithParamInterface<std::pair<UINT, UINT>> {};

TEST_P(EditsAtAPlayersSize, ARefusalIsWrappedBelowTheTabsAndMovesNoRow) {
    const auto [width, height] = GetParam();
    overlay_settings("language = \"pl\"\n");
    const std::filesystem::path values =
        game.trevn() / L"data" / L"trevn-overlay" / L"settings.toml";
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    DrivenStart driven(game, "refusal-" + size, width, height);
    driven.start(L"--render --size " + wide_from_utf8(size),
                 probe_environment({"Plakietka w menu g\xC5\x82\xC3\xB3wnym"}));
    ASSERT_TRUE(driven.log_shows("trevn-overlay", "Direct3D 9 device found (window 0x"));
    // The overlay is the only plugin: its row is the one selected.
    driven.send("keys Ctrl+Shift+F12\n");
    // Aimed at once the panel's layout holds still: its regions settle in their first frames.
    const auto drawn = frame_when(driven, "the badge's setting held still", [&](const ProbeFrame& f) {
        return steady_text(probe_frames(probe_file), f, 0);
    });
    ASSERT_TRUE(drawn.has_value());
    const ProbeFrame aimed = probe_frames(probe_file)[*drawn];
    const Place label = *aimed.texts[0];
    const float x = label.x - aimed.inner - 0.95f * aimed.fh;
    const float y = label.middle_y();

    HeldExclusively held(values);
    ASSERT_TRUE(held.held());
    const std::size_t before_click = frames_so_far();
    driven.send(press_at(x, y));
    const auto answered = frame_when(
        driven, "the refusal",
        [](const ProbeFrame& f) { return f.message != "-"; }, before_click);
    ASSERT_TRUE(answered.has_value());
    const std::wstring picture = keep_picture(
        driven.picture_when("the refusal", any_picture),
        ("edits-refusal-" + size + ".png").c_str());
    // A few frames after the answer, the player clicks where he aimed before it came.
    const std::size_t before_second = frames_so_far();
    driven.send(press_at(x, y));
    ASSERT_TRUE(frame_when(
        driven, "the second click let go",
        [&](const ProbeFrame&) {
            return !button_at(probe_frames(probe_file), before_second, x, y, false).empty();
        },
        before_second));
    const RunResult result = driven.finish();
    EXPECT_TRUE(result.finished) << result.output;

    const std::vector<ProbeFrame> frames = probe_frames(probe_file);
    const ProbeFrame& message = frames[*answered];
    EXPECT_NE(message.message.find("whole"), std::string::npos) << message.message;
    EXPECT_GE(std::atoi(message.message.c_str()), 2) << "the refusal is one line: " << message.message;
    const std::vector<std::size_t> downs = button_at(frames, before_click, x, y, true);
    ASSERT_GE(downs.size(), 2u);
    // From the aim to the second click, through the frames the answer came in, the row stays.
    for (std::size_t i = before_click; i <= downs[1]; ++i) {
        ASSERT_TRUE(frames[i].texts[0].has_value()) << "frame " << frames[i].frame;
        EXPECT_EQ(frames[i].texts[0]->x, label.x) << "frame " << frames[i].frame;
        EXPECT_EQ(frames[i].texts[0]->y, label.y)
            << "the answer moved the row under the mouse in frame " << frames[i].frame;
    }
    EXPECT_NE(frames[downs[0]].hovered, "0");
    EXPECT_EQ(frames[downs[1]].hovered, frames[downs[0]].hovered)
        << "the second click landed on another control";
    EXPECT_FALSE(picture.empty());
}

INSTANTIATE_TEST_SUITE_P(PlayersScreens, EditsAtAPlayersSize,
                         ::testing::Values(std::pair<UINT, UINT>{1366, 768},
                                           std::pair<UINT, UINT>{1024, 768}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" +
                                    std::to_string(info.param.second);
                         });

// The game exits while a revocation waits for trust.toml, held (read shared, delete not), with a
// switch turned off after it: the exit waits for the save under way and makes the one after it;
// the log says what became of each, and no new copy of a file is left behind.
TEST_F(EditsInGame, TheGameExitingWhileARevocationWaitsSavesOrNamesEachEdit) {
    const std::filesystem::path user = game.temp.path / L"user";
    std::filesystem::copy(std::filesystem::path(wide_from_utf8(TREVN_SAMPLE_USER)), user,
                          std::filesystem::copy_options::recursive);
    enum { kRow, kApprove, kConfirm, kRevoke };
    DrivenStart driven(game, "exit");
    driven.start(L"--render -userdir=" + user.wstring(),
                 probe_environment(
                     {"Sample plugin from a mod", "Approve...", "Approve", "Revoke the approval"}));
    ASSERT_TRUE(driven.log_shows("trevn-overlay", "Direct3D 9 device found (window 0x"));
    ASSERT_TRUE(open_and_select(driven, kRow).has_value());
    const auto click_text = [&](std::size_t text, const char* what) {
        const std::size_t from = frames_so_far();
        const auto found = frame_when(
            driven, what,
            [&](const ProbeFrame& f) { return f.texts.size() > text && f.texts[text]; }, from);
        if (!found) return false;
        const Place place = *probe_frames(probe_file)[*found].texts[text];
        driven.send(press_at(place.middle_x(), place.middle_y()));
        return true;
    };
    ASSERT_TRUE(click_text(kApprove, "the approval's button"));
    ASSERT_TRUE(click_text(kConfirm, "the confirmation's button"));
    ASSERT_TRUE(driven.log_shows("trevn", "sample-from-mod from mod 'Sample mod' 1.0.0 is approved"))
        << game.log();
    const auto revocable = frame_when(
        driven, "the revocation's button and the switch",
        [&](const ProbeFrame& f) { return f.texts[kRevoke].has_value() && f.switch_shows == "on"; },
        frames_so_far());
    ASSERT_TRUE(revocable.has_value());
    const ProbeFrame shown = probe_frames(probe_file)[*revocable];

    const std::filesystem::path trust = game.trevn() / L"trust.toml";
    test::HeldOpen held(trust);
    const std::size_t before_clicks = frames_so_far();
    driven.send(press_at(shown.texts[kRevoke]->middle_x(), shown.texts[kRevoke]->middle_y()) +
                press_at(shown.switch_x, shown.switch_y));
    ASSERT_TRUE(frame_when(
        driven, "the switch's click let go",
        [&](const ProbeFrame&) {
            return !button_at(probe_frames(probe_file), before_clicks, shown.switch_x,
                              shown.switch_y, false)
                        .empty();
        },
        before_clicks));
    // The game quits at once, the revocation still waiting for the held file.
    const RunResult result = driven.finish();
    EXPECT_TRUE(result.finished) << result.output;
    EXPECT_EQ(result.exit_code, 0u) << result.output;

    const std::string log = game.log();
    EXPECT_TRUE(logged("cannot revoke sample-from-mod") ||
                logged("the approval of sample-from-mod from mod 'Sample mod' is revoked"))
        << log;
    EXPECT_TRUE(logged("sample-from-mod is turned off from the next start") ||
                count_with(test::source_lines(log, "trevn-overlay"),
                           "cannot turn sample-from-mod off from the next start") > 0)
        << log;
    EXPECT_TRUE(new_copies_left(game.trevn()).empty());
}

}  // namespace
}  // namespace trevn
