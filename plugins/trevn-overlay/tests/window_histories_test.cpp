// Random histories played through the overlay's own frame code and the UI library, frame by
// frame: panels that plugins open, shut and fill with rows, windows the player ticks in the
// panel's list, the Trevn panel opened and closed with a popup of its own opened over it
// (a confirmation, or a list like a combo's), notices that come, time out and close, the
// main-menu badge in the menu's scenes, the screen's size changing under the windows, scales
// whose title bars are a fraction of a pixel high, and the player's mouse: presses on a
// window's title, a row, a button or its empty space, on a notice or the badge, held a few
// frames, drags, and the mouse resting over a window, all of it mixed in the same frames. The
// frame's first places are timed by a clock of the test's own at 300 us a place, so that windows
// ready together beyond three wait for the next frames. In every frame the rules the windows are
// built on hold, each checked as named:
//   size:  every plugin window is shown at its own size: as wide as its rows and at least as its
//          title with its close button, as tall as its rows up to 0.8 of the screen's height
//          (taller rows scroll, ending on a whole line), never wider than the screen;
//   place: a window that appears stands where it stood before it was shut when that is free,
//          else at its cascade slot when that is free, else at a free place where the screen has
//          one, else over no title where a place over none exists (off the notices and the
//          badge: they may stand in front of it);
//   moves: a window shown in the frame before stands where it stood, but where the player drags
//          it, or where it would leave the screen: then it moves the least that keeps it whole,
//          and not while a button is down or in the two frames after it was let go;
//   order: the notices and plugin windows shown in the frame before keep their order among
//          themselves (a notice drawn again as one above it times out is the same notice), but
//          for the one the player pressed, which stands in front of them all; those that came
//          stand in front of the others; the badge stands in front of them all, the open panel
//          in front of the badge, and the panel's popup in front of the panel;
//   same:  the same history gives the same places, frame by frame.
// A failing history is printed with its seed; TREVN_WINDOW_HISTORIES=N plays N of them (20,000 by
// default) after those a failure was found with.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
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

#include "badge.h"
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
#include "window_places.h"

