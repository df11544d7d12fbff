// The plugins' windows as a player sees them frame by frame, in the game double under Wine:
// the overlay with its places probe (window_places_probe.cpp) records every window's rectangle
// and own size in every frame from the first drawn, every line of text drawn partly past the
// edge that clips it and every character drawn without its glyph. A start with problems (four
// notices), every standard plugin, the inspector, the model reload and script errors on from the
// environment, the map legend of a plugin's map mode and the script profiler opened as from the
// panel's list, in the benchmark's campaign. In every frame of every start the rules the windows
// are built on hold (faults_of):
//   size:   every plugin window is shown at its own size;
//   moves:  a window stands where it stood, but under the player's drag, or where it would leave
//           the screen (the least move that keeps it whole), never while the button is down or
//           just after;
//   titles: no title bar lies under a window or a notice in front of it, but where the player's
//           press or tick brought that window there, where no place of its size avoided every
//           title when it came (the test looks for one every 4 pixels), or where the window grew
//           (or was moved back onto the screen) under one that stood there;
//   and no text is cut or drawn without its glyph.
// The starts without input run a few at a time, each in a copy of one prepared game folder; the
// players' sessions, which the double is sent presses and drags for, one after the other.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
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

Box title_of(const Box& window, float title) {
    return {window.left, window.top, window.right,
            window.top + std::min(title, window.bottom - window.top)};
}

std::string box_text(const Box& box) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.0f,%.0f)-(%.0f,%.0f)", box.left, box.top, box.right,
                  box.bottom);
    return text;
}

std::string title_text(const std::string& name) {
    return name.substr(0, name.find("###"));
}

// Where a window stands, how large it is shown and its own size.
std::string window_text(const ProbedWindow& window) {
    char text[160];
    std::snprintf(text, sizeof text, "(%.0f,%.0f) %.0f x %.0f, its own %.0f x %.0f", window.x,
                  window.y, window.width, window.height, window.own_width, window.own_height);
    return title_text(window.name) + " " + text;
}

// The event that begins with `prefix` and the first frame it came in; -1 for none.
std::pair<int, std::string> event_from(const Probed& probed, const std::string& prefix) {
    for (const auto& [at, what] : probed.event_list) {
        if (what.rfind(prefix, 0) == 0) return {at, what};
    }
    return {-1, ""};
}

// What a window that appears is placed among, as the player sees its frame: the screen less its
// margins, the plugin windows that were there before it, the notice column (from the top of the
// screen, with the gap kept around it) and the main-menu badge's place.
struct Scene {
    Box area;
    std::vector<Box> windows;
    std::vector<Box> front;
    float title = 0;
    float gap = 8;

    bool free(const Box& r) const {
        if (r.left < area.left || r.top < area.top || r.right > area.right ||
            r.bottom > area.bottom) {
            return false;
        }
        const Box spaced{r.left - gap, r.top - gap, r.right + gap, r.bottom + gap};
        return std::none_of(windows.begin(), windows.end(),
                            [&](const Box& w) { return overlaps(spaced, w); }) &&
               std::none_of(front.begin(), front.end(),
                            [&](const Box& f) { return overlaps(r, f); });
    }
    bool over_a_title(const Box& r) const {
        for (const Box& window : windows) {
            if (overlaps(r, title_of(window, title))) return true;
        }
        const Box own = title_of(r, title);
        return std::any_of(front.begin(), front.end(),
                           [&](const Box& f) { return overlaps(own, f); });
    }
    // A place of that size that is free, or (`titles`) whose rectangle lies over no other
    // window's title and whose own title lies under none of the front, if one exists. Each thing
    // in the way forbids a box of corners; a corner outside them all slides left and up until one
    // of them or the area's edge stops it: onto one of the lines tried.
    std::optional<Box> find(float width, float height, bool titles) const {
        std::vector<Box> forbidden;
        const float own = std::min(title, height);
        for (const Box& w : windows) {
            const Box part = titles ? title_of(w, title) : w;
            const float by = titles ? 0.0f : gap;
            forbidden.push_back({part.left - by - width, part.top - by - height, part.right + by,
                                 part.bottom + by});
        }
        for (const Box& f : front) {
            forbidden.push_back({f.left - width, f.top - (titles ? own : height), f.right,
                                 f.bottom});
        }
        std::vector<float> xs{area.left};
        std::vector<float> ys{area.top};
        for (const Box& box : forbidden) {
            xs.push_back(std::ceil(box.right));
            ys.push_back(std::ceil(box.bottom));
        }
        std::sort(ys.begin(), ys.end());
        std::sort(xs.begin(), xs.end());
        for (const float y : ys) {
            for (const float x : xs) {
                if (x < area.left || y < area.top || x + width > area.right ||
                    y + height > area.bottom) {
                    continue;
                }
                const bool clear = std::none_of(forbidden.begin(), forbidden.end(), [&](const Box& b) {
                    return x > b.left + 0.5f && x < b.right - 0.5f && y > b.top + 0.5f &&
                           y < b.bottom - 0.5f;
                });
                if (clear) return Box{x, y, x + width, y + height};
            }
        }
        return std::nullopt;
    }
};

