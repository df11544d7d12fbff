// Random histories played through the overlay's own frame code and the UI library, frame by
// frame: panels that plugins open, shut and fill with rows, windows the player ticks in the
// panel's list, the Trevn panel opened and closed, notices that come and go, and the player's
// mouse: presses on a window's title, a row, a button or its empty space, held a few frames
// without a drag, drags, and the mouse resting over a window. In every frame:
//   - the windows keep their order among them but for the player's press: a press inside a
//     window brings it to the front of the plugin windows and it stays there until the next
//     press (the library's own changes of its order, a window focused as it appears or when the
//     focused one closes, count for nothing);
//   - nothing moves under a press that does not drag, nor in the frame after its release, and
//     the window pressed keeps its size (the others may grow as their rows come);
//   - a title comes under a plugin window in front of it only by the player's act (a press, a
//     drag, a window he opened) or where one of the two was placed in that frame: what the
//     overlay or the library does by itself buries no title;
//   - while the Trevn panel is open, no plugin window stands in front of it that the player did
//     not press after he last pressed the panel.
// A failing history is printed with its seed; TREVN_WINDOW_HISTORIES=N plays N of them (400 by
// default) after those a failure was found with.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "frame_steps.h"
#include "notices.h"
#include "overlay_fixture.h"
#include "overlay_state.h"
#include "panel_service.h"
#include "panel_window.h"
#include "plugin_panels.h"
#include "random_numbers.h"
#include "ui/tests/imgui_harness.h"
#include "ui_host.h"
#include "ui_state.h"

namespace overlay::testing::frame_histories {
namespace {

constexpr const char* kTitles[] = {"Inspector",    "Map legend",      "Trade",  "Script errors",
                                   "Model reload", "Script profiler", "Ledger", "Armies"};
constexpr const char* kWords[] = {"Province",   "Stockholm", "flag",  "reformation_started",
                                  "1444.11.11", "trade",     "value", "of",
                                  "the",        "sample"};

// What happens in a frame.
enum class Act {
    plugin_opens,  // its plugin opens the panel
    plugin_shuts,  // its plugin shuts it
    player_ticks,  // the player opens it in the panel's list
    player_shuts,  // the player unticks it
    rows,          // its plugin sends rows: `a` of them, `b` words each, a button among them
    notices,       // `a` notices stand at the top right (0: none)
    panel,         // the Trevn panel opens or closes
    press,         // a press at a point of window `panel` (-1: the Trevn panel), held `a` frames
    drag,          // the same, dragged `b` pixels right
    rest,          // the mouse rests over window `panel`
};

struct Step {
    int frame;
    Act act;
    int panel = 0;
    int a = 0;
    int b = 0;
};

struct History {
    float width, height;
    int panels;
    std::vector<Step> steps;
    int frames;
};

History random_history(std::uint64_t seed) {
    Random r(seed);
    static const float kScreens[][2] = {{800, 600},  {1024, 768}, {1280, 720}, {1280, 800},
                                        {1366, 768}, {1600, 900}, {1920, 1080}};
    History history{};
    history.width = kScreens[r.below(7)][0];
    history.height = kScreens[r.below(7)][1];
    history.width = std::max(history.width, 800.0f);
    history.height = std::max(history.height, 600.0f);
    history.panels = 2 + r.below(6);
    history.frames = 90;
    int frame = 0;
    for (int i = 0; i < history.panels; ++i) {
        history.steps.push_back({0, Act::rows, i, 1 + r.below(20), 1 + r.below(12)});
        if (r.chance(70)) history.steps.push_back({r.below(4), Act::plugin_opens, i});
    }
    if (r.chance(50)) history.steps.push_back({0, Act::notices, 0, 1 + r.below(4)});
    frame = 6;
    while (frame < history.frames - 12) {
        const int panel = r.below(history.panels);
        switch (r.below(10)) {
            case 0:
                history.steps.push_back(
                    {frame, r.chance(50) ? Act::plugin_opens : Act::plugin_shuts, panel});
                break;
            case 1:
                history.steps.push_back(
                    {frame, r.chance(60) ? Act::player_ticks : Act::player_shuts, panel});
                break;
            case 2:
                history.steps.push_back(
                    {frame, Act::rows, panel, 1 + r.below(30), 1 + r.below(14)});
                break;
            case 3:
                history.steps.push_back({frame, Act::notices, 0, r.below(5)});
                break;
            case 4:
                history.steps.push_back({frame, Act::panel});
                break;
            case 5:
            case 6:
            case 7: {
                // A press stands alone: nothing else happens from the frame before it to two
                // frames after its release, and the rows laid out before it have settled.
                const int held = 1 + r.below(4);
                history.steps.push_back(
                    {frame, Act::press, r.chance(15) ? -1 : panel, held, r.below(1000)});
                frame += held + 4;
                break;
            }
            case 8:
                history.steps.push_back({frame, Act::drag, panel, 3, 20 + r.below(60)});
                frame += 8;
                break;
            default:
                history.steps.push_back({frame, Act::rest, panel});
                break;
        }
        frame += 1 + r.below(4);
        // Rows and the layouts they start take a few frames: a press comes after them.
        if (!history.steps.empty() && history.steps.back().act == Act::rows) frame += 6;
    }
    return history;
}

const char* act_name(Act act) {
    static const char* const kNames[] = {
        "plugin_opens", "plugin_shuts", "player_ticks", "player_shuts", "rows",
        "notices",      "panel",        "press",        "drag",         "rest"};
    return kNames[static_cast<int>(act)];
}

std::string history_text(std::uint64_t seed, const History& history) {
    char line[160];
    std::snprintf(line, sizeof line, "seed %llu: %g x %g, %d panels\n",
                  static_cast<unsigned long long>(seed), history.width, history.height,
                  history.panels);
    std::string text = line;
    for (const Step& step : history.steps) {
        std::snprintf(line, sizeof line, "  %d %s %d %d %d\n", step.frame, act_name(step.act),
                      step.panel, step.a, step.b);
        text += line;
    }
    return text;
}

// The overlay's own UI context stays current for the other tests once this one is done.
struct KeepContext {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    KeepContext() { ImGui::SetCurrentContext(nullptr); }
    ~KeepContext() { ImGui::SetCurrentContext(previous); }
};

struct Shown {
    ImRect rect;
    int at = 0;  // place in the library's order of all windows
};

// One history played; its first failures.
class Play {
public:
    Play(std::uint64_t seed, const History& history)
        : seed_(seed), history_(history), harness_(history.width, history.height) {}