namespace overlay::testing::frame_histories {
namespace {

constexpr const char* kTitles[] = {"Inspector",    "Map legend",      "Trade",  "Script errors",
                                   "Model reload", "Script profiler", "Ledger", "Armies"};
constexpr const char* kWords[] = {"Province",   "Stockholm", "flag",  "reformation_started",
                                  "1444.11.11", "trade",     "value", "of",
                                  "the",        "sample"};
constexpr float kScreens[][2] = {{800, 600},  {1024, 768}, {1280, 720}, {1280, 800},
                                 {1366, 768}, {1600, 900}, {1920, 1080}};

// What happens in a frame.
enum class Act {
    plugin_opens,  // its plugin opens the panel
    plugin_shuts,  // its plugin shuts it
    player_ticks,  // the player opens it in the panel's list
    player_shuts,  // the player unticks it
    rows,          // its plugin sends rows: `a` of them, `b` words each, a button among them
    notices,       // `a` notices come (kept until closed when `b` is odd); 0: those shown close
    panel,         // the Trevn panel opens or closes
    press,         // a press at a point of window `panel` (-1: the Trevn panel, -2: a notice,
                   // -3: the badge), held `a` frames
    drag,          // the same, dragged `b` pixels right
    rest,          // the mouse rests over window `panel`
    popup,         // the open panel opens its confirmation (`a` 1) or a list (2); 0: it closes it
    screen,        // the screen takes the size kScreens[a]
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
    float scale = 1.0f;  // the overlay's setting: fonts and the style scaled with it
    bool menu = false;   // in the game's main menu: the badge stands at the left edge
};

History random_history(std::uint64_t seed) {
    Random r(seed);
    History history{};
    const int screen = r.below(7);
    history.width = kScreens[screen][0];
    history.height = kScreens[screen][1];
    history.panels = 2 + r.below(6);
    history.frames = 120;
    for (int i = 0; i < history.panels; ++i) {
        // Some plugins open their windows before their first rows, some without any.
        if (r.chance(80)) {
            history.steps.push_back({r.below(3), Act::rows, i, 1 + r.below(20), 1 + r.below(12)});
        }
        if (r.chance(70)) history.steps.push_back({r.below(4), Act::plugin_opens, i});
    }
    if (r.chance(50)) history.steps.push_back({0, Act::notices, 0, 1 + r.below(4)});
    // From then on a few things happen in each frame, in any mix.
    for (int frame = 4; frame < history.frames - 8; ++frame) {
        const int acts = r.below(3);
        for (int act = 0; act < acts; ++act) {
            const int panel = r.below(history.panels);
            switch (r.below(12)) {
                case 0:
                    history.steps.push_back(
                        {frame, r.chance(50) ? Act::plugin_opens : Act::plugin_shuts, panel});
                    break;
                case 1:
                    history.steps.push_back(
                        {frame, r.chance(60) ? Act::player_ticks : Act::player_shuts, panel});
                    break;
                case 2:
                case 3:
                    history.steps.push_back(
                        {frame, Act::rows, panel, r.below(40), 1 + r.below(14)});
                    break;
                case 4:
                    history.steps.push_back({frame, Act::notices, 0, r.below(5)});
                    break;
                case 5:
                    history.steps.push_back({frame, Act::panel});
                    break;
                case 6:
                case 7:
                    history.steps.push_back(
                        {frame, Act::press, r.chance(15) ? -1 : panel, 1 + r.below(4), r.below(1000)});
                    break;
                case 8:
                    history.steps.push_back(
                        {frame, Act::drag, panel, r.chance(30) ? -1 : 1, 20 + r.below(300)});
                    break;
                default:
                    history.steps.push_back({frame, Act::rest, panel});
                    break;
            }
        }
    }
    // The rest from a stream of its own: the histories above stay as they were found.
    Random more(seed ^ 0x9E3779B97F4A7C15ULL);
    history.scale = more.chance(30) ? 1.25f : 1.0f;
    history.menu = more.chance(25);
    for (int frame = 4; frame < history.frames - 8; ++frame) {
        if (!more.chance(12)) continue;
        switch (more.below(7)) {
            case 0:
                history.steps.push_back({frame, Act::popup, 0, 1 + more.below(2)});
                break;
            case 1:
                history.steps.push_back({frame, Act::popup, 0, 0});
                break;
            case 2:
                if (more.chance(30))
                    history.steps.push_back({frame, Act::screen, 0, more.below(7)});
                break;
            case 3:
                history.steps.push_back(
                    {frame, Act::press, -2, 1 + more.below(3), more.below(1000)});
                break;
            case 4:
                history.steps.push_back({frame, Act::press, -3, 1 + more.below(2), 1});
                break;
            default:
                history.steps.push_back({frame, Act::notices, 0, 1 + more.below(2), more.below(2)});
                break;
        }
    }
    return history;
}

const char* act_name(Act act) {
    static const char* const kNames[] = {
        "plugin_opens", "plugin_shuts", "player_ticks", "player_shuts", "rows",  "notices",
        "panel",        "press",        "drag",         "rest",         "popup", "screen"};
    return kNames[static_cast<int>(act)];
}

std::string history_text(std::uint64_t seed, const History& history) {
    char line[200];
    std::snprintf(line, sizeof line, "seed %llu: %g x %g, %d panels, scale %g%s\n",
                  static_cast<unsigned long long>(seed), history.width, history.height,
                  history.panels, history.scale, history.menu ? ", in the main menu" : "");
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

std::string rect_text(const ImRect& r) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.2f,%.2f) %.2f x %.2f", r.Min.x, r.Min.y, r.GetWidth(),
                  r.GetHeight());
    return text;
}

std::string title_of(const std::string& name) {
    return name.substr(0, name.find('#'));
}

// The area two rectangles share. Windows stand at whole pixels, but title bars and the badge's
// place may end a fraction of a pixel into one: a fraction counts.
float shared(const ImRect& a, const ImRect& b) {
    const float w = std::min(a.Max.x, b.Max.x) - std::max(a.Min.x, b.Min.x);
    const float h = std::min(a.Max.y, b.Max.y) - std::max(a.Min.y, b.Min.y);
    return w > 0.01f && h > 0.01f ? w * h : 0.0f;
}

// What a window that appears was placed among, as the player sees the frame: the plugin windows
// behind it, the notices' column (from the top of the screen, with the gap around it) and the
// badge's place, the screen less its margins.
struct Scene {
    ImRect area;
    std::vector<ImRect> windows;
    std::vector<ImRect> front;
    float title = 0.0f;
    float gap = 8.0f;

