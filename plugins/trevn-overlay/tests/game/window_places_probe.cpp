// Linked into a copy of the overlay for the in-game tests of window places, which cannot reach
// into the game's process. It logs the rectangles the overlay drew its windows at and the heights
// of their contents, in the order they are drawn (back to front), once their places have held
// for a few frames ("window places held: "). With TREVN_PLACES_PROBE_FILE naming a file it also
// writes there, frame by frame from the first drawn:
//   "frame N display W H title T row R mouse X Y D | KIND X Y W H CW CH OW OH SCROLL NAME | ..."
//     whenever the windows drawn, their places or sizes differ from the frame before, and in
//     every frame the left button is down (D 1): the content's size (CW, CH) and the window's
//     own size (OW, OH: 0 0 where the overlay does not say) beside its rectangle;
//   "cut N WINDOW: TEXT (why)" the first time a line of text is drawn partly past the edge that
//     clips it (a word cut at a window's edge, half a line at its bottom);
//   "box N WINDOW: U+XXXX in TEXT" the first time a character is drawn without its glyph;
//   "event N WHAT" for what the probe did itself, and what it saw come ("drawn OWNER", "window
//     of OWNER: NAME", "inspector grew": the inspector shows a province's rows; "badge place X Y
//     W H" whenever where the main-menu badge stands in the menu changes, 0 0 0 0 for nowhere).
// TREVN_PLACES_PROBE_PROFILER=N opens the script profiler's window N frames after the start's
// windows (the inspector's, the script errors' and the model reload's) were all drawn, as the
// panel's list does. TREVN_PLACES_PROBE_DONE names a file the probe writes once it has closed the
// notices one by one (the first, the last, then the rest), each after the windows held still a
// while, so that the game can end; before the first closing and after the last it writes the
// files TREVN_PLACES_PROBE_SHOTS followed by "beside-notices" and "notices-closed", for which the
// double takes its pictures (--shot-when).
// TREVN_PLACES_PROBE_PLAY lists a player's steps, separated by ";", whose keys and clicks go to
// the double through the file TREVN_PLACES_PROBE_INPUT (its --mouse-when); each step begins once
// the one before is done, whatever the frames' pace and whichever window a plugin's thread opens
// meanwhile, and the pictures and closings above wait until the last is done:
//   "settle"              until every open window was drawn, the inspector's rows came, and the
//                         places held still a while;
//   "panel"               the panel key, until the panel shows (or, open, is gone);
//   "tick PLUGIN"         a click on PLUGIN's box in the panel's list of panels once it is drawn
//                         with no window in front of it there, until PLUGIN's window is open;
//   "press PLUGIN LABEL"  a click on the button LABEL of PLUGIN's window, likewise, until the
//                         window's rows no longer hold it (what it started is under way);
//   "until PLUGIN LABEL"  until the window's rows hold the button LABEL again (it is over);
//   "picture NAME"        once the places held still a while, the file TREVN_PLACES_PROBE_SHOTS
//                         followed by NAME, for the double's picture (--shot-when);
//   "done"                the file TREVN_PLACES_PROBE_DONE: the start may end.
// A key or a click whose step is not done a while after it went is given again, a few times. Each
// step is logged as it begins ("window places probe: step N of M: ..."), and one that never comes
// is named with what it waited for (the tries spent, or when the probe gives up on the windows),
// so that a start that ends without its pictures says which step did not come.
// TREVN_PLACES_PROBE_SESSION, with TREVN_PLACES_PROBE_MOUSE naming the double's mouse file (its
// --mouse-when), plays a player's session in place of the pictures and closings: steps split by
// ';', each begun once the one before is done ("event N session K: STEP", then "event N session
// K done"):
//   "settle": every open window drawn, the inspector's rows come, the places held a while;
//   "panel": the panel key, until the panel opened or closed;
//   "tick OWNER", "untick OWNER": a press on the box of OWNER's window in the panel's list, where
//     the box was drawn, until the window opened or closed;
//   "button OWNER": a press on the first button of OWNER's window ("event N pressed NAME");
//   "title OWNER": a press on OWNER's title where it lies in front (under other windows all
//     along: on a point of it in front off its buttons and boxes, which moves it as well);
//   "hold OWNER": the same held for 60 frames, with a picture halfway ("hold-K");
//   "drag OWNER DX,DY": the same pressed and moved by DX,DY over 10 frames;
//   a title, button, hold or drag of a window shown wholly under others (the player's presses
//   brought them over it) is skipped, told ("session K skipped: NAME lies under other windows");
//   "away": the mouse moved to a point off every window (a turn of the wheel by no notch);
//   "shut OWNER", "open OWNER": its plugin shuts or opens the window;
//   "notices": every notice closed;
//   "timeout": until every notice that times out has (those kept until closed stay);
//   "notice": a press on a notice that lies over a plugin window, on a point of it in front off
//     its buttons ("event N pressed notice NAME at X,Y"); skipped, told, where none does;
//   "wait N": N frames;
//   "picture": a picture ("session-K").
// Each press waits for its release and for the places to hold still; then the game may end.
#include <windows.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "badge.h"
#include "core/base/text.h"
#include "notices.h"
#include "overlay_state.h"
#include "panel_registry.h"
#include "ui/glyph_requests.h"
#include "ui_state.h"

namespace {

// Frames a layout must stay the same before it is logged: a window measured unseen, placed in
// the next frame, or a notice that came in this one leave a frame or two between places.
constexpr int kSteadyFrames = 3;
// Frames the places hold still before a picture or a closing of notices, and between two
// closings.
constexpr int kSettleFrames = 40;
// The probe gives up waiting for the windows and lets the game end.
constexpr int kLastFrame = 4000;
// The inspector's rows once it shows a province: the date, its refresh button and its note,
// and the province's own. Before, it has a line or four.
constexpr std::size_t kGrownRows = 8;

struct Probe {
    ImGuiContext* hooked = nullptr;
    std::string layout;  // the last frame's
    int same_frames = 0;
    bool started = false;

    std::FILE* out = nullptr;
    std::wstring done_file;
    int frame = 0;
    std::string record;  // the last frame's, as written
    std::string places;  // the last frame's windows and their places only
    std::set<std::string> told;
    // What this frame's texts showed, told at its end for the windows the frame shows.
    struct Found {
        const ImGuiWindow* window;
        std::string kind;
        std::string key;
        std::string line;
    };
    std::vector<Found> found;