    std::vector<std::string> run() {
        const TrevnOverlayPanelApi& api = panel_api();
        for (int i = 0; i < history_.panels; ++i) {
            TrevnOverlayPanel* panel = nullptr;
            api.create_panel(kTitles[i], &panel);
            panels_.push_back(panel);
        }
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        for (frame_ = 0; frame_ < history_.frames && failures_.empty(); ++frame_) {
            for (const Step& step : history_.steps) {
                if (step.frame == frame_) begin(step);
            }
            mouse_frame();
            harness_.frame([this] { draw(); });
            check();
        }
        return failures_;
    }

private:
    void begin(const Step& step) {
        const TrevnOverlayPanelApi& api = panel_api();
        TrevnOverlayPanel* panel = step.panel >= 0 && step.panel < static_cast<int>(panels_.size())
                                       ? panels_[step.panel]
                                       : nullptr;
        PanelRegistry& registry = state().panels;
        switch (step.act) {
            case Act::plugin_opens:
            case Act::plugin_shuts:
                api.set_open(panel, step.act == Act::plugin_opens ? 1 : 0);
                changed_ = true;
                break;
            case Act::player_ticks:
            case Act::player_shuts: {
                const std::lock_guard hold(registry.mutex);
                registry.set_open(*panel, step.act == Act::player_ticks, true);
                changed_ = true;
                if (step.act == Act::player_ticks) ticked_.insert(name_of(step.panel));
                break;
            }
            case Act::rows: {
                texts_[step.panel].clear();
                for (int row = 0; row < step.a; ++row) {
                    std::string text;
                    for (int word = 0; word < step.b; ++word) {
                        text += std::string(word > 0 ? " " : "") +
                                kWords[(row * 7 + word * 3 + step.panel) % 10];
                    }
                    texts_[step.panel].push_back(text);
                }
                std::vector<TrevnPanelRow> rows;
                for (std::size_t row = 0; row < texts_[step.panel].size(); ++row) {
                    const bool button = row == 1;
                    rows.push_back(panel_row(button ? TREVN_PANEL_ROW_BUTTON : TREVN_PANEL_ROW_TEXT,
                                             texts_[step.panel][row].c_str(),
                                             row % 3 == 2 ? "value" : nullptr, row));
                }
                api.set_rows(panel, rows.data(), static_cast<std::uint32_t>(rows.size()),
                             sizeof(TrevnPanelRow));
                changed_ = true;
                break;
            }
            case Act::notices:
                notices_ = step.a;
                changed_ = true;
                break;
            case Act::panel:
                if (state().panel_open.get()) {
                    state().panel_open.clear();
                } else {
                    state().panel_open.set();
                    panel_front_ = true;
                }
                changed_ = true;
                break;
            case Act::press:
            case Act::drag:
            case Act::rest: {
                const std::string name =
                    step.panel < 0 ? std::string(kPanelWindowName) : name_of(step.panel);
                const auto known = shown_.find(name);
                if (known == shown_.end()) break;
                const ImRect r = known->second.rect;
                // The title, a point inside, the left padding: each in turn.
                const int where = step.b % 3;
                ImVec2 at = r.GetCenter();
                if (where == 0) at = ImVec2(r.Min.x + 0.3f * r.GetWidth(), r.Min.y + 8.0f);
                if (where == 2) at = ImVec2(r.Min.x + 3.0f, r.Min.y + 0.6f * r.GetHeight());
                if (step.act == Act::drag)
                    at = ImVec2(r.Min.x + 0.3f * r.GetWidth(), r.Min.y + 8.0f);
                // On the screen: a window may reach past its edge (the player dragged it there).
                at = ImClamp(at, ImVec2(1.0f, 1.0f),
                             ImVec2(history_.width - 2.0f, history_.height - 2.0f));
                mouse_ = at;
                if (step.act == Act::rest) break;
                press_left_ = step.act == Act::drag ? 6 : step.a;
                press_from_ = frame_ + 1;
                drag_ = step.act == Act::drag ? step.b : 0;
                press_point_ = at;
                break;
            }
        }
    }

