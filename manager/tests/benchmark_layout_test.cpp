// The Benchmark page, and the Plugins and Crashes pages of the manager, with the program's
// fonts in every language, in a window of the narrowest width and of the width it opens with:
// no text runs past the edge that clips it. A long text wraps, or is cut with "…" and shows
// whole in a tooltip; the plugins' names, ids and versions and the crash titles are shown
// whole.
#include <windows.h>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "manager/app/manager_app.h"
#include "manager/app/page_texts.h"
#include "manager/tests/benchmark_fixture.h"
#include "manager/window/fonts.h"
#include "ui/glyph_requests.h"
#include "ui/i18n/texts.h"
#include "ui/plugins_model.h"
#include "ui/style.h"
#include "ui/text_fit.h"

namespace trevn::manager {
namespace {

using i18n::Language;

constexpr Language kLanguages[] = {Language::english,
                                   Language::french,
                                   Language::german,
                                   Language::spanish,
                                   Language::chinese_simplified,
                                   Language::chinese_traditional,
                                   Language::japanese,
                                   Language::korean,
                                   Language::polish};

// A text that shows in part: it starts inside its clip and runs past the clip's right edge.
struct CutText {
    std::string text;
    std::string window;
    float right = 0.0f;
    float edge = 0.0f;
};

std::vector<CutText>& cut_texts() {
    static std::vector<CutText> found;
    return found;
}

// What the report's versions table drew in its plugin and version columns, row by row.
std::vector<std::string>& version_cells() {
    static std::vector<std::string> drawn;
    return drawn;
}

void note_version_cell(const ui::DrawnTextPlace& place) {
    ImGuiTable* table = ImGui::GetCurrentTable();
    if (table == nullptr || table->ColumnsCount != 4 ||
        std::string_view(ImGui::TableGetColumnName(table, 3)) != "SHA-256" ||
        ImGui::TableGetRowIndex() < 1 || ImGui::TableGetColumnIndex() > 1) {
        return;
    }
    version_cells().emplace_back(place.begin, place.end);
}

// What the list of the page drew (the Plugins or Crashes page's), in order.
std::vector<std::string>& list_texts() {
    static std::vector<std::string> drawn;
    return drawn;
}

// Whether the window or one it lies in scrolls sideways (the state table, a crash report's
// text) or is a text field (the report's JSON): it shows the rest when scrolled.
bool scrolls_sideways(const ImGuiWindow* window) {
    for (; window != nullptr; window = window->ParentWindow) {
        if ((window->Flags & ImGuiWindowFlags_HorizontalScrollbar) != 0 ||
            std::string_view(window->Name).find("##json") != std::string_view::npos) {
            return true;
        }
        if ((window->Flags & ImGuiWindowFlags_ChildWindow) == 0) break;
    }
    return false;
}

// Every text the last frame drew, as drawn (broken into lines).
std::vector<std::string>& frame_texts() {
    static std::vector<std::string> drawn;
    return drawn;
}

// The places in a drawn text where a number ends a line and its unit begins the next ("etwa
// 10" / "Minuten", "512" / "Mo").
std::string parted_units(const std::string& text) {
    static const char* const kUnits[] = {"minutes", "Minuten", "minutos", "minut", "Mo",
                                         "Go",      "Ko",      "MB",      "GB",    "KB"};
    std::string found;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        if (at == 0 || text[at - 1] < '0' || text[at - 1] > '9') continue;
        for (const char* unit : kUnits) {
            const std::string_view rest = std::string_view(text).substr(at + 1);
            const std::size_t size = std::string_view(unit).size();
            if (rest.starts_with(unit) &&
                (rest.size() == size || !std::isalpha(static_cast<unsigned char>(rest[size])))) {
                found += " \"" + text.substr(at > 12 ? at - 12 : 0, 12) + "\" / \"" + unit + "\"";
            }
        }
    }
    return found;
}

void note_place(const ui::DrawnTextPlace& place) {
    frame_texts().emplace_back(place.begin, place.end);
    note_version_cell(place);
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window != nullptr && std::string_view(window->Name).find("/list_") != std::string::npos) {
        list_texts().emplace_back(place.begin, place.end);
    }
    if (scrolls_sideways(window)) return;
    const ImVec4& clip = place.clip;
    // Out of sight, above, below or beside: nothing of it shows.
    if (place.position.y >= clip.w || place.position.y + place.size <= clip.y ||
        place.position.x >= clip.z) {
        return;
    }
    const ImVec2 size =
        place.font->CalcTextSizeA(place.size, FLT_MAX, place.wrap_width, place.begin, place.end);
    const float right = place.position.x + size.x;
    if (right > clip.z + 1.0f) {
        cut_texts().push_back({std::string(place.begin, place.end),
                               window != nullptr ? window->Name : "", right, clip.z});
    }
}

