// trevn_plan: prints the start plan of a game folder without starting the game.
//
//   trevn_plan <game folder> [--user <user folder>] [--exe <eu4.exe>]
//
// The game folder holds trevn/. Without --user the game's usual user folder is used; without
// --exe no game image is read, so symbols are not checked. Lines follow the loader's log.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/text.h"
#include "core/formats/files.h"
#include "core/image/build_identity.h"
#include "core/image/game_image.h"
#include "core/image/image_reader.h"
#include "core/plan/inventory.h"
#include "core/plan/player_choices.h"
#include "core/plan/start_plan.h"
#include "core/plan/user_folder.h"

namespace {

// Builds the whole line in memory and writes it with one fwrite, by length rather than up to a
// null character. The level comes padded to five characters, so that brackets line up: "info ",
// "trevn" and "x" give "info  [trevn] x".
void print_line(std::string_view level, std::string_view source, std::string_view text) {
    std::string line(level);
    line += " [";
    line += source;
    line += "] ";
    line += text;
    line += "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
}

void info(std::string_view text, std::string_view source = "trevn") {
    print_line("info ", source, text);
}
void warn(std::string_view text, std::string_view source = "trevn") {
    print_line("WARN ", source, text);
}

// An option that was not given stays nullopt, which main tells apart from a given one: no user
// folder means looking for the usual one, no exe means no image is read.
struct Arguments {
    std::filesystem::path game_folder;
    std::optional<std::filesystem::path> user_folder;
    std::optional<std::filesystem::path> exe;
};

// Takes the wide command line from Windows instead of main's narrow parameters, so that paths keep
// characters the ANSI code page lacks. Answers nullopt when the line cannot be split, for an
// unknown option, an option without its value, a second folder or no folder at all; main turns
// each of these into the usage text.
std::optional<Arguments> parse_arguments() {
    int count = 0;
    // CommandLineToArgvW hands out one block that must be released with LocalFree. The deleter
    // does so on every return path, and the values kept in Arguments are paths of their own, not
    // pointers into the block.
    struct LocalFreer {
        void operator()(wchar_t** p) const { LocalFree(p); }
    };
    const std::unique_ptr<wchar_t*, LocalFreer> argv(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!argv) return std::nullopt;
    Arguments arguments;
    for (int i = 1; i < count; ++i) {
        const std::wstring_view argument = argv.get()[i];
        // An option in last place has no value, fails this test and ends in the refusal below,
        // since it starts with "--". The value itself is taken as it stands, and a repeated option
        // replaces its earlier value.
        if ((argument == L"--user" || argument == L"--exe") && i + 1 < count) {
            std::filesystem::path value = argv.get()[++i];
            (argument == L"--user" ? arguments.user_folder : arguments.exe) =
                value.make_preferred();
        } else if (arguments.game_folder.empty() && !argument.starts_with(L"--")) {
            arguments.game_folder = std::filesystem::path(argument).make_preferred();
        } else {
            return std::nullopt;
        }
    }
    if (arguments.game_folder.empty()) return std::nullopt;
    return arguments;
}

// The game image of an executable on disk, named by its header fields as the loader names
// the running game.
trevn::GameImage image_of(const std::filesystem::path& game_folder,
                          trevn::FileImageReader* reader) {
    // Without --exe there is nothing to identify, and the default GameImage stands for that.
    if (reader == nullptr) return trevn::GameImage{};
    std::vector<std::uint8_t> headers(4096);
    // Stays null when the headers cannot be read or match no known build; the reason text for an
    // unknown build is passed along either way.
    const char* build = nullptr;
    if (reader->read(0, headers.data(), headers.size())) {
        const trevn::ImageIdentity identity = trevn::read_image_identity(headers.data());
        if (const trevn::KnownBuild* known = trevn::find_known_build(identity)) build = known->id;
    }
    return trevn::identify_game_image(reader, build, trevn::unknown_build_reason(game_folder));
}

// Sorts each planned plugin into one of two groups: whatever is not marked early counts as main,
// so the two passes in main together cover the whole load list without listing a plugin twice.
std::string phase_name(const trevn::PlannedPlugin& planned) {
    return planned.manifest && planned.manifest->phase == trevn::kPhaseEarly ? "early" : "main";
}

}  // namespace

// Exits with 2 when the arguments, the trevn folder or the executable cannot be used, with the
// reason on stderr. Once a plan is printed the exit code is 0, even if the plan skips plugins.
int main() {
    const std::optional<Arguments> arguments = parse_arguments();
    if (!arguments) {
        std::fputs("usage: trevn_plan <game folder> [--user <user folder>] [--exe <eu4.exe>]\n",
                   stderr);
        return 2;
    }
    const std::filesystem::path trevn_folder = arguments->game_folder / L"trevn";
    if (!std::filesystem::is_directory(trevn_folder)) {
        std::fprintf(stderr, "trevn_plan: %s has no trevn folder\n",
                     trevn::generic_path_text(arguments->game_folder).c_str());
        return 2;
    }

    // Declared before the image and kept until main returns, because image_of receives a pointer
    // to the reader held in here.
    std::optional<trevn::FileImageReader> reader;
    if (arguments->exe) {
        std::string reason;
        reader = trevn::read_image_file(*arguments->exe, reason);
        if (!reader) {
            std::fprintf(stderr, "trevn_plan: cannot read %s: %s\n",
                         trevn::generic_path_text(*arguments->exe).c_str(), reason.c_str());
            return 2;
        }
    }
    const trevn::GameImage image = image_of(arguments->game_folder, reader ? &*reader : nullptr);
    if (arguments->exe) {
        info(std::string("game build: ") + (image.build != nullptr ? image.build : "unknown"));
    }

    const std::filesystem::path user_folder = arguments->user_folder
                                                  ? *arguments->user_folder
                                                  : trevn::find_user_folder(arguments->game_folder);
    const trevn::PluginInventory inventory =
        trevn::take_inventory(trevn_folder, user_folder, image);
    info("discovered " + std::to_string(inventory.local_plugins.size()) + " plugin folder(s) in " +
         trevn::utf8_from_wide(inventory.plugins_folder.native()));
    for (const std::string& note : inventory.mod_notes) warn(note);

    // The steps build on each other: the inventory needs the image, the choices need the
    // inventory, and the plan needs both.
    const trevn::PlayerChoices choices = trevn::load_player_choices(inventory);
    const trevn::StartPlan plan = trevn::plan_start(inventory, choices, trevn::StartConditions{});
    for (const std::string& note : plan.notes) warn(note);
    for (const trevn::PluginNote& note : plan.plugin_notes) {
        print_line(note.level >= trevn::kNoteWarning ? "WARN " : "info ", note.id, note.text);
    }
    // Goes through the load list once per phase, which keeps the plan's order within a phase and
    // numbers each phase from 1. A list of A (main), B (early), C (main) prints B as early 1, then
    // A as main 1 and C as main 2.
    for (const char* phase : {"early", "main"}) {
        std::size_t position = 0;
        for (const trevn::PlannedPlugin& planned : plan.load) {
            if (phase_name(planned) != phase) continue;
            info(std::string(phase) + " phase " + std::to_string(++position) + ": " + planned.id +
                 " " + planned.manifest->version.to_string() + " from " +
                 trevn::generic_path_text(planned.folder));
        }
        if (position == 0) info(std::string(phase) + " phase: no plugins");
    }
    for (const trevn::PlannedPlugin& skipped : plan.skipped) {
        warn(skipped.id + ": skipped \u2014 " + skipped.reason_text);
    }
    info("resolved " + std::to_string(plan.load.size()) + " plugin(s) to load");
    return 0;
}
