#pragma once
// The player's edits saved off the game's frame. A save asks the loader to write a file
// (a plugin's settings, trevn.toml, trust.toml) or writes one itself, and a write waits while
// another program holds the file: the frame hands each save to one worker thread, which runs
// them in the order asked, and a later frame reports each answer.
#include <cstddef>
#include <functional>
#include <string>

namespace overlay {

// Runs `save` on the worker after every save asked for before it; `report` gets its answer on
// the render thread, in the first frame after it (report_saves).
void save_off_frame(std::function<std::string()> save,
                    std::function<void(const std::string&)> report);

// In the frame: the reports of the saves that ended, in the order they were asked for.
void report_saves();

// Saves asked for and not reported yet.
std::size_t saves_unreported();

// For the tests of the frame's code: true runs each save and its report at once on the
// caller, as the frame did before; the tests of the worker itself turn it off.
void run_saves_on_caller(bool on);

}  // namespace overlay
