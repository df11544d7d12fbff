/*
 * Checks a plugin's folder from the command line and turns the result into printed text and an
 * exit code. run_check parses the arguments, hands the options to check_folder and prints what
 * comes back; check_folder itself prints nothing, so that other callers can inspect its output.
 * Inside it a report is made by the plugin check, or as a failed one when a file was named, then
 * gains the folder name warning, and is only then rendered. That order matters because the
 * rendered summary counts the warnings.
 */
#include "tools/trevn/check_command.h"

#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/text.h"
#include "core/formats/messages.h"
#include "core/image/build_identity.h"
#include "manager/cli/plugin_check.h"

namespace trevn::tool {
namespace {

// The assumed build is held apart from the options until all arguments are read, because it is
// valid only together with an executable.
struct CheckArguments {
    cli::CheckOptions options;
    const char* assumed_build = nullptr;  // a row of the known-builds table
};

void print(const std::string& text, std::FILE* to) {
    std::fwrite(text.data(), 1, text.size(), to);
}

// None after printing why the arguments cannot be used.
std::optional<CheckArguments> parse(const std::vector<std::wstring>& arguments) {
    CheckArguments parsed;
    bool folder_given = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        // The test for an empty exe makes a second --exe fall through to the refusal at the end of
        // the chain, as does an --exe without a value. The --assume-build branch works the same
        // way.
        if (argument == L"--exe" && i + 1 < arguments.size() && parsed.options.exe.empty()) {
            parsed.options.exe = std::filesystem::path(arguments[++i]).make_preferred();
        } else if (argument == L"--no-lock") {
            parsed.options.write_lock = false;
        } else if (argument == L"--strict-translations") {
            parsed.options.missing_translations_are_errors = true;
        } else if (argument == L"--assume-build" && i + 1 < arguments.size() &&
                   !parsed.assumed_build) {
            const std::string id = utf8_from_wide(arguments[++i]);
            for (const KnownBuild& row : known_builds()) {
                // Keeps the table's pointer, not one into the local id string, which is gone after
                // this branch.
                if (id == row.id) parsed.assumed_build = row.id;
            }
            if (!parsed.assumed_build) {
                print("--assume-build: " + id + " is not a build this Trevn knows\n", stderr);
                return std::nullopt;
            }
        } else if (!folder_given && !argument.empty() && !argument.starts_with(L"--")) {
            parsed.options.folder = std::filesystem::path(argument).make_preferred();
            folder_given = true;
        } else {
            // Reached by an unknown option, a missing value, a repeated option that takes one, an
            // empty argument or a second folder. Nothing is printed here; run_check answers
            // kBadArguments, and its caller shows the usage.
            return std::nullopt;
        }
    }
    if (!folder_given) return std::nullopt;
    // Tested after the loop, so that --assume-build may stand before or after --exe.
    if (parsed.assumed_build && parsed.options.exe.empty()) {
        print("--assume-build needs --exe\n", stderr);
        return std::nullopt;
    }
    // The lambda copies the pointer and ignores the digest it is given, so every lookup through
    // these options answers the assumed build.
    if (const char* build = parsed.assumed_build) {
        // The game double is rebuilt often, so its digest cannot name it; the author says which
        // build the executable is.
        parsed.options.known_build = [build](std::string_view) { return build; };
    }
    return parsed;
}

// "file:LINE: message", or "file: message" for an entry without a line.
void add_entries(std::string& out, const std::vector<cli::CheckProblem>& entries,
                 std::string_view kind) {
    for (const cli::CheckProblem& entry : entries) {
        out += entry.file;
        if (entry.line > 0) out += ":" + std::to_string(entry.line);
        out += ": " + std::string(kind) + entry.message + "\n";
    }
}

std::string count_text(std::size_t count, std::string_view word) {
    return std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

// Puts problems first, then warnings, then the optional lines that have something to say. The
// status comes last, so the final line is the summary, which the tests read from there.
std::string report_text(const cli::CheckReport& report) {
    std::string out;
    add_entries(out, report.problems, "");
    add_entries(out, report.warnings, "warning: ");
    if (!report.reason_text.empty()) {
        out += "the loader would skip the plugin: " + report.reason_text + "\n";
    }
    if (report.exe_given && !report.exe_sha256.empty()) {
        out += report.exe + ": " +
               (report.exe_build.empty() ? std::string("an unknown build")
                                         : "build " + report.exe_build) +
               " (SHA-256 " + report.exe_sha256 + ")\n";
    }
    if (!report.lock_status.empty()) out += "symbols.lock: " + report.lock_status + "\n";
    // A pass mentions warnings only if there are some, as in "passed, 2 warnings", while a failed
    // check gives both counts, as in "1 problem, 0 warnings".
    switch (report.status) {
        case cli::CheckStatus::passed:
            out +=
                "passed" +
                (report.warnings.empty() ? std::string()
                                         : ", " + count_text(report.warnings.size(), "warning")) +
                "\n";
            break;
        case cli::CheckStatus::problems:
            out += count_text(report.problems.size(), "problem") + ", " +
                   count_text(report.warnings.size(), "warning") + "\n";
            break;
        case cli::CheckStatus::not_checked:
            out += "not checked: " + report.message + "\n";
            break;
    }
    return out;
}

// The plugins folder loads a plugin whatever its folder's name, and a zip install names the
// folder itself; a mod's plugin folder must be named for the id, and an author who checks a
// folder of another name will meet that refusal only once the plugin ships in a mod.
void warn_of_folder_name(cli::CheckReport& report, const std::filesystem::path& folder) {
    // Without a manifest there is no id to compare the name with.
    if (!report.manifest) return;
    std::error_code error;
    // Made absolute first, so that a relative path such as "." is judged by the real folder's
    // name.
    std::filesystem::path whole = std::filesystem::absolute(folder, error).lexically_normal();
    if (error) return;
    // A trailing separator, as in C:\x\my-plugin\, leaves the file name empty; the parent path is
    // then the same folder without it.
    if (whole.filename().empty()) whole = whole.parent_path();
    const std::string name = utf8_from_wide(whole.filename().native());
    const std::string& id = report.manifest->id;
    // A drive root still has no name here and gets no warning. The comparison is exact, so
    // My-Plugin differs from the id my-plugin.
    if (name.empty() || name == id) return;
    const std::string refusal =
        i18n::render_english(i18n::coded_with_texts("id_mismatch", {id, name}));
    std::string message = "folder " + name + " is not named for the id " + id +
                          ": in a mod the loader refuses it (\"" + refusal + "\")";
    message += ", while trevn/plugins/ and a zip install take any folder name; name the folder ";
    message += id;
    // Only the warning list changes, not the status, so a folder that passed still exits with 0.
    // The entry is added at the end, hence the sorting after it.
    report.warnings.push_back({cli::path_text(folder / L"plugin.toml"), 0, std::move(message)});
    cli::sort_problems(report.warnings);
}

// Why a file named in place of the plugin's folder is not checked: the check reads a folder as
// the loader does, and a plugin's zip is checked by the manager, which installs it.
std::optional<std::string> not_a_folder(const std::filesystem::path& path) {
    std::error_code error;
    // A path that does not exist is no regular file either, and goes on to the plugin check like a
    // folder.
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::string message = cli::path_text(path) +
                          " is a file: trevn check checks a plugin's folder, the one that holds "
                          "plugin.toml";
    std::wstring extension = path.extension().native();
    // Lowered so that MY-PLUGIN.ZIP gets the advice for zips too.
    for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
    if (extension == L".zip") {
        message +=
            "; unpack the zip and check the plugin's folder in it (TrevnManager checks a "
            "plugin's zip itself when it installs it)";
    }
    return message;
}

}  // namespace

CheckOutput check_folder(const cli::CheckOptions& options) {
    const std::optional<std::string> file = not_a_folder(options.folder);
    // For a file the plugin check is not run at all; the message becomes the report, whose status
    // leads to exit code 2.
    cli::CheckReport report = file ? cli::fail_check({}, *file) : cli::check_plugin(options);
    if (report.status != cli::CheckStatus::not_checked) warn_of_folder_name(report, options.folder);
    CheckOutput output;
    output.text = report_text(report);
    switch (report.status) {
        case cli::CheckStatus::passed:
            output.exit_code = 0;
            break;
        case cli::CheckStatus::problems:
            output.exit_code = 1;
            break;
        default:
            output.exit_code = 2;
            break;
    }
    return output;
}

int run_check(const std::vector<std::wstring>& arguments) {
    const std::optional<CheckArguments> args = parse(arguments);
    // The value is negative, so it cannot be mistaken for one of the exit codes 0 to 2 that a
    // check gives.
    if (!args) return kBadArguments;
    const CheckOutput output = check_folder(args->options);
    print(output.text, stdout);
    return output.exit_code;
}

}  // namespace trevn::tool
