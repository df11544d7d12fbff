#include "reload_report.h"

#include "core/base/text.h"
#include "file_kinds.h"
#include "plugins/common/plugin_texts.h"
#include "window_texts.h"

namespace model_reload {
namespace {

const char* status_word(std::int32_t status) {
    switch (status) {
        case kStepOk:
            return "ok";
        case kStepFailed:
            return "failed";
        case kStepNoConsole:
            return "no console";
        case kStepNoMeshTypes:
            return "no mesh type table";
        case kStepNoMeshTypeUses:
            return "no mesh type uses it";
        case kStepUnreadable:
            return "unreadable";
        case kStepUnusableFile:
            return "not reloaded, a file is empty or not in the game's format";
        case kStepFaulted:
            return "FAULTED";
        case kStepNotRun:
            return "not run";
        case kStepTooLarge:
            static_assert(kMaxGfxBytes == 4u << 20 && kMaxGfxEntries == 5000);
            return "not reloaded, over the 4 MiB and 5000 pdxmesh entries one reload takes "
                   "from its .gfx files";
        default:
            return "?";
    }
}

const char* problem_word(std::int32_t code) {
    switch (code) {
        case kUpdated:
            return "updated";
        case kUnchanged:
            return "unchanged";
        case kNotInGame:
            return "not in the game (restart)";
        case kAnimationsChanged:
            return "animation ids changed (restart)";
        case kFileNotFound:
            return "file not found";
        case kValueUnreadable:
            return "malformed";
        case kUpdateFaulted:
            return "FAULTED";
        default:
            return "?";
    }
}

// The window's text of a problem code (codes 2 to 6 reach the window).
const char* problem_text(std::int32_t code) {
    switch (code) {
        case kNotInGame:
            return "A new mesh type: it needs a restart.";
        case kAnimationsChanged:
            return "Its animation ids changed: it needs a restart.";
        case kFileNotFound:
            return "Its file is in no mod and not in the game: left as it was.";
        case kValueUnreadable:
            return "A value cannot be read: left as it was.";
        case kUpdateFaulted:
            return "An error in the game's code.";
        default:
            return "";
    }
}

// The step's own words in a report line. A texture step that never ran has no argument, so
// its path stands in: a line must say which texture it is about.
std::string step_words(const StepResult& result) {
    const Step& step = result.step;
    switch (step.type) {
        case 0:
            return "reloadtexture " +
                   (result.texture_argument.empty() ? step.text : result.texture_argument);
        case 1:
            return "mesh " + step.text;
        case 5:
            return "pdxmesh " + step.text;
        default:
            return std::string(step_label(step.type));
    }
}

// The window's first column of a step: the label of a whole-kind step, else its file.
std::string step_row_text(const Step& step) {
    if (step.type >= 2 && step.type <= 4) return std::string(step_label(step.type));
    return step.text;
}

struct Texts {
    int column;
    std::string operator()(const char* english,
                           const std::vector<std::string>& arguments = {}) const {
        return trevn::i18n::translate_plugin_text(window_texts(), column, english, arguments);
    }
    // A count-dependent text in the form the count takes, the count as {0}.
    std::string count(const char* english, std::int64_t number) const {
        return trevn::i18n::translate_plugin_count(window_texts(), column, english, number,
                                                   {std::to_string(number)});
    }
};

// The console's answer on one line: its lines joined with "; ", empty ones left out, so that
// each step keeps one line in the log and the control file's answer.
std::string one_line(std::string_view answer) {
    std::string line;
    std::size_t start = 0;
    while (start <= answer.size()) {
        std::size_t end = answer.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = answer.size();
        const std::string_view part = answer.substr(start, end - start);
        if (!part.empty()) {
            if (!line.empty()) line += "; ";
            line += part;
        }
        start = end + 1;
    }
    return line;
}

}  // namespace

std::string cut_utf8(std::string text, std::size_t limit) {
    return std::string(trevn::utf8_prefix(text, limit));
}

WindowRow text_row(std::string text) {
    return {kTextRow, std::move(text), {}, false, 0};
}

WindowRow pair_row(std::string text, std::string value) {
    return {kTextRow, std::move(text), std::move(value), true, 0};
}

std::vector<std::string> report_lines(const ReloadResult& result) {
    std::vector<std::string> lines;
    for (const StepResult& step : result.results) {
        // A .gfx file alone within the bounds, which the files before it left no room for.
        std::string line = step_words(step) + ": " +
                           (step.status == kStepTooLarge && step.budget_spent
                                ? "not reloaded, left for the next reload: the .gfx files before "
                                  "it reached the 4 MiB or 5000 pdxmesh entries one reload takes"
                                : status_word(step.status));
        if (step.status == kStepOk && step.step.type == 1) {
            line += ", " + std::to_string(step.count) + " mesh types reloaded";
        } else if (step.status == kStepOk && step.step.type == 5) {
            line += ", " + std::to_string(step.count) + " updated, " +
                    std::to_string(step.unchanged) + " unchanged";
        }
        for (const MeshProblem& problem : step.problems) {
            line += "; " + problem.name + " " + problem_word(problem.code);
        }
        if (!step.keys_not_reloaded.empty()) {
            line += "; not reloaded: " + trevn::joined(step.keys_not_reloaded);
        }
        if (!step.unusable_file.empty()) line += " (" + step.unusable_file + ")";
        if (!step.console_answer.empty()) {
            line += " (console: " + one_line(step.console_answer) + ")";
        }
        lines.push_back(std::move(line));
    }
    if (result.map_objects_recreated) {
        lines.push_back("entities reloaded: map objects of " + std::to_string(result.provinces) +
                        " provinces deleted (" + std::to_string(result.unit_instances) +
                        " unit instances), the game creates them again; " +
                        std::to_string(result.envoys) + " envoys and " +
                        std::to_string(result.trade_goods) + " trade goods created again, " +
                        std::to_string(result.ambient_objects) +
                        " ambient objects removed for the game to create again");
    }
    if (result.old_entities_note) {
        lines.push_back("entities reloaded: objects on the map show them after a save load");
    }
    return lines;
}

std::string result_text(const StepResult& result, int column) {
    const Texts t{column};
    switch (result.status) {
        case kStepOk:
            if (result.step.type == 1) {
                return t.count("{0} mesh type reloaded|{0} mesh types reloaded", result.count);
            }
            if (result.step.type == 5) {
                return t("{0}, {1}",
                         {t.count("{0} mesh type updated|{0} mesh types updated", result.count),
                          t.count("{0} unchanged|{0} unchanged", result.unchanged)});
            }
            return result.console_answer.empty() ? t("Done") : result.console_answer;
        case kStepFailed:
            return t("The console answered: {0}", {result.console_answer});
        case kStepNoConsole:
            return t("The game has no console now.");
        case kStepNoMeshTypes:
            return t("The game's mesh types cannot be read.");
        case kStepNoMeshTypeUses:
            return t("No mesh type of the game uses this file.");
        case kStepUnreadable:
            return t("The file cannot be read, or its braces do not close.");
        case kStepUnusableFile:
            return t("{0} is empty or not in the game's format: not reloaded.",
                     {result.unusable_file});
        case kStepFaulted:
            return t(
                "An error in the game's code: the rest did not run. Save and restart the "
                "game.");
        case kStepNotRun:
            return t("Not run");
        case kStepTooLarge:
            if (result.budget_spent) {
                return t("Left for the next reload: the .gfx files before it reached the {0} MiB "
                         "or {1} mesh entries one reload takes.",
                         {std::to_string(kMaxGfxBytes >> 20), std::to_string(kMaxGfxEntries)});
            }
            return t("Too large: one reload takes at most {0} MiB and {1} mesh entries from its "
                     ".gfx files.",
                     {std::to_string(kMaxGfxBytes >> 20), std::to_string(kMaxGfxEntries)});
        default:
            return {};
    }
}

namespace {

// What kept the playset from giving mods, in the window's words.
std::string playset_text(const Texts& t, PlaysetProblem problem, std::uint32_t error) {
    switch (problem) {
        case PlaysetProblem::none:
            return {};
        case PlaysetProblem::absent:
            return t("There is no dlc_load.json in the game's user folder: no mods to watch.");
        case PlaysetProblem::folder:
            return t("dlc_load.json in the game's user folder is a folder: no mods to watch.");
        case PlaysetProblem::held_open:
            return t("Another program holds dlc_load.json open: no mods to watch.");
        case PlaysetProblem::denied:
            return t("Access to dlc_load.json is denied: no mods to watch.");
        case PlaysetProblem::too_large:
            return t("dlc_load.json is larger than 1 MiB: no mods to watch.");
        case PlaysetProblem::not_json:
            return t("dlc_load.json is not valid JSON: no mods to watch.");
        case PlaysetProblem::failed:
            break;
    }
    return t("dlc_load.json cannot be read (Windows error {0}): no mods to watch.",
             {std::to_string(error)});
}

}  // namespace

std::vector<WindowRow> build_rows(const WindowState& state, int column) {
    const Texts t{column};
    std::vector<WindowRow> rows;
    rows.push_back(
        text_row(t("For model modders: reloads the meshes, model textures, "
                   "animations, entities and .gfx mesh entries you saved, in the "
                   "running game.")));
    rows.push_back(
        pair_row(t("Mods watched"), state.mod_names.empty()
                                        ? t("none")
                                        : trevn::i18n::joined_in_column(column, state.mod_names)));
    if (state.playset != PlaysetProblem::none) {
        rows.push_back(text_row(playset_text(t, state.playset, state.playset_error)));
    }
    if (state.unwatched_mods > 0) {
        rows.push_back(
            text_row(t.count("{0} enabled mod cannot be watched; trevn.log names "
                             "it.|{0} enabled mods cannot be watched; trevn.log "
                             "names them.",
                             static_cast<std::int64_t>(state.unwatched_mods))));
    }
    if (state.over_limit) {
        rows.push_back(text_row(
            t("More than {0} files: only the first are watched.", {std::to_string(kScanLimit)})));
    }
    rows.push_back({kSeparatorRow, {}, {}, false, 0});
    const bool changes = state.scan_finished && !state.changed.empty();
    if (!state.scan_finished) {
        rows.push_back(text_row(t("Looking at the mods' files...")));
    } else if (!changes) {
        rows.push_back(text_row(t("No file changed since the last reload.")));
    } else {
        rows.push_back(
            pair_row(t("Changed since the last reload"), std::to_string(state.changed.size())));
        for (std::size_t i = 0; i < state.changed.size() && i < kListedChangedFiles; ++i) {
            const ChangedFile& file = state.changed[i];
            rows.push_back(
                pair_row(file.path, std::string(step_label(static_cast<std::int32_t>(file.kind)))));
        }
        if (state.changed.size() > kListedChangedFiles) {
            rows.push_back(text_row(
                t("{0} more", {std::to_string(state.changed.size() - kListedChangedFiles)})));
        }
    }
    switch (state.session) {
        case SessionState::none:
            rows.push_back(text_row(t("Load a game to reload.")));
            break;
        case SessionState::single_player:
            if (!state.game_access) {
                // A press could only be refused: say so in place of the button.
                rows.push_back(
                    text_row(t("Not available on this game build: Trevn does not know where "
                               "the game keeps its models.")));
            } else if (state.reloading) {
                rows.push_back(text_row(t("Reloading...")));
            } else if (changes) {
                rows.push_back(
                    {kButtonRow, t("Reload the changed files"), {}, false, kReloadButton});
            }
            break;
        case SessionState::ironman:
        case SessionState::multiplayer:
            rows.push_back(text_row(t("Not in ironman or multiplayer games.")));
            break;
    }
    if (state.has_result) {
        rows.push_back({kSeparatorRow, {}, {}, false, 0});
        rows.push_back(pair_row(t("Last reload"), state.last_reload_time));
        for (const StepResult& result : state.result.results) {
            rows.push_back(pair_row(step_row_text(result.step), result_text(result, column)));
            for (const MeshProblem& problem : result.problems) {
                rows.push_back(pair_row("    " + problem.name, t(problem_text(problem.code))));
            }
            if (!result.keys_not_reloaded.empty()) {
                rows.push_back(pair_row(
                    "    pdxmesh", t("Not reloaded: {0}", {trevn::i18n::joined_in_column(
                                                              column, result.keys_not_reloaded)})));
            }
        }
        if (state.result.map_objects_recreated) {
            rows.push_back(
                text_row(t("Units, cities, ports and flags on the map are drawn again "
                           "with the reloaded entities.")));
        }
        if (state.result.old_entities_note) {
            rows.push_back(
                text_row(t("Objects already on the map keep their old entity: load a "
                           "save to see the change.")));
        }
    }
    if (rows.size() > kMaxRows) rows.resize(kMaxRows);
    for (WindowRow& row : rows) {
        row.text = cut_utf8(std::move(row.text), kMaxRowText);
        row.value = cut_utf8(std::move(row.value), kMaxRowText);
    }
    return rows;
}

}  // namespace model_reload
