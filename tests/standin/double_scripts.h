#pragma once
// What the game double plays, frame by frame: a script names the outer frames in which the
// game or the player does something.
#include <cstddef>
#include <string_view>

namespace trevn::standin {

struct ScriptStep {
    int frame;         // the outer frame, from 1
    const char* says;  // what the stand-in prints when it plays the step
    void (*play)();
};

struct Script {
    const char* name;
    const ScriptStep* steps;
    size_t count;
    void (*each_frame)(int frame) = nullptr;  // the game's work of every frame, after the steps
};

// The script of --script NAME ("default" without the option); null for an unknown name.
const Script* find_script(std::string_view name);

// The scripts "model-reload" and "model-reload-ironman" (double_graphics.cpp): the game
// ready with its 3D types, then a campaign (single player, or ironman) whose map is drawn,
// which runs on.
extern const Script kModelReloadScript;
extern const Script kModelReloadIronmanScript;

// The write folder the game's PHYSFS_getWriteDir answers from the step that sets it on
// (never with --no-write-folder).
void set_write_folder();

// --load-before-ready: the step that makes the game ready in its main menu first waits, as the
// game loads its data, until the loader's main phase is done. A real game's menu comes tens of
// seconds after the loader's entry; the scripts' menu comes at the second frame, which on a
// busy machine can be before the main-phase thread has run at all.
void load_data_before_ready();

}  // namespace trevn::standin
