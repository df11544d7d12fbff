// What the overlay costs the game's frame. Not a test: run it by hand under Wine, in an X
// server (CI runs it once with a few frames, only to show it runs).
//
//   trevn_overlay_frame_benchmark [--frames N]
//
// On a Direct3D 9 device of the system's d3d9.dll (Wine's on Mesa here), 1280 x 800, the
// overlay takes the device as from the game's CreateDevice; each frame clears the back
// buffer, begins a scene, ends it and presents it. Reported, as the median over N frames
// after a warm-up:
//   (a) the EndScene call on the game's render thread: the device's own, then through the
//       overlay's detour with nothing to show, then with the panel open (the UI library's
//       frame, its drawing and its draw calls), then with a plugin's panel open and the
//       overlay's panel closed, the plugin's panel without rows and with 100 rows (25 each of
//       texts, texts with values, colour squares and buttons) frame by frame in turn, then
//       with the start notices of a start with problems and a session notice shown (the
//       panels closed), then with the start notices hidden (the setting `notifications` off)
//       and no session, then with the main-menu badge alone;
//   (b) the UI library's work for that plugin's panel alone (its window and rows, the frame
//       and its draw lists, no device), on a context of its own, with and without the rows;
//   (c) the whole frame (clear to present) in the same states;
//   (d) the game's key-state polls through the overlay's replacement and directly;
//   (e) one read of the loader's state (refresh_snapshot, with the Plugins tab's view built
//       from it) over a scripted trevn.control with 30 plugins of 2 modules and 3 settings
//       each and 5 plugins from mods, which an open panel does at most once a second;
//   (g) the plugin windows: the EndScene call with five windows shaped like the feature plugins'
//       beside the start notices, in frames in which nothing changes, the UI library's work for
//       those notices and windows alone (no device), and what the first places of five new
//       windows cost beside the notices' column, at 1280 x 800 and at 1024 x 768, as the frame in
//       which windows open makes them;
//   (o) 64 windows (the panel cap) opened together beside two notices, placed through the
//       frame's code without a device: the frames their first places took, the most one frame
//       spent on first places and the slowest of those UI frames (a frame stops placing before
//       it would pass a millisecond);
//   (j) the first places of 5, 16, 32 and 64 new windows (64: the panel cap), arriving together
//       beside two notices at 1280 x 800, as when a player's plugins open their windows at once:
//       the five feature windows' sizes in turn, each wanting its cascade slot; and the slowest
//       single call among them (with 64, up to 63 windows stand);
//   (f) glyphs on demand, in Traditional Chinese at scale 1 and 2.5: a plugin's panel of
//       rows in Chinese, Japanese and Korean (1,200 distinct characters the atlas lacks) is
//       opened, and the frames run until the atlas holds every glyph it may: the frames that
//       built the fonts again, the slowest and all of them together, the glyphs merged and the
//       atlas's size (the fonts from the Windows Fonts folder; the test prefix has free
//       stand-ins of the system's CJK faces).
//   (h) a plugin that sends its rows again before every frame, the same rows (an immediate-mode
//       habit): the EndScene call with a panel of 100 rows sent again against the same panel sent
//       once, taken frame by frame in turn, the UI work alone of each, and one set_rows call of
//       those rows on the plugin's thread, the same rows and other rows;
//   (i) a long panel: the EndScene call with a panel of 1,000 rows (the four kinds in turn)
//       scrolled to its middle, against one of 50 rows; and the UI work alone of each.
//   (k) rows that change: a panel of 1,000 rows of 4,000 bytes (the four kinds in turn) whose
//       plugin changes every row before every frame, against the same panel sent once: the
//       EndScene call and the UI work alone, each the median and the slowest frame (of the
//       panel sent once, the UI work's slowest counts the frame it opens in); and the most text
//       one of those EndScene calls laid out. Once with rows of English words, once with rows of
//       ")" repeated, a text without a word that the line breaking cuts in every line.
//   (l) a save while another program holds the file: the frame in which a key capture ends and
//       its key is stored for a setting, while a reader that does not share deletion holds the
//       plugin's settings.toml open, the loader's write of it (the values file rewritten by a
//       replace that waits for the held file) behind the scripted trevn.control; the median and
//       the slowest of a few such frames, and how long each save took until its answer was
//       reported.
//   (m) the frame windows of the largest panel open in: 1,024 rows of up to 4,096 bytes of
//       Polish words (the four kinds in turn) that the window has not shown, one window and
//       two, opened again and again, taken in turn: the EndScene call of the frame they open
//       in, the median and the slowest, and the most text one of those frames laid out; and the
//       set_rows call that gave those rows, on the plugin's thread (the median). Then the same
//       with rows of ")" repeated.
//   (n) the panel open on its Plugins tab over a scripted trevn.control of 30 plugins (one off
//       from the next start, ten warnings kept): the notes below the rows (the warnings, the
//       change waiting for the next start) with a refusal of three lines below the tabs, and
//       without the refusal, taken frame by frame in turn: the EndScene call.
// Not reported: (f) is not a median; each of its frames is one rebuild.
#include <windows.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/base/unique_handle.h"
#include "core/formats/files.h"
#include "core/formats/messages.h"
#include "core/formats/player_settings.h"
#include "core/formats/settings_schema.h"
#include "d3d9_hooks.h"
#include "fake_overlay_host.h"
#include "fonts.h"
#include "frame_steps.h"
#include "notices.h"
#include "overlay_state.h"
#include "panel_layout.h"
#include "panel_service.h"
#include "plugin_panels.h"
#include "real_device.h"
#include "save_worker.h"
#include "scripted_control.h"
#include "snapshot.h"
#include "start_notices.h"
#include "ui/i18n/texts.h"
#include "ui_host.h"
#include "ui_state.h"
#include "window_hooks.h"
#include "window_places.h"

namespace {

using overlay::testing::RealDevice;

double now_us() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

struct Timing {
    double end_scene_us = 0;
    double frame_us = 0;
    double worst_end_scene_us = 0;  // the slowest of the timed frames
};

// One frame of the game: the time of its EndScene call, which the overlay's frame runs in.
double one_frame_us(IDirect3DDevice9* device) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF285A96, 1.0f, 0);
    device->BeginScene();
    const double before = now_us();
    overlay::hooked_end_scene(device);
    const double after = now_us();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    return after - before;
}

