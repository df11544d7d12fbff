/*
 * Gives each test a folder of its own under the system's temporary folder, filled through write
 * and deleted with the object.
 */
#pragma once
// A temporary folder tree for the playset's tests, removed afterwards.
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "core/base/text.h"

namespace log_throttle::testing {

class TempTree {
public:
    TempTree() {
        // The counter separates trees within one process, and the process id separates test
        // programs running at once.
        static std::atomic<int> counter{0};
        root_ = std::filesystem::temp_directory_path() /
                ("trevn-script-errors-" + std::to_string(GetCurrentProcessId()) + "-" +
                 std::to_string(counter++));
        // Process ids are reused, so an earlier run may have left a folder with this name.
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    ~TempTree() {
        // With an error code the removal does not throw on a file still in use.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    // A copy would delete the folder while the other object still uses it.
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::wstring path(const std::string& relative = {}) const {
        return relative.empty() ? root_.wstring()
                                : (root_ / trevn::wide_from_utf8(relative)).wstring();
    }
    // Writes the bytes to the '/'-separated relative path, making its folders.
    void write(const std::string& relative, const std::string& bytes) const {
        const std::filesystem::path file = root_ / trevn::wide_from_utf8(relative);
        std::filesystem::create_directories(file.parent_path());
        // Binary mode keeps line breaks exactly as given.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::filesystem::path root_;
};

}  // namespace log_throttle::testing
