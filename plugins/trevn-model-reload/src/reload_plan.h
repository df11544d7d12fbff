#pragma once
// The reload plan: the changed files as ordered steps for the game, model textures first,
// then meshes, animations, particle textures, entity files and the .gfx mesh entries.
#include <cstdint>
#include <string>
#include <vector>

#include "change_scan.h"
#include "changed_files.h"

namespace model_reload {

struct StepFile {
    std::uint64_t mod = 0;
    std::string path;
    friend bool operator==(const StepFile&, const StepFile&) = default;
};

struct Step {
    std::int32_t type = 0;        // a step type, the number of the file kind it reloads
    std::string text;             // the one file of the step; empty for whole-kind steps
    std::uint64_t mod = 0;        // the mod holding that file (0 for whole-kind steps)
    std::vector<StepFile> files;  // the changed files of a list step
    friend bool operator==(const Step&, const Step&) = default;
};

// The plan of a list of changed files (sorted as changed_files sorts them) and the stamps of
// the scan it came from, of which only the keys count.
std::vector<Step> plan_reload(const std::vector<ChangedFile>& changed, const Stamps& stamps);

// One step per distinct path of the kind (letter case ignored), for its first file.
void add_file_steps(const std::vector<ChangedFile>& changed, FileKind kind, std::int32_t type,
                    std::vector<Step>& plan);

// One step listing every changed file of the kind.
void add_list_step(const std::vector<ChangedFile>& changed, FileKind kind, std::int32_t type,
                   std::vector<Step>& plan);

}  // namespace model_reload