    bool free(const ImRect& r) const {
        if (r.Min.x < area.Min.x || r.Min.y < area.Min.y || r.Max.x > area.Max.x + 0.01f ||
            r.Max.y > area.Max.y + 0.01f) {
            return false;
        }
        const ImRect spaced(r.Min.x - gap, r.Min.y - gap, r.Max.x + gap, r.Max.y + gap);
        for (const ImRect& window : windows) {
            if (shared(spaced, window) > 0.0f) return false;
        }
        for (const ImRect& f : front) {
            if (shared(r, f) > 0.0f) return false;
        }
        return true;
    }
    // Over another window's title, or its own title under the front.
    bool over_a_title(const ImRect& r) const {
        for (const ImRect& window : windows) {
            const ImRect bar(window.Min, ImVec2(window.Max.x, window.Min.y + title));
            if (shared(r, bar) > 0.0f) return true;
        }
        const ImRect own(r.Min, ImVec2(r.Max.x, r.Min.y + title));
        for (const ImRect& f : front) {
            if (shared(own, f) > 0.0f) return true;
        }
        return false;
    }
    // A place of that size that passes `good`, looked for every 4 pixels: where one is found,
    // one exists.
    template <typename Good>
    std::optional<ImRect> find(ImVec2 size, Good good) const {
        for (float y = area.Min.y; y + size.y <= area.Max.y; y += 4.0f) {
            for (float x = area.Min.x; x + size.x <= area.Max.x; x += 4.0f) {
                const ImRect r(x, y, x + size.x, y + size.y);
                if (good(r)) return r;
            }
        }
        return std::nullopt;
    }
};

// What a window of the overlay is, for the order: a plugin window by its name, a notice by its
// id (whatever the name of its window), "badge", "panel", "popup ..." for the panel's popups;
// empty for any other.
std::string identity_of(const ImGuiWindow& window) {
    const std::string name = window.Name;
    if (name.rfind("##notice-", 0) == 0) {
        const std::string id = name.substr(std::string("##notice-").size());
        return "notice " + id.substr(0, id.find('-'));
    }
    if (name == "##trevn-menu-badge") return "badge";
    if (name == kPanelWindowName) return "panel";
    if ((window.Flags & ImGuiWindowFlags_Popup) != 0) return "popup " + title_of(name);
    if (name.find("###trevn-panel-") != std::string::npos) return name;
    return "";
}

std::string shown_name(const std::string& identity) {
    const std::size_t id = identity.find("###");
    return id == std::string::npos ? identity : identity.substr(0, id);
}

// One history played; its first failures, and the places of every frame.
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
        State& s = state();
        // Notices time out after a second.
        s.notification_seconds.store(1);
        s.scale.store(history_.scale);
        ImGui::GetStyle().ScaleAllSizes(history_.scale);
        ImGui::GetIO().FontGlobalScale = history_.scale;
        if (history_.menu) {
            menu_.size = 64;
            menu_.in_main_menu = [] { return 1u; };
            s.menu_api.store(&menu_);
            s.in_main_menu.set();
        }
        // A first place takes 300 us of the frame's millisecond: where more than three windows
        // are ready together, the others wait for the next frames.
        ui_state().plugin_windows.placing_clock = [] {
            static double clock_us = 0.0;
            return clock_us += 300.0;
        };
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

    // Every frame's plugin windows, back to front: where each stood.
    const std::string& places() const { return places_; }