    // The mouse for this frame: moved to its point, down for the press's frames, then up.
    void mouse_frame() {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse_ ? *mouse_ : ImVec2(-FLT_MAX, -FLT_MAX);
        pressing_ = false;
        if (press_left_ > 0 && frame_ >= press_from_) {
            io.MouseDown[0] = true;
            pressing_ = true;
            --press_left_;
            if (drag_ > 0 && frame_ > press_from_) {
                io.MousePos.x = press_point_.x + static_cast<float>(drag_) *
                                                     static_cast<float>(frame_ - press_from_) /
                                                     5.0f;
                mouse_ = io.MousePos;
                dragged_ = true;
            }
        } else {
            if (io.MouseDown[0]) released_ = frame_;
            io.MouseDown[0] = false;
        }
    }

    static std::string name_of(int panel) {
        return std::string(kTitles[panel]) + "###trevn-panel-" + std::to_string(panel);
    }

    void draw() {
        // The notices: a column at the top right, as the overlay draws them.
        UiState& ui = ui_state();
        ui.notice_windows.clear();
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        float y = 12.0f;
        for (int i = 0; i < notices_; ++i) {
            const std::string name = "##notice-" + std::to_string(i);
            ImGui::SetNextWindowPos(ImVec2(viewport->WorkSize.x - 452.0f, y));
            ImGui::SetNextWindowSize(ImVec2(440.0f, 120.0f));
            ImGui::Begin(name.c_str(), nullptr,
                         ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoFocusOnAppearing);
            ui.notice_windows.push_back(ImGui::GetCurrentWindow()->ID);
            ImGui::TextUnformatted("A notice");
            ImGui::End();
            y += 130.0f;
        }
        {
            const std::lock_guard hold(state().panels.mutex);
            draw_open_plugin_panels();
        }
        if (state().panel_open.get()) {
            ImGui::SetNextWindowPos(ImVec2(0.2f * viewport->WorkSize.x, 40.0f),
                                    ImGuiCond_FirstUseEver);
            ImGui::SetNextWindowSize(
                ImVec2(0.6f * viewport->WorkSize.x, 0.7f * viewport->WorkSize.y),
                ImGuiCond_FirstUseEver);
            bool open = true;
            ImGui::Begin(kPanelWindowName, &open, ImGuiWindowFlags_NoCollapse);
            ImGui::TextUnformatted("Trevn");
            draw_panel_list();
            ImGui::End();
        }
        keep_windows_in_order();
        keep_notices_in_front(drawn_panel_windows());
    }

    void fail(const std::string& what) {
        if (failures_.size() < 4)
            failures_.push_back("frame " + std::to_string(frame_) + ": " + what);
    }

    static std::string rect_text(const ImRect& r) {
        char text[96];
        std::snprintf(text, sizeof text, "(%.0f,%.0f) %.0f x %.0f", r.Min.x, r.Min.y, r.GetWidth(),
                      r.GetHeight());
        return text;
    }

