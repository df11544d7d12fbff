#pragma once
// Crash notes are kept by crash capture; the control service only hands a plugin's provider
// over. Until crash capture is part of the build, a small keeper of the same four slots
// stands in for it (crash_note_seam.cpp), so that callers already get its answers.
#include "trevn/trevn_control.h"

#if __has_include("loader/crash/crash_notes.h")
#include "loader/crash/crash_notes.h"
#else
namespace trevn {

// Registers, replaces or (null callback) clears the provider of the handle's plugin. False
// for a handle without a runtime record, or when a new provider finds all four slots taken.
bool set_crash_note(TrevnPlugin* plugin, TrevnCrashNoteFn callback, void* user);

}  // namespace trevn
#endif
