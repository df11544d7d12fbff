/*
 * Keeps one crash-note callback and its user pointer per plugin in a fixed table, found by the
 * plugin's runtime record. One mutex covers both search and write, so two threads cannot claim the
 * same free slot.
 */
#include "loader/control/crash_note_seam.h"

#if !__has_include("loader/crash/crash_notes.h")
#include <mutex>

#include "loader/plugin_handle.h"

namespace trevn {
namespace {

struct NoteSlot {
    const LoadedPlugin* key = nullptr;
    TrevnCrashNoteFn callback = nullptr;
    void* user = nullptr;
};

std::mutex g_lock;
NoteSlot g_slots[4];

}  // namespace

bool set_crash_note(TrevnPlugin* plugin, TrevnCrashNoteFn callback, void* user) {
    if (plugin == nullptr || plugin->record == nullptr) return false;
    std::lock_guard hold(g_lock);
    NoteSlot* free_slot = nullptr;
    for (NoteSlot& slot : g_slots) {
        if (slot.key == plugin->record) {
            slot.callback = callback;
            slot.user = user;
            return true;
        }
        // Only noted here: a later slot may already hold this plugin, which must not get two.
        if (slot.key == nullptr && free_slot == nullptr) free_slot = &slot;
    }
    if (callback == nullptr) return true;
    if (free_slot == nullptr) return false;
    *free_slot = {plugin->record, callback, user};
    return true;
}

}  // namespace trevn
#endif