    void check() {
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        std::map<std::string, Shown> now;
        std::map<std::string, Shown> all;  // with the notices: what the mouse lands on
        std::vector<std::string> order;    // the plugin windows, back to front
        int panel_at = -1;
        for (int i = 0; i < g.Windows.Size; ++i) {
            const ImGuiWindow* window = g.Windows[i];
            if (!window->Active || window->Hidden) continue;
            const std::string name = window->Name;
            if ((window->Flags & ImGuiWindowFlags_ChildWindow) == 0)
                all[name] = Shown{window->Rect(), i};
            if (name == kPanelWindowName) panel_at = i;
            if (name.find("###trevn-panel-") == std::string::npos && name != kPanelWindowName) {
                continue;
            }
            now[name] = Shown{window->Rect(), i};
            if (name != kPanelWindowName) order.push_back(name);
        }
        // The window the press was on: the one in front at its point in the frame before it.
        const ImGuiIO& io = ImGui::GetIO();
        std::string pressed;
        if (io.MouseClicked[0]) {
            int best = -1;
            for (const auto& [name, shown] : shown_all_) {
                if (shown.rect.Contains(io.MouseClickedPos[0]) && shown.at > best) {
                    best = shown.at;
                    pressed = name;
                }
            }
            if (pressed == kPanelWindowName) panel_front_ = true;
            if (pressed.find("###trevn-panel-") != std::string::npos) {
                front_ = pressed;
                panel_front_ = false;
            }
            if (pressed.find("###trevn-panel-") == std::string::npos) pressed.clear();
            press_before_ = shown_;
            held_ = pressed;
        }
        const bool appeared = std::any_of(
            order.begin(), order.end(), [&](const std::string& n) { return shown_.count(n) == 0; });
        // The order kept but for the press.
        std::vector<std::string> kept_now;
        std::vector<std::string> kept_before;
        for (const std::string& name : order) {
            if (shown_.count(name) != 0 && name != pressed) kept_now.push_back(name);
        }
        for (const std::string& name : order_) {
            if (now.count(name) != 0 && name != pressed) kept_before.push_back(name);
        }
        if (kept_now != kept_before) {
            std::string text;
            for (const std::string& name : kept_before)
                text += " " + name.substr(0, name.find('#'));
            text += " ->";
            for (const std::string& name : kept_now) text += " " + name.substr(0, name.find('#'));
            fail("the windows' order changed by itself:" + text);
        }
        if (appeared) front_.clear();
        if (!front_.empty() && now.count(front_) != 0 && order.back() != front_) {
            fail(front_.substr(0, front_.find('#')) + ", pressed, is not in front of " +
                 order.back().substr(0, order.back().find('#')));
        }
        if (!front_.empty() && now.count(front_) == 0) front_.clear();
        // Nothing moves under a press that does not drag, nor in the frame after it.
        const bool still_pressed = pressing_ || released_ == frame_ - 1 || released_ == frame_;
        if (still_pressed && !dragged_ && !press_before_.empty()) {
            for (const auto& [name, shown] : now) {
                const auto was = press_before_.find(name);
                if (was == press_before_.end() || name == kPanelWindowName) continue;
                const ImRect& a = was->second.rect;
                const ImRect& b = shown.rect;
                const bool resized = a.Max.x != b.Max.x || a.Max.y != b.Max.y;
                if (a.Min.x != b.Min.x || a.Min.y != b.Min.y || (resized && name == held_)) {
                    fail(name.substr(0, name.find('#')) + " went from " + rect_text(a) + " to " +
                         rect_text(b) + " under a press that does not drag");
                }
            }
        }
        if (!pressing_ && released_ < frame_ - 1) {
            press_before_.clear();
            dragged_ = false;
        }
        // Titles buried only by the player's act or where a window was placed.
        std::set<std::pair<std::string, std::string>> covers;
        const float title_height = ImGui::GetFontSize() + 2.0f * ImGui::GetStyle().FramePadding.y;
        for (std::size_t i = 0; i < order.size(); ++i) {
            const ImRect r = now[order[i]].rect;
            const ImRect title(r.Min,
                               ImVec2(r.Max.x, r.Min.y + std::min(title_height, r.GetHeight())));
            for (std::size_t j = i + 1; j < order.size(); ++j) {
                ImRect over = now[order[j]].rect;
                over.ClipWithFull(title);
                if (over.GetWidth() < 1.0f || over.GetHeight() < 1.0f) continue;
                covers.emplace(order[i], order[j]);
                if (covers_.count({order[i], order[j]}) != 0) continue;
                const auto placed = [&](const std::string& name) {
                    const auto was = shown_.find(name);
                    return was == shown_.end() || was->second.rect.Min.x != now[name].rect.Min.x ||
                           was->second.rect.Min.y != now[name].rect.Min.y;
                };
                const bool players =
                    order[j] == pressed || ticked_.count(order[j]) != 0 || dragged_ || changed_;
                if (!players && !placed(order[i]) && !placed(order[j])) {
                    fail(order[i].substr(0, order[i].find('#')) + "'s title " + rect_text(title) +
                         " came under " + order[j].substr(0, order[j].find('#')) + " at " +
                         rect_text(now[order[j]].rect) + " by the overlay's own act");
                }
            }
        }
        // The panel in front of every plugin window the player did not press since.
        if (panel_at >= 0 && panel_front_) {
            for (const std::string& name : order) {
                if (now[name].at > panel_at)
                    fail(name.substr(0, name.find('#')) + " in front of the panel");
            }
        }
        covers_ = covers;
        shown_.clear();
        for (const auto& [name, shown] : now) {
            if (name != kPanelWindowName) shown_[name] = shown;
        }
        shown_all_ = all;
        order_ = order;
        changed_ = false;
    }