// The main-menu badge's place as the probe last told it before a frame (none: nowhere).
std::optional<Box> badge_place(const Probed& probed, int frame) {
    std::optional<Box> place;
    for (const auto& [at, what] : probed.event_list) {
        if (at > frame || what.rfind("badge place ", 0) != 0) continue;
        std::istringstream in(what.substr(12));
        float x = 0, y = 0, w = 0, h = 0;
        in >> x >> y >> w >> h;
        place.reset();
        if (w > 0) place = Box{x - 8, y - 8, x + w + 8, y + h + 8};
    }
    return place;
}

// The windows the player's presses, drags and ticks brought forward, and the frame of each: the
// events "pressed VERB NAME at X,Y" (an untick shuts its window).
std::vector<std::pair<int, std::string>> player_acts(const Probed& probed) {
    std::vector<std::pair<int, std::string>> acts;
    for (const auto& [at, what] : probed.event_list) {
        if (what.rfind("pressed ", 0) != 0 || what.rfind("pressed untick ", 0) == 0) continue;
        const std::size_t verb_end = what.find(' ', 8);
        const std::size_t point = what.rfind(" at ");
        if (verb_end == std::string::npos || point == std::string::npos || point < verb_end) {
            continue;
        }
        acts.emplace_back(at, what.substr(verb_end + 1, point - verb_end - 1));
    }
    return acts;
}

// The windows the player dragged, and the frame of each drag.
std::vector<std::pair<int, std::string>> player_drags(const Probed& probed) {
    std::vector<std::pair<int, std::string>> drags;
    for (const auto& [at, name] : player_acts(probed)) {
        if (event_from(probed, "pressed drag " + name).first >= 0) drags.emplace_back(at, name);
    }
    return drags;
}

