#include "tests/standin/double_playset.h"

#include <windows.h>

#include <iterator>
#include <string>

#include "tests/standin/double_game.h"
#include "tests/standin/double_log_reader.h"
#include "tests/standin/double_map.h"
#include "tests/standin/double_paths.h"
#include "tests/standin/double_world.h"

namespace trevn::standin {
namespace {

enum class Stage { loading, registering, lobby, new_game, dated, clicked, days, menu, done };

struct PlaysetRun {
    Stage stage = Stage::loading;
    ULONGLONG waiting_since = 0;
    int days = 0;
};

PlaysetRun g_run;

constexpr ULONGLONG kLongestWait = 120000;
// From 11 November: the month changes at the 20th day.
constexpr int kDays = 25;

// The log's lines the playset waits for: the loader's check of eu4.exe, and the map plugin's
// line of a map mode a plugin borrows.
constexpr const char* kGameChecked = "eu4.exe SHA-256";
constexpr const char* kModeBorrowed = " borrows map mode ";

bool log_holds(const char* text) {
    static LogReader log(loader_log_path(), {kGameChecked, kModeBorrowed});
    return log.read() && log.holds(text);
}

void next(Stage stage, const std::string& says) {
    say("playset: " + says);
    g_run.stage = stage;
    g_run.waiting_since = 0;
}

void quit() {
    world().app[offsets::kQuitRequest] = 1;
    g_run.stage = Stage::done;
}

// False while the log lacks `text`; after more than kLongestWait of that it says so and quits.
bool logged(const char* text) {
    if (log_holds(text)) return true;
    const ULONGLONG now = GetTickCount64();
    if (g_run.waiting_since == 0) g_run.waiting_since = now;
    if (now - g_run.waiting_since > kLongestWait) {
        say(std::string("playset: gave up waiting for ") + text);
        quit();
    }
    return false;
}

void playset_frame(int frame) {
    if (frame < 2) return;
    switch (g_run.stage) {
        case Stage::loading:
            // The game loads its data as long as the loader's main phase takes.
            if (!logged(kGameChecked)) return;
            next(Stage::registering, "the game is ready in the main menu");
            become_ready();
            show_front_end(0);
            return;
        case Stage::registering:
            if (!logged(kModeBorrowed)) return;
            next(Stage::lobby, "the single-player lobby");
            show_front_end(3);
            return;
        case Stage::lobby:
            next(Stage::new_game, "a new game (neither ironman nor multiplayer)");
            new_game(false, false);
            return;
        case Stage::new_game:
            next(Stage::dated, "the campaign begins on 11 November 1444");
            set_date(1444, 11, 11);
            return;
        case Stage::dated:
            next(Stage::clicked, "the player clicks the first plugin button of tab 4");
            click_first_plugin_button();
            return;
        case Stage::clicked:
        case Stage::days:
            g_run.stage = Stage::days;
            advance_days(1);
            if (++g_run.days == kDays) {
                next(Stage::menu, std::to_string(kDays) + " days passed, into December");
            }
            return;
        case Stage::menu:
            say("playset: back to the main menu; the game quits");
            show_front_end(0);
            quit();
            return;
        case Stage::done:
            return;
    }
}

const ScriptStep kBigPlayset[] = {
    {2, "the write folder is set; the game loads its data", set_write_folder},
};

}  // namespace

const Script kBigPlaysetScript = {"big-playset", kBigPlayset, std::size(kBigPlayset),
                                  playset_frame};

}  // namespace trevn::standin