// N frames of the game for each of the states that `setups` put the overlay in, taken in
// turn frame by frame (so that a change in the machine's load touches them alike), with one
// way of ending the scene.
std::vector<Timing> measure_each(IDirect3DDevice9* device, int frames,
                                 const std::function<HRESULT(IDirect3DDevice9*)>& end_scene,
                                 const std::vector<std::function<void()>>& setups) {
    const std::size_t states = setups.size();
    std::vector<std::vector<double>> end_scenes(states);
    std::vector<std::vector<double>> whole(states);
    const int warm_up = std::max(5, frames / 10);
    for (int i = 0; i < static_cast<int>(states) * (warm_up + frames); ++i) {
        const std::size_t at = static_cast<std::size_t>(i) % states;
        setups[at]();
        const double start = now_us();
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF285A96, 1.0f, 0);
        device->BeginScene();
        const double before = now_us();
        end_scene(device);
        const double after = now_us();
        device->Present(nullptr, nullptr, nullptr, nullptr);
        const double end = now_us();
        if (i < static_cast<int>(states) * warm_up) continue;
        end_scenes[at].push_back(after - before);
        whole[at].push_back(end - start);
    }
    std::vector<Timing> timings;
    for (std::size_t at = 0; at < states; ++at) {
        const std::vector<double>& calls = end_scenes[at];
        timings.push_back({median(calls), median(whole[at]),
                           calls.empty() ? 0.0 : *std::max_element(calls.begin(), calls.end())});
    }
    return timings;
}

// N frames of the game with one way of ending the scene.
Timing measure(IDirect3DDevice9* device, int frames,
               const std::function<HRESULT(IDirect3DDevice9*)>& end_scene) {
    return measure_each(device, frames, end_scene, {[] {}}).front();
}

SHORT WINAPI real_get_key_state(int key) {
    return GetKeyState(key);
}

double poll_ns(SHORT(WINAPI* poll)(int)) {
    // Wine asks its server for the key state: tens of microseconds a call.
    constexpr int kPolls = 5000;
    volatile SHORT sink = 0;
    const double start = now_us();
    for (int i = 0; i < kPolls; ++i) sink = static_cast<SHORT>(sink + poll(VK_LBUTTON));
    return (now_us() - start) * 1000.0 / kPolls;
}

// The notices of a start with a crash in a plugin, plugins waiting for this game version, five
// that did not load and two from mods waiting for approval; and a multiplayer session.
void post_notices(std::uint64_t now) {
    overlay::StartFacts facts;
    overlay::CrashFacts crash;
    crash.name = "2024-05-01_12-00-00";
    crash.cause = "in_plugin_code";
    crash.plugins = {"sample-broken", "sample-world"};
    crash.is_new = true;
    facts.crash = crash;
    for (int i = 0; i < 7; ++i) {
        overlay::PluginFacts plugin;
        plugin.id = "sample-" + std::to_string(i);
        plugin.state = i < 2 ? "skipped" : "failed";
        plugin.reason = "load returned 10";
        if (i < 2) {
            plugin.message = trevn::i18n::coded_with_texts("symbols_build", {"a", "b"});
        }
        facts.plugins.push_back(plugin);
    }
    for (int i = 0; i < 2; ++i) {
        overlay::ModPluginFacts plugin;
        plugin.id = "from-mod-" + std::to_string(i);
        plugin.version = "1.0.0";
        plugin.mod_name = "Sample mod";
        plugin.approval = "pending";
        plugin.can_approve = true;
        facts.mod_plugins.push_back(plugin);
    }
    overlay::UiState& ui = overlay::ui_state();
    for (overlay::Notice& notice : overlay::start_notices(facts)) {
        ui.start_notices.push_back(overlay::QueuedNotice{std::move(notice), now, false});
    }
    // As the frame posts them: the plugins' windows wait for them while the game loads.
    ui.start_notices_posted = true;
    overlay::SessionFacts session;
    session.in_session = session.multiplayer = true;
    session.acting_count = 2;
    session.code = "0123-4567-89AB-CDEF";
    ui.session_notices = overlay::session_notices(session);
    ui.session_closed.assign(ui.session_notices.size(), false);
}

// Thirty plugins in the scripted loader state, each with three settings of three types;
// `shape` gives each what its measure needs beyond that.
template <typename Shape>
void add_plugins(overlay::testing::ScriptedControl& control, Shape shape) {
    for (int i = 0; i < 30; ++i) {
        overlay::testing::ScriptedPlugin plugin;
        plugin.id = "plugin-" + std::to_string(i);
        plugin.setting_count = 3;
        std::vector<overlay::testing::ScriptedSetting>& settings = control.settings[plugin.id];
        for (std::uint32_t type : {0u, 1u, 3u}) {
            overlay::testing::ScriptedSetting setting;
            setting.name = "setting-" + std::to_string(type);
            setting.type = type;
            setting.options = {{"a", "A"}, {"b", "B"}};
            settings.push_back(setting);
        }
        shape(i, plugin);
        control.plugins.push_back(plugin);
    }
}

// The median time of one forced read of the loader's state, in microseconds.
double refresh_us(int rounds) {
    overlay::testing::ScriptedControl control;
    add_plugins(control, [](int, overlay::testing::ScriptedPlugin& plugin) {
        plugin.reason_message = trevn::i18n::encode_message(
            trevn::i18n::coded_with_texts("requires_missing", {"trevn-game"}));
        plugin.modules.resize(2);
        plugin.modules[0].key = plugin.id + ".first";
        plugin.modules[1].key = plugin.id + ".second";
    });
    control.mod_plugins.resize(5);
    control.log_problems.assign(10, "WARN  [sample] a line the log kept");
    overlay::state().control.store(&control.table);
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        control.clear_calls();
        const double start = now_us();
        overlay::refresh_snapshot(true);
        times.push_back(now_us() - start);
    }
    overlay::state().control.store(nullptr);
    return median(times);
}

// The panel open on its Plugins tab of 30 plugins, with and without a refusal below the tabs:
// the EndScene call of each.
std::vector<Timing> panel_with_refusal(IDirect3DDevice9* device, int frames) {
    overlay::testing::ScriptedControl control;
    control.status.plugins_loaded = 1;
    add_plugins(control, [](int i, overlay::testing::ScriptedPlugin& plugin) {
        plugin.name = "Plugin " + std::to_string(i);
        plugin.off_next_start = i == 0;
    });
    control.log_problems.assign(10, "WARN  [sample] a line the log kept");
    overlay::State& s = overlay::state();
    s.control.store(&control.table);
    s.panel_open.set();
    s.visible.set();
    overlay::refresh_snapshot(true);
    const std::string refusal =
        "The settings were not saved: C:/Program Files (x86)/Steam/steamapps/common/Europa "
        "Universalis IV/trevn/data/plugin-0/settings.toml cannot be read (error 32); not "
        "rewritten, so the values in it are kept (fix or delete it while the game is closed)";
    const std::vector<Timing> timings =
        measure_each(device, frames, overlay::hooked_end_scene,
                     {[&] { overlay::set_panel_message(refusal, true); },
                      [] { overlay::set_panel_message("", false); }});
    overlay::set_panel_message("", false);
    s.panel_open.clear();
    s.control.store(nullptr);
    return timings;
}

