/*
 * Builds a problem report as Markdown and shortens paths and user names in the machine's texts on
 * the way. make_problem_report writes a table of facts, the plugin section and the end of the log,
 * in that order, and sends texts such as crash names and log lines through MachineText. That leads
 * to shorten, which replaces known paths, then other Windows user folders, then the user name.
 * Path and name replacement share replace_matches and differ in the test that accepts a match.
 * markdown_cell keeps each table cell in one piece.
 */
#include "manager/environment/problem_report.h"

#include <algorithm>

#include "core/base/text.h"

namespace trevn::manager {
namespace {

bool is_ascii_letter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A byte that may continue a file or user name: a match followed (or preceded) by one is part
// of a longer name.
bool is_name_byte(unsigned char c) {
    // Bytes from 0x80 up belong to multi-byte UTF-8 characters, so a name that goes on with an
    // accented letter counts as longer.
    return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' ||
           c >= 0x80;
}

bool is_separator(unsigned char c) {
    return c == '\\' || c == '/';
}

bool is_ascii_space(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// ASCII letters in lower case and '/' as '\': the comparison ignores case and separators.
std::string folded(std::string_view text) {
    // Bytes are changed in place and none is added or removed, so a position found in the folded
    // copy holds in the original too.
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '/') c = '\\';
    }
    return out;
}

// Replaces each match of `needle` in `text` that accept(begin, end) takes; a refused match
// is passed by one byte.
template <class Accept>
std::string replace_matches(std::string_view text, std::string_view needle,
                            std::string_view placeholder, Accept accept) {
    // An empty needle would be found at the same position forever.
    if (needle.empty()) return std::string(text);
    const std::string haystack = folded(text);
    const std::string wanted = folded(needle);
    std::string out;
    std::size_t copied = 0;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = haystack.find(wanted, from);
        if (at == std::string::npos) break;
        const std::size_t end = at + wanted.size();
        if (accept(at, end)) {
            // The text comes from the original, not the folded copy, so what lies between matches
            // keeps its case and slashes.
            out.append(text.substr(copied, at - copied));
            out.append(placeholder);
            copied = end;
            from = end;
        } else {
            from = at + 1;
        }
    }
    out.append(text.substr(copied));
    return out;
}

// "X:\Users\<name>" before another separator becomes "<user folder>", for every user's folder.
// Written out by hand rather than as a regular expression: it runs in one pass, and no run of
// bytes in a log makes it recurse.
std::string replace_users_folders(std::string_view text) {
    std::string out;
    std::size_t copied = 0;
    std::size_t i = 0;
    // Leaves at least one byte for the name and keeps the fixed reads up to i + 8 inside the text.
    while (i + 9 < text.size()) {
        const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        if (is_ascii_letter(at(i)) && text[i + 1] == ':' && is_separator(at(i + 2)) &&
            folded(text.substr(i + 3, 5)) == "users" && is_separator(at(i + 8))) {
            std::size_t end = i + 9;
            while (end < text.size() && !is_separator(at(end)) && text[end] != '\r' &&
                   text[end] != '\n') {
                ++end;
            }
            // A name needs at least one byte and a separator behind it; a line break or the end of
            // the text stops the scan without a replacement. In C:\Users\Ann\x.log the name runs
            // from 9 to 12, and the result is <user folder>\x.log.
            if (end > i + 9 && end < text.size() && is_separator(at(end))) {
                out.append(text.substr(copied, i - copied));
                out.append("<user folder>");
                copied = end;
                i = end;
                continue;
            }
        }
        ++i;
    }
    out.append(text.substr(copied));
    return out;
}

void add_row(std::string& report, std::string_view label, std::string_view value) {
    report += "| ";
    report += label;
    report += " | ";
    // Only the value is escaped; the label goes in as it is, so it must hold no pipe or line
    // break.
    report += markdown_cell(value);
    report += " |\n";
}

