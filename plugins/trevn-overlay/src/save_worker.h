#pragma once
// The player's edits saved off the game's frame. A save asks the loader to write a file
// (a plugin's settings, trevn.toml, trust.toml) or writes one itself, and a write waits while
// another program holds the file: the frame hands each save to one worker thread, which runs
// them in the order asked, and a later frame reports each answer. When the game exits, the
// exiting thread waits for the worker until the exit's deadline (finish_saves_at_exit).
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "trevn/trevn_control.h"

namespace overlay {

// What a save is for: `target` names what it writes (one switch, one setting), so that a
// newer save of the same target replaces one that has not begun; empty for a save that is
// never replaced and that no later save is moved past. `words` say what it saves, one text
// for each edit it makes, for the log when it cannot be made: what the player asked, as a verb
// ("turn sample-early off from the next start").
struct SaveAsk {
    std::string target;
    std::vector<std::string> words;
};

// Runs `save` on the worker after every save asked for before it; `report` gets its answer on
// the render thread, in the first frame after it (report_saves). The answer is a refusal in the
// log's English, empty when there is none: a report shows it through shown_refusal. A save of the
// same target that has not begun yet, with no save without a target after it, is replaced by this
// one in its place, and its report is dropped.
void save_off_frame(std::function<std::string()> save,
                    std::function<void(const std::string&)> report, SaveAsk ask = {});

// In the frame: the reports of the saves that ended, in the order they were asked for.
void report_saves();

// Saves asked for and not reported yet.
std::size_t saves_unreported();

// On the thread that ends the process, every other thread still running: no save asked from
// now on is taken; the worker makes those asked before, in order, and is waited for until the
// exit's deadline (the loader's, or a few seconds from now without one); then it takes none
// any more. Each save refused or failed whose answer no frame has shown yet, and each not made
// by the deadline, is logged as a warning by its words: the player may never see the panel
// again.
void finish_saves_at_exit(const TrevnControlExit* exit);

// For the tests of the frame's code: true runs each save and its report at once on the
// caller, as the frame did before; the tests of the worker itself turn it off.
void run_saves_on_caller(bool on);

// For the tests: the worker takes saves again after finish_saves_at_exit.
void resume_saves_after_exit();

}  // namespace overlay