// The faults the player would see in one start's frames, by the rules above.
std::vector<std::string> faults_of(const Probed& probed) {
    std::vector<std::string> faults;
    const auto fault = [&](int frame, const std::string& rule, const std::string& what) {
        if (faults.size() < 16) {
            faults.push_back("frame " + std::to_string(frame) + ": " + rule + ": " + what);
        }
    };
    const std::vector<std::pair<int, std::string>> acts = player_acts(probed);
    const std::vector<std::pair<int, std::string>> drags = player_drags(probed);
    const auto acted_on = [](const std::vector<std::pair<int, std::string>>& list,
                             const std::string& name, int frame) {
        return std::any_of(list.begin(), list.end(), [&](const auto& act) {
            return act.first <= frame && act.second == name;
        });
    };
    // The frames the button went up in.
    std::vector<int> ups;
    for (const auto& [at, what] : probed.event_list) {
        if (what == "button up") ups.push_back(at);
    }
    // The button down, or let go in this frame or the one before.
    const auto pressing_at = [&](int frame, bool down) {
        return down || std::any_of(ups.begin(), ups.end(), [&](int up) {
                   return frame >= up && frame - up <= 1;
               });
    };
    const auto pressing = [&](const ProbedFrame& frame) {
        return pressing_at(frame.frame, frame.button_down);
    };
    // The windows that came, or grew, where every place of their size lay over a title: they
    // may lie over one.
    std::set<std::string> no_title_free_place;
    // The frame each window last came in, and the last frame a plugin window grew, shrank or
    // moved back onto the screen where it stands: it may grow under a window that came before
    // (no window moves for another's size).
    std::map<std::string, int> came_at;
    std::map<std::string, int> grew_at;
    // The window the button went down on, while it is down.
    std::string held;
    const ProbedFrame* previous = nullptr;
    for (const ProbedFrame& frame : probed.frames) {
        const ProbedFrame* before = previous;
        previous = &frame;
        const auto find_before = [&](const std::string& name) -> const ProbedWindow* {
            if (before == nullptr) return nullptr;
            for (const ProbedWindow& window : before->windows) {
                if (window.name == name) return &window;
            }
            return nullptr;
        };
        // The window the button went down on: the one in front at the mouse in the frame before.
        if (frame.button_down && (before == nullptr || !before->button_down)) {
            held.clear();
            if (before != nullptr) {
                for (const ProbedWindow& window : before->windows) {
                    const Box r = rect_of(window);
                    if (frame.mouse_x >= r.left && frame.mouse_x < r.right &&
                        frame.mouse_y >= r.top && frame.mouse_y < r.bottom) {
                        held = window.name;
                    }
                }
            }
        }
        Scene scene;
        scene.area = {0, 0, frame.display_width - 12, frame.display_height - 12};
        scene.title = frame.title;
        std::optional<Box> column;
        for (const ProbedWindow& window : frame.windows) {
            if (window.kind != "notice") continue;
            if (!column) column = rect_of(window);
            column->left = std::min(column->left, window.x);
            column->bottom = std::max(column->bottom, window.y + window.height);
        }
        if (column) {
            scene.front.push_back(
                {column->left - 8, 0, frame.display_width, column->bottom + 8});
        }
        if (const std::optional<Box> badge = badge_place(probed, frame.frame)) {
            scene.front.push_back(*badge);
        }
        for (const ProbedWindow& window : frame.windows) {
            if (window.kind == "plugin" && find_before(window.name) != nullptr) {
                scene.windows.push_back(rect_of(window));
            }
        }
        for (const ProbedWindow& window : frame.windows) {
            if (find_before(window.name) == nullptr) came_at[window.name] = frame.frame;
        }
        for (std::size_t i = 0; i < frame.windows.size(); ++i) {
            const ProbedWindow& window = frame.windows[i];
            if (window.kind != "plugin") continue;
            const Box r = rect_of(window);
            // Size: its own, as the overlay measures its rows (a pixel for the rounding).
            if (std::abs(window.width - window.own_width) > 1.0f ||
                std::abs(window.height - window.own_height) > 1.0f) {
                fault(frame.frame, "size", window_text(window));
            }
            const ProbedWindow* was = find_before(window.name);
            if (was == nullptr) {
                grew_at.erase(window.name);
                // Place: free where a free place exists; over no title where a place is.
                const float w = window.width, h = window.height;
                if (!scene.free(r)) {
                    if (const auto free = scene.find(w, h, false)) {
                        fault(frame.frame, "place",
                              window_text(window) + " came over another window, a notice or the "
                                                    "edge, with room at " +
                                  box_text(*free));
                    }
                }
                const auto clear = scene.find(w, h, true);
                if (!clear) {
                    no_title_free_place.insert(window.name);
                } else {
                    no_title_free_place.erase(window.name);
                    if (scene.over_a_title(r)) {
                        fault(frame.frame, "place",
                              window_text(window) +
                                  " came over a title, with a place over none at " +
                                  box_text(*clear));
                    }
                }
                scene.windows.push_back(r);
            } else if (was->width != window.width || was->height != window.height) {
                grew_at[window.name] = frame.frame;
                // Grown or shrunk where it stands: where every place of its new size lies over a
                // title, it may too. One that came over a title where no place avoided one keeps
                // its corner, and so its title's place, as its size changes: it still may.
                Scene others = scene;
                others.windows.erase(
                    std::remove_if(others.windows.begin(), others.windows.end(),
                                   [&](const Box& b) {
                                       return b.left == was->x && b.top == was->y;
                                   }),
                    others.windows.end());
                if (!others.find(window.width, window.height, true)) {
                    no_title_free_place.insert(window.name);
                }
            }
            if (was != nullptr && (was->x != window.x || was->y != window.y)) {
                // Moves: the player's drag, or the least move that keeps it on the screen.
                const bool dragged = frame.button_down && held == window.name;
                const Box kept{std::clamp(was->x, 0.0f, frame.display_width - window.width),
                               std::clamp(was->y, 0.0f, frame.display_height - window.height), 0,
                               0};
                const bool leaving = was->x + window.width > frame.display_width + 0.5f ||
                                     was->y + window.height > frame.display_height + 0.5f;
                char moved[200];
                std::snprintf(moved, sizeof moved, " went from (%.0f,%.0f) to (%.0f,%.0f)", was->x,
                              was->y, window.x, window.y);
                if (dragged) {
                    if (r.left < 0 || r.top < 0 || r.right > frame.display_width + 0.5f ||
                        r.bottom > frame.display_height + 0.5f) {
                        fault(frame.frame, "moves", title_text(window.name) + moved +
                                                        ", dragged off the screen");
                    }
                } else if (!leaving || kept.left != window.x || kept.top != window.y) {
                    fault(frame.frame, "moves", title_text(window.name) + moved + " by itself");
                } else if (pressing(frame)) {
                    fault(frame.frame, "moves",
                          title_text(window.name) + moved + " while a press was under way");
                }
                if (!dragged) grew_at[window.name] = frame.frame;
            }
        }
        // Titles, once every window that came in this frame was placed: on the screen, and under
        // nothing in front but what the player brought there or what came where no place avoided
        // every title.
        for (std::size_t i = 0; i < frame.windows.size(); ++i) {
            const ProbedWindow& window = frame.windows[i];
            if (window.kind != "plugin") continue;
            const Box title = title_of(rect_of(window), frame.title);
            // A window that grows past the screen's edge while a press is under way or just
            // ended waits to move back until the press is over (moves, above).
            if (!pressing(frame) &&
                (title.left < 0 || title.top < 0 || title.right > frame.display_width + 0.5f ||
                 title.bottom > frame.display_height + 0.5f)) {
                fault(frame.frame, "titles", window_text(window) + ": its title off the screen");
            }
            for (std::size_t j = i + 1; j < frame.windows.size(); ++j) {
                const ProbedWindow& front = frame.windows[j];
                if (front.kind == "other" || !overlaps(title, rect_of(front))) continue;
                // The player brought the one in front there, or put this one where it lies.
                const bool players = acted_on(acts, front.name, frame.frame) ||
                                     acted_on(drags, window.name, frame.frame);
                const bool needed = no_title_free_place.count(front.name) != 0 ||
                                    (front.kind == "notice" &&
                                     no_title_free_place.count(window.name) != 0);
                // It grew (or was moved back onto the screen) under one that stood there.
                const auto grew = grew_at.find(window.name);
                const auto came = came_at.find(front.name);
                const bool grew_under =
                    grew != grew_at.end() && came != came_at.end() && grew->second >= came->second;
                if (!players && !needed && !grew_under) {
                    fault(frame.frame, "titles",
                          title_text(window.name) + "'s title " + box_text(title) + " under " +
                              title_text(front.name) + " at " + box_text(rect_of(front)));
                }
            }
        }
        if (!frame.button_down) held.clear();
    }
    // The windows' and the notices' texts; the panel's lists scroll, a row half in sight at their
    // edge. A window that grows under a press waits for it to end before it moves back whole
    // onto the screen: until then its rows past the screen's edge are cut there.
    std::set<int> downs;
    for (const ProbedFrame& frame : probed.frames) {
        if (frame.button_down) downs.insert(frame.frame);
    }
    for (const std::string& cut : probed.cuts) {
        if (cut.find("###trevn-panel-") == std::string::npos &&
            cut.find(" ##notice-") == std::string::npos) {
            continue;
        }
        const int at = std::atoi(cut.c_str() + 4);
        const bool at_edge = cut.find(" past the bottom ") != std::string::npos ||
                             cut.find(" past ") != std::string::npos;
        if (at_edge && pressing_at(at, downs.count(at) != 0)) continue;
        fault(0, "text", "cut: " + cut);
    }
    for (const std::string& box : probed.boxes) fault(0, "text", "drawn without a glyph: " + box);
    return faults;
}

