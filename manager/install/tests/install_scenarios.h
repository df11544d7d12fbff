#pragma once
#include <string>
#include <vector>

#include "manager/install/install_plan.h"
#include "manager/install/tests/game_folder_fixture.h"

// Game folders as players have them before an install, and plans written out as lines, for
// the tests of the plans and of their runner.

namespace trevn::test {

// A step as one line: "write trevn/trevn.toml", "move a -> b", ...
inline std::string step_line(const manager::InstallStep& step) {
    using manager::StepKind;
    switch (step.kind) {
        case StepKind::write_from_package:
            return "write " + step.path;
        case StepKind::copy_manager:
            return "copy_manager " + step.path;
        case StepKind::remove:
            return "remove " + step.path;
        case StepKind::remove_tree:
            return "remove_tree " + step.path;
        case StepKind::remove_if_empty:
            return "remove_if_empty " + step.path;
        case StepKind::remove_file:
            return "remove_file " + step.path;
        case StepKind::move:
            return "move " + step.path + " -> " + step.target;
        case StepKind::write_marker:
            return "write_marker " + step.path;
    }
    return "?";
}

inline std::vector<std::string> step_lines(const manager::InstallPlan& plan) {
    std::vector<std::string> lines;
    for (const manager::InstallStep& step : plan.steps) lines.push_back(step_line(step));
    return lines;
}

// EU4DLL (with its x86 d3d9.dll) and the EU4 Unicode Patch, beside a version.dll that is
// another program's; with `stray`, a file in plugins/ that is neither's.
inline void add_other_loaders(const GameFolderFixture& game, bool stray) {
    game.write("version.dll", fixture_dll(L"other_product.dll"));
    game.write("d3d9.dll", pe_file(0x14C));
    game.write(".dist.v1.json", "{\"version\": 1}");
    game.write("README.md", "EU4DLL readme");
    game.write("plugins/plugin64.dll", "eu4dll plugin");
    game.write("plugins/plugin.ini", "[plugin]");
    game.write("plugins/eu4_unicode_patch.dll", "patch");
    game.write("plugins/eu4_unicode_patch/settings.json", "{}");
    game.write("gfx/fonts/eu4-unicode/font.fnt", "font");
    game.write("EU4UnicodePatch.readme.txt", "patch notes");
    if (stray) game.write("plugins/mine.txt", "the player's own");
}

// The files add_other_loaders writes (the loader files), game-relative.
inline std::vector<std::string> other_loader_files() {
    return {"version.dll",
            "d3d9.dll",
            ".dist.v1.json",
            "README.md",
            "plugins/plugin64.dll",
            "plugins/plugin.ini",
            "plugins/eu4_unicode_patch.dll",
            "plugins/eu4_unicode_patch/settings.json",
            "gfx/fonts/eu4-unicode/font.fnt",
            "EU4UnicodePatch.readme.txt"};
}

}  // namespace trevn::test