class BenchmarkLayout : public test::BenchmarkTabTest {
protected:
    void SetUp() override {
        BenchmarkTabTest::SetUp();
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DeltaTime = 1.0f / 60.0f;
        ui::reset_glyph_requests();
        for (const auto& [source, name] : {std::pair{TREVN_TEST_FONT_SANS, L"segoeui.ttf"},
                                           std::pair{TREVN_TEST_FONT_BOLD, L"seguisb.ttf"},
                                           std::pair{TREVN_TEST_FONT_MONO, L"consola.ttf"},
                                           std::pair{TREVN_TEST_FONT_CJK, L"msyh.ttc"}}) {
            ASSERT_TRUE(
                CopyFileW(std::filesystem::path(source).c_str(), (fonts / name).c_str(), FALSE))
                << source;
        }
        ui::watch_drawn_text_places(note_place);
    }

    void TearDown() override {
        ui::watch_drawn_text_places(nullptr);
        ui::reset_glyph_requests();
        ImGui::DestroyContext(context_);
        ui::heading_font = nullptr;
        ui::mono_font = nullptr;
        i18n::set_language_override(std::nullopt);
        BenchmarkTabTest::TearDown();
    }

    // One frame of what `draw` draws.
    void frame(const std::function<void()>& draw) {
        cut_texts().clear();
        frame_texts().clear();
        version_cells().clear();
        list_texts().clear();
        ImGui::NewFrame();
        draw();
        ImGui::Render();
    }

    // The tab where the manager's window draws its page: beside the sidebar, in the page's
    // padding.
    void draw_tab() {
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(viewport->WorkPos);
        ImGui::SetNextWindowSize(viewport->WorkSize);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("Trevn Manager", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::PopStyleVar();
        const float font = ImGui::GetFontSize();
        const bool narrow = font * 53 > viewport->WorkSize.x;
        ImGui::BeginChild("sidebar", ImVec2(std::round(font * (narrow ? 3.3f : 11.8f)), 0));
        ImGui::EndChild();
        ImGui::SameLine(0, 0);
        const ImGuiStyle& style = ImGui::GetStyle();
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding,
                            ImVec2(std::round(1.5f * style.WindowPadding.x),
                                   std::round(1.25f * style.WindowPadding.y)));
        ImGui::BeginChild("page", ImVec2(0, 0), false, ImGuiWindowFlags_AlwaysUseWindowPadding);
        ImGui::PopStyleVar();
        tab.draw(context);
        ImGui::EndChild();
        ImGui::End();
    }