// Rows of the four kinds in turn into a plugin's panel, as trevn-overlay.panel takes them.
void fill_plugin_panel(TrevnOverlayPanel* panel, int count) {
    const TrevnOverlayPanelApi& api = overlay::panel_api();
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) texts.push_back("Row " + std::to_string(i));
    std::vector<TrevnPanelRow> rows(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        TrevnPanelRow& row = rows[static_cast<std::size_t>(i)];
        row.text = texts[static_cast<std::size_t>(i)].c_str();
        switch (i % 4) {
            case 0:
                row.kind = TREVN_PANEL_ROW_TEXT;
                break;
            case 1:
                row.kind = TREVN_PANEL_ROW_TEXT;
                row.value = "12.5";
                break;
            case 2:
                row.kind = TREVN_PANEL_ROW_COLOUR;
                row.colour = 0xFF8000;
                break;
            default:
                row.kind = TREVN_PANEL_ROW_BUTTON;
                row.id = static_cast<std::uint64_t>(i);
                break;
        }
    }
    api.set_rows(panel, rows.data(), static_cast<std::uint32_t>(rows.size()),
                 sizeof(TrevnPanelRow));
}

// A UI library context of its own for timing the overlay's UI work without a device: a
// 1280 x 800 screen and the default font, its atlas built; the context before comes back after.
class DevicelessUi {
public:
    DevicelessUi() : previous_(ImGui::GetCurrentContext()), context_(ImGui::CreateContext()) {
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280, 800);
        io.DeltaTime = 1.0f / 60.0f;
        io.Fonts->AddFontDefault();
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ~DevicelessUi() {
        ImGui::DestroyContext(context_);
        ImGui::SetCurrentContext(previous_);
    }
    DevicelessUi(const DevicelessUi&) = delete;
    DevicelessUi& operator=(const DevicelessUi&) = delete;

private:
    ImGuiContext* previous_;
    ImGuiContext* context_;
};

// The UI library's frame for the open plugin panels, without a device: the median and the
// slowest of N frames after ten of warm-up (`first` counts the first of those, in which the
// windows appear, among the timed); `before` runs before each frame, untimed.
struct UiTiming {
    double median_us = 0;
    double worst_us = 0;
};

UiTiming panels_ui(
    int frames, const std::function<void()>& before = [] {}, bool first = false) {
    const DevicelessUi ui;
    std::vector<double> times;
    for (int i = 0; i < frames + 10; ++i) {
        before();
        const double start = now_us();
        ImGui::NewFrame();
        {
            const std::lock_guard hold(overlay::state().panels.mutex);
            overlay::draw_open_plugin_panels();
        }
        overlay::keep_windows_in_order();
        ImGui::Render();
        if (i >= 10 || (first && i == 0)) times.push_back(now_us() - start);
    }
    return {median(times), times.empty() ? 0.0 : *std::max_element(times.begin(), times.end())};
}

// The median time of the UI library's frame for the open plugin panels, without a device;
// `before` runs before each frame, untimed.
double panels_ui_us(
    int frames, const std::function<void()>& before = [] {}) {
    return panels_ui(frames, before).median_us;
}

// (h): a panel of 100 rows sent again before every frame against the same sent once: the
// EndScene call and the UI work alone; the set_rows call of the same rows and of other rows.
struct ResentRows {
    Timing resent;
    Timing once;
    double resent_ui_us = 0;
    double once_ui_us = 0;
    double same_set_us = 0;
    double other_set_us = 0;
};

ResentRows resent_rows(IDirect3DDevice9* device, int frames) {
    const TrevnOverlayPanelApi& api = overlay::panel_api();
    TrevnOverlayPanel* panel = nullptr;
    api.create_panel("Rows sent every frame", &panel);
    fill_plugin_panel(panel, 100);
    api.set_open(panel, 1);
    ResentRows result;
    const auto send = [&] { fill_plugin_panel(panel, 100); };
    const std::vector<Timing> timings =
        measure_each(device, frames, overlay::hooked_end_scene, {send, [] {}});
    result.resent = timings[0];
    result.once = timings[1];
    result.resent_ui_us = panels_ui_us(frames, send);
    result.once_ui_us = panels_ui_us(frames);
    std::vector<double> same;
    std::vector<double> other;
    for (int i = 0; i < std::max(10, frames / 10); ++i) {
        double start = now_us();
        fill_plugin_panel(panel, 100);
        same.push_back(now_us() - start);
        start = now_us();
        fill_plugin_panel(panel, 99 + i % 2 * 2);
        other.push_back(now_us() - start);
        fill_plugin_panel(panel, 100);
    }
    result.same_set_us = median(same);
    result.other_set_us = median(other);
    api.set_open(panel, 0);
    return result;
}

// Scrolls the window of a panel to the middle of its content, in the current UI context.
void scroll_to_middle(const TrevnOverlayPanel* panel) {
    ImGuiWindow* window =
        ImGui::FindWindowByName(("###trevn-panel-" + std::to_string(panel->index)).c_str());
    if (window != nullptr) ImGui::SetScrollY(window, std::floor(0.5f * window->ScrollMax.y));
}

// (i): a panel of `rows` rows open, scrolled to its middle: the EndScene call and the UI work
// alone.
struct LongPanel {
    Timing timing;
    double ui_us = 0;
};

LongPanel long_panel(IDirect3DDevice9* device, int frames, int rows) {
    const TrevnOverlayPanelApi& api = overlay::panel_api();
    TrevnOverlayPanel* panel = nullptr;
    api.create_panel(rows > 100 ? "A thousand rows" : "Fifty rows", &panel);
    fill_plugin_panel(panel, rows);
    api.set_open(panel, 1);
    LongPanel result;
    const auto scroll = [&] { scroll_to_middle(panel); };
    result.timing = measure_each(device, frames, overlay::hooked_end_scene, {scroll}).front();
    result.ui_us = panels_ui_us(frames, scroll);
    api.set_open(panel, 0);
    return result;
}

// The words of long rows: English, and Polish, whose letters go beyond ASCII.
const std::vector<const char*> kEnglishWords = {"the ",   "province ", "of ",        "Castile ",
                                                "holds ", "12 ",       "buildings ", "and ",
                                                "a ",     "fort; ",    "its ",       "trade "};
