// The plugins' windows as a player sees them frame by frame, in the game double under Wine:
// the overlay with its places probe (window_places_probe.cpp) records every window's rectangle
// in every frame from the first drawn, every line of text drawn partly past the edge that clips
// it and every character drawn without its glyph. A start with problems (four notices kept until
// closed), every standard plugin, the inspector, the model reload and script errors on from the
// environment, the map legend of a plugin's map mode, the script profiler opened as from the
// panel's list, in the benchmark's campaign, in English, Traditional Chinese and Japanese at
// 1280 x 800 and 1024 x 768; each in both orders in which the windows get their sizes (the
// inspector's rows after the windows that come later, the legend and the profiler's, were
// placed, and before), which the probe makes certain; with the profiler opened while the player
// reads the inspector, in German at 800 x 600 and in English at 1366 x 768.
// Then the notices close one by one. The starts run a few at a time, each in a copy of one
// prepared game folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "core/base/text.h"
#include "loader/tests/fixture_plugins.h"
#include "loader/tests/test_support.h"

namespace trevn {
namespace {

using test::GameFolder;
using test::RunResult;

std::filesystem::path places_shots() {
    return std::filesystem::path(wide_from_utf8(TREVN_OVERLAY_SHOTS));
}

// One window of a frame as the probe wrote it.
struct ProbedWindow {
    std::string kind;  // "plugin", "notice" or "other"
    float x = 0, y = 0, width = 0, height = 0;
    float content_width = 0, content_height = 0;
    float own_width = 0, own_height = 0;  // 0 where the overlay does not say
    float scroll = 0;
    std::string name;
};

struct ProbedFrame {
    int frame = 0;
    float display_width = 0, display_height = 0, title = 0, row = 0;
    float mouse_x = -1, mouse_y = -1;
    bool button_down = false;           // the left mouse button's
    std::vector<ProbedWindow> windows;  // back to front
};

// What the probe wrote in one start.
struct Probed {
    std::vector<ProbedFrame> frames;  // those that differ from the frame before
    std::vector<std::string> cuts;
    std::vector<std::string> boxes;
    std::map<std::string, int> events;                    // the first frame of each
    std::vector<std::pair<int, std::string>> event_list;  // every one, in order
    std::string text;
};

Probed read_probe(const std::filesystem::path& file) {
    Probed probed;
    probed.text = test::read_file(file);
    for (const std::string& line : test::split_lines(probed.text)) {
        std::istringstream in(line);
        std::string word;
        int frame = 0;
        in >> word >> frame;
        if (word == "cut") probed.cuts.push_back(line);
        if (word == "box") probed.boxes.push_back(line);
        if (word == "event") {
            std::string what;
            std::getline(in >> std::ws, what);
            probed.events.emplace(what, frame);
            probed.event_list.emplace_back(frame, what);
        }
        if (word != "frame") continue;
        ProbedFrame parsed;
        parsed.frame = frame;
        std::string display, title, row, mouse;
        int down = 0;
        in >> display >> parsed.display_width >> parsed.display_height >> title >> parsed.title >>
            row >> parsed.row >> mouse >> parsed.mouse_x >> parsed.mouse_y >> down;
        parsed.button_down = down != 0;
        std::string rest;
        std::getline(in, rest);
        for (std::size_t at = rest.find(" | "); at != std::string::npos;) {
            const std::size_t next = rest.find(" | ", at + 3);
            std::istringstream entry(
                rest.substr(at + 3, next == std::string::npos ? std::string::npos : next - at - 3));
            ProbedWindow window;
            entry >> window.kind >> window.x >> window.y >> window.width >> window.height >>
                window.content_width >> window.content_height >> window.own_width >>
                window.own_height >> window.scroll;
            std::getline(entry >> std::ws, window.name);
            parsed.windows.push_back(window);
            at = next;
        }
        probed.frames.push_back(parsed);
    }
    return probed;
}

struct Box {
    float left, top, right, bottom;
};

bool overlaps(const Box& a, const Box& b) {
    return std::min(a.right, b.right) - std::max(a.left, b.left) >= 1.0f &&
           std::min(a.bottom, b.bottom) - std::max(a.top, b.top) >= 1.0f;
}

Box rect_of(const ProbedWindow& window) {
    return {window.x, window.y, window.x + window.width, window.y + window.height};
}

Box title_of(const ProbedWindow& window, float title) {
    return {window.x, window.y, window.x + window.width, window.y + std::min(title, window.height)};
}

std::string box_text(const Box& box) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.0f,%.0f)-(%.0f,%.0f)", box.left, box.top, box.right,
                  box.bottom);
    return text;
}

// One start: the overlay's language, the screen, which of the two orders the probe makes
// ("natural": neither), and when the probe opens the script profiler (TREVN_PLACES_PROBE_PROFILER:
// N frames after the start's windows came, or "+N" frames after the inspector grew, while the
// player reads it).
// A player's session in place of the probe's pictures and closings (TREVN_PLACES_PROBE_SESSION,
// played through the mouse file), and whether the notices are on.
struct Start {
    const char* language;
    int width;
    int height;
    const char* order;
    const char* profiler = "30";
    const char* session = "";
    bool notices = true;
    const char* tag = "";  // names the pictures of a session apart
    std::string name() const {
        return std::string(language) + "-" + std::to_string(width) + "x" + std::to_string(height) +
               "-" + order + (*tag != '\0' ? std::string("-") + tag : std::string());
    }
};

struct StartResult {
    RunResult run;
    Probed probed;
};

// Each plugin window's title in a frame that lies under a plugin window drawn in front of it:
// "TITLE under FRONT".
std::set<std::string> buried_titles(const ProbedFrame& frame) {
    std::set<std::string> buried;
    for (std::size_t i = 0; i < frame.windows.size(); ++i) {
        const ProbedWindow& window = frame.windows[i];
        if (window.kind != "plugin") continue;
        for (std::size_t j = i + 1; j < frame.windows.size(); ++j) {
            const ProbedWindow& front = frame.windows[j];
            if (front.kind == "plugin" && overlaps(title_of(window, frame.title), rect_of(front))) {
                buried.insert(window.name + " under " + front.name);
            }
        }
    }
    return buried;
}

// A window shown at its own size, as the overlay says it is (a pixel less for the rounding; a
// window as tall as a window may be ends on a whole line, less than a row shorter).
bool at_own_size(const ProbedWindow& window, float row) {
    return window.width + 1.0f >= window.own_width && window.height + row > window.own_height;
}

// Whether a window at `before` was shown smaller than the own size `now` has: the overlay moves
// a window only to show its own size where it showed less, with the mouse elsewhere.
bool moved_to_show_itself(const ProbedWindow& before, const ProbedWindow& now, float row,
                          float mouse_x, float mouse_y) {
    const bool smaller =
        before.width + 1.0f < now.own_width || before.height + row <= now.own_height;
    const bool pointed = mouse_x >= before.x && mouse_x < before.x + before.width &&
                         mouse_y >= before.y && mouse_y < before.y + before.height;
    return smaller && at_own_size(now, row) && !pointed;
}