    // Frames with the fonts built again for the glyphs the texts asked for, as the window
    // does, until none is asked for; the texts cut in the last. Without `draw`, the tab's.
    std::string settled(const std::string& where, std::function<void()> draw = {}) {
        if (!draw) draw = [this] { draw_tab(); };
        frame(draw);
        for (int round = 0; round < 20 && ui::glyphs_requested(); ++round) {
            ui::take_glyph_requests();
            build_fonts_from(fonts.path(), 1.0f);
            frame(draw);
        }
        frame(draw);
        frame(draw);
        std::ostringstream out;
        for (const CutText& cut : cut_texts()) {
            out << where << ": \"" << cut.text << "\" reaches x " << cut.right << ", past "
                << cut.edge << " in " << cut.window << "\n";
        }
        for (const std::string& text : frame_texts()) {
            const std::string parted = parted_units(text);
            if (!parted.empty()) {
                out << where << ": a number parts from its unit:" << parted << "\n";
            }
        }
        return out.str();
    }

    // The ids and versions of the report's plugins that the last frame's versions table did
    // not show whole; the one with the long id and version may give way.
    static std::string versions_not_whole(const JsonValue& report, const std::string& where) {
        std::ostringstream out;
        for (const JsonValue& plugin : report.get("versions").get("plugins").items) {
            if (plugin.get("id").text.size() > 40) continue;
            for (const char* key : {"id", "version"}) {
                const std::string& whole = plugin.get(key).text;
                if (std::find(version_cells().begin(), version_cells().end(), whole) ==
                    version_cells().end()) {
                    out << where << ": the " << key << " \"" << whole
                        << "\" is not shown whole among";
                    for (const std::string& cell : version_cells()) out << " \"" << cell << "\"";
                    out << "\n";
                }
            }
        }
        return out.str();
    }

    test::TempFolder fonts;
    ImGuiContext* context_ = nullptr;
};

// Where the last frame drew eu4.exe's hash: a piece of one character on a line, or the hash
// not drawn at all.
std::string hash_pieces(const std::string& hash, const std::string& where) {
    for (const std::string& text : frame_texts()) {
        std::string joined;
        std::vector<std::size_t> breaks;  // offsets in `joined` where a line begins
        for (const char c : text) {
            if (c == '\n') {
                breaks.push_back(joined.size());
            } else {
                joined += c;
            }
        }
        const std::size_t first = joined.find(hash);
        if (first == std::string::npos) continue;
        std::size_t piece = first;
        std::string found;
        breaks.push_back(joined.size());
        for (const std::size_t at : breaks) {
            if (at <= first) continue;
            const std::size_t end = std::min(at, first + hash.size());
            if (end - piece < 2) found += where + ": a piece of the hash alone: " + text + "\n";
            if (end == first + hash.size()) break;
            piece = end;
        }
        return found;
    }
    return where + ": eu4.exe's hash is not drawn\n";
}