const std::vector<const char*> kPolishWords = {
    "B\u0142\u0119dy ", "skrypt\u00f3w ", "prze\u0142adowanie ",    "modeli ",        "Prowincja ",
    "zmienne ",         "wp\u0142yw ",    "\u017ar\u00f3d\u0142o ", "ksi\u0119stwa ", "12 "};
// A text without a word in it: one closing bracket after another, as a plugin or a mod's log
// may send, which the line breaking must cut in every line.
const std::vector<const char*> kClosingBrackets = {")"};

// Cuts a text to at most `bytes` bytes without cutting a letter in two.
void cut_to(std::string& text, std::size_t bytes) {
    text.resize(bytes);
    std::size_t lead = text.size();
    while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead == 0) return;
    const auto first = static_cast<unsigned char>(text[lead - 1]);
    const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    if (text.size() - (lead - 1) < length) text.resize(lead - 1);
}

// Rows of `bytes` bytes (4,000 unless said) of `words`, the four kinds in turn, into a plugin's
// panel: texts of words, labels with a short value, colour squares and buttons; `change` goes
// into every row's text and value, so that each is another row when it differs.
// `set_us`: where the set_rows call's time goes, when given.
void fill_long_rows(TrevnOverlayPanel* panel, int count, int change, std::size_t bytes = 4000,
                    const std::vector<const char*>& words = kEnglishWords,
                    double* set_us = nullptr) {
    std::vector<std::string> texts;
    std::vector<std::string> values;
    for (int i = 0; i < count; ++i) {
        std::string text = "Row " + std::to_string(i) + " at " + std::to_string(change) + ": ";
        for (std::size_t word = static_cast<std::size_t>(i); text.size() < bytes; ++word) {
            text += words[word % words.size()];
        }
        cut_to(text, bytes);
        texts.push_back(std::move(text));
        values.push_back(std::to_string(change) + ".5");
    }
    std::vector<TrevnPanelRow> rows(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        TrevnPanelRow& row = rows[at];
        row.text = texts[at].c_str();
        row.kind = i % 4 == 2   ? TREVN_PANEL_ROW_COLOUR
                   : i % 4 == 3 ? TREVN_PANEL_ROW_BUTTON
                                : TREVN_PANEL_ROW_TEXT;
        if (i % 4 == 1) row.value = values[at].c_str();
        row.colour = 0xFF8000;
        row.id = static_cast<std::uint64_t>(i);
    }
    const double start = now_us();
    overlay::panel_api().set_rows(panel, rows.data(), static_cast<std::uint32_t>(rows.size()),
                                  sizeof(TrevnPanelRow));
    if (set_us != nullptr) *set_us = now_us() - start;
}

// (k): a panel of 1,000 rows of 4,000 bytes of `words` that its plugin changes before every frame
// (every row), against the same panel sent once: the EndScene call (median and slowest) and the
// UI work alone (median and slowest; for the panel sent once, with the frame it opens in).
struct ChangingRows {
    Timing changed;
    Timing once;
    UiTiming changed_ui;
    UiTiming once_ui;
    // The most text laid out in one frame of the EndScene calls, in bytes.
    std::uint64_t changed_most = 0;
    std::uint64_t once_most = 0;
};

ChangingRows changing_rows(IDirect3DDevice9* device, int frames,
                           const std::vector<const char*>& words) {
    const TrevnOverlayPanelApi& api = overlay::panel_api();
    TrevnOverlayPanel* panel = nullptr;
    api.create_panel("Long rows", &panel);
    int change = 0;
    const auto fill = [&] { fill_long_rows(panel, 1000, change, 4000, words); };
    fill();
    api.set_open(panel, 1);
    // What a frame laid out: from before it to before the next.
    std::uint64_t mark = overlay::text_laid_out();
    std::uint64_t most = 0;
    const auto note = [&] {
        most = std::max(most, overlay::text_laid_out() - mark);
        mark = overlay::text_laid_out();
    };
    const auto send = [&] {
        ++change;
        fill();
    };
    ChangingRows result;
    const auto note_and_send = [&] {
        note();
        send();
    };
    result.changed =
        measure_each(device, frames, overlay::hooked_end_scene, {note_and_send}).front();
    note();
    result.changed_most = std::exchange(most, 0);
    send();
    mark = overlay::text_laid_out();
    result.once = measure_each(device, frames, overlay::hooked_end_scene, {note}).front();
    note();
    result.once_most = most;
    result.changed_ui = panels_ui(frames, send);
    send();
    result.once_ui = panels_ui(
        frames, [] {}, true);
    api.set_open(panel, 0);
    return result;
}

// (m): the frame in which windows of the largest panel a plugin may send (1,024 rows of up to
// 4,096 bytes of `words`, the four kinds in turn, rows it has not shown before) open, one
// window and two, taken in turn: the EndScene call, median and slowest of `rounds` openings,
// and the most text one of those frames laid out; and the set_rows calls that gave the rows.
// Between two openings the windows are closed for a frame, so that each opening is a window
// that appears.
struct OpenFrame {
    Timing one;
    Timing two;
    std::uint64_t one_most = 0;
    std::uint64_t two_most = 0;
    double set_rows_us = 0;
};

OpenFrame open_frames(IDirect3DDevice9* device, int rounds, const std::vector<const char*>& words) {
    const TrevnOverlayPanelApi& api = overlay::panel_api();
    TrevnOverlayPanel* panels[2] = {nullptr, nullptr};
    api.create_panel("The largest rows", &panels[0]);
    api.create_panel("The largest rows again", &panels[1]);
    int change = 0;
    const auto game_frame = [&](std::vector<double>* end_scenes) {
        const double us = one_frame_us(device);
        if (end_scenes != nullptr) end_scenes->push_back(us);
    };
    std::vector<double> times[2];
    std::vector<double> sets;
    std::uint64_t most[2] = {0, 0};
    for (int i = 0; i < 2 * (rounds + 2); ++i) {
        const int count = 1 + i % 2;
        for (TrevnOverlayPanel* panel : panels) api.set_open(panel, 0);
        game_frame(nullptr);
        for (int k = 0; k < count; ++k) {
            fill_long_rows(panels[k], TREVN_PANEL_MAX_ROWS, ++change, TREVN_PANEL_MAX_TEXT, words,
                           &sets.emplace_back());
            api.set_open(panels[k], 1);
        }
        // The first two rounds warm up.
        const bool timed = i >= 4;
        const std::uint64_t laid = overlay::text_laid_out();
        game_frame(timed ? &times[count - 1] : nullptr);
        if (timed) most[count - 1] = std::max(most[count - 1], overlay::text_laid_out() - laid);
    }
    for (TrevnOverlayPanel* panel : panels) api.set_open(panel, 0);
    game_frame(nullptr);
    OpenFrame result;
    const auto timing_of = [](const std::vector<double>& calls) {
        return Timing{median(calls), 0.0, *std::max_element(calls.begin(), calls.end())};
    };
    result.one = timing_of(times[0]);
    result.two = timing_of(times[1]);
    result.one_most = most[0];
    result.two_most = most[1];
    result.set_rows_us = median(sets);
    return result;
}