// The faults the player would see in one start's frames. `chosen`: titles under a window the
// player brought to the front or opened, as buried_titles() names them: the player's act, no
// fault.
std::vector<std::string> faults_of(const Probed& probed, const std::set<std::string>& chosen = {}) {
    std::vector<std::string> faults;
    const auto fault = [&](int frame, const std::string& what) {
        if (faults.size() < 12) faults.push_back("frame " + std::to_string(frame) + ": " + what);
    };
    // Each plugin window's first place and the frame it was first drawn in.
    std::map<std::string, std::pair<int, ProbedWindow>> first;
    const ProbedFrame* previous = nullptr;
    for (const ProbedFrame& frame : probed.frames) {
        std::vector<const ProbedWindow*> plugins;
        for (const ProbedWindow& window : frame.windows) {
            if (window.kind == "plugin") plugins.push_back(&window);
        }
        for (const auto& [name, seen] : first) {
            const bool drawn = std::any_of(plugins.begin(), plugins.end(),
                                           [&](const ProbedWindow* w) { return w->name == name; });
            if (!drawn) fault(frame.frame, name + " is not drawn, after it was shown");
        }
        // The main-menu badge lies over no window: their places and sizes keep clear of it.
        for (const ProbedWindow& badge : frame.windows) {
            if (badge.name.rfind("##trevn-menu-badge", 0) != 0) continue;
            for (const ProbedWindow* window : plugins) {
                if (overlaps(rect_of(*window), rect_of(badge))) {
                    fault(frame.frame, "the main-menu badge lies over " + window->name + " at " +
                                           box_text(rect_of(*window)));
                }
            }
        }
        for (std::size_t i = 0; i < frame.windows.size(); ++i) {
            const ProbedWindow& window = frame.windows[i];
            if (window.kind != "plugin") continue;
            const auto known = first.find(window.name);
            if (known == first.end()) {
                first.emplace(window.name, std::make_pair(frame.frame, window));
            } else if (known->second.second.x != window.x || known->second.second.y != window.y) {
                // Only to show its own size where it showed less, the mouse elsewhere.
                if (previous == nullptr ||
                    !moved_to_show_itself(known->second.second, window, frame.row,
                                          previous->mouse_x, previous->mouse_y)) {
                    char moved[160];
                    std::snprintf(moved, sizeof moved, " moved from (%.0f,%.0f) to (%.0f,%.0f)",
                                  known->second.second.x, known->second.second.y, window.x,
                                  window.y);
                    fault(frame.frame, window.name + moved);
                }
                known->second.second = window;
            } else {
                known->second.second = window;
            }
            // Its title bar on the screen, under no window in front of it.
            const Box title = title_of(window, frame.title);
            if (title.left < 0 || title.top < 0 || title.right > frame.display_width ||
                title.bottom > frame.display_height) {
                fault(frame.frame, window.name + "'s title off the screen at " + box_text(title));
            }
            for (std::size_t j = i + 1; j < frame.windows.size(); ++j) {
                const ProbedWindow& front = frame.windows[j];
                if (overlaps(title, rect_of(front)) &&
                    chosen.count(window.name + " under " + front.name) == 0) {
                    fault(frame.frame, window.name + "'s title " + box_text(title) + " under " +
                                           front.name + " at " + box_text(rect_of(front)));
                }
            }
        }
        previous = &frame;
    }
    for (const std::string& cut : probed.cuts) fault(0, "text cut: " + cut);
    for (const std::string& box : probed.boxes) fault(0, "drawn without a glyph: " + box);
    return faults;
}

// The event that begins with `prefix` and the first frame it came in; -1 for none.
std::pair<int, std::string> event_from(const Probed& probed, const std::string& prefix) {
    for (const auto& [at, what] : probed.event_list) {
        if (what.rfind(prefix, 0) == 0) return {at, what};
    }
    return {-1, ""};
}

// The window the player opened in the panel's list in a start (the profiler's, which the probe
// opens as the list does); "" for none.
std::string players_window(const Probed& probed) {
    if (probed.events.count("profiler opened") == 0) return "";
    const std::string prefix = "window of trevn-script-profiler: ";
    const auto [at, what] = event_from(probed, prefix);
    return at < 0 ? "" : what.substr(prefix.size());
}

// The titles the window the player opened lies over where it came to stand (the last frame it
// was placed in): the player's act.
std::set<std::string> covered_by_player(const Probed& probed, const std::string& name) {
    std::set<std::string> covered;
    if (name.empty()) return covered;
    std::optional<std::pair<float, float>> at;
    for (const ProbedFrame& frame : probed.frames) {
        for (const ProbedWindow& window : frame.windows) {
            if (window.name != name || (at && at->first == window.x && at->second == window.y)) {
                continue;
            }
            at = std::make_pair(window.x, window.y);
            covered.clear();
            for (const std::string& buried : buried_titles(frame)) {
                if (buried.size() > name.size() &&
                    buried.compare(buried.size() - name.size(), name.size(), name) == 0) {
                    covered.insert(buried);
                }
            }
        }
    }
    return covered;
}

// The frame of the probe's picture beside the notices (the last frame written before it), and
// the last frame written: the places that held.
const ProbedFrame* frame_before(const Probed& probed, int frame) {
    const ProbedFrame* found = nullptr;
    for (const ProbedFrame& f : probed.frames) {
        if (f.frame <= frame) found = &f;
    }
    return found;
}

// The plugin windows' places and sizes in a frame, one per line.
std::string places_text(const ProbedFrame* frame, const std::string& skipped = "") {
    if (frame == nullptr) return "(none)";
    std::string text;
    for (const ProbedWindow& window : frame->windows) {
        if (window.kind != "plugin" || window.name == skipped) continue;
        char line[96];
        std::snprintf(line, sizeof line, " at (%.0f,%.0f) %.0f x %.0f\n", window.x, window.y,
                      window.width, window.height);
        // Its title: the panel's number depends on which plugin made its panel first.
        text += window.name.substr(0, window.name.find("###")) + line;
    }
    return text;
}

// Held smaller than its own size with the notices gone, a window would cover no title, nor
// leave the screen, at its own size.
std::vector<std::string> held_without_need(const ProbedFrame& frame) {
    std::vector<std::string> held;
    for (std::size_t i = 0; i < frame.windows.size(); ++i) {
        const ProbedWindow& window = frame.windows[i];
        if (window.kind != "plugin") continue;
        // Its own size: as the overlay says, else its content's height in its width.
        const float own_width = std::max(window.own_width, window.width);
        const float own_height = window.own_height > 0
                                     ? window.own_height
                                     : std::max(window.height, window.content_height + frame.title +
                                                                   2 * (frame.row - frame.title));
        // A window shorter than its rows ends on a whole line: less than a row short is its own.
        if (own_width <= window.width + 1 && own_height < window.height + frame.row) continue;
        const Box whole{window.x, window.y, window.x + own_width, window.y + own_height};
        bool room = whole.right <= frame.display_width && whole.bottom <= frame.display_height;
        for (std::size_t j = 0; j < frame.windows.size() && room; ++j) {
            const ProbedWindow& other = frame.windows[j];
            if (j == i) continue;
            // Over a title behind it, or its own title under a window in front.
            if (j < i && overlaps(whole, title_of(other, frame.title))) room = false;
            if (j > i && overlaps(title_of(window, frame.title), rect_of(other))) room = false;
            if (other.kind != "plugin" && overlaps(whole, rect_of(other))) room = false;
        }
        if (room) {
            char line[160];
            std::snprintf(line, sizeof line,
                          " held at %.0f x %.0f at (%.0f,%.0f), its own %.0f x %.0f", window.width,
                          window.height, window.x, window.y, own_width, own_height);
            held.push_back(window.name + line);
        }
    }
    return held;
}