TEST_F(BenchmarkLayout, NoTextIsCutInAnyLanguageAt720Or1040) {
    // A report whose versions name the standard plugins and the compared one, each with its
    // full hash, and a plugin with a long id and version, as a Workshop plugin may have.
    run_to_report();
    JsonValue report = *tab.report;
    JsonValue* plugins = report.find("versions")->find("plugins");
    ASSERT_NE(plugins, nullptr);
    const struct {
        const char* id;
        const char* version;
        const char* workshop_item;
        char hash_digit;
    } listed[] = {{"trevn-game", "1.27.0", nullptr, '1'},
                  {"trevn-overlay", "1.27.0", "2185445645", '3'},
                  {"fast-map", "1.2.0", "2994301826", 'a'}};
    for (const auto& entry : listed) {
        JsonValue plugin = JsonValue::object();
        plugin.set("id", entry.id);
        plugin.set("version", entry.version);
        plugin.set("source", entry.workshop_item != nullptr ? "workshop" : "local");
        plugin.set("workshop_item",
                   entry.workshop_item != nullptr ? JsonValue(entry.workshop_item) : JsonValue());
        plugin.set("sha256", std::string(64, entry.hash_digit));
        plugins->push_back(std::move(plugin));
    }
    // The game's build unknown: the report names eu4.exe by its full hash.
    const std::string game_hash =
        "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    JsonValue* game = report.find("versions")->find("game");
    ASSERT_NE(game, nullptr);
    game->set("build", JsonValue());
    game->set("sha256", game_hash.c_str());
    JsonValue long_plugin = JsonValue::object();
    long_plugin.set("id", "a-workshop-plugin-with-a-rather-long-identifier");
    long_plugin.set("version", "12.0.0-beta.3+build.20261201.a1b2c3d4e5f6");
    long_plugin.set("source", "workshop");
    long_plugin.set("workshop_item", "3141592653");
    long_plugin.set("sha256", std::string(64, 'e'));
    plugins->push_back(std::move(long_plugin));
    // A warning in the checklist, with its hint under it.
    readiness.on_battery = true;

    std::string found;
    for (const Language language : kLanguages) {
        i18n::set_language_override(language);
        i18n::set_current_language(language);
        ui::reset_glyph_requests();
        build_fonts_from(fonts.path(), 1.0f);
        const std::string code = i18n::language_code(language);
        for (const float width : {720.0f, 1040.0f}) {
            ImGui::GetIO().DisplaySize = ImVec2(width, 720.0f);
            const std::string at = code + " " + std::to_string(static_cast<int>(width));
            tab.reset();
            tab.checked_for.reset();
            found += settled(at + " intro");
            tab.open_report(report, tab.report_path);
            found += settled(at + " result");
            tab.state = BenchmarkTab::kReport;
            // Tall enough for the versions table to be drawn.
            ImGui::GetIO().DisplaySize = ImVec2(width, 2400.0f);
            found += settled(at + " report");
            found += versions_not_whole(report, at + " report");
            found += hash_pieces(game_hash, at + " report");
        }
    }
    EXPECT_EQ(found, "");
}

// The words of a text, split at blanks.
std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    std::istringstream in{std::string(text)};
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::string without_blanks(std::string text) {
    std::erase(text, ' ');
    return text;
}

