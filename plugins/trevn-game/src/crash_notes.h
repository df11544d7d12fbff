#pragma once
// Plain-language notes for the loader's crash reports about two crashes of the game itself
// that broken script or saves cause: a province ID past the map, and the idea-modifier loop
// running past an idea group's end. The provider runs on the loader's crash-report thread
// while the crashed thread is stopped: it reads game memory only through read_memory, takes
// no lock and writes at most the capacity.
#include <cstddef>
#include <cstdint>

#include "trevn/trevn.h"
#include "world_layout.h"

namespace trevn_game {

// What the notes know, fixed at load and at the world's registration.
struct CrashNoteInputs {
    ProvinceView provinces;     // provinces.root 0: no province note
    uintptr_t idea_return = 0;  // 0: no idea note
    uintptr_t image_base = 0;
};

// The notes for one crash record, from explicit inputs (for the tests).
size_t write_crash_note(const CrashNoteInputs& inputs, const TrevnCrashContext* crash, char* buffer,
                        size_t capacity);

// The provider offered to trevn.control: the plugin's inputs.
size_t crash_note(void* context, const TrevnCrashContext* crash, char* buffer, size_t capacity);

// Once, when the game becomes ready: offers crash_note to trevn.control when a note can be
// written on this build.
void offer_crash_notes();

}  // namespace trevn_game