// The windows that came after the start's (the map legend and the profiler's), where each lies
// over another window while the screen has room for it, at the size it shows, off every window
// and notice (by the gap the overlay keeps, inside the screen less its margins): it was placed
// over the rows the other window grew into, or over rows it showed. The window the player opened
// (`player`) lies over others where it came at its own size: that is no fault of theirs.
std::vector<std::string> late_over_rows(const Probed& probed, const ProbedFrame& frame,
                                        const std::string& player) {
    constexpr float kGap = 8.0f;
    constexpr float kMargin = 12.0f;
    // Each window's first frame; those first drawn in the frames the two came in.
    std::map<std::string, int> first;
    for (const ProbedFrame& f : probed.frames) {
        for (const ProbedWindow& window : f.windows) first.emplace(window.name, f.frame);
    }
    const auto late = [&](const ProbedWindow& window) {
        for (const char* owner : {"drawn trevn-map", "drawn trevn-script-profiler"}) {
            const auto drawn = probed.events.find(owner);
            if (drawn != probed.events.end() && first.at(window.name) == drawn->second) return true;
        }
        return false;
    };
    std::vector<std::string> faults;
    for (const ProbedWindow& window : frame.windows) {
        if (window.kind != "plugin" || !late(window)) continue;
        std::string over;
        for (const ProbedWindow& other : frame.windows) {
            // The window the player opened came over the others at its own size.
            if (&other != &window && other.kind == "plugin" && other.name != player &&
                overlaps(rect_of(window), rect_of(other))) {
                over = other.name + " at " + box_text(rect_of(other));
            }
        }
        if (over.empty()) continue;
        // Every place worth trying: pushed up and left until a window, a notice or the edge
        // stops it.
        std::vector<float> xs{0.0f};
        std::vector<float> ys{0.0f};
        for (const ProbedWindow& other : frame.windows) {
            if (&other == &window) continue;
            xs.push_back(other.x + other.width + kGap);
            ys.push_back(other.y + other.height + kGap);
        }
        const float right = frame.display_width - kMargin;
        const float bottom = frame.display_height - kMargin;
        for (const float x : xs) {
            for (const float y : ys) {
                const Box place{x, y, x + window.width, y + window.height};
                if (place.right > right || place.bottom > bottom) continue;
                const Box spaced{x - kGap, y - kGap, place.right + kGap, place.bottom + kGap};
                const bool free = std::none_of(
                    frame.windows.begin(), frame.windows.end(), [&](const ProbedWindow& other) {
                        return &other != &window && overlaps(spaced, rect_of(other));
                    });
                if (!free || over.empty()) continue;
                faults.push_back(window.name + " at " + box_text(rect_of(window)) + " lies over " +
                                 over + ", with room for it at " + box_text(place));
                over.clear();
            }
        }
    }
    return faults;
}

// The window the player was reading when the probe opened the profiler: where and at which size
// it stood just before, and every frame after in which it stood elsewhere or at another size,
// until the picture beside the notices.
std::vector<std::string> reading_disturbed(const Probed& probed) {
    std::vector<std::string> faults;
    std::string name;
    for (const std::string& line : test::split_lines(probed.text)) {
        if (line.rfind("event ", 0) != 0) continue;
        const std::size_t at = line.find(" reading ");
        if (at != std::string::npos) name = line.substr(at + 9);
    }
    if (name.empty() || probed.events.count("profiler opened") == 0 ||
        probed.events.count("picture beside the notices") == 0) {
        return {"the probe did not open the profiler beside the inspector being read"};
    }
    const int opened = probed.events.at("profiler opened");
    const int until = probed.events.at("picture beside the notices");
    const auto find = [&](const ProbedFrame& frame) -> const ProbedWindow* {
        for (const ProbedWindow& window : frame.windows) {
            if (window.name == name) return &window;
        }
        return nullptr;
    };
    const ProbedFrame* before = frame_before(probed, opened - 1);
    const ProbedWindow* read = before != nullptr ? find(*before) : nullptr;
    if (read == nullptr) return {name + " is not drawn before the profiler opened"};
    for (const ProbedFrame& frame : probed.frames) {
        if (frame.frame < opened || frame.frame > until) continue;
        const ProbedWindow* now = find(frame);
        if (now == nullptr) {
            faults.push_back("frame " + std::to_string(frame.frame) + ": " + name +
                             " is not drawn");
        } else if (now->x != read->x || now->y != read->y || now->width != read->width ||
                   now->height != read->height) {
            char text[200];
            std::snprintf(
                text, sizeof text,
                "frame %d: %s at (%.0f,%.0f) %.0f x %.0f, read at (%.0f,%.0f) %.0f x %.0f",
                frame.frame, name.c_str(), now->x, now->y, now->width, now->height, read->x,
                read->y, read->width, read->height);
            faults.push_back(text);
        }
        if (faults.size() >= 6) break;
    }
    return faults;
}

class WindowPlacesInGame : public ::testing::Test {
protected:
    // Every standard plugin, the four notices of a start with problems: a crash before the game
    // was ready, a plugin whose game addresses are for another build, one that fails, and one
    // from a mod that waits for approval.
    void SetUp() override {
        for (const std::filesystem::directory_entry& folder : std::filesystem::directory_iterator(
                 std::filesystem::path(wide_from_utf8(TREVN_STAGED_PLUGINS)))) {
            if (folder.is_directory() && folder.path().filename() != L"trevn-overlay") {
                test::add_plugin(base, folder.path());
            }
        }
        test::add_plugin(base, std::filesystem::path(wide_from_utf8(TREVN_OVERLAY_PLACES_PLUGIN)));
        test::add_fixture(base, "fixture-throw");
        test::add_fixture(base, "fixture-gameplay");
        const std::filesystem::path symbols =
            base.trevn() / L"plugins" / L"fixture-gameplay" / L"symbols.toml";
        std::string text = test::read_file(symbols);
        const std::size_t build = text.find("eu4-double-win64");
        ASSERT_NE(build, std::string::npos) << text;
        text.replace(build, 16, "eu4-1.37.5-steam-win64");
        test::write_file(symbols, text);
        std::filesystem::copy(std::filesystem::path(wide_from_utf8(TREVN_SAMPLE_USER)),
                              base.temp.path / L"user", std::filesystem::copy_options::recursive);
        const RunResult crashed =
            base.run({}, L"--frames 1 --crash -userdir=" + (base.temp.path / L"user").wstring());
        ASSERT_TRUE(crashed.finished) << crashed.output;
    }