void print_changing_rows(const char* text, const ChangingRows& rows) {
    std::printf(
        "  a panel of 1,000 rows of 4,000 bytes (%s) changed before every frame: EndScene "
        "%.1f us, slowest %.1f us; the same sent once %.1f us, slowest %.1f us; UI work alone "
        "%.1f us, slowest %.1f us; sent once %.1f us, slowest (the frame it opens in among them) "
        "%.1f us; the most text one frame laid out: %.0f KB changed before every frame, %.0f KB "
        "sent once (of the panel's 4,000 KB)\n",
        text, rows.changed.end_scene_us, rows.changed.worst_end_scene_us, rows.once.end_scene_us,
        rows.once.worst_end_scene_us, rows.changed_ui.median_us, rows.changed_ui.worst_us,
        rows.once_ui.median_us, rows.once_ui.worst_us,
        static_cast<double>(rows.changed_most) / 1024.0,
        static_cast<double>(rows.once_most) / 1024.0);
}

void print_open_frame(const char* text, const OpenFrame& opening) {
    std::printf(
        "  the frame windows of 1,024 rows of 4,096 bytes (%s) open in: EndScene one window "
        "%.1f us, slowest %.1f us; two windows %.1f us, slowest %.1f us; the most text one frame "
        "laid out: %.0f KB, %.0f KB (of %.0f KB a window); set_rows of those rows %.1f us\n",
        text, opening.one.end_scene_us, opening.one.worst_end_scene_us, opening.two.end_scene_us,
        opening.two.worst_end_scene_us, static_cast<double>(opening.one_most) / 1024.0,
        static_cast<double>(opening.two_most) / 1024.0,
        static_cast<double>(TREVN_PANEL_MAX_ROWS) * TREVN_PANEL_MAX_TEXT / 1024.0,
        opening.set_rows_us);
}

// Five windows shaped like the feature plugins' (the inspector, script errors, the map legend,
// the model reload window and the script profiler), each a button as wide as the window and
// rows of texts with values.
struct WindowShape {
    const char* title;
    int width;  // the button's text, in letters
    int rows;
};
constexpr WindowShape kFeatureShapes[] = {{"Inspector", 95, 24},
                                          {"Script errors", 30, 6},
                                          {"Map legend", 28, 3},
                                          {"Model reload", 90, 3},
                                          {"Script profiler", 90, 5}};

// A window of that shape, titled `title`, open; null when the overlay has no room for it.
TrevnOverlayPanel* open_shaped_window(const char* title, const WindowShape& shape) {
    const TrevnOverlayPanelApi& api = overlay::panel_api();
    TrevnOverlayPanel* panel = nullptr;
    if (api.create_panel(title, &panel) != 0) return nullptr;
    const std::string wide(static_cast<std::size_t>(shape.width), 'w');
    std::vector<TrevnPanelRow> rows(static_cast<std::size_t>(shape.rows) + 1);
    rows[0].kind = TREVN_PANEL_ROW_BUTTON;
    rows[0].text = wide.c_str();
    for (std::size_t i = 1; i < rows.size(); ++i) {
        rows[i].kind = TREVN_PANEL_ROW_TEXT;
        rows[i].text = "A row";
        rows[i].value = "its value";
    }
    api.set_rows(panel, rows.data(), static_cast<std::uint32_t>(rows.size()),
                 sizeof(TrevnPanelRow));
    api.set_open(panel, 1);
    return panel;
}

std::vector<TrevnOverlayPanel*> open_feature_windows() {
    std::vector<TrevnOverlayPanel*> opened;
    for (const WindowShape& shape : kFeatureShapes) {
        if (TrevnOverlayPanel* panel = open_shaped_window(shape.title, shape)) {
            opened.push_back(panel);
        }
    }
    return opened;
}

// The median time of placing `count` new windows one after the other, each among those placed
// before it, beside a notices' column `notices` high, in microseconds: the five feature windows'
// sizes in turn, each wanting its cascade slot, as when a player's plugins open their windows at
// once. Rounds until a second is spent, at most `rounds`, at least one. `slowest_call`, when
// given, receives the slowest single call of a round (the median over the rounds, so that a
// round the system interrupted does not count).
double places_us(int count, float width, float height, float notices, int rounds,
                 double* slowest_call = nullptr) {
    overlay::PlaceScene empty;
    empty.area = ImRect(0.0f, 0.0f, width - 12.0f, height - 12.0f);
    empty.front.push_back(ImRect(width - 12.0f - 440.0f - 8.0f, 0.0f, width, notices));
    empty.gap = 8.0f;
    empty.title_height = 25.0f;
    const ImVec2 sizes[] = {ImVec2(701, 640), ImVec2(221, 161), ImVec2(212, 112), ImVec2(659, 139),
                            ImVec2(658, 172)};
    std::vector<double> times;
    std::vector<double> slowest;
    float sum = 0.0f;
    const double until = now_us() + 1e6;
    for (int round = 0; round < rounds && (round == 0 || now_us() < until); ++round) {
        overlay::PlaceScene scene = empty;
        double slowest_here = 0.0;
        const double start = now_us();
        for (int i = 0; i < count; ++i) {
            overlay::PlaceAsk ask;
            ask.size = sizes[i % 5];
            const auto column = static_cast<float>(i % 4);
            const auto row = static_cast<float>(i / 4);
            ask.slot = ImVec2(column * 330.0f + 48.0f + row * 28.0f, row * 28.0f + 220.0f);
            const double call = now_us();
            const ImVec2 at = overlay::first_place(ask, scene);
            slowest_here = std::max(slowest_here, now_us() - call);
            scene.windows.push_back(overlay::window_rect(at, ask.size));
            sum += at.x;
        }
        times.push_back(now_us() - start);
        slowest.push_back(slowest_here);
    }
    if (slowest_call) *slowest_call = median(slowest);
    return sum < 0.0f ? 0.0 : median(times);
}

// One UI frame of the notices and the open plugin panels, in the overlay's order, without a
// device.
void notices_and_windows_frame() {
    ImGui::NewFrame();
    overlay::draw_notices(GetTickCount64());
    {
        const std::lock_guard hold(overlay::state().panels.mutex);
        overlay::draw_open_plugin_panels();
    }
    overlay::keep_windows_in_order();
    ImGui::Render();
}

