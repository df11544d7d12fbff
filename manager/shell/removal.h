#pragma once
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace trevn::manager {

// "TrevnManager-remove-<process id>.exe": the temporary copy that deletes a manager after it
// has ended.
std::wstring removal_copy_name(DWORD process_id);

// A new folder in `parent` named `prefix` and 32 random hexadecimal digits, which only the
// current user may open (a protected access list naming that user alone); an empty path
// when none could be made. An existing name is never taken over, so nothing prepared by
// another program can pass for it.
std::filesystem::path make_private_folder(const std::filesystem::path& parent,
                                          std::wstring_view prefix);

// Starts a temporary copy of this program that deletes `target` once this process has ended.
// The copy runs from a private folder of its own in the temporary folder: started with this
// process's rights, it must find no DLL there that another program put beside it.
bool start_removal_copy(const std::filesystem::path& target);

// How long the deletion waits and retries.
struct RemovalTiming {
    std::chrono::milliseconds wait_for_process{std::chrono::minutes(3)};
    int tries = 20;
    std::chrono::milliseconds retry_delay{250};
};

// Deletes a TrevnManager.exe beside an eu4.exe once the process that runs it has ended:
// 0 deleted (or already gone), 1 not deleted, 2 refused (any other file).
int remove_after_exit(const std::filesystem::path& path, DWORD process_id,
                      const RemovalTiming& timing = {});

// Deletes the removal copies (and their private folders) that earlier uninstalls left in the
// temporary folder.
void remove_removal_copies();
void remove_removal_copies_in(const std::filesystem::path& folder);

// The temporary folder; empty when there is none.
std::filesystem::path temp_folder();

}  // namespace trevn::manager