    // A copy of the prepared game for one start, the crash's next: made before any start runs,
    // so that no copy is written while a game loads its plugins.
    std::unique_ptr<GameFolder> copy_game(const Start& start) {
        auto made = std::make_unique<GameFolder>();
        const GameFolder& game = *made;
        for (const std::filesystem::directory_entry& entry :
             std::filesystem::recursive_directory_iterator(base.temp.path)) {
            const std::filesystem::path to =
                game.temp.path / std::filesystem::relative(entry.path(), base.temp.path);
            if (entry.is_directory()) {
                std::filesystem::create_directories(to);
            } else if (!std::filesystem::exists(to)) {
                std::filesystem::copy_file(entry.path(), to);
            }
        }
        test::write_file(game.trevn() / L"data" / L"trevn-overlay" / L"settings.toml",
                         std::string("release_check = \"off\"\nlanguage = \"") + start.language +
                             "\"\n" + (start.notices ? "" : "notifications = false\n"));
        return made;
    }

    // What the probe does with the mouse (through the double's input): nothing; presses on a
    // window in place of closing the notices; or a click on the inspector's title before it
    // closes them, the inspector's rows held back until they are closed (`click`) or come as
    // they come, before the click (`click_grown`).
    // A start with a session plays it (`session`).
    enum class Mouse { none, press, click, click_grown, session };

    // One start.
    StartResult run_start(const Start& start, const GameFolder& game, Mouse mouse = Mouse::none) {
        const std::filesystem::path probe = game.temp.path / L"places.txt";
        const std::filesystem::path done = game.temp.path / L"places-done";
        const std::filesystem::path asks = game.temp.path / L"picture-";
        const std::filesystem::path mouse_file = game.temp.path / L"mouse.txt";
        const std::wstring name =
            wide_from_utf8(start.name()) + (mouse == Mouse::click_grown ? L"-clicked-grown" : L"");
        std::filesystem::create_directories(places_shots());
        std::wstring pictures;
        std::vector<const wchar_t*> whens{L"beside-notices", L"notices-closed"};
        if (mouse == Mouse::press) whens = {L"beside-notices", L"press-text", L"press-space"};
        // The session's pictures, by the number of the step that takes them.
        std::vector<std::wstring> session_whens;
        std::string steps = start.session;
        for (int step = 1; !steps.empty(); ++step) {
            const std::size_t end = steps.find(';');
            const std::string verb = steps.substr(0, std::min(end, steps.find(' ')));
            if (verb == "picture" || verb == "hold") {
                session_whens.push_back((verb == "picture" ? L"session-" : L"hold-") +
                                        std::to_wstring(step));
            }
            steps = end == std::string::npos ? std::string() : steps.substr(end + 1);
        }
        if (mouse == Mouse::session) {
            whens.clear();
            for (const std::wstring& when : session_whens) whens.push_back(when.c_str());
        }
        for (const wchar_t* when : whens) {
            const std::filesystem::path picture =
                places_shots() / (L"window-places-" + name + L"-" + when + L".png");
            std::error_code ignored;
            std::filesystem::remove(picture, ignored);
            pictures +=
                L" --shot-when \"" + asks.wstring() + when + L"=" + picture.wstring() + L"\"";
        }
        std::vector<std::wstring> environment{
            L"TREVN_TREVN_INSPECTOR_WINDOW=1",
            L"TREVN_TREVN_MODEL_RELOAD_WINDOW=1",
            L"TREVN_TREVN_LOG_THROTTLE_PANEL=1",
            L"TREVN_TREVN_OVERLAY_NOTIFICATION_SECONDS=0",
            L"TREVN_PLACES_PROBE_FILE=" + probe.wstring(),
            L"TREVN_PLACES_PROBE_DONE=" + done.wstring(),
            L"TREVN_PLACES_PROBE_SHOTS=" + asks.wstring(),
            L"TREVN_PLACES_PROBE_ORDER=" + wide_from_utf8(start.order),
            L"TREVN_PLACES_PROBE_PROFILER=" + wide_from_utf8(start.profiler)};
        std::wstring input;
        if (mouse != Mouse::none) {
            environment.push_back(L"TREVN_PLACES_PROBE_MOUSE=" + mouse_file.wstring());
            input = L" --mouse-when \"" + mouse_file.wstring() + L"\"";
        }
        if (mouse == Mouse::click) environment.push_back(L"TREVN_PLACES_PROBE_CLICK=1");
        if (mouse == Mouse::click_grown) {
            environment.push_back(L"TREVN_PLACES_PROBE_CLICK=rows-first");
        }
        if (mouse == Mouse::session) {
            environment.push_back(L"TREVN_PLACES_PROBE_SESSION=" + wide_from_utf8(start.session));
        }
        StartResult result;
        result.run = game.run(
            environment, L"--frames 20 --script benchmark --plugin-map-mode --render --size " +
                             std::to_wstring(start.width) + L"x" + std::to_wstring(start.height) +
                             L" -userdir=" + (game.temp.path / L"user").wstring() + pictures +
                             input + L" --until-file \"" + done.wstring() + L"\"");
        result.probed = read_probe(probe);
        test::write_file(places_shots() / (L"window-places-" + name + L".probe.txt"),
                         result.probed.text);
        test::write_file(places_shots() / (L"window-places-" + name + L".trevn.log"), game.log());
        return result;
    }

    // A start of its own sent presses or clicks (`what` they are), run to its end, whose probe
    // did all it was to do: what the probe saw.
    void run_mouse_start(const Start& start, Mouse mouse, const char* what, Probed& probed) {
        const std::unique_ptr<GameFolder> game = copy_game(start);
        StartResult result = run_start(start, *game, mouse);
        ASSERT_TRUE(result.run.finished) << result.run.output;
        EXPECT_EQ(result.run.exit_code, 0u) << result.run.output;
        probed = std::move(result.probed);
        ASSERT_EQ(probed.events.count("done"), 1u) << what << " never came\n" << probed.text;
    }

    GameFolder base;
};