// The median time of the UI library's frame for the notices and the open plugin panels, in the
// overlay's order, without a device, after `settle` seconds of frames in which the windows came
// to hold still.
double windows_ui_us(int frames, double settle) {
    const DevicelessUi ui;
    for (int i = 0; i < static_cast<int>(settle * 60.0); ++i) notices_and_windows_frame();
    std::vector<double> times;
    for (int i = 0; i < frames; ++i) {
        const double start = now_us();
        notices_and_windows_frame();
        times.push_back(now_us() - start);
    }
    overlay::ui_state().notice_windows.clear();
    return median(times);
}

// The time the frame spends in first places: the placing clock is read as each place starts
// and as it ends, and the time between the two counts.
double g_placing_us = 0.0;
double g_place_started = -1.0;

double counting_clock() {
    const double now = overlay::steady_microseconds();
    if (g_place_started < 0.0) {
        g_place_started = now;
    } else {
        g_placing_us += now - g_place_started;
        g_place_started = -1.0;
    }
    return now;
}

struct ArrivingWindows {
    int frames = 0;                 // until every window was placed, from the frame they were ready
    double worst_placing_us = 0.0;  // the most a frame spent on first places
    double worst_frame_us = 0.0;    // the slowest UI frame among those
};

// (o): 64 windows (the panel cap), the five feature windows' shapes in turn, opened together
// beside two notices and placed through the frame's code without a device: the frames their
// first places took, the most one frame spent on them and the slowest of those UI frames, the
// worst of `rounds` rounds.
ArrivingWindows arriving_windows(int rounds) {
    overlay::UiState& ui = overlay::ui_state();
    ArrivingWindows worst;
    for (int round = 0; round < rounds; ++round) {
        overlay::state().panels.reset();
        ui.plugin_windows = overlay::PluginWindows{};
        ui.plugin_windows.placing_clock = counting_clock;
        ui.start_notices.clear();
        for (const char* id : {"not-loaded", "approvals"}) {
            overlay::Notice notice;
            notice.id = id;
            notice.title = "A plugin did not load";
            notice.lines = {"A line of text that the notice wraps, as the start's notices do."};
            ui.start_notices.push_back({notice, GetTickCount64(), false});
        }
        const DevicelessUi deviceless;
        for (int i = 0; i < 64; ++i) {
            const std::string title = "Window " + std::to_string(i);
            if (open_shaped_window(title.c_str(), kFeatureShapes[i % 5]) == nullptr) break;
        }
        int first_placing = -1;
        for (int frame = 0; frame < 600; ++frame) {
            g_placing_us = 0.0;
            g_place_started = -1.0;
            const double start = now_us();
            notices_and_windows_frame();
            const double took = now_us() - start;
            if (g_placing_us > 0.0) {
                if (first_placing < 0) first_placing = frame;
                worst.worst_placing_us = std::max(worst.worst_placing_us, g_placing_us);
                worst.worst_frame_us = std::max(worst.worst_frame_us, took);
            }
            const bool all =
                std::all_of(ui.plugin_windows.windows.begin(), ui.plugin_windows.windows.end(),
                            [](const overlay::PluginWindow& w) { return w.placed; });
            if (all) {
                worst.frames = std::max(worst.frames, frame - first_placing + 1);
                break;
            }
        }
    }
    overlay::state().panels.reset();
    ui.plugin_windows = overlay::PluginWindows{};
    ui.start_notices.clear();
    ui.notice_windows.clear();
    ui.window_order = overlay::OrderMemo{};
    return worst;
}

// A text of `count` distinct characters from `first` on, in lines of 40.
std::string characters_from(unsigned first, unsigned count) {
    std::string text;
    for (unsigned c = first; c < first + count; ++c) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
        if ((c - first) % 40 == 39) text += '\n';
    }
    return text;
}

struct GlyphRun {
    int rebuilds = 0;
    double slowest_ms = 0;
    double total_ms = 0;
    std::size_t merged = 0;
    int width = 0;
    int height = 0;
};

// (f): the frames after a panel of CJK rows opens, until no glyph is asked for.
GlyphRun glyphs_on_demand(IDirect3DDevice9* device, double scale) {
    overlay::State& s = overlay::state();
    s.scale.store(scale);
    const TrevnOverlayPanelApi& api = overlay::panel_api();
    TrevnOverlayPanel* panel = nullptr;
    api.create_panel("\xE5\x9C\x96\xE5\xB9\x80", &panel);  // 圖幀
    const std::string texts[] = {characters_from(0x5000, 800), characters_from(0x3041, 80),
                                 characters_from(0xAC00, 320)};
    std::vector<TrevnPanelRow> rows;
    for (const std::string& text : texts) {
        TrevnPanelRow row{};
        row.kind = TREVN_PANEL_ROW_TEXT;
        row.text = text.c_str();
        rows.push_back(row);
    }
    api.set_rows(panel, rows.data(), static_cast<std::uint32_t>(rows.size()),
                 sizeof(TrevnPanelRow));
    GlyphRun run;
    // A frame at the new scale builds the fonts of the language; then the rows ask.
    overlay::hooked_end_scene(device);
    api.set_open(panel, 1);
    for (int frame = 0; frame < 40; ++frame) {
        const double before_build = overlay::last_font_build().ms;
        const std::size_t before_glyphs = overlay::last_font_build().extra_glyphs;
        const double start = now_us();
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF285A96, 1.0f, 0);
        device->BeginScene();
        overlay::hooked_end_scene(device);
        device->Present(nullptr, nullptr, nullptr, nullptr);
        const double ms = (now_us() - start) / 1000.0;
        const overlay::FontBuildFacts& facts = overlay::last_font_build();
        if (facts.extra_glyphs != before_glyphs || facts.ms != before_build) {
            ++run.rebuilds;
            run.slowest_ms = std::max(run.slowest_ms, ms);
            run.total_ms += ms;
        } else if (run.rebuilds > 0) {
            break;
        }
    }
    run.merged = overlay::last_font_build().extra_glyphs;
    run.width = overlay::last_font_build().atlas_width;
    run.height = overlay::last_font_build().atlas_height;
    api.set_open(panel, 0);
    return run;
}

}  // namespace

struct HeldSave {
    double frame_us = 0;  // the EndScene call of the frame that stores the key
    double worst_frame_us = 0;
    double save_ms = 0;  // from that frame to the frame that reported the save's answer
};

