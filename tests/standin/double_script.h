#pragma once
// The game double's script engine: the lexer's words, the reader of an effect block's members
// (CEffect::ReadMember), effect objects with their virtual table, the has_dlc trigger, and the
// game's day, at the places the script plugin declares (exported as double_script_<symbol>,
// written in assembly in double_script.cpp). Before the first frame the game parses its
// built-in event, whose option holds a game effect and the script words of a fixture plugin,
// and whose trigger asks has_dlc for three plugin names; in a session each day runs the event
// and prints what it did:
//   "script: has_dlc trevn:<id> yes|no"   for each trigger
//   "script: tooltip '<text>'"            for each effect of the option (\n for a line feed)
//   "script: effect <key> <value>"        for each game effect it executes
// A member the game does not know is skipped, with a line in error.log in the script-words
// script (the other scripts keep error.log to the lines their tests count).
#include <cstdint>

#include "tests/standin/double_scripts.h"

namespace trevn::standin {

// Parses the built-in event: its option's members through the effect reader and its
// triggers through has_dlc's parse; `log_errors`: unknown members get their error.log line.
void parse_script_words(bool log_errors);

// The script "script-words": once the loader's main phase is done, a single-player campaign
// with a day, ironman with a day, a save (not ironman) with a day, and the main menu.
extern const Script kScriptWordsScript;

}  // namespace trevn::standin

extern "C" {
// CGameState::HandleDailyTick: adds the day's 24 hours to the date, then runs the day's work.
void double_script_daily_tick(void* game_state);
}