// Every window the player has seen stays where it is, in every frame, whichever window gets its
// size first and as the notices close; it is drawn in every frame once shown, its title bar
// stays on the screen and under no other window, the main-menu badge lies over none, every line
// of text is whole (wrapped to the window's width, or scrolled out of sight at its bottom), and
// every character has its glyph.
// The same start gives the same places in both orders (all but the window the player opened,
// placed for the screen as he saw it), and once the notices are gone no window is held smaller
// where its own size has room. A window that opens while the player reads another
// leaves that one where it is, at the size it is read at.
TEST_F(WindowPlacesInGame, SeenWindowsHoldStillAndShowTheirTextsWhole) {
    std::vector<Start> starts;
    for (const char* language : {"en", "zh_hant", "ja"}) {
        for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{1024, 768}}) {
            for (const char* order : {"inspector-last", "inspector-first"}) {
                starts.push_back({language, width, height, order});
            }
        }
    }
    // At 800 x 600 the player ticks the profiler while reading the inspector (in German, where
    // the inspector was cut to a strip).
    starts.push_back({"de", 800, 600, "natural", "+60"});
    // At 1366 x 768 the profiler opens 5 frames after the inspector grew, held narrow: it shows
    // its rows for a moment too short to be its room, and a place at the top is free.
    starts.push_back({"en", 1366, 768, "inspector-first", "+5"});
    // A few starts at a time: each draws with Direct3D on the processor.
    std::vector<std::unique_ptr<GameFolder>> games;
    for (const Start& start : starts) games.push_back(copy_game(start));
    std::vector<StartResult> results(starts.size());
    constexpr std::size_t kTogether = 3;
    for (std::size_t first = 0; first < starts.size(); first += kTogether) {
        std::vector<std::thread> running;
        for (std::size_t i = first; i < std::min(starts.size(), first + kTogether); ++i) {
            running.emplace_back([&, i] { results[i] = run_start(starts[i], *games[i]); });
        }
        for (std::thread& thread : running) thread.join();
    }
    bool inspector_last_seen = false;
    bool inspector_first_seen = false;
    std::map<std::string, std::vector<std::string>> held_by_screen;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const Start& start = starts[i];
        const StartResult& result = results[i];
        SCOPED_TRACE(start.name());
        ASSERT_TRUE(result.run.finished) << result.run.output;
        EXPECT_EQ(result.run.exit_code, 0u) << result.run.output;
        const Probed& probed = result.probed;
        ASSERT_FALSE(probed.frames.empty()) << "the probe wrote no frame\n" << result.run.output;
        ASSERT_EQ(probed.events.count("done"), 1u) << "the windows never held still\n"
                                                   << probed.text;
        // The order in which the windows got their sizes, from the frames themselves: the
        // inspector's rows came after the windows that come after the start's (the legend and
        // the profiler's) were first drawn, or before.
        ASSERT_EQ(probed.events.count("inspector grew"), 1u) << probed.text;
        const int grew = probed.events.at("inspector grew");
        int first_other = INT_MAX;
        int last_other = 0;
        int windows = 0;
        for (const auto& [what, at] : probed.events) {
            if (what.rfind("drawn ", 0) != 0) continue;
            ++windows;
            if (what != "drawn trevn-map" && what != "drawn trevn-script-profiler") continue;
            first_other = std::min(first_other, at);
            last_other = std::max(last_other, at);
        }
        ASSERT_EQ(windows, 5) << probed.text;
        const bool ordered = std::string(start.order) != "natural";
        if (ordered && grew > last_other) inspector_last_seen = true;
        if (ordered && grew < first_other) inspector_first_seen = true;
        if (ordered) {
            EXPECT_TRUE(std::string(start.order) == "inspector-last" ? grew > last_other
                                                                     : grew < first_other)
                << "the inspector grew at frame " << grew << ", the other windows came at frames "
                << first_other << " to " << last_other;
        }
        // The profiler's window, opened as from the panel's list, comes at its own size over
        // what it must: the player's act.
        const std::string player = players_window(probed);
        const std::vector<std::string> faults =
            faults_of(probed, covered_by_player(probed, player));
        std::string listed;
        for (const std::string& fault : faults) listed += fault + "\n";
        EXPECT_TRUE(faults.empty()) << listed;
        // The places that held beside the four notices, and once they were all closed.
        const ProbedFrame* beside =
            frame_before(probed, probed.events.at("picture beside the notices"));
        const ProbedFrame* closed = frame_before(probed, probed.events.at("done"));
        ASSERT_NE(beside, nullptr);
        ASSERT_NE(closed, nullptr);
        std::string over;
        for (const std::string& line : late_over_rows(probed, *beside, player)) {
            over += line + "\n";
        }
        EXPECT_TRUE(over.empty()) << "beside the notices:\n" << over;
        std::string held;
        for (const std::string& line : held_without_need(*closed)) held += line + "\n";
        EXPECT_TRUE(held.empty()) << "with the notices closed:\n" << held;
        if (std::string(start.profiler).rfind('+', 0) == 0) {
            std::string disturbed;
            for (const std::string& line : reading_disturbed(probed)) disturbed += line + "\n";
            EXPECT_TRUE(disturbed.empty()) << "the window read when the profiler opened:\n"
                                           << disturbed;
        }
        // The same start in both orders holds the same places (the profiler opened alike), the
        // windows the overlay placed by itself: the one the player opened is placed for the
        // screen as he saw it then, the inspector's rows come or not.
        if (!ordered || std::string(start.profiler) != "30") continue;
        held_by_screen[std::string(start.language) + " " + std::to_string(start.width)].push_back(
            places_text(beside, player));
        held_by_screen[std::string(start.language) + " " + std::to_string(start.width)].push_back(
            places_text(closed, player));
    }
    EXPECT_TRUE(inspector_last_seen && inspector_first_seen)
        << "both orders in which the windows get their sizes: inspector last "
        << inspector_last_seen << ", first " << inspector_first_seen;
    // The same start, whichever window got its size first, holds the same places.
    for (const auto& [screen, frames] : held_by_screen) {
        SCOPED_TRACE(screen);
        ASSERT_EQ(frames.size(), 4u);
        EXPECT_EQ(frames[0], frames[2]) << "beside the notices";
        EXPECT_EQ(frames[1], frames[3]) << "the notices closed";
    }
}

// One press of the mouse as the probe wrote it: the frames from its event to the next press's
// (or the end), and the last frame written before the button went down.
struct Press {
    std::string what;
    const ProbedFrame* before = nullptr;
    std::vector<const ProbedFrame*> frames;  // from the first with the button down
    int down_frames = 0;
};

std::vector<Press> presses_of(const Probed& probed) {
    std::vector<std::pair<int, std::string>> events;
    for (const auto& [what, at] : probed.events) {
        if (what.rfind("press on ", 0) == 0) events.emplace_back(at, what);
    }
    std::sort(events.begin(), events.end());
    std::vector<Press> presses;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const int from = events[i].first;
        const int to = i + 1 < events.size() ? events[i + 1].first : INT_MAX;
        Press press;
        press.what = events[i].second;
        for (const ProbedFrame& frame : probed.frames) {
            if (frame.frame < from || frame.frame >= to) continue;
            if (press.frames.empty() && !frame.button_down) {
                press.before = &frame;
                continue;
            }
            press.frames.push_back(&frame);
            if (frame.button_down) ++press.down_frames;
        }
        presses.push_back(press);
    }
    return presses;
}

// Where a window stands, how large it is shown and how far it is scrolled.
std::string window_text(const ProbedWindow& window) {
    char text[160];
    std::snprintf(text, sizeof text, "(%.0f,%.0f) %.0f x %.0f scrolled %.0f", window.x, window.y,
                  window.width, window.height, window.scroll);
    return window.name.substr(0, window.name.find("###")) + " " + text;
}

// Every window of a frame, by name.
std::map<std::string, std::string> windows_of(const ProbedFrame& frame) {
    std::map<std::string, std::string> windows;
    for (const ProbedWindow& window : frame.windows) windows[window.name] = window_text(window);
    return windows;
}