private:
    // The time of the frame, as GetTickCount64 gives it to the notices: a sixtieth of a second
    // a frame.
    std::uint64_t now_ms() const { return 1000 + static_cast<std::uint64_t>(frame_) * 50 / 3; }

    void begin(const Step& step) {
        const TrevnOverlayPanelApi& api = panel_api();
        TrevnOverlayPanel* panel = step.panel >= 0 && step.panel < static_cast<int>(panels_.size())
                                       ? panels_[step.panel]
                                       : nullptr;
        PanelRegistry& registry = state().panels;
        UiState& ui = ui_state();
        switch (step.act) {
            case Act::plugin_opens:
            case Act::plugin_shuts:
                api.set_open(panel, step.act == Act::plugin_opens ? 1 : 0);
                break;
            case Act::player_ticks:
            case Act::player_shuts: {
                const std::lock_guard hold(registry.mutex);
                registry.set_open(*panel, step.act == Act::player_ticks, true);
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
                break;
            }
            case Act::notices:
                if (step.a == 0) {
                    for (QueuedNotice& queued : ui.start_notices) queued.closed = true;
                }
                for (int i = 0; i < step.a; ++i) {
                    Notice notice;
                    notice.id = "n" + std::to_string(ui.start_notices.size());
                    notice.title = "A notice";
                    notice.lines = {"It tells the player what happened at the start."};
                    notice.keep = step.b % 2 == 1;
                    ui.start_notices.push_back(QueuedNotice{notice, now_ms(), false});
                }
                break;
            case Act::panel:
                if (state().panel_open.get()) {
                    state().panel_open.clear();
                } else {
                    state().panel_open.set();
                }
                break;
            case Act::popup:
                popup_asked_ = step.a;
                break;
            case Act::screen:
                ImGui::GetIO().DisplaySize = ImVec2(kScreens[step.a][0], kScreens[step.a][1]);
                break;
            case Act::press:
            case Act::drag:
            case Act::rest: {
                // The mouse is held: the hand does one thing at a time.
                if (press_left_ > 0) break;
                std::string name;
                if (step.panel == -1) {
                    name = kPanelWindowName;
                } else if (step.panel == -3) {
                    name = "##trevn-menu-badge";
                } else if (step.panel == -2) {
                    for (const auto& [shown, at] : shown_all_) {
                        if (shown.rfind("##notice-", 0) == 0) name = shown;
                    }
                } else {
                    name = name_of(step.panel);
                }
                const auto known = shown_all_.find(name);
                if (known == shown_all_.end()) break;
                const ImRect r = known->second.rect;
                // The title, a point inside, the left padding: each in turn.
                const int where = step.b % 3;
                ImVec2 at = r.GetCenter();
                if (where == 0 || step.act == Act::drag)
                    at = ImVec2(r.Min.x + 0.3f * r.GetWidth(), r.Min.y + 8.0f);
                if (where == 2 && step.act != Act::drag)
                    at = ImVec2(r.Min.x + 3.0f, r.Min.y + 0.6f * r.GetHeight());
                const ImVec2 display = ImGui::GetIO().DisplaySize;
                at = ImClamp(at, ImVec2(1.0f, 1.0f), ImVec2(display.x - 2.0f, display.y - 2.0f));
                mouse_ = at;
                if (step.act == Act::rest) break;
                press_left_ = step.act == Act::drag ? 7 : step.a;
                press_from_ = frame_ + 1;
                drag_ = step.act == Act::drag ? static_cast<float>(step.a * step.b) : 0.0f;
                press_point_ = at;
                break;
            }
        }
    }

    // The mouse for this frame: moved to its point, down for the press's frames, then up.
    void mouse_frame() {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse_ ? *mouse_ : ImVec2(-FLT_MAX, -FLT_MAX);
        if (press_left_ > 0 && frame_ >= press_from_) {
            io.MouseDown[0] = true;
            --press_left_;
            if (drag_ != 0.0f && frame_ > press_from_) {
                io.MousePos.x = press_point_.x +
                                drag_ * static_cast<float>(frame_ - press_from_) / 5.0f;
                mouse_ = io.MousePos;
            }
        } else {
            if (io.MouseDown[0]) released_ = frame_;
            io.MouseDown[0] = false;
        }
    }

    static std::string name_of(int panel) {
        return std::string(kTitles[panel]) + "###trevn-panel-" + std::to_string(panel);
    }

    // The frame as the overlay draws it: the notices, the badge, the plugin windows, the panel
    // (a window standing for it, with the panel's list and its popups), then the order.
    void draw() {
        draw_notices(now_ms());
        if (history_.menu) draw_menu_badge(now_ms());
        {
            const std::lock_guard hold(state().panels.mutex);
            draw_open_plugin_panels();
        }
        if (state().panel_open.get()) {
            const ImGuiViewport* viewport = ImGui::GetMainViewport();
            ImGui::SetNextWindowPos(ImVec2(0.2f * viewport->WorkSize.x, 40.0f),
                                    ImGuiCond_FirstUseEver);
            ImGui::SetNextWindowSize(
                ImVec2(0.6f * viewport->WorkSize.x, 0.7f * viewport->WorkSize.y),
                ImGuiCond_FirstUseEver);
            bool open = true;
            ImGui::Begin(kPanelWindowName, &open,
                         ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus);
            ImGui::TextUnformatted("Trevn");
            draw_panel_list();
            if (popup_asked_ == 1) ImGui::OpenPopup("###confirm");
            if (popup_asked_ == 2) ImGui::OpenPopup("###list");
            if (ImGui::BeginPopupModal("Disable it?###confirm", nullptr,
                                       ImGuiWindowFlags_AlwaysAutoResize)) {
                ImGui::TextUnformatted("It is disabled from the next start.");
                if (popup_asked_ == 0) ImGui::CloseCurrentPopup();
                ImGui::EndPopup();
            }
            if (ImGui::BeginPopup("###list")) {
                for (const char* item : {"Off", "Errors", "Everything"}) ImGui::Selectable(item);
                if (popup_asked_ == 0) ImGui::CloseCurrentPopup();
                ImGui::EndPopup();
            }
            ImGui::End();
        }
        popup_asked_ = -1;
        keep_windows_in_order();
    }

    void fail(const std::string& rule, const std::string& what) {
        if (failures_.size() < 4)
            failures_.push_back("frame " + std::to_string(frame_) + ": " + rule + ": " + what);
    }

    // The panel's cascade slot: its rank among all panels by title (one owner).
    ImVec2 slot_of(int panel) const {
        int rank = 0;
        for (int other = 0; other < history_.panels; ++other) {
            const int order = std::string(kTitles[other]).compare(kTitles[panel]);
            if (order < 0 || (order == 0 && other < panel)) ++rank;
        }
        const float s = history_.scale;
        return ImVec2(
            (static_cast<float>(rank % 4) * 330.0f + 48.0f + static_cast<float>(rank / 4) * 28.0f) *
                s,
            (static_cast<float>(rank / 4) * 28.0f + 220.0f) * s);
    }

    int panel_of(const std::string& name) const {
        for (int i = 0; i < history_.panels; ++i) {
            if (name == name_of(i)) return i;
        }
        return -1;
    }

    void check_size(const ImGuiWindow& window) {
        const ImGuiStyle& style = ImGui::GetStyle();
        const float fs = ImGui::GetFontSize();
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        const std::string name = window.Name;
        const float decoration_x = 2.0f * style.WindowPadding.x;
        const float decoration_y = fs + 2.0f * style.FramePadding.y + 2.0f * style.WindowPadding.y;
        const float scroll_bar = window.ScrollbarY ? style.ScrollbarSize : 0.0f;
        // A window without rows has a content of a pixel.
        const ImVec2 content(window.ContentSize.x <= 1.0f ? 0.0f : window.ContentSize.x,
                             window.ContentSize.y <= 1.0f ? 0.0f : window.ContentSize.y);
        const float least = std::min(ImGui::CalcTextSize(title_of(name).c_str()).x + 3.0f * fs,
                                     display.x);
        const float wide = std::max(content.x + decoration_x + scroll_bar, least);
        const float tallest = std::floor(0.8f * display.y);
        const float tall = content.y + decoration_y;
        // The library keeps a window's size and its content's in whole pixels: a fractional size
        // may come out a pixel short of the one measured from them.
        bool own = std::abs(window.Size.x - std::min(wide, display.x)) < 1.0f;
        if (tall <= tallest) {
            own = own && std::abs(window.Size.y - tall) < 1.0f && !window.ScrollbarY;
        } else {
            // Taller than a window may be: it scrolls, ending on a whole line.
            own = own && window.ScrollbarY && window.Size.y <= tallest + 0.5f &&
                  window.Size.y > tallest - ImGui::GetTextLineHeightWithSpacing() - 1.0f;
        }
        if (!own) {
            char line[200];
            std::snprintf(line, sizeof line,
                          " shown %.2f x %.2f%s, its rows %.2f x %.2f: its own size %.2f x %.2f",
                          window.Size.x, window.Size.y, window.ScrollbarY ? " scrolling" : "",
                          window.ContentSize.x, window.ContentSize.y, std::min(wide, display.x),
                          std::min(tall, tallest));
            fail("size", title_of(name) + line);
        }
    }

    void check_place(const std::string& name, const ImRect& at, const Scene& scene) {
        const int panel = panel_of(name);
        const ImVec2 size = at.GetSize();
        const auto rect_at = [&](ImVec2 corner) {
            return ImRect(corner, ImVec2(corner.x + size.x, corner.y + size.y));
        };
        // The library draws a window at whole pixels: a fractional place a pixel from it.
        const auto stands_at = [&](ImVec2 corner) {
            return std::abs(at.Min.x - corner.x) < 1.0f && std::abs(at.Min.y - corner.y) < 1.0f;
        };
        const auto was = last_place_.find(name);
        if (was != last_place_.end() && scene.free(rect_at(was->second))) {
            if (!stands_at(was->second)) {
                fail("place", title_of(name) + " at " + rect_text(at) + ", its old place " +
                                  rect_text(rect_at(was->second)) + " free");
            }
            return;
        }
        const ImVec2 slot = slot_of(panel);
        if (scene.free(rect_at(slot))) {
            if (!stands_at(slot)) {
                fail("place", title_of(name) + " at " + rect_text(at) + ", its slot " +
                                  rect_text(rect_at(slot)) + " free");
            }
            return;
        }
        if (scene.free(at)) return;
        if (const auto free = scene.find(size, [&](const ImRect& r) { return scene.free(r); })) {
            fail("place", title_of(name) + " at " + rect_text(at) + " covers another window, " +
                              "a notice or the edge, with room at " + rect_text(*free));
            return;
        }
        if (!scene.over_a_title(at)) return;
        if (const auto clear =
                scene.find(size, [&](const ImRect& r) { return !scene.over_a_title(r); })) {
            fail("place", title_of(name) + " at " + rect_text(at) + " over a title, with a place " +
                              "over none at " + rect_text(*clear));
        }
    }

    // The order of this frame's windows, `stack` back to front, from the order of the frame
    // before and the press of this frame.
    void check_order(const std::vector<std::string>& stack, const std::string& pressed) {
        const auto is_arrival_ordered = [](const std::string& identity) {
            return identity.rfind("notice ", 0) == 0 ||
                   identity.find("###trevn-panel-") != std::string::npos;
        };
        std::vector<std::string> group;
        for (const std::string& identity : stack) {
            if (is_arrival_ordered(identity)) group.push_back(identity);
        }
        const auto in = [](const std::vector<std::string>& list, const std::string& identity) {
            return std::find(list.begin(), list.end(), identity) != list.end();
        };
        std::vector<std::string> kept_now;
        std::vector<std::string> kept_before;
        for (const std::string& identity : group) {
            if (in(group_, identity) && identity != pressed) kept_now.push_back(identity);
        }
        for (const std::string& identity : group_) {
            if (in(group, identity) && identity != pressed) kept_before.push_back(identity);
        }
        const auto names = [](const std::vector<std::string>& list) {
            std::string text;
            for (const std::string& identity : list) text += " " + shown_name(identity);
            return text;
        };
        if (kept_now != kept_before) {
            fail("order", "changed by itself:" + names(kept_before) + " ->" + names(kept_now));
        }
        // What came stands in front of what stood; what was pressed in front of all.
        for (std::size_t i = 0; i < group.size(); ++i) {
            const std::string& identity = group[i];
            if (identity == pressed) {
                if (i + 1 != group.size()) {
                    fail("order", shown_name(identity) + ", pressed, behind" +
                                      names({group.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                             group.end()}));
                }
                continue;
            }
            if (in(group_, identity)) continue;
            for (std::size_t j = i + 1; j < group.size(); ++j) {
                if (in(kept_now, group[j])) {
                    fail("order", shown_name(identity) + ", come in this frame, behind " +
                                      shown_name(group[j]));
                }
            }
        }
        // The badge, the panel and its popups in front, in that order.
        const auto at = [&](const std::string& identity) {
            return static_cast<int>(std::find(stack.begin(), stack.end(), identity) -
                                    stack.begin());
        };
        int behind = group.empty() ? -1 : at(group.back());
        std::string behind_name = group.empty() ? "" : shown_name(group.back());
        for (const std::string layer : {"badge", "panel", "popup"}) {
            for (std::size_t i = 0; i < stack.size(); ++i) {
                if (stack[i].rfind(layer, 0) != 0) continue;
                if (static_cast<int>(i) < behind) {
                    fail("order", shown_name(stack[i]) + " behind " + behind_name);
                }
            }
            for (std::size_t i = 0; i < stack.size(); ++i) {
                if (stack[i].rfind(layer, 0) == 0 && static_cast<int>(i) > behind) {
                    behind = static_cast<int>(i);
                    behind_name = shown_name(stack[i]);
                }
            }
        }
        group_ = group;
    }

    void check() {
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        const ImGuiIO& io = ImGui::GetIO();
        const ImVec2 display = io.DisplaySize;
        const float s = history_.scale;
        std::map<std::string, Shown> now;
        std::map<std::string, Shown> all;  // with the notices: what the mouse lands on
        std::vector<std::string> order;    // the plugin windows, back to front
        std::vector<std::string> stack;    // the overlay's windows, back to front
        std::vector<ImRect> notices;
        for (int i = 0; i < g.Windows.Size; ++i) {
            const ImGuiWindow* window = g.Windows[i];
            if (!window->Active || window->Hidden) continue;
            if ((window->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Tooltip)) != 0) {
                continue;
            }
            const std::string name = window->Name;
            all[name] = Shown{window->Rect(), i};
            if (const std::string identity = identity_of(*window); !identity.empty()) {
                stack.push_back(identity);
            }
            if (name.rfind("##notice-", 0) == 0) notices.push_back(window->Rect());
            if (name.find("###trevn-panel-") == std::string::npos) continue;
            now[name] = Shown{window->Rect(), i};
            order.push_back(name);
            check_size(*window);
        }
        places_ += std::to_string(frame_);
        for (const std::string& name : order) places_ += " " + rect_text(now[name].rect);
        places_ += "\n";

        // Places: each window that appears.
        const float gap = 8.0f * s;
        Scene scene;
        scene.area = ImRect(0.0f, 0.0f, display.x - 12.0f * s, display.y - 12.0f * s);
        scene.title = ImGui::GetFontSize() + 2.0f * ImGui::GetStyle().FramePadding.y;
        scene.gap = gap;
        if (!notices.empty()) {
            ImRect column = notices.front();
            for (const ImRect& notice : notices) column.Add(notice);
            scene.front.push_back(ImRect(column.Min.x - gap, 0.0f, display.x, column.Max.y + gap));
        }
        if (history_.menu) {
            // Where the badge stands in the menu, as the overlay keeps it.
            const ImRect badge = menu_badge_rect();
            scene.front.push_back(
                ImRect(badge.Min.x - gap, badge.Min.y - gap, badge.Max.x + gap, badge.Max.y + gap));
        }
        // Among the windows shown before, and those that appeared before it, back to front.
        for (const std::string& name : order) {
            if (shown_.count(name) != 0) scene.windows.push_back(now[name].rect);
        }
        for (const std::string& name : order) {
            if (shown_.count(name) != 0) continue;
            check_place(name, now[name].rect, scene);
            scene.windows.push_back(now[name].rect);
        }

        // Moves: by the player's drag, or the least move that keeps a window whole on the
        // screen, never while a press is under way or just ended.
        const bool still = io.MouseDown[0] || released_ >= frame_ - 1;
        const ImGuiWindow* dragged = g.MovingWindow != nullptr && io.MouseDown[0] &&
                                             ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left)
                                         ? g.MovingWindow->RootWindow
                                         : nullptr;
        for (const std::string& name : order) {
            const auto was = shown_.find(name);
            if (was == shown_.end()) continue;
            const ImRect& a = was->second.rect;
            const ImRect& b = now[name].rect;
            if (a.Min.x == b.Min.x && a.Min.y == b.Min.y) continue;
            if (dragged != nullptr && name == dragged->Name) {
                if (b.Min.x < 0.0f || b.Min.y < 0.0f || b.Max.x > display.x + 0.5f ||
                    b.Max.y > display.y + 0.5f) {
                    fail("moves", title_of(name) + " dragged off the screen to " + rect_text(b));
                }
                continue;
            }
            // Kept whole on the screen, the least move: a pixel either way for the library's
            // whole pixels of a fractional size and place.
            const ImVec2 kept = kept_on_screen(a.Min, b.GetSize(), display);
            const bool outside = a.Min.x + b.GetWidth() > display.x + 0.5f ||
                                 a.Min.y + b.GetHeight() > display.y + 0.5f || a.Min.x < 0.0f ||
                                 a.Min.y < 0.0f;
            const bool least =
                std::abs(kept.x - b.Min.x) <= 1.0f && std::abs(kept.y - b.Min.y) <= 1.0f;
            if (!outside || !least) {
                fail("moves", title_of(name) + " went from " + rect_text(a) + " to " +
                                  rect_text(b) + " by itself");
            } else if (still) {
                fail("moves", title_of(name) + " went from " + rect_text(a) + " to " +
                                  rect_text(b) + " while a press was under way or just ended");
            }
        }

        // Order: the press as the library found it, on the window in front at the mouse (none
        // while a confirmation blocks the others).
        std::string pressed;
        if (io.MouseClicked[0] && g.HoveredWindow != nullptr) {
            pressed = identity_of(*g.HoveredWindow->RootWindow);
        }
        check_order(stack, pressed);

        for (const auto& [name, shown] : shown_) {
            if (now.count(name) == 0) last_place_[name] = shown.rect.Min;
        }
        shown_ = now;
        shown_all_ = all;
    }

    std::uint64_t seed_;
    const History& history_;
    KeepContext keep_;
    trevn::test::ImGuiHarness harness_;
    TrevnGameApi menu_{};
    std::vector<TrevnOverlayPanel*> panels_;
    std::map<int, std::vector<std::string>> texts_;
    int frame_ = 0;
    int popup_asked_ = -1;  // this frame's ask of the panel for its popup (-1: none)
    std::optional<ImVec2> mouse_;
    int press_left_ = 0;
    int press_from_ = 0;
    float drag_ = 0.0f;
    ImVec2 press_point_;
    int released_ = -100;
    std::map<std::string, Shown> shown_;      // the plugin windows of the frame before
    std::map<std::string, Shown> shown_all_;  // every window, the panel and notices too
    std::map<std::string, ImVec2> last_place_;  // where each window shut stood
    std::vector<std::string> group_;  // the notices and plugin windows of the frame before
    std::vector<std::string> failures_;
    std::string places_;
};