std::string listed(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// One start: the overlay's language, the screen, a player's session (TREVN_PLACES_PROBE_SESSION,
// played through the mouse file; none: the probe's pictures beside the notices and closings of
// them), and how long the notices show (0: until closed).
struct Start {
    const char* language;
    int width;
    int height;
    std::string session;
    int notice_seconds = 0;
    int seconds = 0;  // how long a longer session may take (0: as long as any start)
    std::string name() const {
        return std::string(language) + "-" + std::to_string(width) + "x" + std::to_string(height) +
               (session.empty() ? "" : "-session");
    }
};

struct StartResult {
    RunResult run;
    Probed probed;
};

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
                             "\"\n");
        return made;
    }

    // One start, to its end: the probe's pictures and closings, or the player's session.
    StartResult run_start(const Start& start, const GameFolder& game) {
        const std::filesystem::path probe = game.temp.path / L"places.txt";
        const std::filesystem::path done = game.temp.path / L"places-done";
        const std::filesystem::path asks = game.temp.path / L"picture-";
        const std::filesystem::path mouse_file = game.temp.path / L"mouse.txt";
        const std::wstring name = wide_from_utf8(start.name());
        std::filesystem::create_directories(places_shots());
        // The pictures: beside the notices and with them closed, or the session's, by the number
        // of the step that takes them.
        std::vector<std::wstring> whens{L"beside-notices", L"notices-closed"};
        if (!start.session.empty()) {
            whens.clear();
            std::string steps = start.session;
            for (int step = 1; !steps.empty(); ++step) {
                const std::size_t end = steps.find(';');
                const std::string verb = steps.substr(0, std::min(end, steps.find(' ')));
                if (verb == "picture" || verb == "hold") {
                    whens.push_back((verb == "picture" ? L"session-" : L"hold-") +
                                    std::to_wstring(step));
                }
                steps = end == std::string::npos ? std::string() : steps.substr(end + 1);
            }
        }
        std::wstring pictures;
        for (const std::wstring& when : whens) {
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
            L"TREVN_TREVN_OVERLAY_NOTIFICATION_SECONDS=" + std::to_wstring(start.notice_seconds),
            L"TREVN_PLACES_PROBE_FILE=" + probe.wstring(),
            L"TREVN_PLACES_PROBE_DONE=" + done.wstring(),
            L"TREVN_PLACES_PROBE_SHOTS=" + asks.wstring()};
        std::wstring input;
        if (start.session.empty()) {
            // The profiler's window opened as from the panel's list, a moment after the start's.
            environment.push_back(L"TREVN_PLACES_PROBE_PROFILER=30");
        } else {
            environment.push_back(L"TREVN_PLACES_PROBE_MOUSE=" + mouse_file.wstring());
            environment.push_back(L"TREVN_PLACES_PROBE_SESSION=" + wide_from_utf8(start.session));
            input = L" --mouse-when \"" + mouse_file.wstring() + L"\"";
        }
        std::wstring arguments =
            L"--frames 20 --script benchmark --plugin-map-mode --render --size " +
            std::to_wstring(start.width) + L"x" + std::to_wstring(start.height) + L" -userdir=" +
            (game.temp.path / L"user").wstring() + pictures + input + L" --until-file \"" +
            done.wstring() + L"\"";
        StartResult result;
        if (start.seconds > 0) {
            arguments += L" --give-up-after " + std::to_wstring(start.seconds);
            result.run = test::run_program(game.exe, arguments, environment,
                                           static_cast<DWORD>(start.seconds + 60) * 1000);
        } else {
            result.run = game.run(environment, arguments);
        }
        result.probed = read_probe(probe);
        test::write_file(places_shots() / (L"window-places-" + name + L".probe.txt"),
                         result.probed.text);
        test::write_file(places_shots() / (L"window-places-" + name + L".trevn.log"), game.log());
        return result;
    }

    GameFolder base;
};