// A press of the left button on a window shown smaller than its own size, on a line of its text
// and on its empty space, held for 30 frames, after the wheel scrolled it: no window moves, grows,
// shrinks or scrolls in any frame while the button is down, nor after it is let go. In English
// beside the four notices at 1024 x 768 and 1280 x 800, where the inspector is shown smaller than
// its own size. The starts run one after the other: they share the mouse.
TEST_F(WindowPlacesInGame, APressMovesNoWindow) {
    for (const auto& [width, height] : {std::pair{1024, 768}, std::pair{1280, 800}}) {
        const Start start{"en", width, height, "inspector-last"};
        SCOPED_TRACE(start.name());
        Probed probed;
        ASSERT_NO_FATAL_FAILURE(run_mouse_start(start, Mouse::press, "the presses", probed));
        std::string pressed;
        for (const auto& [what, at] : probed.events) {
            if (what.rfind("the window pressed: ", 0) == 0) pressed = what.substr(20);
        }
        EXPECT_EQ(probed.events.count("the window pressed is shown smaller than its own size"), 1u)
            << pressed;
        const std::vector<Press> presses = presses_of(probed);
        ASSERT_EQ(presses.size(), 2u) << probed.text;
        for (const Press& press : presses) {
            SCOPED_TRACE(press.what);
            ASSERT_NE(press.before, nullptr) << probed.text;
            EXPECT_GE(press.down_frames, 20) << "the button was not held down";
            const std::map<std::string, std::string> before = windows_of(*press.before);
            std::string changed;
            for (const ProbedFrame* frame : press.frames) {
                const std::map<std::string, std::string> now = windows_of(*frame);
                if (now == before) continue;
                changed += "frame " + std::to_string(frame->frame) +
                           (frame->button_down ? " (button down):" : " (button up):");
                for (const auto& [name, text] : now) {
                    const auto was = before.find(name);
                    if (was == before.end()) {
                        changed += "\n  new: " + text;
                    } else if (was->second != text) {
                        changed += "\n  " + was->second + " -> " + text;
                    }
                }
                for (const auto& [name, text] : before) {
                    if (now.count(name) == 0) changed += "\n  gone: " + text;
                }
                changed += "\n";
            }
            EXPECT_TRUE(changed.empty()) << changed;
        }
        // The wheel scrolled the window pressed where it is shown shorter than its rows: the
        // presses kept a scroll that is not the top.
        for (const ProbedWindow& window : presses.front().before->windows) {
            if (window.name != pressed || window.own_height <= window.height + 1) continue;
            EXPECT_GT(window.scroll, 0.0f) << window_text(window);
        }
    }
}

// The player clicks the inspector's title: the UI library draws it in front of the windows it
// stood behind, and it stays in front in every frame after, over their titles where its rows lie
// under them, as the player chose. Then the inspector is given room: the notices close one by
// one. The click itself moves and resizes no window, no frame after it shows another order, and
// no other title comes under a window in front of it. The inspector clicked with its rows under
// the windows in front (in Polish at 1024 x 768), and with its rows held back until after the
// notices closed (in Polish at 1024 x 768 and in English at 1280 x 800); the starts run one
// after the other: they share the mouse.
TEST_F(WindowPlacesInGame, AClickedWindowStaysInFront) {
    struct Case {
        Start start;
        Mouse mouse;
    };
    // The inspector's rows come after the other windows were placed: they lie under two of them.
    for (const Case& c : {Case{Start{"pl", 1024, 768, "inspector-last"}, Mouse::click_grown},
                          Case{Start{"pl", 1024, 768, "natural"}, Mouse::click},
                          Case{Start{"en", 1280, 800, "natural"}, Mouse::click}}) {
        const bool grown = c.mouse == Mouse::click_grown;
        SCOPED_TRACE(c.start.name() + (grown ? ", clicked with its rows" : ""));
        Probed probed;
        ASSERT_NO_FATAL_FAILURE(run_mouse_start(c.start, c.mouse, "the click", probed));
        int clicked = -1;
        std::string inspector;
        for (const auto& [what, at] : probed.events) {
            if (what.rfind("click on the title of ", 0) != 0) continue;
            clicked = at;
            inspector = what.substr(22, what.rfind(" at ") - 22);
        }
        ASSERT_GE(clicked, 0) << probed.text;
        ASSERT_EQ(probed.events.count("first notice closed"), 1u) << probed.text;
        ASSERT_EQ(probed.events.count("inspector grew"), 1u) << probed.text;
        if (grown) {
            EXPECT_LT(probed.events.at("inspector grew"), clicked);
        } else {
            // Its rows came after the click and the notices.
            ASSERT_EQ(probed.events.count("the inspector's rows let go after the click"), 1u)
                << probed.text;
            EXPECT_GE(probed.events.at("inspector grew"),
                      probed.events.at("the inspector's rows let go after the click"));
        }
        // The plugin windows' order from the first frame that draws the inspector in front.
        const auto order_of = [](const ProbedFrame& frame) {
            std::vector<std::string> order;
            for (const ProbedWindow& window : frame.windows) {
                if (window.kind == "plugin") order.push_back(window.name);
            }
            return order;
        };
        const ProbedFrame* front = nullptr;
        for (const ProbedFrame& frame : probed.frames) {
            if (frame.frame >= clicked && !order_of(frame).empty() &&
                order_of(frame).back() == inspector) {
                front = &frame;
                break;
            }
        }
        ASSERT_NE(front, nullptr) << "the click brought " << inspector << " to no front\n"
                                  << probed.text;
        const std::vector<std::string> chosen = order_of(*front);
        const std::set<std::string> under = buried_titles(*front);
        if (grown) {
            EXPECT_FALSE(under.empty()) << "the inspector's rows lay under no window: the click "
                                           "brought it over no title";
        }
        std::string listed;
        for (const std::string& fault : faults_of(probed, under)) listed += fault + "\n";
        EXPECT_TRUE(listed.empty()) << listed;
        std::string reordered;
        for (const ProbedFrame& frame : probed.frames) {
            if (frame.frame < front->frame || order_of(frame) == chosen) continue;
            reordered += "frame " + std::to_string(frame.frame) + ":";
            for (const std::string& name : order_of(frame)) reordered += " " + name;
            reordered += "\n";
        }
        std::string chose;
        for (const std::string& name : chosen) chose += " " + name;
        EXPECT_TRUE(reordered.empty())
            << "the order the click made:" << chose << "\nthen, back to front:\n"
            << reordered;
        // From the click until the first notice closes, every window stands and shows as it did.
        const ProbedFrame* before = frame_before(probed, clicked - 1);
        ASSERT_NE(before, nullptr);
        std::string changed;
        for (const ProbedFrame& frame : probed.frames) {
            if (frame.frame < clicked || frame.frame >= probed.events.at("first notice closed")) {
                continue;
            }
            for (const ProbedWindow& window : frame.windows) {
                if (window.kind != "plugin") continue;
                bool same = false;
                for (const ProbedWindow& was : before->windows) {
                    same = same ||
                           (was.name == window.name && was.x == window.x && was.y == window.y &&
                            was.width == window.width && was.height == window.height);
                }
                if (!same) {
                    changed +=
                        "frame " + std::to_string(frame.frame) + ": " + window_text(window) + "\n";
                }
            }
        }
        EXPECT_TRUE(changed.empty()) << "the click moved or resized:\n" << changed;
    }
}

// The frames of a session's step (numbered from 1): from its beginning to the next step's, and
// the frame it was done in (-1: given up, or never done).
struct StepSpan {
    int from = -1;
    int done = -1;
    int to = INT_MAX;
};

StepSpan step_span(const Probed& probed, int step) {
    StepSpan span;
    span.from = event_from(probed, "session " + std::to_string(step) + ": ").first;
    const int next = event_from(probed, "session " + std::to_string(step + 1) + ": ").first;
    if (next >= 0) span.to = next;
    if (probed.events.count("session " + std::to_string(step) + " gave up") == 0) {
        const auto done = probed.events.find("session " + std::to_string(step) + " done");
        if (done != probed.events.end()) span.done = done->second;
    }
    return span;
}