// Histories a failure was found with, each with the first failure it found.
const std::uint64_t kFound[] = {
    // "frame 102: size: Inspector shown 102 x 35, its rows 499 x 529" (its rows emptied: the
    // library measured its content from the rows drawn the frame before)
    6,
    // "frame 97: order: changed by itself: ... Script errors Model reload -> ... Model reload
    // Script errors" (a window pressed on its title as another appeared: the library brought the
    // pressed one to the front as the frame ended, the next frame put it back)
    12,
    // "frame 71: moves: Inspector went from (48,220) 354 x 343 to (48,121) 529 x 479 while a
    // press was under way or just ended" (the press came while no window was open: not noted)
    2298,
};

// The histories in four quarters, which the test program's shards play side by side.
constexpr int kQuarters = 4;

class WindowHistories : public OverlayTest, public ::testing::WithParamInterface<int> {};

TEST_P(WindowHistories, RandomHistoriesThroughTheFrameHoldTheRules) {
    const char* asked = std::getenv("TREVN_WINDOW_HISTORIES");
    const std::uint64_t histories = asked != nullptr ? std::strtoull(asked, nullptr, 10) : 20000;
    const auto quarter = static_cast<std::uint64_t>(GetParam());
    std::vector<std::uint64_t> seeds;
    if (quarter == 0) seeds.assign(std::begin(kFound), std::end(kFound));
    for (std::uint64_t seed = 1 + quarter; seed <= histories; seed += kQuarters) {
        seeds.push_back(seed);
    }
    std::map<std::string, int> failed_by_rule;
    int failed = 0;
    for (const std::uint64_t seed : seeds) {
        reset_overlay();
        const History history = random_history(seed);
        Play play(seed, history);
        std::vector<std::string> failures = play.run();
        // Every tenth history again: the same places.
        if (failures.empty() && seed % 10 == 0) {
            const std::string first = play.places();
            reset_overlay();
            Play again(seed, history);
            again.run();
            if (again.places() != first) failures.push_back("same: other places the second time");
        }
        if (failures.empty()) continue;
        ++failed;
        const std::string& first = failures.front();
        const std::size_t rule = first.find(": ") + 2;
        ++failed_by_rule[first.substr(rule, first.find(':', rule) - rule)];
        if (failed > 3) continue;
        std::string text;
        for (const std::string& failure : failures) text += failure + "\n";
        ADD_FAILURE() << text << history_text(seed, history);
    }
    std::string rules;
    for (const auto& [rule, count] : failed_by_rule) {
        rules += " " + rule + " " + std::to_string(count);
    }
    EXPECT_EQ(failed, 0) << "of " << seeds.size() << " histories; by the rule first broken:"
                         << rules;
}

INSTANTIATE_TEST_SUITE_P(Quarters, WindowHistories, ::testing::Range(0, kQuarters));

}  // namespace
}  // namespace overlay::testing::frame_histories
