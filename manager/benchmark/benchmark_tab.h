#pragma once
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "manager/benchmark/report_upload.h"

namespace trevn::manager {

struct Diagnosis;
struct ManagerSettings;

// What the Benchmark page is given each frame.
struct BenchmarkContext {
    std::filesystem::path game_folder;
    bool gog_install = false;
    const Diagnosis* diagnosis = nullptr;  // null without one or when it carries a failure
    std::string loader_version;            // empty unless the loader is installed
    std::string build_id;
    std::string sha256;  // of eu4.exe
    std::uint64_t snapshot_generation = 0;
};

// The Benchmark page; the application object holds one for its whole life.
class BenchmarkTab {
public:
    BenchmarkTab(HWND window, ManagerSettings& settings);

    // A series runs, or its preparation or report upload has not finished.
    bool busy() const;
    void draw(const BenchmarkContext& context);
    void start();
    void take_send_outcome(const std::filesystem::path& game_folder, const SendOutcome& outcome);

private:
    HWND window_;
    ManagerSettings* settings_;
};

}  // namespace trevn::manager