std::string join(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (const std::string& item : items) {
        if (!out.empty()) out += separator;
        out += item;
    }
    return out;
}

std::string file_name_of(std::string_view file) {
    const std::size_t slash = file.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? file : file.substr(slash + 1));
}

// The fence must be longer than the longest run of backticks in the text, or the text could close
// it: a run of 3 gives a fence of 4, and 3 is the least.
std::string fence_for(std::string_view text) {
    std::size_t longest = 0;
    std::size_t run = 0;
    for (const char c : text) {
        run = c == '`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return std::string(std::max<std::size_t>(3, longest + 1), '`');
}

std::string crash_text(const CrashSummary& crash, const MachineText& machine) {
    std::string text = machine.value(crash.name);
    if (!crash.time.empty()) text += " (" + machine.value(crash.time) + ")";
    if (!crash.summary.empty()) text += ": " + machine.value(crash.summary);
    if (crash.before_game_ready) text += ", before the game was ready";
    return text;
}

void append_plugin_section(std::string& report, const Diagnosis& diagnosis,
                           const MachineText& machine) {
    report += "\n#### Plugins at the next start\n\n"
              "As the Manager's Plugins tab sees them; the log below is from the last start.\n\n";
    if (!diagnosis.message.empty()) {
        report += "Cannot check the folder: " + machine.message(diagnosis.message) + "\n\n";
    }
    if (diagnosis.folder_plugins.empty() && diagnosis.mod_plugins.empty()) {
        report += "No plugins.\n";
    } else {
        report += "| Plugin | Version | From | Status |\n| --- | --- | --- | --- |\n";
        append_plugin_rows(report, diagnosis, machine);
    }
    // Gathered first, so the blank line that opens the list is written only when there is a note.
    std::vector<std::string> notes;
    for (const Problem& problem : diagnosis.problems) {
        // Only the file's name goes in, so the folder it lies in stays out of the report.
        notes.push_back(machine.message(file_name_of(problem.file) + ": " + problem.text));
    }
    for (const OverlapNote& note : diagnosis.overlap_notes) {
        notes.push_back(machine.message(note.problem.text));
    }
    for (const std::string& note : diagnosis.mod_notes) notes.push_back(machine.message(note));
    if (notes.empty()) return;
    report += "\n";
    for (const std::string& note : notes) report += "- " + note + "\n";
}

// The user name replaced where it stands as a whole path component, and with `words` also
// where it stands as a whole word; never inside one of the `kept` texts (the placeholders put
// in before it, so that a user named "User" leaves "<user folder>" whole).
std::string replace_user_name_where(std::string_view text, std::string_view name,
                                    std::string_view placeholder, bool words,
                                    const std::vector<std::string_view>& kept = {}) {
    // One letter would take every such letter standing alone.
    if (name.size() < 2) return std::string(text);
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (const std::string_view keep : kept) {
        if (keep.empty()) continue;
        // Placeholders are found by exact case, as they were put in, while the user name is
        // matched without regard to case.
        for (std::size_t at = text.find(keep); at != std::string_view::npos;
             at = text.find(keep, at + keep.size())) {
            spans.emplace_back(at, at + keep.size());
        }
    }
    // The binary search below needs the spans in order.
    std::sort(spans.begin(), spans.end());
    const auto inside_kept = [&](std::size_t begin, std::size_t end) {
        // The first span ending after the match's beginning is the only one it may overlap,
        // spans of one text never nesting.
        const auto next =
            std::upper_bound(spans.begin(), spans.end(), begin,
                             [](std::size_t at, const std::pair<std::size_t, std::size_t>& span) {
                                 return at < span.second;
                             });
        // The match overlaps that span if the span starts before the match ends: for a user
        // "User", the match from 1 to 5 in <user folder> lies in the span from 0 to 13 and is
        // refused.
        return next != spans.end() && next->first < end;
    };
    return replace_matches(text, name, placeholder, [&](std::size_t begin, std::size_t end) {
        if (inside_kept(begin, end)) return false;
        const bool at_end = end == text.size();
        const unsigned char after = at_end ? 0 : static_cast<unsigned char>(text[end]);
        // A whole path component: a separator before it; after it the end, a separator, a
        // quote, a parenthesis or white space.
        const bool component = begin > 0 &&
                               is_separator(static_cast<unsigned char>(text[begin - 1])) &&
                               (at_end || is_separator(after) || after == '"' || after == '\'' ||
                                after == ')' || is_ascii_space(after));
        // A whole word: no byte of a name on either side, as in a log line or a mod's name.
        const bool word =
            words && (begin == 0 || !is_name_byte(static_cast<unsigned char>(text[begin - 1]))) &&
            (at_end || !is_name_byte(after));
        return component || word;
    });
}

// The paths (longest first), then any Windows user's folder, then the user name.
std::string shorten(std::string_view text, const std::vector<PathPlaceholder>& paths,
                    std::string_view user_name, bool words) {
    // Empty paths are left out, and pointers are sorted so the caller's list keeps its order.
    std::vector<const PathPlaceholder*> ordered;
    for (const PathPlaceholder& entry : paths) {
        if (!entry.path.empty()) ordered.push_back(&entry);
    }
    // A longer path first, so a game folder inside the user folder keeps its own placeholder.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) {
        return a->path.native().size() > b->path.native().size();
    });
    std::string out(text);
    for (const PathPlaceholder* entry : ordered) {
        std::string path = utf8_from_wide(entry->path.native());
        while (path.size() > 3 && is_separator(static_cast<unsigned char>(path.back()))) {
            path.pop_back();
        }
        out = replace_path_text(out, path, entry->placeholder);
    }
    // Runs after the known paths, which would otherwise lose their own placeholders when they lie
    // below a user's folder.
    out = replace_users_folders(out);
    // The user name comes last and must pass over the placeholders put in by the steps before.
    std::vector<std::string_view> placeholders = {"<user folder>"};
    for (const PathPlaceholder* entry : ordered) placeholders.push_back(entry->placeholder);
    if (user_name.size() >= 2) {
        out = replace_user_name_where(out, user_name, "<user>", words, placeholders);
    }
    return out;
}

}  // namespace

// A bare pipe or a line break would end the cell, so the first is escaped and the second becomes a
// space; an empty value shows as -, which callers rely on for unknown facts.
std::string markdown_cell(std::string_view text) {
    std::string cell;
    for (const char c : text) {
        if (c == '\n' || c == '\r') {
            cell += ' ';
        } else if (c == '|') {
            cell += "\\|";
        } else {
            cell += c;
        }
    }
    return cell.empty() ? "-" : cell;
}

std::string install_state_text(const std::optional<InstallState>& state) {
    if (!state) return "not read";
    switch (state->state) {
        case InstallState::installed:
            return state->version.empty() ? "installed (version unknown)" : state->version;
        case InstallState::foreign_version_dll:
            return "another version.dll (not Trevn)";
        default:
            return "not installed";
    }
}

std::string game_folders_text(const ProblemReportFacts& facts) {
    std::string text = "Steam " + std::to_string(facts.steam_folder_count) + ", GOG " +
                       (facts.gog_found ? "1" : "0") + "; ";
    // GOG is answered first, so a folder that is GOG's and also has a Steam index counts as GOG's.
    if (facts.gog_is_this) return text + "this is GOG's folder";
    // The index is checked against the count before it is shown; it counts from 0, so index 0 of 2
    // reads as folder 1 of 2.
    if (!facts.steam_index_known || facts.steam_index >= facts.steam_folder_count) {
        return text + "this folder is neither Steam's nor GOG's";
    }
    return text + "this is Steam's folder " + std::to_string(facts.steam_index + 1) + " of " +
           std::to_string(facts.steam_folder_count);
}

// Adds a row for each plugin in the folder, then for each mod plugin, joining what the checks
// found with the plan for the next start. The table's header must already be in the report.
void append_plugin_rows(std::string& report, const Diagnosis& diagnosis,
                        const MachineText& machine) {
    const auto row = [&](std::string_view plugin, std::string_view version, std::string_view from,
                         std::string_view status) {
        report += "| " + markdown_cell(plugin) + " | " + markdown_cell(version) + " | " +
                  markdown_cell(from) + " | " + markdown_cell(status) + " |\n";
    };
    for (const FolderPluginCheck& check : diagnosis.folder_plugins) {
        const std::optional<Manifest>& manifest = check.report.manifest;
        const PlannedPlugin* planned = diagnosis.planned_folder_plugin(check);
        std::string status = plan_state_name(planned);
        // Without a planned entry, the check's own message is the reason shown. A plugin that
        // loads shows its phase; the others show the plan's reason, except disabled ones.
        if (planned == nullptr) {
            if (!check.report.message.empty())
                status += ": " + machine.message(check.report.message);
        } else if (planned->kind == PlanKind::loads) {
            const bool early = planned->manifest && planned->manifest->phase == kPhaseEarly;
            status += early ? " (early)" : " (main)";
        } else if (std::string(plan_state_name(planned)) != "disabled" &&
                   !planned->reason_text.empty()) {
            status += ": " + machine.message(planned->reason_text);
        }
        // A plugin without a manifest goes by its folder name, and its empty version shows as -.
        row(machine.value(manifest ? manifest->id : check.name),
            manifest ? manifest->version.to_string() : "",
            "trevn/plugins/" + machine.value(check.name), status);
    }
    for (const ModPluginRow& plugin : diagnosis.mod_plugins) {
        const PlannedPlugin* planned = diagnosis.planned_mod_plugin(plugin);
        std::string status = plan_state_name(planned);
        if (plugin.state != ApprovalState::approved) {
            status += ", ";
            status += approval_state_name(plugin.state);
        }
        // The plan's reason goes first, and the row's own status text fills in when there is none;
        // a plugin that loads shows neither.
        if (planned == nullptr || planned->kind != PlanKind::loads) {
            const std::string& text = planned != nullptr && !planned->reason_text.empty()
                                          ? planned->reason_text
                                          : plugin.status_text;
            if (!text.empty()) status += ": " + machine.message(text);
        }
        const std::string where = plugin.workshop_id.empty()
                                      ? "local mod"
                                      : "Workshop " + machine.value(plugin.workshop_id);
        row(machine.value(plugin.id), machine.value(plugin.version),
            "mod '" + machine.value(plugin.mod_name) + "' (" + where + ")", status);
    }
}

// Only the byte after the match is tested: C:\Game is left alone in C:\Game2 and replaced in
// C:\Game\x, whatever stands before it.
std::string replace_path_text(std::string_view text, std::string_view path,
                              std::string_view placeholder) {
    return replace_matches(text, path, placeholder, [&](std::size_t, std::size_t end) {
        return end == text.size() || !is_name_byte(static_cast<unsigned char>(text[end]));
    });
}

// Takes whole words as well as path components and is given no placeholders to keep, so a text
// that already holds some can be changed inside them.
std::string replace_user_name(std::string_view text, std::string_view name,
                              std::string_view placeholder) {
    return replace_user_name_where(text, name, placeholder, true);
}

std::string shorten_paths(std::string_view text, const std::vector<PathPlaceholder>& paths,
                          std::string_view user_name) {
    return shorten(text, paths, user_name, true);
}

// For texts that are data, such as names and the log: the user name is also replaced where it
// stands as a word. Without a path list the text comes back unchanged, user name included.
std::string MachineText::value(std::string_view text) const {
    return paths != nullptr ? shorten(text, *paths, user_name, true) : std::string(text);
}

// For sentences in the program's own words: the user name is replaced only as a path component, so
// a user called "plugin" does not blank that word in each message.
std::string MachineText::message(std::string_view text) const {
    return paths != nullptr ? shorten(text, *paths, user_name, false) : std::string(text);
}

std::string make_problem_report(const ProblemReportFacts& facts) {
    // Only what comes from the machine is shortened: a user named "User" leaves the report's
    // own words ("EU4's user folder") and its placeholders as they are.
    const MachineText machine{&facts.path_placeholders, facts.user_name};
    std::string report = "### Trevn problem report\n\n";
    report += "Copied from Trevn Manager " + facts.manager_version +
              ". Paths are shortened: `<game>` is the game folder, `<eu4 user folder>` EU4's "
              "user folder, `<user folder>` the Windows user folder.\n\n";
    report += "| | |\n| --- | --- |\n";
    // Only a version read from the folder goes through machine; fixed phrases such as "not
    // installed" must not have a user name cut out of them.
    const bool versioned = facts.install_state &&
                           facts.install_state->state == InstallState::installed &&
                           !facts.install_state->version.empty();
    const std::string state = install_state_text(facts.install_state);
    add_row(report, "Trevn in the game folder", versioned ? machine.value(state) : state);
    add_row(report, "Trevn Manager", facts.manager_version);
    add_row(report, "Game build",
            facts.build.empty() ? "unknown to this Trevn" : "`" + facts.build + "`");
    if (facts.gog) {
        add_row(report, "Store",
                facts.gog_version.empty() ? "GOG" : "GOG " + machine.value(facts.gog_version));
    }
    // An empty hash goes in without backticks, so the cell shows - and not an empty pair.
    add_row(report, "eu4.exe SHA-256",
            facts.exe_sha256.empty() ? std::string() : "`" + facts.exe_sha256 + "`");
    add_row(report, "Game folders found", game_folders_text(facts));
    if (facts.running_elsewhere != 0) {
        report += "| eu4.exe running | from " + std::to_string(facts.running_elsewhere) +
                  " other folder(s) |\n";
    }
    if (facts.ran_without_log) {
        report += "| Last game from this folder | it ran, but Trevn did not load (no trevn.log "
                  "written during it) |\n";
    }
    // A null diagnosis is reported as a missing trevn folder and also leaves out the plugin
    // section further down.
    if (const Diagnosis* diagnosis = facts.diagnosis) {
        const TrevnToml& toml = diagnosis->choices.trevn_toml;
        std::string choices =
            toml.enabled ? "plugins enabled" : "all plugins disabled (`enabled = false`)";
        if (!toml.disabled_plugins.empty()) {
            choices += "; disabled_plugins: " + machine.value(join(toml.disabled_plugins, ", "));
        }
        add_row(report, "trevn.toml", choices);
        const Playset& playset = diagnosis->inventory.playset;
        add_row(report, "Playset",
                playset.has_dlc_load && playset.note.empty()
                    ? std::to_string(playset.mods.size()) + " enabled mod(s)"
                    : std::string("dlc_load.json not found"));
    } else {
        report += "| trevn.toml | no trevn folder |\n";
    }
    if (facts.newest_crash) {
        add_row(report, "Newest crash report", crash_text(*facts.newest_crash, machine));
    } else {
        report += "| Newest crash report | none |\n";
    }
    if (facts.diagnosis != nullptr) append_plugin_section(report, *facts.diagnosis, machine);

    report += "\n#### " + facts.log_name + " (last lines)\n\n";
    const std::string log_tail = machine.value(facts.log_tail);
    if (log_tail.empty()) {
        report += facts.log_name + " is empty or missing: Trevn writes it when the game starts.\n";
    } else {
        // Measured on the shortened text, since that is the one the fence encloses.
        const std::string fence = fence_for(log_tail);
        report += fence + "text\n" + log_tail;
        // The closing fence counts only at the start of a line.
        if (log_tail.back() != '\n') report += "\n";
        report += fence + "\n";
    }
    return report;
}

}  // namespace trevn::manager
