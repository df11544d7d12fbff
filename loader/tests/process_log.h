#pragma once
// The process's log keeps its file open to the end of the process: a test that opens it in a
// folder of its own closes it again before the folder is removed.
#include <windows.h>

#include <mutex>

#include "loader/log.h"

namespace trevn::test {

// Closes the process's log's file and forgets its path and the lines held while no file was
// open (other tests' lines, which would come first in the next file).
inline void forget_process_log_file() {
    LoaderLog& log = log_object();
    std::lock_guard<SrwMutex> hold(log.lock);
    if (log.file != INVALID_HANDLE_VALUE) CloseHandle(log.file);
    log.file = INVALID_HANDLE_VALUE;
    log.path.clear();
    log.pending.clear();
    log.retry_deadline = 0;
}

}  // namespace trevn::test