const ProbedWindow* window_named(const ProbedFrame& frame, const std::string& name) {
    for (const ProbedWindow& window : frame.windows) {
        if (window.name == name) return &window;
    }
    return nullptr;
}

// The frontmost plugin window of a frame ("" for none).
std::string front_plugin(const ProbedFrame& frame) {
    std::string front;
    for (const ProbedWindow& window : frame.windows) {
        if (window.kind == "plugin") front = window.name;
    }
    return front;
}

constexpr const char* kPanelWindow = "Trevn###trevn-panel";

// The plugin windows drawn in front of the panel in a frame that draws it.
std::vector<std::string> in_front_of_panel(const ProbedFrame& frame) {
    std::vector<std::string> found;
    bool after_panel = false;
    for (const ProbedWindow& window : frame.windows) {
        if (window.name == kPanelWindow) after_panel = true;
        if (after_panel && window.kind == "plugin") found.push_back(window.name);
    }
    return found;
}

// The player opens the panel, shuts windows in its list of panels and ticks them again, each
// press where the list drew the window's box: each ticked window opens, in front of the other
// plugin windows and behind the panel, at its own size with its rows (placed as the screen is
// without the panel: where the others left room for it, else where it covers least), and stays
// so until the next step; the panel stays in front of every plugin window in every frame it is
// drawn in, so that every tick lands on the list. In Polish at 1024 x 768 once the four notices
// of the start are gone, the inspector shut while the profiler opens into its room and ticked
// again; in English at 1280 x 800 without notices, three windows shut and ticked again in one
// session of the panel.
TEST_F(WindowPlacesInGame, ThePlayerTicksWindowsOpenInFrontBehindThePanel) {
    const Start starts[] = {
        {"pl", 1024, 768, "natural", "0",
         "settle;notices;panel;untick trevn-inspector;tick trevn-script-profiler;"
         "tick trevn-inspector;picture;panel;wait 60;picture",
         true, "ticked"},
        {"en", 1280, 800, "natural", "0",
         "settle;panel;untick trevn-inspector;untick trevn-log-throttle;untick trevn-model-reload;"
         "panel;wait 30;panel;tick trevn-model-reload;tick trevn-inspector;"
         "tick trevn-log-throttle;picture;panel;wait 30",
         false, "ticked"},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name());
        Probed probed;
        ASSERT_NO_FATAL_FAILURE(run_mouse_start(start, Mouse::session, "the session", probed));
        std::string faults;
        const auto fault = [&](int frame, const std::string& what) {
            if (faults.size() < 3000)
                faults += "frame " + std::to_string(frame) + ": " + what + "\n";
        };
        for (int step = 1;; ++step) {
            const auto [at, what] = event_from(probed, "session " + std::to_string(step) + ": ");
            if (at < 0) break;
            const StepSpan span = step_span(probed, step);
            if (span.done < 0) fault(at, what + ": not done");
            if (what.find(": tick ") == std::string::npos) continue;
            const std::string owner = what.substr(what.find(": tick ") + 7);
            // The window of the box pressed.
            std::string name;
            for (const auto& [frame, event] : probed.event_list) {
                if (frame >= span.from && frame < span.to && event.rfind("pressed tick ", 0) == 0) {
                    name = event.substr(13, event.rfind(" at ") - 13);
                }
            }
            if (name.empty()) {
                fault(at, what + ": its box was never pressed");
                continue;
            }
            bool drawn = false;
            for (const ProbedFrame& frame : probed.frames) {
                if (frame.frame < span.from || frame.frame >= span.to) continue;
                const ProbedWindow* window = window_named(frame, name);
                if (window == nullptr) continue;
                drawn = true;
                if (front_plugin(frame) != name) {
                    fault(frame.frame, name + " behind " + front_plugin(frame));
                }
                if (!at_own_size(*window, frame.row)) {
                    fault(frame.frame, window_text(*window) + " smaller than its own " +
                                           std::to_string(static_cast<int>(window->own_width)) +
                                           " x " +
                                           std::to_string(static_cast<int>(window->own_height)));
                }
            }
            if (!drawn) fault(span.done, what + ": " + name + " never opened");
        }
        for (const ProbedFrame& frame : probed.frames) {
            for (const std::string& name : in_front_of_panel(frame)) {
                fault(frame.frame, name + " in front of the panel");
            }
        }
        EXPECT_TRUE(faults.empty()) << faults;
    }
}

// The player presses a button of a window behind another one (the inspector's "Refresh", after a
// click on the model reload's title brought that one to the front, and again after a press held
// on that title): the window pressed comes to the front and stays there in every frame after, to
// the next press. In Polish at 1024 x 768 and in English at 1366 x 768, with the four notices.
TEST_F(WindowPlacesInGame, ThePlayerPressesAButtonAndItsWindowComesForward) {
    const char* session =
        "settle;title trevn-model-reload;button trevn-inspector;hold trevn-model-reload;"
        "button trevn-inspector;wait 90;picture";
    for (const auto& [language, width, height] :
         {std::tuple{"pl", 1024, 768}, std::tuple{"en", 1366, 768}}) {
        const Start start{language, width, height, "natural", "0", session, true, "button"};
        SCOPED_TRACE(start.name());
        Probed probed;
        ASSERT_NO_FATAL_FAILURE(run_mouse_start(start, Mouse::session, "the session", probed));
        std::string faults;
        int presses = 0;
        for (int step = 1;; ++step) {
            const auto [at, what] = event_from(probed, "session " + std::to_string(step) + ": ");
            if (at < 0) break;
            const StepSpan span = step_span(probed, step);
            if (span.done < 0) faults += what + ": not done\n";
            if (what.find(": button ") == std::string::npos) continue;
            std::string name;
            int pressed = -1;
            for (const auto& [frame, event] : probed.event_list) {
                if (frame >= span.from && frame < span.to &&
                    event.rfind("pressed button ", 0) == 0) {
                    name = event.substr(15, event.rfind(" at ") - 15);
                    pressed = frame;
                }
            }
            ASSERT_GE(pressed, 0) << what << "\n" << probed.text;
            ++presses;
            // Behind another window before the press, in front from the first frame the button
            // is down to the next step's press.
            const ProbedFrame* before = frame_before(probed, pressed);
            ASSERT_NE(before, nullptr);
            EXPECT_NE(front_plugin(*before), name) << what << ": in front already";
            bool down = false;
            for (const ProbedFrame& frame : probed.frames) {
                if (frame.frame < pressed || frame.frame >= span.to) continue;
                down = down || frame.button_down;
                if (!down) continue;
                if (front_plugin(frame) != name) {
                    faults += "frame " + std::to_string(frame.frame) + ": " + name + " behind " +
                              front_plugin(frame) + "\n";
                }
            }
        }
        EXPECT_EQ(presses, 2);
        EXPECT_TRUE(faults.empty()) << faults;
    }
}