    int profiler_at = 0;
    bool profiler_opened = false;
    int start_drawn_at = 0;      // the frame the start's windows were all drawn in, 0 before
    int inspector_grown_at = 0;  // the frame, 0 before
    // The plugin windows drawn, by their panel's index, and the frame each was first drawn in.
    std::vector<std::pair<std::uint32_t, int>> first_drawn;
    int last_change = 0;  // the frame the drawn windows last changed in
    std::wstring shots;   // the start of the names of the files that ask the double for pictures
    int step = 0;         // of the pictures and closings, in order
    int step_at = 0;      // the frame of the last step
    bool done = false;

    // The file the double takes a session's mouse input from, and the button as the last frame
    // had it.
    std::wstring mouse_file;
    bool button_down = false;
    int down_at = 0;  // the frame the button was last seen going down
    int up_at = 0;    // and up
    // A player's session: its steps (a verb and what it acts on), the one at work, its phase
    // and the frame the phase began.
    struct SessionStep {
        std::string verb;
        std::string what;
        std::string by;  // a drag's "DX,DY"
    };
    std::vector<SessionStep> session;
    std::size_t session_at = 0;
    int session_phase = 0;
    int session_since = 0;
    int session_pressed_at = 0;  // the frame its press was asked for
    bool session_wants_open = false;
    // Controls as their labels were drawn (a box's, a button's), with the window they are in and
    // the rectangle they take: this frame's, and the last frame's.
    struct Control {
        std::string window;
        std::string text;
        ImRect rect;
        bool in_front = false;  // its middle with no window in front of it
    };
    std::vector<Control> controls;
    std::vector<Control> last_controls;
    // Where each plugin window's title lay in front in the last frame, by name, and a point of
    // the screen off every window.
    std::map<std::string, ImVec2> titles_in_front;
    std::map<std::string, ImVec2> points_in_front;  // off its controls
    // A notice that lies over a plugin window, and a point of it in front off its buttons.
    std::optional<std::pair<std::string, ImVec2>> notice_over_window;
    std::set<std::string> buried;  // shown, but wholly under other windows
    std::optional<ImVec2> off_windows;
    std::string badge_place;  // as last told
};

Probe& probe() {
    static Probe state;
    return state;
}

// A variable of any length (a long session's steps run to many thousand characters).
std::wstring environment(const wchar_t* name) {
    std::wstring value(GetEnvironmentVariableW(name, nullptr, 0), L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    value.resize(length < value.size() ? length : 0);
    return value;
}

void write(const std::string& line) {
    Probe& state = probe();
    if (state.out == nullptr) return;
    std::fputs(line.c_str(), state.out);
    std::fputc('\n', state.out);
    std::fflush(state.out);
}

void event(const std::string& what) {
    write("event " + std::to_string(probe().frame) + " " + what);
}

void touch(const std::wstring& file) {
    if (std::FILE* made = _wfopen(file.c_str(), L"wb")) std::fclose(made);
}

bool starts_with(const char* text, const char* prefix) {
    return std::string(text).rfind(prefix, 0) == 0;
}

constexpr const char* kPanelId = "###trevn-panel-";

bool is_plugin_window(const ImGuiWindow* window) {
    return std::string(window->Name).find(kPanelId) != std::string::npos;
}

std::uint32_t panel_index(const ImGuiWindow* window) {
    const std::string name = window->Name;
    return static_cast<std::uint32_t>(
        std::strtoul(name.c_str() + name.find(kPanelId) + std::strlen(kPanelId), nullptr, 10));
}

// A plugin window's own size as the overlay keeps it: what its rows ask for.
ImVec2 own_size(const ImGuiWindow* window) {
    const std::uint32_t index = panel_index(window);
    const overlay::PluginWindows& kept = overlay::ui_state().plugin_windows;
    return index < kept.windows.size() ? kept.windows[index].own : ImVec2(0.0f, 0.0f);
}

bool owned_by(const TrevnOverlayPanel& panel, const char* plugin) {
    return panel.owner == plugin;
}

// The plugins of the start's windows.
constexpr const char* kStartOwners[] = {"trevn-inspector", "trevn-log-throttle",
                                        "trevn-model-reload"};

// Whether each of the start's windows has been drawn, with the registry's mutex held.
bool start_windows_drawn() {
    Probe& state = probe();
    const overlay::PanelRegistry& registry = overlay::state().panels;
    for (const char* owner : kStartOwners) {
        bool drawn = false;
        for (const auto& [index, at] : state.first_drawn) {
            drawn = drawn ||
                    (index < registry.panels.size() && owned_by(registry.panels[index], owner));
        }
        if (!drawn) return false;
    }
    return true;
}

// Asks the double for input through the file it takes it from (--mouse-when): the file is
// written whole under another name first.
void ask_input(const std::wstring& input, const std::string& line) {
    const std::wstring writing = input + L".writing";
    std::FILE* file = _wfopen(writing.c_str(), L"wb");
    if (file == nullptr) return;
    std::fputs((line + "\n").c_str(), file);
    std::fclose(file);
    MoveFileExW(writing.c_str(), input.c_str(), MOVEFILE_REPLACE_EXISTING);
}

void ask_mouse(const std::string& line) {
    ask_input(probe().mouse_file, line);
}

std::string point_text(ImVec2 point) {
    return std::to_string(static_cast<int>(point.x)) + "," +
           std::to_string(static_cast<int>(point.y));
}

// The player's steps (TREVN_PLACES_PROBE_PLAY): the keys and clicks a player gives, each once
// what it needs is on the screen, and each step done once what it does has come, whatever the
// frames' pace and whichever window a plugin's thread opens meanwhile.
enum class StepKind { settle, panel, tick, press, until, picture, done };

struct PlayStep {
    StepKind kind = StepKind::done;
    std::string plugin;  // tick, press, until: the plugin whose window it is
    std::string label;   // press, until: the button's text; picture: the picture's name
    std::string text;    // the step as the list gave it
};

struct Play {
    std::vector<PlayStep> steps;
    std::size_t at = 0;  // the step under way
    std::wstring input;  // the file the double takes keys and clicks from (its --mouse-when)
    int began = 0;       // the frame the step under way began in; 0 before
    int asked = 0;       // the frame a key, a click or a picture was last asked for; 0: none
    int tries = 0;       // keys or clicks given for the step under way
    bool panel_at_begin = false;
    std::string waiting;         // what the step waits for now, told when the start gives up
    // This frame's, as it draws: the item the step clicks (its window's name and its label),
    // and where it was drawn in sight.
    std::string want_window;
    std::string want_text;
    const ImGuiWindow* found_window = nullptr;
    ImVec2 found_point;
    bool found_in_sight = false;
    // The last frame's: the panel shown, the item drawn and a point of it in front.
    bool panel_shown = false;
    bool target_drawn = false;
    std::optional<ImVec2> target;
};

Play& play() {
    static Play state;
    return state;
}

constexpr const char* kPanelWindow = "Trevn###trevn-panel";
// Frames after a key or a click went (the button back up) before the probe takes it for one
// that did not take and gives it again; and how often.
constexpr int kTakeFrames = 40;
// Frames the windows' places hold still before a click.
constexpr int kStillFrames = 10;
constexpr int kTries = 8;

// "panel", "tick PLUGIN", "press PLUGIN LABEL", "until PLUGIN LABEL", "picture NAME", "done",
// separated by ";".
std::vector<PlayStep> play_steps(const std::string& list) {
    std::vector<PlayStep> steps;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        std::string text = list.substr(start, end - start);
        start = end + 1;
        text.erase(0, text.find_first_not_of(" \t\r\n"));
        text.erase(text.find_last_not_of(" \t\r\n") + 1);
        if (text.empty()) continue;
        PlayStep step;
        step.text = text;
        const std::size_t space = text.find(' ');
        const std::string word = text.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : text.substr(space + 1);
        const std::size_t second = rest.find(' ');
        step.plugin = rest.substr(0, second);
        step.label = second == std::string::npos ? "" : rest.substr(second + 1);
        bool read = rest.empty();
        if (word == "settle") {
            step.kind = StepKind::settle;
        } else if (word == "panel") {
            step.kind = StepKind::panel;
        } else if (word == "done") {
            step.kind = StepKind::done;
        } else if (word == "tick") {
            step.kind = StepKind::tick;
            read = !rest.empty() && second == std::string::npos;
        } else if (word == "press" || word == "until") {
            step.kind = word == "press" ? StepKind::press : StepKind::until;
            read = !step.label.empty();
        } else if (word == "picture") {
            step.kind = StepKind::picture;
            step.label = rest;
            read = !rest.empty();
        } else {
            read = false;
        }
        if (!read) {
            overlay::log_warning("window places probe: a step it cannot read: {}", text);
            continue;
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

bool play_finished() {
    return play().at >= play().steps.size();
}

// The windows a start shows once everything came: the four the start opens, and the profiler's
// when it is opened too, by the probe or by a player's tick.
std::size_t windows_expected() {
    const bool ticked =
        std::any_of(play().steps.begin(), play().steps.end(), [](const PlayStep& step) {
            return step.kind == StepKind::tick && step.plugin == "trevn-script-profiler";
        });
    return probe().profiler_at > 0 || ticked ? 5u : 4u;
}

// With the registry's mutex held: the panel of a plugin, or null.
const TrevnOverlayPanel* panel_of(const std::string& plugin) {
    for (const TrevnOverlayPanel& panel : overlay::state().panels.panels) {
        if (owned_by(panel, plugin.c_str())) return &panel;
    }
    return nullptr;
}

// The window of OWNER's panel as the library names it, and the panel's title; empty for none.
std::pair<std::string, std::string> window_of_owner(const std::string& owner) {
    overlay::PanelRegistry& registry = overlay::state().panels;
    const std::lock_guard hold(registry.mutex);
    for (const TrevnOverlayPanel& panel : registry.panels) {
        if (panel.owner == owner) {
            return {panel.title + kPanelId + std::to_string(panel.index), panel.title};
        }
    }
    return {};
}

// Whether OWNER's panel is open.
bool owner_open(const std::string& owner) {
    overlay::PanelRegistry& registry = overlay::state().panels;
    const std::lock_guard hold(registry.mutex);
    for (const TrevnOverlayPanel& panel : registry.panels) {
        if (panel.owner == owner) return panel.open;
    }
    return false;
}

// A control of the last frame in a window with no window in front of it, by its label (any label
// when empty): what a player's press lands on.
const Probe::Control* control_in(const std::string& window, const std::string& text) {
    for (const Probe::Control& control : probe().last_controls) {
        if (control.window == window && (text.empty() || control.text == text) &&
            control.in_front) {
            return &control;
        }
    }
    return nullptr;
}

bool has_button(const TrevnOverlayPanel& panel, const std::string& label) {
    for (const overlay::PanelRow& row : panel.sent->rows) {
        if (row.kind == TREVN_PANEL_ROW_BUTTON && row.text == label) return true;
    }
    return false;
}

bool session_windows_come();

// Whether the step under way is done, and, for a step that clicks, which item it wants this
// frame.
bool step_done(const PlayStep& step) {
    Play& state = play();
    state.want_window.clear();
    state.want_text.clear();
    if (step.kind == StepKind::settle) {
        return session_windows_come() && probe().frame - probe().last_change >= kSettleFrames;
    }
    if (step.kind == StepKind::panel) return state.panel_shown != state.panel_at_begin;
    if (step.kind == StepKind::picture) return state.asked > 0 && probe().frame - state.asked >= 5;
    if (step.kind == StepKind::done) return false;
    overlay::PanelRegistry& registry = overlay::state().panels;
    const std::lock_guard hold(registry.mutex);
    const TrevnOverlayPanel* panel = panel_of(step.plugin);
    if (panel == nullptr) return false;
    switch (step.kind) {
        case StepKind::tick:
            if (panel->open) return true;
            state.want_window = kPanelWindow;
            state.want_text = panel->title;
            return false;
        case StepKind::press:
            // Gone once pressed: what it started is under way.
            if (state.tries > 0 && !has_button(*panel, step.label)) return true;
            state.want_window = panel->title + kPanelId + std::to_string(panel->index);
            state.want_text = step.label;
            return false;
        case StepKind::until:
            return has_button(*panel, step.label);
        default:
            return false;
    }
}

// A key or a click for the step under way once the last one had its time; false while it
// waits for what it needs.
bool give_input(const PlayStep& step) {
    Play& state = play();
    if (step.kind == StepKind::panel) {
        state.waiting = state.panel_at_begin ? "the panel to close after the panel key"
                                             : "the panel to show after the panel key";
        ask_input(state.input, "keys Ctrl+Shift+F12");
        return true;
    }
    if (step.kind == StepKind::until) {
        state.waiting = "the button \"" + step.label + "\" of " + step.plugin + "'s window again";
        return false;
    }
    if (step.kind == StepKind::settle) {
        state.waiting = "every window open to come, the inspector's rows among them, and to hold "
                        "still";
        return false;
    }
    const std::string item =
        step.kind == StepKind::tick
            ? step.plugin + "'s box in the panel's list of panels"
            : "the button \"" + step.label + "\" of " + step.plugin + "'s window";
    // As a player does, it clicks what has held still a moment: a window that comes meanwhile
    // takes the focus, and with it the click.
    if (probe().frame - probe().last_change < kStillFrames) {
        state.waiting = item + ": the windows to hold still";
        return false;
    }
    if (state.target) {
        state.waiting = item + " to take the click";
        ask_input(state.input, "press " + point_text(*state.target) + " 3");
        event("click on " + item + " at " + point_text(*state.target));
        return true;
    }
    state.waiting = state.target_drawn ? item + ", drawn under another window, in front"
                                       : item + " to be drawn";
    return false;
}

// The player's step under way, at the start of each frame: begun (and logged), given its key
// or click when what it needs is on the screen, given it again when it did not take, and left
// once what it does has come.
void play_frame() {
    Play& state = play();
    Probe& probed = probe();
    if (play_finished() || probed.done) return;
    const PlayStep& step = state.steps[state.at];
    if (state.began == 0) {
        state.began = probed.frame;
        state.asked = 0;
        state.tries = 0;
        state.panel_at_begin = state.panel_shown;
        overlay::log_info("window places probe: step {} of {}: {} (frame {})", state.at + 1,
                          state.steps.size(), step.text, probed.frame);
        event("step " + step.text);
    }
    if (step_done(step)) {
        event("step done: " + step.text);
        ++state.at;
        state.began = 0;
        return;
    }
    if (step.kind == StepKind::done) {
        probed.done = true;
        event("done");
        touch(probed.done_file);
        return;
    }
    if (step.kind == StepKind::picture) {
        state.waiting = "the windows' places to hold still for the picture " + step.label;
        if (state.asked > 0 || probed.frame - probed.last_change < kSettleFrames) return;
        touch(probed.shots + trevn::wide_from_utf8(step.label));
        event("picture " + step.label);
        state.asked = probed.frame;
        return;
    }
    // A key or a click given: the double takes it, the button goes down and up, and what it
    // does has a while to come.
    if (state.asked > 0) {
        const bool taken = GetFileAttributesW(state.input.c_str()) == INVALID_FILE_ATTRIBUTES;
        const bool click = step.kind != StepKind::panel;
        if (!taken || (click && (probed.button_down || probed.up_at <= state.asked))) return;
        const int since = probed.frame - std::max(state.asked, click ? probed.up_at : 0);
        if (since < kTakeFrames) return;
        state.asked = 0;
        if (state.tries >= kTries) {
            overlay::log_warning(
                "window places probe: step {} ({}) did not come after {} tries: "
                "waited for {}",
                state.at + 1, step.text, state.tries, state.waiting);
            event("gave up: " + step.text);
            probed.done = true;
            touch(probed.done_file);
            return;
        }
    }
    if (give_input(step)) {
        ++state.tries;
        state.asked = probed.frame;
    }
}

// Whether every open plugin window has been drawn and the inspector's rows came.
bool session_windows_come() {
    Probe& state = probe();
    overlay::PanelRegistry& registry = overlay::state().panels;
    const std::lock_guard hold(registry.mutex);
    for (const TrevnOverlayPanel& panel : registry.panels) {
        if (!panel.open) continue;
        bool drawn = false;
        for (const auto& [index, at] : state.first_drawn) drawn = drawn || index == panel.index;
        if (!drawn) return false;
        if (owned_by(panel, "trevn-inspector") && state.inspector_grown_at == 0) return false;
    }
    return true;
}

// A press on a point, held `frames` frames.
void session_press(ImVec2 at, int frames, const std::string& what) {
    ask_mouse("press " + point_text(at) + " " + std::to_string(frames));
    event("pressed " + what + " at " + point_text(at));
}

// The press asked for went down and up again, the mouse file taken.
bool session_press_over() {
    const Probe& state = probe();
    return GetFileAttributesW(state.mouse_file.c_str()) == INVALID_FILE_ATTRIBUTES &&
           !state.button_down && state.down_at >= state.session_pressed_at &&
           state.up_at > state.down_at;
}

// The places held still a while, with no press under way.
bool session_still() {
    const Probe& state = probe();
    return !state.button_down && state.frame - state.last_change >= kSettleFrames &&
           GetFileAttributesW(state.mouse_file.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// One frame of the player's session: the step at work goes on; whether the session is over.
bool session_frame() {
    Probe& state = probe();
    if (state.session_at >= state.session.size()) return true;
    const Probe::SessionStep& step = state.session[state.session_at];
    const std::string number = std::to_string(state.session_at + 1);
    if (state.session_phase == 0) {
        event("session " + number + ": " + step.verb + (step.what.empty() ? "" : " " + step.what));
        state.session_phase = 1;
        state.session_since = state.frame;
    }
    const int since = state.frame - state.session_since;
    const auto next_phase = [&] {
        ++state.session_phase;
        state.session_since = state.frame;
    };
    bool done = false;
    const std::string& verb = step.verb;
    if (verb == "settle") {
        done = session_windows_come() && session_still();
    } else if (verb == "wait") {
        done = since >= std::atoi(step.what.c_str());
    } else if (verb == "picture") {
        if (state.session_phase == 1) {
            touch(state.shots + L"session-" + std::wstring(number.begin(), number.end()));
            next_phase();
        }
        done = since >= 5;
    } else if (verb == "timeout") {
        const std::uint64_t now = GetTickCount64();
        const auto& queue = overlay::ui_state().start_notices;
        const bool left = std::any_of(queue.begin(), queue.end(), [&](const auto& queued) {
            return !queued.notice.keep && overlay::queued_notice_shown(queued, now);
        });
        done = !left && session_still();
    } else if (verb == "notice") {
        if (state.session_phase == 1 && state.notice_over_window && !state.button_down &&
            GetFileAttributesW(state.mouse_file.c_str()) == INVALID_FILE_ATTRIBUTES) {
            session_press(state.notice_over_window->second, 3,
                          "notice " + state.notice_over_window->first);
            state.session_pressed_at = state.frame;
            next_phase();
        }
        const bool none =
            state.session_phase == 1 && !state.notice_over_window && since > kSettleFrames;
        if (none) event("session " + number + " skipped: no notice lies over a plugin window");
        done = none || (state.session_phase >= 2 && session_press_over() && session_still());
    } else if (verb == "notices") {
        for (overlay::QueuedNotice& notice : overlay::ui_state().start_notices)
            notice.closed = true;
        done = session_still();
    } else if (verb == "panel") {
        if (state.session_phase == 1) {
            state.session_wants_open = !overlay::state().panel_open.get();
            ask_mouse("keys Ctrl+Shift+F12");
            next_phase();
        }
        done = overlay::state().panel_open.get() == state.session_wants_open && session_still();
    } else if (verb == "away") {
        if (state.session_phase == 1 && state.off_windows &&
            GetFileAttributesW(state.mouse_file.c_str()) == INVALID_FILE_ATTRIBUTES) {
            ask_mouse("wheel " + point_text(*state.off_windows) + " 0");
            event("mouse moved away to " + point_text(*state.off_windows));
            next_phase();
        }
        done = state.session_phase == 2 && session_still();
    } else if (verb == "shut" || verb == "open") {
        if (state.session_phase == 1) {
            overlay::PanelRegistry& registry = overlay::state().panels;
            const std::lock_guard hold(registry.mutex);
            for (TrevnOverlayPanel& panel : registry.panels) {
                if (panel.owner == step.what) registry.set_open(panel, verb == "open");
            }
            next_phase();
        }
        done = session_still();
    } else {
        // The presses: on a box of the panel's list, a window's button or its title, and the
        // drag of its title.
        const auto [window, title] = window_of_owner(step.what);
        bool skipped = false;
        if (state.session_phase == 1) {
            const bool box = verb == "tick" || verb == "untick";
            std::optional<ImVec2> at;
            if (box) {
                if (const Probe::Control* control = control_in(kPanelWindow, title)) {
                    at = control->rect.GetCenter();
                }
            } else if (verb == "button") {
                if (const Probe::Control* control = control_in(window, "")) {
                    at = control->rect.GetCenter();
                }
            } else if (const auto found = state.titles_in_front.find(window);
                       found != state.titles_in_front.end()) {
                at = found->second;
            } else if (const auto point = state.points_in_front.find(window);
                       point != state.points_in_front.end()) {
                at = point->second;
            }
            if (!at && !box && state.buried.count(window) != 0) {
                // The player's own presses brought other windows over all of it: he can reach
                // it no more than the step can.
                event("session " + number + " skipped: " + window + " lies under other windows");
                skipped = true;
            } else if (at &&
                       GetFileAttributesW(state.mouse_file.c_str()) == INVALID_FILE_ATTRIBUTES) {
                state.session_wants_open = verb == "tick";
                if (verb == "drag") {
                    ask_mouse("drag " + point_text(*at) + " " + step.by + " 10");
                    event("pressed drag " + window + " at " + point_text(*at) + " by " + step.by);
                } else {
                    session_press(*at, verb == "hold" ? 60 : 3, verb + " " + window);
                }
                state.session_pressed_at = state.frame;
                next_phase();
            }
        } else if (state.session_phase == 2 && verb == "hold" && state.button_down &&
                   state.frame - state.down_at >= 30) {
            touch(state.shots + L"hold-" + std::wstring(number.begin(), number.end()));
            event("picture, " + window + " held");
            next_phase();
        }
        const bool opened = (verb != "tick" && verb != "untick") ||
                            owner_open(step.what) == state.session_wants_open;
        done = skipped ||
               (state.session_phase >= 2 && session_press_over() && opened && session_still());
    }
    // A step that cannot be done in a minute of frames is left, told; the test finds it undone.
    if (!done && since > 3000) {
        event("session " + number + " gave up");
        done = true;
    }
    if (done) {
        event("session " + number + " done");
        state.last_change = state.frame;
        ++state.session_at;
        state.session_phase = 0;
    }
    return state.session_at >= state.session.size();
}

// At the start of each frame, with the render lock held: the player's step, the profiler
// opened, what came noted; then the pictures and the notices closed, or the player's session.
void before_frame(ImGuiContext*, ImGuiContextHook*) {
    Probe& state = probe();
    ++state.frame;
    play_frame();
    overlay::PanelRegistry& registry = overlay::state().panels;
    {
        const std::lock_guard hold(registry.mutex);
        if (state.start_drawn_at == 0 && start_windows_drawn()) state.start_drawn_at = state.frame;
        for (const TrevnOverlayPanel& panel : registry.panels) {
            if (state.inspector_grown_at == 0 && owned_by(panel, "trevn-inspector") &&
                panel.sent->rows.size() >= kGrownRows) {
                state.inspector_grown_at = state.frame;
                state.last_change = state.frame;
                event("inspector grew");
            }
        }
        if (state.profiler_at > 0 && !state.profiler_opened && state.start_drawn_at > 0 &&
            state.frame >= state.start_drawn_at + state.profiler_at) {
            for (TrevnOverlayPanel& panel : registry.panels) {
                if (!owned_by(panel, "trevn-script-profiler")) continue;
                registry.set_open(panel, true, true);
                state.profiler_opened = true;
                event("profiler opened");
            }
        }
    }
    if (state.done_file.empty() || state.done) return;
    if (!state.session.empty()) {
        if (!session_frame()) return;
        state.done = true;
        event("done");
        touch(state.done_file);
        return;
    }
    if (state.frame >= kLastFrame) {
        state.done = true;
        event("gave up");
        if (!play_finished()) {
            overlay::log_warning(
                "window places probe: gave up at frame {}: step {} ({}) waited for {}", state.frame,
                play().at + 1, play().steps[play().at].text, play().waiting);
        } else {
            overlay::log_warning(
                "window places probe: gave up at frame {}: {} of the 5 windows "
                "drawn, the places last changed at frame {}",
                state.frame, state.first_drawn.size(), state.last_change);
        }
        touch(state.done_file);
        return;
    }
    // Once everything came and held a while, a picture, then the notices close one by one (the
    // first, the last, the rest), each after the places held a while, then a picture again.
    const bool settled = play_finished() && state.first_drawn.size() >= windows_expected() &&
                         state.inspector_grown_at > 0 &&
                         state.frame - state.last_change >= kSettleFrames;
    const int since = state.frame - state.step_at;
    overlay::UiState& ui = overlay::ui_state();
    switch (state.step) {
        case 0:
        case 4:
            if (!settled) return;
            touch(state.shots + (state.step == 0 ? L"beside-notices" : L"notices-closed"));
            event(state.step == 0 ? "picture beside the notices" : "picture, notices closed");
            break;
        case 1:
        case 5:
            // The picture is taken in the double's next frame.
            if (since < 5) return;
            if (state.step == 5) {
                state.done = true;
                event("done");
                touch(state.done_file);
                return;
            }
            [[fallthrough]];
        case 2:
        case 3: {
            if (state.step != 1 && !settled) return;
            std::vector<std::size_t> shown;
            for (std::size_t i = 0; i < ui.start_notices.size(); ++i) {
                if (!ui.start_notices[i].closed) shown.push_back(i);
            }
            if (!shown.empty()) {
                if (state.step == 1) {
                    ui.start_notices[shown.front()].closed = true;
                    event("first notice closed");
                } else if (state.step == 2) {
                    ui.start_notices[shown.back()].closed = true;
                    event("last notice closed");
                } else {
                    for (const std::size_t i : shown) ui.start_notices[i].closed = true;
                    event("every notice closed");
                }
            }
            state.last_change = state.frame;
            break;
        }
        default:
            return;
    }
    ++state.step;
    state.step_at = state.frame;
}

std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

void tell_found();

// Whether a point of the screen lies on `window` with no window in front of it there.
bool in_front_at(const ImGuiContext& g, const ImGuiWindow* window, ImVec2 point) {
    bool behind = false;
    for (const ImGuiWindow* other : g.Windows) {
        if (other == window) {
            behind = true;
            continue;
        }
        if (!behind || !other->Active || other->Hidden) continue;
        if ((other->Flags & ImGuiWindowFlags_ChildWindow) != 0) continue;
        if (other->Rect().Contains(point)) return false;
    }
    return behind && window->Rect().Contains(point);
}

// A point of a window's title bar, left of its close button, with no window in front of it: on
// its middle line first; where a window lies over that, on a strip of it above.
std::optional<ImVec2> title_in_front(const ImGuiContext& g, const ImGuiWindow* window) {
    for (float title_y = window->Pos.y + 0.5f * window->TitleBarHeight();
         title_y > window->Pos.y + 2.0f; title_y -= 4.0f) {
        for (float x = window->Pos.x + 20.0f; x < window->Pos.x + window->Size.x - 40.0f;
             x += 10.0f) {
            if (in_front_at(g, window, ImVec2(x, title_y))) return ImVec2(x, title_y);
        }
    }
    return std::nullopt;
}

const ImGuiWindow* window_of_text();

// While a frame draws: the item the player's step clicks, found by its label among the items of
// its window (the text drawn is the label of the item just added), where it is in sight. The
// first in the frame: the panel's list of panels is drawn in its header, before its tabs.
void note_play_text(const trevn::ui::DrawnTextPlace& place) {
    Play& state = play();
    if (state.want_text.empty() || place.begin == nullptr || state.found_window != nullptr) {
        return;
    }
    if (std::string(place.begin, place.end) != state.want_text) return;
    ImGuiWindow* current = ImGui::GetCurrentWindow();
    const ImGuiWindow* window = window_of_text();
    if (current == nullptr || window == nullptr || state.want_window != window->Name) return;
    const ImGuiLastItemData& item = GImGui->LastItemData;
    if (item.ID == 0 || item.ID != current->GetID(state.want_text.c_str())) return;
    const ImVec2 middle = item.Rect.GetCenter();
    const ImVec4& clip = place.clip;
    state.found_window = window;
    state.found_point = middle;
    state.found_in_sight = middle.x >= clip.x + 1.0f && middle.x <= clip.z - 1.0f &&
                           middle.y >= clip.y + 1.0f && middle.y <= clip.w - 1.0f;
}

// Before the frame's draw data is made: the panel shown, and the item the step clicks, drawn
// and in front.
void note_play_places(const ImGuiContext& g) {
    Play& state = play();
    state.panel_shown = false;
    for (const ImGuiWindow* window : g.Windows) {
        if (window->Active && !window->Hidden && std::strcmp(window->Name, kPanelWindow) == 0) {
            state.panel_shown = true;
        }
    }
    state.target_drawn = state.found_window != nullptr;
    state.target.reset();
    if (state.target_drawn && state.found_in_sight &&
        in_front_at(g, state.found_window, state.found_point)) {
        state.target = state.found_point;
    }
    state.found_window = nullptr;
}

// Before the frame's draw data is made: the windows are in their final order and places.
void report_places(ImGuiContext* context, ImGuiContextHook*) {
    Probe& state = probe();
    tell_found();
    const ImGuiContext& g = *context;
    int plugins = 0;
    int notices = 0;
    int others = 0;
    std::string entries;
    std::string record;
    std::string places;
    for (ImGuiWindow* window : g.Windows) {
        // As the library draws them: active, not hidden, not a child; tooltips stand apart.
        if (!window->Active || window->Hidden) continue;
        if ((window->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Tooltip)) != 0) {
            continue;
        }
        const char* kind = "other";
        if (is_plugin_window(window)) {
            kind = "plugin";
            ++plugins;
            const std::uint32_t index = panel_index(window);
            bool known = false;
            for (const auto& [drawn, at] : state.first_drawn) known = known || drawn == index;
            if (!known) {
                state.first_drawn.emplace_back(index, state.frame);
                state.last_change = state.frame;
                overlay::PanelRegistry& registry = overlay::state().panels;
                const std::lock_guard hold(registry.mutex);
                if (index < registry.panels.size()) {
                    event("drawn " + registry.panels[index].owner);
                    event("window of " + registry.panels[index].owner + ": " + window->Name);
                }
            }
        } else if (starts_with(window->Name, "##notice-")) {
            kind = "notice";
            ++notices;
        } else {
            ++others;
        }
        // The height of its content beside its rectangle: a window held shorter than its rows
        // shows it.
        char rect[112];
        std::snprintf(rect, sizeof rect, "%s %.0f %.0f %.0f %.0f %.0f ", kind, window->Pos.x,
                      window->Pos.y, window->Size.x, window->Size.y, window->ContentSizeIdeal.y);
        entries += " | ";
        entries += rect;
        entries += window->Name;
        const ImVec2 own = kind == std::string("plugin") ? own_size(window) : ImVec2(0.0f, 0.0f);
        record += std::string(" | ") + kind + " " + number(window->Pos.x) + " " +
                  number(window->Pos.y) + " " + number(window->Size.x) + " " +
                  number(window->Size.y) + " " + number(window->ContentSizeIdeal.x) + " " +
                  number(window->ContentSizeIdeal.y) + " " + number(own.x) + " " + number(own.y) +
                  " " + number(window->Scroll.y) + " " + window->Name;
        places += number(window->Pos.x) + " " + number(window->Pos.y) + " " + window->Name + "|";
    }
    // The windows' values change while a game runs; the places are what must hold still.
    if (places != state.places) {
        state.places = places;
        state.last_change = state.frame;
    }
    note_play_places(g);
    for (Probe::Control& control : state.controls) {
        const ImGuiWindow* window = ImGui::FindWindowByName(control.window.c_str());
        control.in_front = window != nullptr && in_front_at(g, window, control.rect.GetCenter());
    }
    state.last_controls.swap(state.controls);
    state.controls.clear();
    state.titles_in_front.clear();
    state.buried.clear();
    for (ImGuiWindow* window : g.Windows) {
        if (!window->Active || window->Hidden || !is_plugin_window(window)) continue;
        if (const auto title = title_in_front(g, window)) {
            state.titles_in_front[window->Name] = *title;
        }
        // Under other windows all along its title: a point of it in front off its controls,
        // where a press brings it forward too.
        state.points_in_front.erase(window->Name);
        const auto on_control = [&](ImVec2 point) {
            return std::any_of(state.last_controls.begin(), state.last_controls.end(),
                               [&](const Probe::Control& control) {
                                   return control.window == window->Name &&
                                          control.rect.Contains(point);
                               });
        };
        for (float y = window->Pos.y + window->TitleBarHeight() + 4.0f;
             y < window->Pos.y + window->Size.y - 4.0f &&
             state.points_in_front.count(window->Name) == 0;
             y += 8.0f) {
            for (float x = window->Pos.x + 4.0f; x < window->Pos.x + window->Size.x - 4.0f;
                 x += 8.0f) {
                if (in_front_at(g, window, ImVec2(x, y)) && !on_control(ImVec2(x, y))) {
                    state.points_in_front[window->Name] = ImVec2(x, y);
                    break;
                }
            }
        }
        if (state.titles_in_front.count(window->Name) == 0 &&
            state.points_in_front.count(window->Name) == 0) {
            state.buried.insert(window->Name);
        }
    }
    state.notice_over_window.reset();
    for (ImGuiWindow* notice : g.Windows) {
        if (state.notice_over_window) break;
        if (!notice->Active || notice->Hidden || !starts_with(notice->Name, "##notice-")) continue;
        const bool over = std::any_of(g.Windows.begin(), g.Windows.end(), [&](ImGuiWindow* w) {
            return w->Active && !w->Hidden && is_plugin_window(w) &&
                   w->Rect().Overlaps(notice->Rect());
        });
        if (!over) continue;
        const auto on_control = [&](ImVec2 point) {
            return std::any_of(state.last_controls.begin(), state.last_controls.end(),
                               [&](const Probe::Control& control) {
                                   ImRect around = control.rect;
                                   around.Expand(4.0f);
                                   return control.window == notice->Name && around.Contains(point);
                               });
        };
        for (float y = notice->Pos.y + 6.0f;
             y < notice->Pos.y + notice->Size.y - 6.0f && !state.notice_over_window; y += 8.0f) {
            for (float x = notice->Pos.x + 6.0f; x < notice->Pos.x + notice->Size.x - 40.0f;
                 x += 8.0f) {
                if (in_front_at(g, notice, ImVec2(x, y)) && !on_control(ImVec2(x, y))) {
                    state.notice_over_window.emplace(notice->Name, ImVec2(x, y));
                    break;
                }
            }
        }
    }
    state.off_windows.reset();
    for (float y = g.IO.DisplaySize.y - 4.0f; y > 0.0f && !state.off_windows; y -= 16.0f) {
        for (float x = 4.0f; x < g.IO.DisplaySize.x && !state.off_windows; x += 16.0f) {
            const bool off =
                std::none_of(g.Windows.begin(), g.Windows.end(), [&](const ImGuiWindow* w) {
                    return w->Active && !w->Hidden && w->Rect().Contains(ImVec2(x, y));
                });
            if (off) state.off_windows = ImVec2(x, y);
        }
    }
    // Where the main-menu badge stands in the menu, which windows keep clear of outside it too.
    const ImRect badge = overlay::menu_badge_rect();
    const std::string badge_place = number(badge.Min.x) + " " + number(badge.Min.y) + " " +
                                    number(badge.GetWidth()) + " " + number(badge.GetHeight());
    if (badge_place != state.badge_place) {
        state.badge_place = badge_place;
        event("badge place " + badge_place);
    }
    const bool down = g.IO.MouseDown[0];
    if (down != state.button_down) {
        state.button_down = down;
        (down ? state.down_at : state.up_at) = state.frame;
        event(down ? "button down" : "button up");
    }
    const float title = g.FontSize + 2.0f * g.Style.FramePadding.y;
    const float row = title + g.Style.ItemSpacing.y;
    char counts[160];
    std::snprintf(counts, sizeof counts,
                  "%d plugin window(s), %d notice(s), %d other window(s); title %.0f, row %.0f; "
                  "display %.0f %.0f",
                  plugins, notices, others, title, row, g.IO.DisplaySize.x, g.IO.DisplaySize.y);
    char head[160];
    const bool mouse_known = ImGui::IsMousePosValid(&g.IO.MousePos);
    std::snprintf(head, sizeof head, "display %.0f %.0f title %.0f row %.0f mouse %.0f %.0f %d",
                  g.IO.DisplaySize.x, g.IO.DisplaySize.y, title, row,
                  mouse_known ? g.IO.MousePos.x : -1.0f, mouse_known ? g.IO.MousePos.y : -1.0f,
                  down ? 1 : 0);
    record = head + record;
    // Every frame while the button is down, changed or not.
    if (record != state.record || down) {
        state.record = record;
        write("frame " + std::to_string(state.frame) + " " + record);
    }
    const std::string layout = std::string(counts) + entries;
    if (layout != state.layout) {
        state.layout = layout;
        state.same_frames = 1;
        return;
    }
    if (++state.same_frames == kSteadyFrames) {
        overlay::log_info("window places held: {}", layout);
    }
}

// The window a text is drawn in: its window at the root.
const ImGuiWindow* window_of_text() {
    const ImGuiWindow* window = ImGui::GetCurrentWindowRead();
    if (window == nullptr) return nullptr;
    return window->RootWindow != nullptr ? window->RootWindow : window;
}

// Noted now, told at the frame's end if its window is shown then (a window measured unseen
// shows nothing of what it drew).
void note(const std::string& kind, const std::string& key, const std::string& line) {
    const ImGuiWindow* window = window_of_text();
    const std::string name = window != nullptr ? window->Name : "(no window)";
    probe().found.push_back({window, kind, name + "\n" + key, name + ": " + line});
}

void tell_found() {
    Probe& state = probe();
    for (const Probe::Found& found : state.found) {
        if (found.window != nullptr && (!found.window->Active || found.window->Hidden)) continue;
        if (!state.told.insert(found.kind + found.key).second) continue;
        write(found.kind + " " + std::to_string(state.frame) + " " + found.line);
    }
    state.found.clear();
}

// Every line of a text drawn lies inside the rectangle that clips it, or wholly outside it.
void check_text_place(const trevn::ui::DrawnTextPlace& place) {
    note_play_text(place);
    if (probe().out == nullptr || place.font == nullptr || place.begin == nullptr) return;
    const ImVec4& clip = place.clip;
    const float scale = place.size / place.font->FontSize;
    float y = place.position.y;
    const char* line = place.begin;
    while (line < place.end) {
        const char* end = line;
        while (end < place.end && *end != '\n') ++end;
        if (place.wrap_width > 0.0f) {
            const char* wrap =
                place.font->CalcWordWrapPositionA(scale, line, end, place.wrap_width);
            if (wrap > line && wrap < end) end = wrap;
        }
        const float width = place.font->CalcTextSizeA(place.size, FLT_MAX, 0.0f, line, end).x;
        const float left = place.position.x;
        const float right = left + width;
        const float top = y;
        const float bottom = y + place.size;
        std::string text(line, end);
        const bool blank = text.find_first_not_of(' ') == std::string::npos;
        const bool out_of_sight =
            bottom <= clip.y || top >= clip.w || left >= clip.z || right <= clip.x;
        const ImGuiWindow* drawn_in = window_of_text();
        const ImVec2 middle(left + 0.5f * std::min(width, 40.0f), top + 0.5f * place.size);
        // The label of a control (drawn inside the item just added): where to press it.
        const ImGuiLastItemData& item = GImGui->LastItemData;
        if (!blank && !probe().session.empty() && drawn_in != nullptr && item.ID != 0 &&
            item.Rect.Contains(middle)) {
            probe().controls.push_back({drawn_in->Name, text, item.Rect});
        }
        if (!blank && !out_of_sight) {
            std::string why;
            if (right > clip.z + 1.0f)
                why = "reaches x " + number(right) + " past " + number(clip.z);
            if (left < clip.x - 1.0f)
                why = "starts at x " + number(left) + " before " + number(clip.x);
            if (bottom > clip.w + 1.0f) {
                why = "y " + number(top) + "-" + number(bottom) + " past the bottom " +
                      number(clip.w);
            }
            if (top < clip.y - 1.0f) {
                why =
                    "y " + number(top) + "-" + number(bottom) + " above the top " + number(clip.y);
            }
            if (!why.empty()) note("cut", text, text + " (" + why + ")");
        }
        // Characters without their glyph draw the library's fallback, U+FFFD's box.
        for (const char* s = line; s < end;) {
            unsigned int c = 0;
            const int length = ImTextCharFromUtf8(&c, s, end);
            s += length > 0 ? length : 1;
            if (c < 0x20 || c > 0xFFFF) continue;
            const auto glyph = static_cast<ImWchar>(c);
            if (c != 0xFFFD && place.font->FindGlyphNoFallback(glyph) != nullptr) continue;
            char code[12];
            std::snprintf(code, sizeof code, "U+%04X", c);
            note("box", code,
                 code + std::string(trevn::ui::glyph_awaited(glyph) ? " (its glyph awaited)" : "") +
                     " in " + text);
        }
        y += place.size;
        line = end;
        if (line < place.end && *line == '\n') ++line;
        while (place.wrap_width > 0.0f && line < place.end && *line == ' ') ++line;
    }
}

// The frame hooks go into each context the overlay draws with; a text drawn is the first sign
// of one.
void hook_context(const ImFont*, const char*, const char*) {
    Probe& state = probe();
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (context == nullptr || context == state.hooked) return;
    state.hooked = context;
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_RenderPre;
    hook.Callback = report_places;
    ImGui::AddContextHook(context, &hook);
    ImGuiContextHook start;
    start.Type = ImGuiContextHookType_NewFramePost;
    start.Callback = before_frame;
    ImGui::AddContextHook(context, &start);
    if (!state.started) {
        state.started = true;
        overlay::log_info("window places probe: steady places are logged");
    }
}

// While the DLL loads, before any frame.
const bool installed = [] {
    Probe& state = probe();
    const std::wstring file = environment(L"TREVN_PLACES_PROBE_FILE");
    if (!file.empty()) state.out = _wfopen(file.c_str(), L"wb");
    state.done_file = environment(L"TREVN_PLACES_PROBE_DONE");
    state.shots = environment(L"TREVN_PLACES_PROBE_SHOTS");
    state.profiler_at = _wtoi(environment(L"TREVN_PLACES_PROBE_PROFILER").c_str());
    state.mouse_file = environment(L"TREVN_PLACES_PROBE_MOUSE");
    play().steps = play_steps(trevn::utf8_from_wide(environment(L"TREVN_PLACES_PROBE_PLAY")));
    play().input = environment(L"TREVN_PLACES_PROBE_INPUT");
    if (play().input.empty()) play().steps.clear();
    if (!state.mouse_file.empty()) {
        const std::string session =
            trevn::utf8_from_wide(environment(L"TREVN_PLACES_PROBE_SESSION"));
        for (std::size_t at = 0; at < session.size();) {
            std::size_t end = session.find(';', at);
            if (end == std::string::npos) end = session.size();
            const std::string step = session.substr(at, end - at);
            const std::size_t blank = step.find(' ');
            Probe::SessionStep parsed;
            parsed.verb = step.substr(0, blank);
            parsed.what = blank == std::string::npos ? "" : step.substr(blank + 1);
            // "drag OWNER DX,DY": the owner, then by how far.
            if (const std::size_t by = parsed.what.find(' ');
                parsed.verb == "drag" && by != std::string::npos) {
                parsed.by = parsed.what.substr(by + 1);
                parsed.what.resize(by);
            }
            state.session.push_back(parsed);
            at = end + 1;
        }
    }
    trevn::ui::watch_drawn_texts(hook_context);
    if (state.out != nullptr || !play_finished()) {
        trevn::ui::watch_drawn_text_places(check_text_place);
    }
    return true;
}();

}  // namespace
