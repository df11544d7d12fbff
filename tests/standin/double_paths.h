#pragma once
// The double's own file, its folder, and the loader's log in that folder's trevn\.
#include <string>

namespace trevn::standin {

// The path of the running double (eu4.exe of a test's game folder).
std::wstring own_path();
// The folder of the running double, without a separator at its end.
std::wstring own_folder();
// The loader's log, trevn\trevn.log in the double's folder (double_log_reader.h reads it).
std::wstring loader_log_path();
// Whether the version library in the process is the loader (Wine's own lacks an export the
// loader forwards).
bool loader_in_process();
// Whether trevn\trevn.log was written by this process's start-up (not left by an earlier one).
bool log_of_this_start();
// Waits, as a real game loads its data, until the loader's main phase is done (at most 60 s);
// none without the loader.
void wait_for_loader();

}  // namespace trevn::standin
