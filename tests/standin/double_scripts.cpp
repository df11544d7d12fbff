#include "tests/standin/double_scripts.h"

#include <array>
#include <iterator>

#include "tests/standin/double_benchmark.h"
#include "tests/standin/double_commands.h"
#include "tests/standin/double_events.h"
#include "tests/standin/double_logs.h"
#include "tests/standin/double_map.h"
#include "tests/standin/double_paths.h"
#include "tests/standin/double_playset.h"
#include "tests/standin/double_profiler.h"
#include "tests/standin/double_script.h"
#include "tests/standin/double_world.h"

namespace trevn::standin {
namespace {

bool g_load_before_ready = false;

void ready_in_main_menu() {
    set_write_folder();
    if (g_load_before_ready) wait_for_loader();
    become_ready();
    show_front_end(0);
}

// The steps of `first`, then those of `then`: scripts that share a campaign play it from one
// list.
template <size_t A, size_t B>
constexpr std::array<ScriptStep, A + B> joined(const ScriptStep (&first)[A],
                                               const ScriptStep (&then)[B]) {
    std::array<ScriptStep, A + B> steps{};
    for (size_t i = 0; i < A; ++i) steps[i] = first[i];
    for (size_t i = 0; i < B; ++i) steps[A + i] = then[i];
    return steps;
}

// Another campaign: the days, a war, events waiting, the played country, out of sync.
constexpr ScriptStep kAnotherCampaign[] = {
    {20, "a new campaign on 30 December 1444", [] { new_campaign_on(1444, 12, 30); }},
    {21, "a day passes", [] { advance_days(1); }},
    {22, "a day passes into 1445", [] { advance_days(1); }},
    {23, "Sweden declares war on Norway; the Swedish diet waits for a choice; a day passes",
     [] {
         declare_war();
         wait_for_choice(1);
         advance_days(1);
     }},
    {24, "five days pass", [] { advance_days(5); }},
    {25, "an event of Stockholm shows for one frame; 25 days pass into February",
     [] {
         wait_for_choice(2);
         advance_days(25);
     }},
    {26, "the Stockholm event is gone; a white peace ends the war; a day passes",
     [] {
         choose(2);
         end_war();
         advance_days(1);
     }},
    {27, "the player chooses in the Swedish diet", [] { choose(1); }},
    {28, "the player takes over France", [] { play_country(1); }},
    {29, "out of sync", [] { set_out_of_sync(true, false); }},
    {30, "in sync again", [] { set_out_of_sync(false, false); }},
    {31, "a save of another campaign loads inside the frame", load_other_campaign},
    {32, "a day passes", [] { advance_days(1); }},
    {33, "a new multiplayer campaign, out of sync from its start", new_campaign_out_of_sync},
    {35, "back to the main menu", [] { show_front_end(0); }},
};

// A campaign started, then played: the date, the speed and the pause change, ironman goes
// on, a save is loaded inside a frame, and the player goes back to the main menu.
constexpr ScriptStep kDefaultFirst[] = {
    {2, "the write folder is set; the game is ready in the main menu", ready_in_main_menu},
    // Then the game loads its data as long as the loader's main phase takes, as a real start
    // does, so that the campaign meets every plugin in place however busy the machine.
    {3,
     "an error is logged 15 times from one line, with two call stacks; game.log gets a line; "
     "the game loads its data",
     [] {
         log_error_burst();
         wait_for_loader();
     }},
    {4, "the single-player lobby; a text field takes the keyboard",
     [] {
         show_front_end(3);
         focus_text_field(true);
     }},
    {5, "a new game (neither ironman nor multiplayer)",
     [] {
         focus_text_field(false);
         new_game(false, false);
     }},
    {6, "the campaign begins on 11 November 1444", [] { set_date(1444, 11, 11); }},
    {7, "a day passes; speed 3; the player selects Stockholm and opens its province view",
     [] {
         advance_days(1);
         set_root_speed(2);
         select_and_view(1);
     }},
    {8, "a day passes; the player pauses and closes the province view",
     [] {
         advance_days(1);
         set_pause(true, false);
         close_province_view();
     }},
    {9, "the player resumes and turns ironman on",
     [] {
         set_pause(false, false);
         set_ironman(true);
     }},
    {10, "a day passes; the shortcut editor opens",
     [] {
         advance_days(1);
         open_shortcut_editor(true);
     }},
    {11, "the shortcut editor closes; a save (not ironman) loads inside the frame",
     [] {
         open_shortcut_editor(false);
         load_save_in_inner_frames(false, 1500, 1, 1);
     }},
    {12, "a day passes", [] { advance_days(1); }},
    {13, "back to the main menu", [] { show_front_end(0); }},
};
constexpr auto kDefault = joined(kDefaultFirst, kAnotherCampaign);

// The default campaign with more to log: two threads log at once, and a long error repeats.
constexpr ScriptStep kMoreLogging[] = {
    {6, "two threads log an error 50 times each; an error of 301 bytes is logged 11 times",
     log_from_threads},
};
constexpr auto kLogThrottle = joined(kDefaultFirst, kMoreLogging);

// The main menu with one line of each kind of script error.
constexpr ScriptStep kScriptErrors[] = {
    {2, "the write folder is set; the game is ready in the main menu", ready_in_main_menu},
    {3, "one line of each kind of script error", log_script_errors},
};

// A multiplayer campaign that turns ironman on, then leaves multiplayer.
const ScriptStep kMultiplayer[] = {
    {2, "the write folder is set; the game is ready in the main menu", ready_in_main_menu},
    {4, "the multiplayer lobby", [] { show_front_end(3); }},
    {5, "a new game (multiplayer); the player observes France",
     [] {
         new_game(false, true);
         observe_country("FRA");
     }},
    {6, "the campaign begins on 11 November 1444", [] { set_date(1444, 11, 11); }},
    {7, "a day passes", [] { advance_days(1); }},
    {8, "ironman goes on", [] { set_ironman(true); }},
    {10, "the game leaves multiplayer", [] { set_multiplayer(false); }},
    {12, "back to the main menu", [] { show_front_end(0); }},
};

// A multiplayer campaign that goes out of sync, pauses for it and recovers.
constexpr ScriptStep kOutOfSyncFirst[] = {
    {2, "the write folder is set; the game is ready in the main menu", ready_in_main_menu},
    {4, "the multiplayer lobby", [] { show_front_end(3); }},
    {5, "a new game (multiplayer)", [] { new_game(false, true); }},
    {6, "the campaign begins on 11 November 1444", [] { set_date(1444, 11, 11); }},
    {8, "out of sync", [] { set_out_of_sync(true, false); }},
    {9, "paused for the out-of-sync state", [] { set_out_of_sync(true, true); }},
    {11, "in sync again", [] { set_out_of_sync(false, false); }},
    {13, "back to the main menu", [] { show_front_end(0); }},
};
constexpr auto kOutOfSync = joined(kOutOfSyncFirst, kAnotherCampaign);

// A campaign whose session lost its network state: the game's multiplayer test faults.
const ScriptStep kFaultingMultiplayer[] = {
    {2, "the write folder is set; the game is ready in the main menu", ready_in_main_menu},
    {4, "the single-player lobby", [] { show_front_end(3); }},
    {5, "a new game whose multiplayer test faults",
     [] {
         new_game(false, false);
         lose_network();
     }},
    {6, "the campaign begins on 11 November 1444", [] { set_date(1444, 11, 11); }},
    {9, "back to the main menu", [] { show_front_end(0); }},
};

// A single-player campaign whose days pass while the player views Paris (France's), then
// Stockholm (the player's own), then the Baltic Sea (no owner's), then closes the view; each
// view stays open for a few seconds of frames.
constexpr ScriptStep kInspector[] = {
    {2, "the write folder is set; the game is ready in the main menu", ready_in_main_menu},
    {4, "a new game (neither ironman nor multiplayer)", [] { new_game(false, false); }},
    {5, "the campaign begins on 11 November 1444", [] { set_date(1444, 11, 11); }},
    {6, "a day passes; the player opens the province view of Paris",
     [] {
         advance_days(1);
         select_and_view(3);
     }},
    {150, "a day passes", [] { advance_days(1); }},
    {300, "a day passes; the player opens the province view of Stockholm",
     [] {
         advance_days(1);
         select_and_view(1);
     }},
    {450, "a day passes", [] { advance_days(1); }},
    {600, "a day passes; the player opens the province view of the Baltic Sea",
     [] {
         advance_days(1);
         select_and_view(5);
     }},
    {800, "a day passes; the player closes the province view",
     [] {
         advance_days(1);
         close_province_view();
     }},
};

// A game that loads for ever: its menu never comes, so the game plugin never says it is ready.
const ScriptStep kNeverReady[] = {
    {2, "the write folder is set; the game loads and never reaches its menu", set_write_folder},
};

const Script kScripts[] = {
    {"default", kDefault.data(), kDefault.size()},
    {"log-throttle", kLogThrottle.data(), kLogThrottle.size()},
    {"script-errors", kScriptErrors, std::size(kScriptErrors)},
    {"multiplayer", kMultiplayer, std::size(kMultiplayer)},
    {"out-of-sync", kOutOfSync.data(), kOutOfSync.size()},
    {"faulting-multiplayer", kFaultingMultiplayer, std::size(kFaultingMultiplayer)},
    {"never-ready", kNeverReady, std::size(kNeverReady)},
    kOrdersScript,
    kRestartCampaignScript,
    kMapModesScript,
    kMapFilesScript,
    kModelReloadScript,
    kModelReloadIronmanScript,
    kScriptWordsScript,
    kProfilerScript,
    {"inspector", kInspector, std::size(kInspector)},
    kBenchmarkScript,
    kBigPlaysetScript,
};

}  // namespace

void load_data_before_ready() {
    g_load_before_ready = true;
}

const Script* find_script(std::string_view name) {
    for (const Script& script : kScripts) {
        if (name == script.name) return &script;
    }
    return nullptr;
}

}  // namespace trevn::standin