    std::uint64_t seed_;
    const History& history_;
    KeepContext keep_;
    trevn::test::ImGuiHarness harness_;
    std::vector<TrevnOverlayPanel*> panels_;
    std::map<int, std::vector<std::string>> texts_;
    int frame_ = 0;
    int notices_ = 0;
    std::optional<ImVec2> mouse_;
    int press_left_ = 0;
    int press_from_ = 0;
    int drag_ = 0;
    ImVec2 press_point_;
    bool pressing_ = false;
    bool dragged_ = false;
    int released_ = -100;
    bool changed_ = false;      // a window opened, shut or got rows, the notices or panel changed
    bool panel_front_ = false;  // the player pressed (or opened) the panel after any window
    std::string front_;         // the window the player pressed last, while it should lead
    std::set<std::string> ticked_;
    std::map<std::string, Shown> shown_;      // the plugin windows of the frame before
    std::map<std::string, Shown> shown_all_;  // every window, the panel and notices too
    std::map<std::string, Shown> press_before_;
    std::string held_;  // the window the button went down on
    std::vector<std::string> order_;
    std::set<std::pair<std::string, std::string>> covers_;
    std::vector<std::string> failures_;
};

// Histories a failure was found with, each with the first failure it found.
const std::uint64_t kFound[] = {
    // "frame 47: Ledger in front of the panel" (a window its plugin opened came up in front)
    24,
    // "frame 56: Script errors, pressed, is not in front of Model reload" (a press on a row
    // that is a button, undone when the windows were given their order back), and "frame 71:
    // the windows' order changed by itself: Map legend Script errors Model reload -> Map legend
    // Model reload Script errors" (the window focused before came forward as the one in front
    // closed)
    29,
    // "frame 7: Map legend's title (172,220) 528 x 19 came under Inspector at (48,124)
    // 396 x 326 by the overlay's own act" (a window grew within its room over a title)
    46,
    // "frame 51: Script errors went from (1035,220) 319 x 87 to (406,459) 528 x 367 under a
    // press that does not drag" (a window shown cramped moved to its free place in the frame
    // after the release)
    276,
};

class WindowHistories : public OverlayTest {};

TEST_F(WindowHistories, RandomHistoriesThroughTheFrameHoldTheRules) {
    const char* asked = std::getenv("TREVN_WINDOW_HISTORIES");
    const std::uint64_t histories = asked != nullptr ? std::strtoull(asked, nullptr, 10) : 400;
    std::vector<std::uint64_t> seeds(std::begin(kFound), std::end(kFound));
    for (std::uint64_t seed = 1; seed <= histories; ++seed) seeds.push_back(seed);
    int failed = 0;
    for (const std::uint64_t seed : seeds) {
        reset_overlay();
        const History history = random_history(seed);
        const std::vector<std::string> failures = Play(seed, history).run();
        if (failures.empty()) continue;
        if (++failed > 3) continue;
        std::string text;
        for (const std::string& failure : failures) text += failure + "\n";
        ADD_FAILURE() << text << history_text(seed, history);
    }
    EXPECT_EQ(failed, 0) << "of " << seeds.size() << " histories";
}

}  // namespace
}  // namespace overlay::testing::frame_histories
