#pragma once
// The system's process list, as one look at it finds it.
#include <cstdint>
#include <functional>
#include <string_view>

namespace trevn::manager {

// Calls `visit` with each process's id and executable file name. False when the list
// cannot be taken.
bool for_each_process(const std::function<void(std::uint32_t id, std::wstring_view exe)>& visit);

// Whether a process whose executable has this file name (compared without regard to case)
// is in the system's process list now; false when the list cannot be taken.
bool process_running(std::wstring_view exe_name);

// A process's creation time as one FILETIME value; 0 when it cannot be read. `process` is a
// handle with query rights.
std::uint64_t process_creation_time(void* process);

// Names of files and variables compared as Windows compares them.
bool same_name_ignoring_case(std::wstring_view a, std::wstring_view b);

}  // namespace trevn::manager
