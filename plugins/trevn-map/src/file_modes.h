#pragma once
// Map modes of mods' rule files in the registry: registered once when the game is ready,
// painted from the running game when shown and at every month while shown, with tooltip lines
// and legends from their rules; edited files are read again at the month, without a restart.
// All of it runs on the game's main thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

struct FileModes {
    bool asked = false;                           // read at the first ready only
    std::vector<std::unique_ptr<FileMode>> list;  // in registration order
    std::wstring user_folder;                     // empty: none known
    std::vector<files::FileStamp> stamps;         // of the last listing
    // What colouring asks: a view of trevn-game.world made at the first need (tests set
    // their own).
    std::unique_ptr<files::World> world;
};

// The game plugin's table needs user_dir.
inline constexpr uint64_t kGameTableWithUserDir = 112;

// At trevn-game.ready: lists, reads and registers the playset's file modes.
void register_file_modes(const TrevnGameApi* game);

// A new evaluator against the game's world, its colours stored for the session.
void colour_file_mode(FileMode& mode);

// Reads the files again when their stamps changed; the matched modes take their new rules.
void reread_changed_files();

// The tooltip callback of every file mode; `user` is its FileMode.
size_t file_mode_tooltip(void* user, TrevnMapMode* mode, int32_t province, char* buffer,
                         size_t size);

// The file mode behind a record, or null for a plugin's mode.
FileMode* file_mode_of(const ModeRecord* record);

// The shown mode, if it is a file mode: files read again when changed, then coloured.
void refresh_shown_file_mode();

}  // namespace trevn_map