// Five windows and four notices at the screens players have, in English, Traditional Chinese
// and Japanese: every window at its own size in every frame, each placed where the rules put it
// when it came, none moved by itself, no title under a window or a notice in front of it but
// where no place avoided it, every text whole with its glyphs; the notices close one by one.
TEST_F(WindowPlacesInGame, StartsKeepTheRules) {
    std::vector<Start> starts;
    for (const char* language : {"en", "zh_hant", "ja"}) {
        for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{1024, 768}}) {
            starts.push_back({language, width, height, ""});
        }
    }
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
    for (std::size_t i = 0; i < starts.size(); ++i) {
        SCOPED_TRACE(starts[i].name());
        const StartResult& result = results[i];
        ASSERT_TRUE(result.run.finished) << result.run.output;
        EXPECT_EQ(result.run.exit_code, 0u) << result.run.output;
        const Probed& probed = result.probed;
        ASSERT_EQ(probed.events.count("done"), 1u) << "the windows never held still\n"
                                                   << probed.text;
        int windows = 0;
        for (const auto& [what, at] : probed.events) {
            if (what.rfind("drawn ", 0) == 0) ++windows;
        }
        EXPECT_EQ(windows, 5) << probed.text;
        const std::vector<std::string> faults = faults_of(probed);
        EXPECT_TRUE(faults.empty()) << listed(faults);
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

constexpr const char* kPanelWindow = "Trevn###trevn-panel";

// What a plugin window or a notice is, whatever the name its window has in a frame: a notice by
// its id (the name without where the notice is kept), a plugin window by its name.
std::string identity_of(const std::string& name) {
    if (name.rfind("##notice-", 0) != 0) return name;
    std::string id = name.substr(std::string("##notice-").size());
    while (!id.empty() && (std::isdigit(static_cast<unsigned char>(id.back())) != 0)) id.pop_back();
    if (!id.empty() && id.back() == '-') id.pop_back();
    for (const char* place : {"-queue", "-session"}) {
        const std::string end = place;
        if (id.size() > end.size() && id.compare(id.size() - end.size(), end.size(), end) == 0) {
            id.resize(id.size() - end.size());
        }
    }
    return "notice " + id;
}

std::string identity_of(const ProbedWindow& window) {
    return identity_of(window.name);
}

// The frontmost of a frame's notices and plugin windows, which stand in the order they came and
// the player pressed them ("" for none).
std::string front_of_order(const ProbedFrame& frame) {
    std::string front;
    for (const ProbedWindow& window : frame.windows) {
        if (window.kind == "plugin" || window.kind == "notice") front = identity_of(window);
    }
    return front;
}

bool shown_in(const ProbedFrame& frame, const std::string& identity) {
    return std::any_of(frame.windows.begin(), frame.windows.end(),
                       [&](const ProbedWindow& w) { return identity_of(w) == identity; });
}

// A player's session in the game, with the start's notices timing out while he plays: he
// clicks a window's title, holds another's title pressed for a while, presses a notice that lies
// over a window (at 1024 x 768, over the inspector, which reaches into the notices' column) and
// then a button of the inspector, drags a window, opens the panel and
// leaves it open while the notices time out (the one kept moves up), shuts a window in its list
// and ticks two, a plugin shuts its window and opens it again, he brings a window forward by its
// title and presses its button, and he looks away. Every frame keeps the rules; every step is
// done, each press landing where it was aimed; a window the player pressed or ticked stands in
// front of the notices and the other plugin windows, its close button within reach, from that
// frame to his next press or to a window that comes; while the panel is open, no notice and no
// plugin window stands in front of it. In Polish at 1024 x 768, in English at 1280 x 800 and
// 1366 x 768, and in Japanese at 1280 x 720. TREVN_PLACES_SESSIONS=N plays the session's middle N
// times over (a longer game).
TEST_F(WindowPlacesInGame, PlayersSessionsKeepTheRules) {
    const char* asked = std::getenv("TREVN_PLACES_SESSIONS");
    const int rounds = asked != nullptr ? std::max(1, std::atoi(asked)) : 1;
    std::string session = "settle;picture";
    for (int round = 0; round < rounds; ++round) {
        // The profiler shut by the player between rounds, so that the next round ticks it again.
        if (round > 0) session += ";panel;untick trevn-script-profiler;panel";
        // The legend dragged down and right, then back.
        session += std::string(";title trevn-model-reload;hold trevn-log-throttle;notice;") +
                   "button trevn-inspector;drag trevn-map " +
                   (round % 2 == 0 ? "160,90" : "-160,-90") +
                   ";panel;timeout;untick trevn-inspector;tick trevn-script-profiler;"
                   "tick trevn-inspector;picture;panel;shut trevn-model-reload;wait 60;"
                   "open trevn-model-reload;title trevn-script-profiler;"
                   "button trevn-script-profiler;away;wait 120";
    }
    session += ";wait 300;picture";
    // A longer session may take two minutes a round.
    const int seconds = rounds > 1 ? 120 * rounds + 120 : 0;
    // The notices show long enough for the first presses to come while they stand.
    const Start starts[] = {{"pl", 1024, 768, session, 45, seconds},
                            {"en", 1280, 800, session, 45, seconds},
                            {"en", 1366, 768, session, 45, seconds},
                            {"ja", 1280, 720, session, 45, seconds}};
    // One after the other: they share the mouse.
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name());
        const std::unique_ptr<GameFolder> game = copy_game(start);
        const StartResult result = run_start(start, *game);
        ASSERT_TRUE(result.run.finished) << result.run.output;
        EXPECT_EQ(result.run.exit_code, 0u) << result.run.output;
        const Probed& probed = result.probed;
        ASSERT_EQ(probed.events.count("done"), 1u)
            << "the session never ended\n" << probed.text << "\n" << result.run.output;
        std::vector<std::string> faults = faults_of(probed);
        // Every step done; the player's window in front to his next press.
        const std::vector<std::pair<int, std::string>> acts = player_acts(probed);
        for (int step = 1;; ++step) {
            const auto [at, what] = event_from(probed, "session " + std::to_string(step) + ": ");
            if (at < 0) break;
            if (step_span(probed, step).done < 0) faults.push_back(what + ": not done");
        }
        // To the next press, or to a window or notice that comes (in front, where it was placed).
        std::vector<int> comings;
        for (std::size_t f = 1; f < probed.frames.size(); ++f) {
            for (const ProbedWindow& window : probed.frames[f].windows) {
                if ((window.kind == "plugin" || window.kind == "notice") &&
                    !shown_in(probed.frames[f - 1], identity_of(window))) {
                    comings.push_back(probed.frames[f].frame);
                }
            }
        }
        // Presses on a plugin window that lay under a notice as the button went down.
        int under_a_notice = 0;
        for (std::size_t k = 0; k < acts.size(); ++k) {
            const int pressed = acts[k].first;
            const std::string name = identity_of(acts[k].second);
            int next = k + 1 < acts.size() ? acts[k + 1].first : INT_MAX;
            bool down = false;
            const ProbedFrame* before = nullptr;
            for (const ProbedFrame& frame : probed.frames) {
                if (frame.frame < pressed) before = &frame;
                if (frame.frame < pressed || frame.frame >= next) continue;
                const auto shown =
                    std::find_if(frame.windows.begin(), frame.windows.end(),
                                 [&](const ProbedWindow& w) { return identity_of(w) == name; });
                if (!down && frame.button_down && before != nullptr) {
                    bool behind = false;
                    for (const ProbedWindow& window : before->windows) {
                        if (identity_of(window) == name) behind = true;
                        if (!behind || window.kind != "notice") continue;
                        for (const ProbedWindow& pressed_window : before->windows) {
                            if (pressed_window.kind == "plugin" && pressed_window.name == name &&
                                overlaps(rect_of(pressed_window), rect_of(window))) {
                                ++under_a_notice;
                            }
                        }
                    }
                }
                if (!down && !frame.button_down) before = &frame;
                down = down || frame.button_down;
                if (!down || shown == frame.windows.end()) continue;
                // Once it is shown, the first window that comes after it ends its time in front.
                for (const int coming : comings) {
                    if (coming > frame.frame && coming < next) next = coming;
                }
                if (front_of_order(frame) != name) {
                    faults.push_back("frame " + std::to_string(frame.frame) +
                                     ": order: " + title_text(name) + ", pressed, behind " +
                                     title_text(front_of_order(frame)));
                    break;
                }
                // A plugin window's close button within reach, the panel shut.
                if (shown->kind != "plugin" || shown_in(frame, kPanelWindow)) continue;
                const Box close{shown->x + shown->width - frame.title, shown->y,
                                shown->x + shown->width, shown->y + frame.title};
                for (auto w = shown + 1; w != frame.windows.end(); ++w) {
                    if (overlaps(close, rect_of(*w))) {
                        faults.push_back("frame " + std::to_string(frame.frame) +
                                         ": order: " + title_text(name) + "'s close button under " +
                                         title_text(w->name));
                    }
                }
            }
        }
        if (start.width == 1024) {
            EXPECT_GT(under_a_notice, 0) << "no press came on a window under a notice";
        }
        // The panel in front of every notice and plugin window; a notice kept moved up as the
        // others timed out while it was open.
        bool moved_under_panel = false;
        const ProbedFrame* previous = nullptr;
        for (const ProbedFrame& frame : probed.frames) {
            bool after_panel = false;
            for (const ProbedWindow& window : frame.windows) {
                if (window.name == kPanelWindow) after_panel = true;
                if (!after_panel || (window.kind != "plugin" && window.kind != "notice")) continue;
                faults.push_back("frame " + std::to_string(frame.frame) + ": order: " +
                                 title_text(identity_of(window)) + " in front of the panel");
            }
            if (after_panel && previous != nullptr && shown_in(*previous, kPanelWindow)) {
                for (const ProbedWindow& window : frame.windows) {
                    for (const ProbedWindow& was : previous->windows) {
                        if (window.kind == "notice" && identity_of(was) == identity_of(window) &&
                            was.y != window.y) {
                            moved_under_panel = true;
                        }
                    }
                }
            }
            previous = &frame;
            if (faults.size() > 40) break;
        }
        EXPECT_TRUE(moved_under_panel) << "no notice moved up while the panel was open";
        EXPECT_TRUE(faults.empty()) << listed(faults);
    }
}

}  // namespace
}  // namespace trevn