// Whether a rectangle of that size has a place on the screen (less its right and bottom margins)
// over no window of the frame but `window` itself; the place found, as text.
std::string free_place_for(const ProbedFrame& frame, const ProbedWindow& window, float width,
                           float height) {
    constexpr float kMargin = 12.0f;
    std::vector<float> xs{0.0f};
    std::vector<float> ys{0.0f};
    for (const ProbedWindow& other : frame.windows) {
        if (&other == &window) continue;
        xs.push_back(other.x + other.width);
        ys.push_back(other.y + other.height);
    }
    for (const float x : xs) {
        for (const float y : ys) {
            const Box place{x, y, x + width, y + height};
            if (place.right > frame.display_width - kMargin ||
                place.bottom > frame.display_height - kMargin) {
                continue;
            }
            const bool free = std::none_of(frame.windows.begin(), frame.windows.end(),
                                           [&](const ProbedWindow& o) {
                                               return &o != &window && overlaps(place, rect_of(o));
                                           });
            if (free) return box_text(place);
        }
    }
    return "";
}

// A window that appears in the frame after the others (the model reload's, once the inspector
// grew) takes a place over no other window where the screen has one, however close to another
// window it must stand for it, before a place over another window's rows. In English at
// 1366 x 768 with the four notices, and in Polish at 1024 x 768 without notices.
TEST_F(WindowPlacesInGame, AWindowThatAppearsTakesAFreePlaceBeforeAnotherWindowsRows) {
    std::vector<Start> starts{{"en", 1366, 768, "model-reload-last", "0"},
                              {"pl", 1024, 768, "model-reload-last", "0", "", false}};
    std::vector<std::unique_ptr<GameFolder>> games;
    for (const Start& start : starts) games.push_back(copy_game(start));
    std::vector<StartResult> results(starts.size());
    std::vector<std::thread> running;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        running.emplace_back([&, i] { results[i] = run_start(starts[i], *games[i]); });
    }
    for (std::thread& thread : running) thread.join();
    for (std::size_t i = 0; i < starts.size(); ++i) {
        SCOPED_TRACE(starts[i].name());
        const StartResult& result = results[i];
        ASSERT_TRUE(result.run.finished) << result.run.output;
        const Probed& probed = result.probed;
        ASSERT_EQ(probed.events.count("done"), 1u) << probed.text;
        ASSERT_EQ(probed.events.count("drawn trevn-model-reload"), 1u) << probed.text;
        ASSERT_EQ(probed.events.count("inspector grew"), 1u) << probed.text;
        const int came = probed.events.at("drawn trevn-model-reload");
        EXPECT_GT(came, probed.events.at("inspector grew"));
        EXPECT_GT(came, probed.events.at("drawn trevn-inspector"));
        std::string faults;
        for (const ProbedFrame& frame : probed.frames) {
            if (frame.frame < came) continue;
            for (const ProbedWindow& window : frame.windows) {
                if (window.name.rfind("Model reload###", 0) != 0 &&
                    window.name.rfind("Prze", 0) != 0) {
                    continue;
                }
                std::string over;
                for (const ProbedWindow& other : frame.windows) {
                    if (&other != &window && other.kind == "plugin" &&
                        overlaps(rect_of(window), rect_of(other))) {
                        over = other.name + " at " + box_text(rect_of(other));
                    }
                }
                const std::string free = free_place_for(frame, window, window.width, window.height);
                if (!over.empty() && !free.empty()) {
                    faults += "frame " + std::to_string(frame.frame) + ": " + window_text(window) +
                              " over " + over + ", with room at " + free + "\n";
                }
            }
            if (faults.size() > 1500) break;
        }
        EXPECT_TRUE(faults.empty()) << faults;
    }
}

// With the four notices standing, the inspector comes with its rows together with the other
// windows of the start, which take the room around it: it is shown as a strip at the bottom,
// shorter than half its own height. The player looks away (the mouse off every window), the
// notices close and the other windows shut: the inspector takes its own size, where it stands
// if it can, else at a free place of that size. No window moves while the mouse is over it,
// and a window that moves goes from smaller than its own size to its own size. In Polish at
// 1024 x 768.
TEST_F(WindowPlacesInGame, ThePlayerLooksAwayAndACrampedWindowTakesItsRoom) {
    const char* session =
        "settle;picture;away;notices;shut trevn-map;shut trevn-log-throttle;shut "
        "trevn-model-reload;wait 60;picture";
    const Start start{"pl", 1024, 768, "start-with-rows", "0", session, true, "room"};
    Probed probed;
    ASSERT_NO_FATAL_FAILURE(run_mouse_start(start, Mouse::session, "the session", probed));
    ASSERT_EQ(probed.events.count("inspector grew"), 1u) << probed.text;
    std::string faults;
    // Cramped beside the notices.
    const StepSpan beside = step_span(probed, 2);
    const ProbedFrame* cramped = frame_before(probed, beside.from);
    ASSERT_NE(cramped, nullptr);
    // Narrower than its own size, or shorter than its title and first rows or than half its own
    // height, where its own size is taller.
    const auto shown_cramped = [](const ProbedWindow& window, const ProbedFrame& frame) {
        const float rows = frame.title + 3.0f * frame.row;
        const float least = std::min(window.own_height, std::max(rows, 0.5f * window.own_height));
        return window.width + 1.0f < window.own_width || window.height + 1.0f < least;
    };
    std::string inspector;
    for (const ProbedWindow& window : cramped->windows) {
        if (window.kind == "plugin" && window.name.rfind("Inspektor###", 0) == 0) {
            inspector = window.name;
            EXPECT_TRUE(shown_cramped(window, *cramped)) << window_text(window) << ": not cramped";
        }
    }
    ASSERT_FALSE(inspector.empty()) << probed.text;
    // Every move.
    std::map<std::string, ProbedWindow> last;
    const ProbedFrame* previous = nullptr;
    for (const ProbedFrame& frame : probed.frames) {
        for (const ProbedWindow& window : frame.windows) {
            if (window.kind != "plugin") continue;
            const auto was = last.find(window.name);
            if (was != last.end() && (was->second.x != window.x || was->second.y != window.y)) {
                const ProbedWindow& before = was->second;
                const bool under_mouse = previous != nullptr && previous->mouse_x >= before.x &&
                                         previous->mouse_x < before.x + before.width &&
                                         previous->mouse_y >= before.y &&
                                         previous->mouse_y < before.y + before.height;
                if (under_mouse || at_own_size(before, frame.row) ||
                    !at_own_size(window, frame.row)) {
                    faults += "frame " + std::to_string(frame.frame) + ": " + window_text(before) +
                              " -> " + window_text(window) +
                              (under_mouse ? " under the mouse\n" : "\n");
                }
            }
            last[window.name] = window;
        }
        previous = &frame;
    }
    // At the end: at its own size, or no free place of it.
    ASSERT_FALSE(probed.frames.empty());
    const ProbedFrame& end = probed.frames.back();
    const ProbedWindow* window = window_named(end, inspector);
    ASSERT_NE(window, nullptr);
    const std::string free = free_place_for(end, *window, window->own_width, window->own_height);
    if (shown_cramped(*window, end) && !free.empty()) {
        faults += "at the end " + window_text(*window) + ", its own " +
                  std::to_string(static_cast<int>(window->own_width)) + " x " +
                  std::to_string(static_cast<int>(window->own_height)) + " free at " + free + "\n";
    }
    EXPECT_TRUE(faults.empty()) << faults;
}

}  // namespace
}  // namespace trevn