TEST_F(BenchmarkLayout, PluginHeadersAndCrashTitlesAreWholeInAnyLanguageAt720Or1040) {
    // The Plugins page with a plugin of the player's whose header holds the reset button, the
    // remove button and the switch, and whose setting is changed, and a standard plugin; the
    // Crashes page with a report that names no plugin and one that names two.
    const std::wstring game = game_folder(L"pages");
    const std::filesystem::path crashes = std::filesystem::path(L"pages") / L"trevn" / L"crashes";
    struct Report {
        const wchar_t* name;
        const char* time;
        const char* level;
        const char* summary;
        std::vector<std::string> plugins;
    };
    // Oldest first: the list shows the newest first.
    const Report reports[] = {
        {L"2026-05-01_10-00-00", "2026-05-01 10:00", "no_plugin", "no plugin involved", {}},
        {L"2026-05-02_11-00-00",
         "2026-05-02 11:00",
         "in_plugin_code",
         "",
         {"sample-broken", "trevn-map"}}};
    for (const Report& report : reports) {
        std::string plugins;
        for (const std::string& id : report.plugins) {
            plugins += (plugins.empty() ? "\"" : ", \"") + id + "\"";
        }
        // One member a line, as the loader writes its reports and the page reads them.
        temp.write(crashes / (std::wstring(report.name) + L".json"),
                   std::string("{\n  \"time\": \"") + report.time + "\",\n  \"level\": \"" +
                       report.level + "\",\n  \"summary\": \"" + report.summary +
                       "\",\n  \"plugins_involved\": [" + plugins +
                       "],\n  \"before_game_ready\": false\n}\n");
        temp.write(crashes / (std::wstring(report.name) + L".txt"), "Trevn crash report\n");
    }
    neighbours().rebuild_plugins = [](ManagerApp& app) {
        ui::PluginRow own;
        own.id = "sample-broken";
        own.name = "Sample that cannot load";
        own.version = "1.0.0";
        own.group = ui::RowGroup::yours;
        own.loads = true;
        own.next.on = own.now.on = true;
        // A number changed from its default, whose editor shows its label beside the field.
        ui::SettingRow setting;
        setting.key = "repeats";
        setting.label = "Lines kept per message";
        setting.default_value = "10";
        setting.value = setting.value_now = "25";
        own.settings.push_back(setting);
        ui::PluginRow standard;
        standard.id = "trevn-game";
        standard.name = "Trevn game";
        standard.version = "1.27.0";
        standard.group = ui::RowGroup::standard;
        standard.loads = true;
        standard.next.on = standard.now.on = true;
        ui::PluginsView view;
        view.rows = {own, standard};
        app.plugins_view = std::move(view);
        app.plugin_records.clear();
        app.plugin_records.resize(2);
        app.plugin_records[0].id = own.id;
        SettingsSchema schema;
        schema.ok = true;
        schema.settings.emplace_back();
        schema.settings[0].name = setting.key;
        schema.settings[0].type = SettingType::Int;
        schema.settings[0].default_value.integer = 10;
        schema.settings[0].label = setting.label;
        app.plugin_records[0].schema = std::move(schema);
        app.plugin_records[0].values = {SettingValue{25, 0.0, ""}};
        app.plugin_records[1].id = standard.id;
        app.plugin_records[1].standard = true;
    };

    std::string found;
    for (const Language language : kLanguages) {
        i18n::set_language_override(language);
        i18n::set_current_language(language);
        auto app = answered_app(game);
        ASSERT_TRUE(app->plugins_view.has_value());
        ui::reset_glyph_requests();
        build_fonts_from(fonts.path(), 1.0f);
        const std::string code = i18n::language_code(language);
        const auto draw = [&app] { app->draw_frame(); };
        for (const float width : {720.0f, 1040.0f}) {
            ImGui::GetIO().DisplaySize = ImVec2(width, 720.0f);
            const std::string at = code + " " + std::to_string(static_cast<int>(width));

            app->page = "Plugins";
            for (const ui::PluginRow& row : app->plugins_view->rows) {
                app->plugins_tab.selected = row.id;
                const std::string where = at + " plugins " + row.id;
                found += settled(where, draw);
                // Only the header draws the version.
                bool whole = false;
                for (const ui::DrawnText& drawn : ui::texts_drawn()) {
                    whole = whole || (drawn.text == row.version && !drawn.cut);
                }
                if (!whole) found += where + ": the version " + row.version + " is not whole\n";
            }

            app->page = "Crashes";
            found += settled(at + " crashes", draw);
            // The list shows each report's time and its whole title, in lines broken at
            // blanks, or where Chinese, Japanese and Korean break lines.
            std::string shown;
            for (const std::string& text : list_texts()) shown += text;
            std::string expected;
            std::vector<std::string> words;
            for (auto report = std::rbegin(reports); report != std::rend(reports); ++report) {
                CrashSummary summary;
                summary.time = report->time;
                summary.level = report->level;
                summary.summary = report->summary;
                summary.plugins_involved = report->plugins;
                const std::string title = crash_title(summary);
                expected += summary.time + title;
                for (const std::string& text : {summary.time, title}) {
                    for (std::string& word : words_of(text)) words.push_back(std::move(word));
                }
            }
            if (without_blanks(shown) != without_blanks(expected)) {
                found +=
                    at + " crashes: the list shows \"" + shown + "\", not \"" + expected + "\"\n";
            }
            const bool cjk = language == Language::chinese_simplified ||
                             language == Language::chinese_traditional ||
                             language == Language::japanese || language == Language::korean;
            for (const std::string& text : list_texts()) {
                for (const std::string& word : words_of(text)) {
                    if (!cjk && std::find(words.begin(), words.end(), word) == words.end()) {
                        found += at + " crashes: the line \"" + text + "\" breaks a word\n";
                        break;
                    }
                }
            }
        }
    }
    EXPECT_EQ(found, "");
}

}  // namespace
}  // namespace trevn::manager
