#pragma once
// Map modes of mods' rule files in the registry: registered once when the game is ready,
// painted from the running game when shown and at every month while shown, with tooltip lines
// and legends from their rules; edited files are read again at the month, without a restart.
// The files are listed and read by a worker (file_reader.h); registering, colouring and taking
// new rules run on the game's main thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "file_reader.h"
#include "mode_files.h"
#include "mode_registry.h"
#include "rule_eval.h"
#include "trevn/trevn_game.h"

namespace trevn_map {

struct FileMode {
    files::Mode mode;  // label, description, tab and sprite stay as registered
    ModeRecord* record = nullptr;
    std::unique_ptr<files::Evaluator> evaluator;  // of the last colouring
    bool warned = false;                          // unknown modifiers warned for these rules

    // The legend from the rules, or none with the legend flag off.
    void update_legend();
};

// The legend entries of a mode's rules; none with its legend flag off.
std::vector<LegendEntry> legend_of(const files::Mode& mode);

struct FileModes {
    bool asked = false;                           // read at the first ready only
    bool registered = false;                      // the first reading's modes were registered
    std::vector<std::unique_ptr<FileMode>> list;  // in registration order
    std::wstring user_folder;                     // empty: none known
    FileReader reader;                            // lists, stamps and reads off the main thread
    // How long ready waits for the first reading: a real playset's files are read by then, so
    // their modes get their numbers at ready, before plugins that register later; a bigger
    // one's register when the reading ends.
    std::chrono::milliseconds ready_wait{250};
    // What colouring asks: a view of trevn-game.world made at the first need (tests set
    // their own).
    std::unique_ptr<files::World> world;
};

// At trevn-game.ready: asks for the playset's files in the game's user folder (the game's
// answer, else -userdir= of the command line, else the Documents folder) and registers their
// modes once read. `game` may be null.
void register_file_modes(const TrevnGameApi* game);
// The same with the command line given (tests).
void register_file_modes(const TrevnGameApi* game, std::wstring_view command_line);

// Registers the modes of the first reading (once).
void register_read_modes(std::vector<files::Mode> modes);

// A new evaluator against the game's world, its colours stored for the session.
void colour_file_mode(FileMode& mode);

// Asks the worker whether the files changed since its last reading.
void reread_changed_files();

// A reading the worker finished: the first one's modes registered, a later one's new rules
// taken by the matched modes (the shown one coloured again). Every frame, on the main thread.
void take_file_reading();

// The tooltip callback of every file mode; `user` is its FileMode.
size_t file_mode_tooltip(void* user, TrevnMapMode* mode, int32_t province, char* buffer,
                         size_t size);

// The file mode behind a record, or null for a plugin's mode.
FileMode* file_mode_of(const ModeRecord* record);

// The shown mode, if it is a file mode: coloured, and the files checked for changes.
void refresh_shown_file_mode();

}  // namespace trevn_map