// Rounds of one frame each that stores a captured key while settings.toml is held open.
HeldSave held_settings_save(IDirect3DDevice9* device, int rounds) {
    namespace fs = std::filesystem;
    wchar_t base[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, base);
    const fs::path folder = fs::path(std::wstring(base, length)) /
                            (L"trevn-frame-benchmark-" + std::to_wstring(GetCurrentProcessId()));
    fs::create_directories(folder);
    const fs::path file = folder / L"settings.toml";
    {
        std::string error;
        trevn::write_file_atomic(file, "level = 2\n", error);
    }
    const trevn::SettingsSchema schema = trevn::parse_settings_schema(
        "[setting.level]\ntype = \"int\"\ndefault = 3\nlabel = \"Level\"\n");
    overlay::testing::ScriptedControl scripted;
    // As the loader's store does: the values file rewritten, waiting while it is held.
    scripted.before_answer = [&](const std::string&) {
        trevn::SettingValue value = schema.settings.at(0).default_value;
        value.integer = 7;
        std::string error;
        trevn::save_setting_value(schema, {value}, file, error);
    };
    overlay::State& s = overlay::state();
    const TrevnControlApi* previous = s.control.exchange(&scripted.table);
    const trevn::UniqueHandle held(CreateFileW(file.c_str(), GENERIC_READ,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    std::vector<double> frames;
    std::vector<double> saves;
    for (int round = 0; round < rounds; ++round) {
        // As the window procedure leaves a capture that caught a key.
        overlay::ui_state().capture_plugin = "sample";
        overlay::ui_state().capture_setting = 0;
        s.captured_key.store(0x74);
        s.dirty.set();
        const double start = now_us();
        frames.push_back(one_frame_us(device));
        // The game's frames go on until the save's answer is reported.
        while (overlay::saves_unreported() > 0) one_frame_us(device);
        saves.push_back((now_us() - start) / 1000.0);
    }
    s.control.store(previous);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return {median(frames), *std::max_element(frames.begin(), frames.end()), median(saves)};
}

int main(int argc, char** argv) {
    int frames = 600;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0) frames = std::max(1, std::atoi(argv[i + 1]));
    }
    overlay::testing::FakeOverlayHost host;
    host.import_originals["GetKeyState"] = reinterpret_cast<void*>(real_get_key_state);
    host.import_originals["GetAsyncKeyState"] = reinterpret_cast<void*>(real_get_key_state);
    RealDevice device(1280, 800);
    if (!device.error().empty()) {
        std::printf("no device: %s\n", device.error().c_str());
        return 1;
    }
    IDirect3DDevice9* d3d = device.get();
    // The fake host hands out the hooked function itself as the original: the detour calls the
    // device's own EndScene, as in the game.
    overlay::hook_device(d3d, device.window(), &device.parameters(), false);
    overlay::State& s = overlay::state();
    // First, while no panel of the other measures takes a place of the 64.
    const ArrivingWindows arriving = arriving_windows(std::clamp(frames / 100, 1, 5));

    const Timing direct = measure(d3d, frames, [](IDirect3DDevice9* d) { return d->EndScene(); });
    s.dirty.clear();
    const Timing closed = measure(d3d, frames, overlay::hooked_end_scene);
    s.panel_open.set();
    s.visible.set();
    const Timing open = measure(d3d, frames, overlay::hooked_end_scene);
    s.panel_open.clear();
    const TrevnOverlayPanelApi& panels = overlay::panel_api();
    TrevnOverlayPanel* panel = nullptr;
    panels.create_panel("Benchmark rows", &panel);
    panels.set_open(panel, 1);
    // The rows are set outside the timed calls; the frame after draws them.
    const std::vector<Timing> plugin_panel =
        measure_each(d3d, frames, overlay::hooked_end_scene,
                     {[&] { panels.set_rows(panel, nullptr, 0, sizeof(TrevnPanelRow)); },
                      [&] { fill_plugin_panel(panel, 100); }});
    const Timing& empty = plugin_panel[0];
    const Timing& plugin = plugin_panel[1];
    const double ui_rows = panels_ui_us(frames);
    panels.set_rows(panel, nullptr, 0, sizeof(TrevnPanelRow));
    const double ui_empty = panels_ui_us(frames);
    panels.set_open(panel, 0);
    const ResentRows resent = resent_rows(d3d, frames);
    const LongPanel fifty_rows = long_panel(d3d, frames, 50);
    const LongPanel thousand_rows = long_panel(d3d, frames, 1000);
    const ChangingRows changing = changing_rows(d3d, frames, kEnglishWords);
    const ChangingRows changing_marks = changing_rows(d3d, frames, kClosingBrackets);
    const OpenFrame opening = open_frames(d3d, std::max(5, frames / 20), kPolishWords);
    const OpenFrame opening_marks = open_frames(d3d, std::max(5, frames / 20), kClosingBrackets);
    // Notices for longer than the run takes, then the same queue expired.
    s.notification_seconds.store(0);
    post_notices(GetTickCount64());
    const Timing notices = measure(d3d, frames, overlay::hooked_end_scene);
    const std::size_t shown = overlay::ui_state().start_notices.size();
    // The five feature windows beside the notices, held still after their first half second.
    const std::vector<TrevnOverlayPanel*> feature_windows = open_feature_windows();
    const double seen_after = now_us() + 600000.0;
    while (now_us() < seen_after) {
        d3d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF285A96, 1.0f, 0);
        d3d->BeginScene();
        overlay::hooked_end_scene(d3d);
        d3d->Present(nullptr, nullptr, nullptr, nullptr);
    }
    const Timing windows = measure(d3d, frames, overlay::hooked_end_scene);
    const double windows_ui = windows_ui_us(frames, 1.0);
    for (TrevnOverlayPanel* window : feature_windows) panels.set_open(window, 0);
    s.notifications.store(false);
    overlay::ui_state().session_notices.clear();
    overlay::ui_state().session_closed.clear();
    const Timing expired = measure(d3d, frames, overlay::hooked_end_scene);
    // The main menu: trevn-game says so, and the badge stands at the left edge.
    TrevnGameApi menu{};
    menu.size = 64;
    menu.in_main_menu = [] { return 1u; };
    s.menu_api.store(&menu);
    s.in_main_menu.set();
    // As trevn-game's main-menu event does: the next frame takes the change.
    s.dirty.set();
    const Timing badge = measure(d3d, frames, overlay::hooked_end_scene);
    s.in_main_menu.clear();
    s.menu_api.store(nullptr);
    const std::vector<Timing> refusal = panel_with_refusal(d3d, frames);

    std::printf("overlay frame cost, median of %d frames (1280 x 800):\n", frames);
    std::printf(
        "  EndScene call: device alone %.1f us, panel closed %.1f us (+%.1f), panel open "
        "%.1f us (+%.1f)\n",
        direct.end_scene_us, closed.end_scene_us, closed.end_scene_us - direct.end_scene_us,
        open.end_scene_us, open.end_scene_us - direct.end_scene_us);
    std::printf(
        "  EndScene call with a plugin's panel (the overlay's closed): without rows %.1f us "
        "(+%.1f), 100 rows %.1f us (+%.1f; the rows +%.1f)\n",
        empty.end_scene_us, empty.end_scene_us - direct.end_scene_us, plugin.end_scene_us,
        plugin.end_scene_us - direct.end_scene_us, plugin.end_scene_us - empty.end_scene_us);
    std::printf(
        "  UI work of that panel alone: without rows %.1f us, 100 rows %.1f us (the rows "
        "+%.1f)\n",
        ui_empty, ui_rows, ui_rows - ui_empty);
    std::printf(
        "  100 rows sent again before every frame: EndScene %.1f us, the same panel sent once "
        "%.1f us (+%.1f); UI work alone %.1f us, sent once %.1f us (+%.1f); set_rows of the "
        "same 100 rows %.1f us, of other rows %.1f us\n",
        resent.resent.end_scene_us, resent.once.end_scene_us,
        resent.resent.end_scene_us - resent.once.end_scene_us, resent.resent_ui_us,
        resent.once_ui_us, resent.resent_ui_us - resent.once_ui_us, resent.same_set_us,
        resent.other_set_us);
    std::printf(
        "  a panel of 1,000 rows scrolled to its middle: EndScene %.1f us, one of 50 rows "
        "%.1f us (+%.1f); UI work alone %.1f us, 50 rows %.1f us (+%.1f)\n",
        thousand_rows.timing.end_scene_us, fifty_rows.timing.end_scene_us,
        thousand_rows.timing.end_scene_us - fifty_rows.timing.end_scene_us, thousand_rows.ui_us,
        fifty_rows.ui_us, thousand_rows.ui_us - fifty_rows.ui_us);
    print_changing_rows("words", changing);
    print_changing_rows("\")\" repeated", changing_marks);
    print_open_frame("Polish words", opening);
    print_open_frame("\")\" repeated", opening_marks);
    std::printf(
        "  whole frame:   device alone %.1f us, panel closed %.1f us, panel open %.1f us, "
        "plugin panel without rows %.1f us, with 100 rows %.1f us\n",
        direct.frame_us, closed.frame_us, open.frame_us, empty.frame_us, plugin.frame_us);
    std::printf(
        "  notices (%zu start notices and a session notice): EndScene %.1f us (+%.1f), whole "
        "frame %.1f us; the same hidden: EndScene %.1f us (+%.1f), whole frame %.1f us\n",
        shown, notices.end_scene_us, notices.end_scene_us - direct.end_scene_us, notices.frame_us,
        expired.end_scene_us, expired.end_scene_us - direct.end_scene_us, expired.frame_us);
    std::printf(
        "  five feature windows beside the notices: EndScene %.1f us (+%.1f over the notices), "
        "whole frame %.1f us; the UI work of the notices and windows alone %.1f us; the first "
        "places of five new windows beside four notices %.1f us at 1280 x 800, %.1f us at "
        "1024 x 768\n",
        windows.end_scene_us, windows.end_scene_us - notices.end_scene_us, windows.frame_us,
        windows_ui, places_us(5, 1280, 800, 613, std::max(10, frames / 10)),
        places_us(5, 1024, 768, 613, std::max(10, frames / 10)));
    std::printf(
        "  the first places of new windows arriving together beside two notices at "
        "1280 x 800:");
    for (const int count : {5, 16, 32, 64}) {
        double slowest = 0.0;
        const double all = places_us(count, 1280, 800, 295, std::max(10, frames / 10), &slowest);
        std::printf(" %d windows %.1f us (slowest call %.1f us)%s", count, all, slowest,
                    count == 64 ? "\n" : ",");
    }
    std::printf(
        "  64 windows opened together beside two notices, through the frame: placed in %d "
        "frames, at most %.1f us of first places in a frame, the slowest of those UI frames "
        "%.1f us\n",
        arriving.frames, arriving.worst_placing_us, arriving.worst_frame_us);
    std::printf("  main-menu badge: EndScene %.1f us (+%.1f), whole frame %.1f us\n",
                badge.end_scene_us, badge.end_scene_us - direct.end_scene_us, badge.frame_us);
    std::printf(
        "  loader state read and Plugins view (30 plugins, 60 modules, 90 settings, 5 from mods): "
        "%.1f us\n",
        refresh_us(std::max(10, frames / 10)));

    std::printf(
        "  the panel open on the Plugins tab of 30 plugins, its notes below the rows: EndScene "
        "%.1f us with a refusal of three lines below the tabs, %.1f us without (+%.1f)\n",
        refusal[0].end_scene_us, refusal[1].end_scene_us,
        refusal[0].end_scene_us - refusal[1].end_scene_us);
    const HeldSave held = held_settings_save(d3d, std::clamp(frames / 100, 2, 5));
    std::printf(
        "  a key setting stored while another program holds settings.toml: the frame that "
        "stores it, EndScene %.1f us (slowest %.1f us); the save until its answer %.0f ms\n",
        held.frame_us, held.worst_frame_us, held.save_ms);

    trevn::i18n::set_current_language(trevn::i18n::Language::chinese_traditional);
    for (const double scale : {1.0, 2.5}) {
        const GlyphRun run = glyphs_on_demand(d3d, scale);
        std::printf(
            "  CJK glyphs on demand, zh-Hant at scale %.1f: %d frames built the fonts again, "
            "slowest %.1f ms, together %.1f ms; %zu glyphs merged, atlas %d x %d\n",
            scale, run.rebuilds, run.slowest_ms, run.total_ms, run.merged, run.width, run.height);
    }
    s.scale.store(1.0);

    overlay::replace_key_state_imports(trevn::Host{});
    const double polled_direct = poll_ns(real_get_key_state);
    const double polled_hooked = poll_ns(overlay::hooked_get_key_state);
    std::printf("  GetKeyState poll: %.1f ns direct, %.1f ns through the overlay\n", polled_direct,
                polled_hooked);
    overlay::reset_window_hooks();
    overlay::reset_d3d9_hooks();
    // The UI's textures and buffers hold the device: released here, the device goes with its
    // owner below, before the process exits. A device left alive keeps Wine's drawing thread at
    // work while the process is torn down, which has corrupted the heap that thread uses.
    overlay::reset_ui_host();
    return 0;
}
