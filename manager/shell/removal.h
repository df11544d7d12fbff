#pragma once
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace trevn::manager {

// "TrevnManager-remove-<process id>.exe": the temporary copy that deletes a manager after it
// has ended.
std::wstring removal_copy_name(DWORD process_id);

// Starts a temporary copy of this program that deletes `target` once this process has ended.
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

// Deletes the removal copies that earlier uninstalls left in the temporary folder.
void remove_removal_copies();
void remove_removal_copies_in(const std::filesystem::path& folder);

// The temporary folder; empty when there is none.
std::filesystem::path temp_folder();

}  // namespace trevn::manager
